// What leaves the program with a document stays as it left: the parties a
// sent invoice, credit note or quote printed, whatever the records say
// later, and the number of a document that was exported, which is never
// issued again; a draft moved to another year takes a number of that year.
// Against a real administration, the real typesetter and pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/businesses.h"
#include "commands/credit_notes.h"
#include "commands/invoices.h"
#include "commands/offertes.h"
#include "commands/onboarding.h"
#include "database/open.h"
#include "documents_support.h"
#include "pdf/data.h"
#include "support/tools.h"

namespace brevaan::document_tests {
namespace {

namespace fs = std::filesystem;
using testing::CallAnswer;
using testing::run_tool;

class IssuedDocumentsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (HasFatalFailure()) return;
    exec(std::string("UPDATE businesses SET address = 'Klantstraat 1, 3511 AA Utrecht', "
                     "vat_number = 'NL001122334B01', payment_term = 14 WHERE id = '") +
         kBusiness + "'");
    exec("UPDATE companies SET address = 'Eigenweg 2, 8011 AB Zwolle', iban = 'NL91ABNA0417164300', "
         "bic = 'ABNANL2A', kvk_number = '12345678', vat_number = 'NL123456789B01', email = 'ik@eigen.nl', "
         "phone = '038 123 45 67'");
  }

