// A company under the small-business scheme (KOR) charges no VAT: new and
// changed invoices, credit notes and quotes with a rate other than 0 are
// refused in Dutch, while documents stored before the company came under
// the scheme keep what they hold and can still be opened, changed without
// new lines, credited at the rates they charged and duplicated.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/credit_notes.h"
#include "commands/document_common.h"
#include "commands/invoices.h"
#include "commands/offertes.h"
#include "database/open.h"
#include "documents_support.h"

namespace brevaan::document_tests {
namespace {

class KorRatesTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    at(utc(2026, 3, 10));
  }
  void under_kor(bool on) { exec(std::string("UPDATE companies SET is_kor = ") + (on ? "1" : "0")); }

  // Before the scheme: a sent invoice of one line at 21 % and one at 9 %.
  std::string sent_invoice_before_kor() {
    std::string id = create_invoice(draft_invoice(), {line<InvoiceLine>("Werk", 1, 10000, 21),
                                                      line<InvoiceLine>("Boek", 1, 2000, 9)});
    auto sent = update_invoice_status(conn(), id, "sent");
    EXPECT_TRUE(sent.ok()) << sent.error();
    return id;
  }
  CreateCreditNoteRequest credit_request(const std::string& invoice_id, std::vector<CreditNoteLine> lines) {
    CreateCreditNoteRequest r;
    r.original_invoice_id = invoice_id;
    r.credit_note_date = "2026-03-10";
    r.lines = std::move(lines);
    return r;
  }
  CreateOfferteRequest quote_request(double rate) {
    CreateOfferteRequest r;
    r.offerte.company_id = db::kCompanyId;
    r.offerte.business_id = kBusiness;
    r.offerte.offerte_date = "2026-03-01";
    r.offerte.valid_until = "2026-04-01";
    r.lines = {line<OfferteLine>("Ontwerp", 1, 5000, rate)};
    return r;
  }
};

// One write that takes lines from the caller, with one line at `rate`; the
// error text or "<ok>".
struct Write {
  const char* kind;
  std::function<std::string(double rate)> run;
};

TEST_F(KorRatesTest, EveryNewOrChangedDocumentRefusesVatUnderTheSchemeAndTakesZero) {
  const std::string invoice = sent_invoice_before_kor();
  const std::string draft = create_invoice(draft_invoice(), {line<InvoiceLine>("Werk", 1, 100, 21)});
  const std::string quote = create_offerte();
  const std::string credit_note = credit(invoice, 100);
  under_kor(true);

  const std::vector<Write> writes = {
      {"new invoice",
       [&](double rate) {
         return error_of(create_invoice_with_lines(
             conn(), CreateInvoiceRequest{draft_invoice(), {line<InvoiceLine>("Werk", 1, 1000, rate)}}));
       }},
      {"invoice update with lines",
       [&](double rate) {
         Invoice i = draft_invoice();
         i.id = draft;
         return error_of(update_invoice(conn(), i, std::vector{line<InvoiceLine>("Werk", 1, 1000, rate)}));
       }},
      {"invoice lines",
       [&](double rate) {
         return error_of(update_invoice_lines(conn(), draft, {line<InvoiceLine>("Werk", 1, 1000, rate)}));
       }},
      {"new quote",
       [&](double rate) { return error_of(create_offerte_with_lines(conn(), quote_request(rate))); }},
      {"quote update",
       [&](double rate) {
         UpdateOfferteRequest r;
         auto stored = get_offerte(conn(), quote);
         EXPECT_TRUE(stored.ok());
         r.offerte = *stored;
         r.lines = {line<OfferteLine>("Ontwerp", 1, 5000, rate)};
         return error_of(update_offerte(conn(), r));
       }},
      // 5 % is on no line of the invoice the credit note corrects.
      {"new credit note",
       [&](double rate) {
         return error_of(create_credit_note_with_lines(
             conn(), credit_request(invoice, {line<CreditNoteLine>("Correctie", 1, 100, rate == 0 ? 0 : 5)})));
       }},
      {"credit note lines",
       [&](double rate) {
         return error_of(
             update_credit_note_lines(conn(), credit_note, {line<CreditNoteLine>("Correctie", 1, 100, rate == 0 ? 0 : 5)}));
       }},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.kind);
    for (double rate : {21.0, 9.0, 0.5}) EXPECT_EQ(w.run(rate), kKorVatRateText) << rate;
    EXPECT_EQ(w.run(0), "<ok>");
  }

  // Off the scheme again, the rates are the user's own.
  under_kor(false);
  for (const Write& w : writes) {
    SCOPED_TRACE(w.kind);
    EXPECT_EQ(w.run(21), "<ok>");
  }
}