  // The text of the document's PDF as the export command writes it.
  std::string exported_text(const std::string& command, const std::string& id_key, const std::string& id) {
    fs::path pdf = root() / (id + "-" + std::to_string(++exports_) + ".pdf");
    CallAnswer a = call(command, "{\"" + id_key + "\":\"" + id + "\",\"path\":\"" + pdf.string() + "\"}");
    EXPECT_TRUE(a.ok) << a.json;
    std::string text = run_tool("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_FALSE(text.empty()) << command;
    return text;
  }
  std::string invoice_text(const std::string& id) { return exported_text("export_invoice_pdf", "invoiceId", id); }
  std::string credit_note_text(const std::string& id) {
    return exported_text("export_credit_note_pdf", "creditNoteId", id);
  }
  std::string offerte_text(const std::string& id) { return exported_text("export_offerte_pdf", "offerteId", id); }

  // A draft invoice to the relation's contact person, with one line.
  std::string invoice_to_contact() {
    Invoice i = draft_invoice();
    i.contact_id = kContact;
    return create_invoice(i, {line<InvoiceLine>("Advieswerk maart", 1, 10000, 21, 10000)});
  }

  // Every record a document's parties come from, changed: the relation,
  // its contact person, the onboarding run again on the same folder with
  // other company details, then the company's name, address, IBAN, small-
  // business scheme and number and date formats.
  void edit_every_party_record() {
    exec(std::string("UPDATE businesses SET name = 'Andere Naam BV', address = 'Nieuwe Gracht 9, 2611 Delft', "
                     "vat_number = 'NL998877665B01', payment_term = 60 WHERE id = '") +
         kBusiness + "'");
    exec(std::string("UPDATE business_contacts SET first_name = 'Piet', middle_name = 'van', last_name = 'Dam' "
                     "WHERE id = '") +
         kContact + "'");
    OnboardingCompany again;
    again.name = "Opnieuw Bedrijf";
    again.address = "Startlaan 1, 3000 Rotterdam";
    again.iban = "NL20INGB0001234567";
    again.kvk_number = "87654321";
    again.vat_number = "NL111222333B01";
    again.email = "nieuw@opnieuw.nl";
    again.phone = "010 999 99 99";
    auto made = initialize_onboarding((root() / "administratie").string(), again);
    ASSERT_TRUE(made.ok()) << made.error();
    exec("UPDATE companies SET name = 'Hernoemd Bedrijf', address = 'Verhuisd 5, 1011 Amsterdam', "
         "iban = 'NL02RABO0123456789', is_kor = 1, date_format = 'YYYY-MM-DD', decimal_separator = '.', "
         "thousands_separator = ','");
  }

  int exports_ = 0;
};

TEST_F(IssuedDocumentsTest, ASentDocumentPrintsThePartiesItWasSentWithADraftTodays) {
  std::string invoice = invoice_to_contact();
  ASSERT_TRUE(update_invoice_status(conn(), invoice, "sent").ok());
  CreateCreditNoteRequest r;
  r.original_invoice_id = invoice;
  r.credit_note_date = "2026-03-05";
  r.lines = {line<CreditNoteLine>("Korting", 1, 2000, 21)};
  auto note = create_credit_note_with_lines(conn(), r);
  ASSERT_TRUE(note.ok()) << note.error();
  ASSERT_TRUE(update_credit_note_status(conn(), note->id, "sent").ok());
  std::string quote = create_offerte();
  offerte_to(quote, "verstuurd");
  std::string paid = invoice_to_contact();  // paid without being marked sent first
  ASSERT_TRUE(update_invoice_status(conn(), paid, "paid").ok());
  std::string draft = invoice_to_contact();

  const std::string invoice_before = invoice_text(invoice);
  const std::string note_before = credit_note_text(note->id);
  const std::string quote_before = offerte_text(quote);
  const std::string paid_before = invoice_text(paid);
  const std::string draft_before = invoice_text(draft);
  for (const std::string* text : {&invoice_before, &note_before, &paid_before, &draft_before}) {
    EXPECT_NE(text->find("Klant BV"), std::string::npos) << *text;
    EXPECT_NE(text->find("Jan Jansen"), std::string::npos) << *text;
    // (a credit note asks for no payment: only invoices print the IBAN)
    if (text != &note_before) {
      EXPECT_NE(text->find("NL91ABNA0417164300"), std::string::npos) << *text;
    }
  }
  EXPECT_NE(quote_before.find("Klant BV"), std::string::npos) << quote_before;

  edit_every_party_record();
  // Marking it sent or paid again keeps the first copy.
  ASSERT_TRUE(update_invoice_status(conn(), invoice, "paid").ok());
  ASSERT_TRUE(update_credit_note_status(conn(), note->id, "sent").ok());

  EXPECT_EQ(invoice_text(invoice), invoice_before);
  EXPECT_EQ(credit_note_text(note->id), note_before);
  EXPECT_EQ(offerte_text(quote), quote_before);
  EXPECT_EQ(invoice_text(paid), paid_before);

  // The draft follows the records.
  const std::string draft_after = invoice_text(draft);
  EXPECT_NE(draft_after, draft_before);
  for (const char* now : {"Andere Naam BV", "Nieuwe Gracht 9", "NL998877665B01", "Piet van Dam", "Hernoemd Bedrijf",
                          "Verhuisd 5", "NL02RABO0123456789", "87654321", "2026-03-02", "kleineondernemersregeling"}) {
    EXPECT_NE(draft_after.find(now), std::string::npos) << now << "\n" << draft_after;
  }
  EXPECT_EQ(draft_after.find("Klant BV"), std::string::npos) << draft_after;

  // The screens read the relation each document printed; a draft has none.
  struct Case {
    std::string id;
    std::optional<std::string> name;
  } cases[] = {{invoice, "Klant BV"}, {note->id, "Klant BV"}, {quote, "Klant BV"}, {draft, std::nullopt},
               {"no-such-document", std::nullopt}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    auto printed = get_printed_relation(conn(), k.id);
    ASSERT_TRUE(printed.ok()) << printed.error();
    EXPECT_EQ(*printed ? std::optional<std::string>((*printed)->name) : std::nullopt, k.name);
    if (*printed) {
      EXPECT_EQ((*printed)->address, "Klantstraat 1, 3511 AA Utrecht");
      EXPECT_EQ((*printed)->id, kBusiness);
    }
  }
}

// An administration whose documents were sent before their parties were
// kept: opening it gives each sent document a copy of the records as they
// are then, so no later edit changes it; drafts get none.
TEST_F(IssuedDocumentsTest, OpeningAnOlderAdministrationKeepsTheSentDocumentsAsTheyReadThen) {
  std::string sent = invoice_to_contact();
  ASSERT_TRUE(update_invoice_status(conn(), sent, "sent").ok());
  std::string draft = invoice_to_contact();
  CreateCreditNoteRequest r;
  r.original_invoice_id = sent;
  r.credit_note_date = "2026-03-05";
  r.lines = {line<CreditNoteLine>("Korting", 1, 2000, 21)};
  auto note = create_credit_note_with_lines(conn(), r);
  ASSERT_TRUE(note.ok()) << note.error();
  ASSERT_TRUE(update_credit_note_status(conn(), note->id, "sent").ok());
  std::string draft_note = credit(sent, 100);
  std::string quote = create_offerte();
  offerte_to(quote, "afgewezen");
  std::string concept_quote = create_offerte();
  // What the records say when the administration is opened next.
  exec(std::string("UPDATE businesses SET vat_number = 'NL555666777B01' WHERE id = '") + kBusiness + "'");
  exec("DROP TABLE printed_parties; PRAGMA user_version = 1");
  {
    auto reopened = db::open_database();
    ASSERT_TRUE(reopened.ok()) << reopened.error();
  }
  EXPECT_EQ(rows("SELECT document_id, company_name, business_name, business_vat_number, contact_first_name "
                 "FROM printed_parties ORDER BY document_id = '" + sent + "' DESC, document_id = '" + note->id +
                 "' DESC"),
            (std::vector<std::string>{sent + "|Eigen Bedrijf|Klant BV|NL555666777B01|Jan",
                                      note->id + "|Eigen Bedrijf|Klant BV|NL555666777B01|Jan",
                                      quote + "|Eigen Bedrijf|Klant BV|NL555666777B01|NULL"}));

  EXPECT_EQ(scalar("SELECT COUNT(*) FROM printed_parties WHERE document_id IN ('" + draft + "', '" + draft_note +
                   "', '" + concept_quote + "')"),
            "0");

  edit_every_party_record();
  auto loaded = pdf::lock_and_load_invoice_pdf_data(state(), sent);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_TRUE(loaded->parties_printed);
  EXPECT_EQ(loaded->company.name, "Eigen Bedrijf");
  EXPECT_EQ(loaded->company.iban, "NL91ABNA0417164300");
  EXPECT_EQ(loaded->business.name, "Klant BV");
  EXPECT_EQ(loaded->business.address, "Klantstraat 1, 3511 AA Utrecht");
  EXPECT_EQ(loaded->business.vat_number, "NL555666777B01");
  EXPECT_EQ(loaded->business.payment_term, 14);
  EXPECT_EQ(loaded->contact_name, "Jan Jansen");
  auto current = pdf::lock_and_load_invoice_pdf_data(state(), draft);
  ASSERT_TRUE(current.ok()) << current.error();
  EXPECT_FALSE(current->parties_printed);
  EXPECT_EQ(current->company.name, "Hernoemd Bedrijf");
  EXPECT_EQ(current->business.name, "Andere Naam BV");
  EXPECT_EQ(current->contact_name, "Piet van Dam");
  auto draft_credit = pdf::lock_and_load_credit_note_pdf_data(state(), draft_note);
  ASSERT_TRUE(draft_credit.ok()) << draft_credit.error();
  EXPECT_EQ(draft_credit->business.name, "Andere Naam BV");
}

// Numbers that have left the program: after a draft with the year's highest
// number is deleted, the next document takes that number again only when
// the deleted one was never exported. Credit notes and quotes draw from
// counters that never go back, so their numbers never come back at all.
TEST_F(IssuedDocumentsTest, AnExportedNumberIsNeverIssuedAgain) {
  struct Kind {
    const char* name;
    std::function<std::string()> create;
    std::function<std::string(const std::string&)> number;
    std::function<void(const std::string&)> export_pdf;
    std::function<void(const std::string&)> remove;
  };
  std::string credited = invoice_with_status("sent", 1000000);
  const std::vector<Kind> kinds = {
      {"invoice", [&] { return create_invoice(draft_invoice()); },
       [&](const std::string& id) { return scalar("SELECT invoice_number FROM invoices WHERE id = '" + id + "'"); },
       [&](const std::string& id) { invoice_text(id); },
       [&](const std::string& id) { ASSERT_TRUE(delete_invoice(conn(), id).ok()); }},
      {"credit note", [&] { return credit(credited, 100); },
       [&](const std::string& id) {
         return scalar("SELECT credit_note_number FROM credit_notes WHERE id = '" + id + "'");
       },
       [&](const std::string& id) { credit_note_text(id); },
       [&](const std::string& id) { ASSERT_TRUE(delete_credit_note(conn(), id).ok()); }},
      {"quote", [&] { return create_offerte(); },
       [&](const std::string& id) { return scalar("SELECT offerte_number FROM offertes WHERE id = '" + id + "'"); },
       [&](const std::string& id) { offerte_text(id); },
       [&](const std::string& id) { ASSERT_TRUE(delete_offerte(conn(), id).ok()); }},
  };
  struct Case {
    const char* kind;
    bool exported;
    bool number_comes_back;
  } cases[] = {
      {"invoice", false, true},      {"invoice", true, false}, {"credit note", false, false},
      {"credit note", true, false},  {"quote", false, false},  {"quote", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.exported ? ", exported" : ", never left"));
    const Kind& k = *std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.name == std::string(c.kind); });
    k.create();
    std::string newest = k.create();
    const std::string number = k.number(newest);
    if (c.exported) k.export_pdf(newest);
    k.remove(newest);
    const std::string next = k.number(k.create());
    if (c.number_comes_back) {
      EXPECT_EQ(next, number);
    } else {
      EXPECT_GT(next, number);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM released_numbers WHERE number = '" + number + "'"), c.exported ? "1" : "0");
  }
}

// A draft moved across New Year takes the next number of its new year; its
// old number comes back for the year's next document only when it never
// left the program (the invoices' rule: the counters of credit notes and
// quotes never go back).
TEST_F(IssuedDocumentsTest, ADraftMovedToAnotherYearTakesANumberOfThatYear) {
  at(utc(2026, 12, 20));
  for (bool exported : {false, true}) {
    SCOPED_TRACE(exported ? "exported before the move" : "never left");
    exec("DELETE FROM invoices; DELETE FROM released_numbers");
    Invoice old_year = draft_invoice();
    old_year.invoice_date = "2026-12-01";
    old_year.due_date = "2026-12-31";
    create_invoice(old_year);
    Invoice in = draft_invoice();
    in.invoice_date = "2027-01-04";
    in.due_date = "2027-02-03";
    in.id = create_invoice(in);
    EXPECT_EQ(scalar("SELECT invoice_number FROM invoices WHERE id = '" + in.id + "'"), "INV-2027-0001");
    if (exported) invoice_text(in.id);

    in.invoice_date = "2026-12-20";
    in.due_date = "2027-01-19";
    ASSERT_TRUE(update_invoice(conn(), in).ok());
    EXPECT_EQ(scalar("SELECT invoice_number FROM invoices WHERE id = '" + in.id + "'"), "INV-2026-0002");
    // Within the year the number stays.
    in.invoice_date = "2026-12-21";
    ASSERT_TRUE(update_invoice(conn(), in).ok());
    EXPECT_EQ(scalar("SELECT invoice_number FROM invoices WHERE id = '" + in.id + "'"), "INV-2026-0002");

    Invoice next = draft_invoice();
    next.invoice_date = "2027-01-05";
    next.due_date = "2027-02-04";
    EXPECT_EQ(scalar("SELECT invoice_number FROM invoices WHERE id = '" + create_invoice(next) + "'"),
              exported ? "INV-2027-0002" : "INV-2027-0001");
  }

  // Credit notes.
  std::string invoice = invoice_with_status("sent", 1000000);
  CreateCreditNoteRequest r;
  r.original_invoice_id = invoice;
  r.credit_note_date = "2027-01-04";
  r.lines = {line<CreditNoteLine>("Correctie", 1, 100, 0)};
  auto note = create_credit_note_with_lines(conn(), r);
  ASSERT_TRUE(note.ok()) << note.error();
  EXPECT_EQ(note->credit_note_number, "CN-2027-0001");
  ASSERT_TRUE(update_credit_note(conn(), {note->id, "2026-12-20", std::nullopt}).ok());
  EXPECT_EQ(scalar("SELECT credit_note_number FROM credit_notes WHERE id = '" + note->id + "'"), "CN-2026-0001");
  ASSERT_TRUE(update_credit_note(conn(), {note->id, "2026-12-21", std::nullopt}).ok());
  EXPECT_EQ(scalar("SELECT credit_note_number FROM credit_notes WHERE id = '" + note->id + "'"), "CN-2026-0001");
  auto later = create_credit_note_with_lines(conn(), r);
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ(later->credit_note_number, "CN-2027-0002");

  // Quotes.
  CreateOfferteRequest q;
  q.offerte.company_id = db::kCompanyId;
  q.offerte.business_id = kBusiness;
  q.offerte.offerte_date = "2027-01-04";
  q.offerte.valid_until = "2027-02-03";
  q.lines = {line<OfferteLine>("Ontwerp", 1, 1000, 21)};
  auto quote = create_offerte_with_lines(conn(), q);
  ASSERT_TRUE(quote.ok()) << quote.error();
  EXPECT_EQ(quote->offerte_number, "OFF-2027-001");
  UpdateOfferteRequest moved{*quote, q.lines};
  moved.offerte.offerte_date = "2026-12-20";
  ASSERT_TRUE(update_offerte(conn(), moved).ok());
  EXPECT_EQ(scalar("SELECT offerte_number FROM offertes WHERE id = '" + quote->id + "'"), "OFF-2026-001");
  auto next_quote = create_offerte_with_lines(conn(), q);
  ASSERT_TRUE(next_quote.ok()) << next_quote.error();
  EXPECT_EQ(next_quote->offerte_number, "OFF-2027-002");
}

}  // namespace
}  // namespace brevaan::document_tests