TEST_F(KorRatesTest, RefusedWritesLeaveTheStoredDocumentsAsTheyWere) {
  const std::string draft = create_invoice(draft_invoice(), {line<InvoiceLine>("Werk", 2, 5000, 21)});
  const auto before = rows("SELECT invoice_number, subtotal, vat_total, total FROM invoices ORDER BY id");
  const auto lines_before = rows("SELECT description, quantity, unit_price, vat_rate FROM invoice_lines");
  const int64_t numbers = count("invoices");
  under_kor(true);

  EXPECT_EQ(error_of(create_invoice_with_lines(
                conn(), CreateInvoiceRequest{draft_invoice(), {line<InvoiceLine>("Werk", 1, 1000, 21)}})),
            kKorVatRateText);
  EXPECT_EQ(error_of(update_invoice_lines(conn(), draft, {line<InvoiceLine>("Werk", 1, 1000, 9)})), kKorVatRateText);
  EXPECT_EQ(count("invoices"), numbers);
  EXPECT_EQ(rows("SELECT invoice_number, subtotal, vat_total, total FROM invoices ORDER BY id"), before);
  EXPECT_EQ(rows("SELECT description, quantity, unit_price, vat_rate FROM invoice_lines"), lines_before);
  // The next invoice takes the number the refused one did not use.
  auto next = create_invoice_with_lines(conn(), CreateInvoiceRequest{draft_invoice(), {line<InvoiceLine>("Werk", 1, 1000, 0)}});
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next->invoice_number, "INV-2026-0002");
}

TEST_F(KorRatesTest, DocumentsStoredBeforeTheSchemeKeepWhatTheyHold) {
  const std::string invoice = sent_invoice_before_kor();
  const std::string draft = create_invoice(draft_invoice(), {line<InvoiceLine>("Werk", 1, 10000, 21)});
  const std::string quote = create_offerte();
  offerte_to(quote, "verstuurd");
  const std::string old_accepted = create_offerte();
  offerte_to(old_accepted, "geaccepteerd");
  under_kor(true);

  // Opened as they were stored.
  auto lines = get_invoice_lines(conn(), invoice);
  ASSERT_TRUE(lines.ok());
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].vat_rate, 21);
  EXPECT_EQ(scalar("SELECT vat_total FROM invoices WHERE id = '" + invoice + "'"), "2280");

  // A draft changed without new lines (its notes, its dates) keeps its lines.
  Invoice i = draft_invoice();
  i.id = draft;
  i.notes = "Met dank";
  EXPECT_EQ(error_of(update_invoice(conn(), i, std::nullopt)), "<ok>");
  EXPECT_EQ(scalar("SELECT vat_rate FROM invoice_lines WHERE invoice_id = '" + draft + "'"), "21.0");

  // Credited in full at the rates it charged: the credit note mirrors the invoice.
  auto full = create_credit_note_with_lines(conn(), credit_request(invoice, {line<CreditNoteLine>("Werk", 1, 10000, 21),
                                                                             line<CreditNoteLine>("Boek", 1, 2000, 9)}));
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->total, 14280);
  EXPECT_EQ(full->vat_total, 2280);

  // A duplicate is a new quote: it states no VAT, its prices as they were.
  auto copy = duplicate_offerte(conn(), quote);
  ASSERT_TRUE(copy.ok()) << copy.error();
  EXPECT_EQ(scalar("SELECT group_concat(vat_rate) FROM offerte_lines WHERE offerte_id = '" + copy->id + "'"), "0.0");
  EXPECT_EQ(copy->subtotal, 2999);
  EXPECT_EQ(copy->vat_total, 0);
  EXPECT_EQ(scalar("SELECT vat_rate FROM offerte_lines WHERE offerte_id = '" + quote + "'"), "21.0");

  // An accepted quote at 21 % would make an invoice that charges VAT.
  offerte_to(copy->id, "geaccepteerd");
  // The refusal names the line and the scheme.
  EXPECT_EQ(error_of(convert_offerte_to_invoice(conn(), old_accepted, std::nullopt)),
            "Regel 1 (\u201EOntwerp\u201C) rekent 21% btw, maar uw bedrijf valt onder de kleineondernemersregeling "
            "(KOR): deze offerte kan zo niet worden verzonden, geëxporteerd of omgezet. Zet de regel op 0% btw.");
  EXPECT_EQ(scalar("SELECT invoice_id IS NULL FROM offertes WHERE id = '" + old_accepted + "'"), "1");
  auto converted = convert_offerte_to_invoice(conn(), copy->id, std::nullopt);
  ASSERT_TRUE(converted.ok()) << converted.error();
  EXPECT_EQ(converted->vat_total, 0);
}

}  // namespace
}  // namespace brevaan::document_tests
