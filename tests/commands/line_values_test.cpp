// Values no real document can carry, and totals that are the lines' own:
// every kind (invoice, credit note, quote, expense) refuses the same hostile
// line values, dates outside a plausible year or before the document's own
// date and timestamps that are no real moment, and stores the totals its
// lines add up to, whatever the caller sends as totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "commands/credit_notes.h"
#include "commands/document_common.h"
#include "commands/expenses.h"
#include "commands/invoices.h"
#include "commands/offertes.h"
#include "database/open.h"
#include "documents_support.h"
#include "records/line_totals.h"

namespace brevaan::document_tests {
namespace {

// NaN compares false with every number, so a limit written as "refuse if below" or "refuse if
// above" would not catch it; the cases below expect it to be refused like any other bad quantity
// or rate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A double has 53 significant bits, so this literal rounds up to 2^63, one more than INT64_MAX.
// Converting it to int64_t would be undefined behaviour, which is why it has to be refused while
// it is still a double.
constexpr double kHuge = 9223372036854775807.0;  // 2^63 − 1 as the channel reads it into a double

using testing::new_expense;

// Gives the tests one entry point, write_line, through which the same values reach every kind of
// document, and stored_lines to see what was left behind. A test that writes credit notes must
// first put the id from creditable_invoice in invoice_.
class LineValuesTest : public DocumentsTest {
 protected:
  // A sent invoice with room for any credit note the tests make.
  std::string creditable_invoice() {
    // One line of 1,000,000,000,000 cents comes to 1,210,000,000,000 with VAT. The largest
    // accepted credit note in these tests is 1,000,000,000 cents plus 21 %, so running out of
    // creditable amount can't be the reason for a refusal.
    Invoice i = draft_invoice();
    std::string id = create_invoice(i, {line<InvoiceLine>("Werk", 1, 1000000000000, 21)});
    auto sent = update_invoice_status(conn(), id, "sent");
    EXPECT_TRUE(sent.ok()) << sent.error();
    return id;
  }

  // One document of `kind` ("invoice", "invoice lines", "credit note",
  // "quote", "quote update", "expense", "expense lines") written with these
  // line values; the write's error text or "<ok>". An update writes to a
  // draft made beforehand with a good line.
  std::string write_line(const std::string& kind, double quantity, int64_t unit_price, double vat_rate) {
    if (kind == "invoice") {
      return error_of(create_invoice_with_lines(
          conn(), CreateInvoiceRequest{draft_invoice(), {line<InvoiceLine>("Werk", quantity, unit_price, vat_rate)}}));
    }
    if (kind == "invoice lines") {
      // The draft is made on each call, so a case never edits a draft that an earlier case has
      // touched. Its line relies on the default rate of the line helper, which the check on
      // leftover lines expects to be 21.
      std::string id = create_invoice(draft_invoice(), {line<InvoiceLine>("Werk", 1, 100)});
      return error_of(update_invoice_lines(conn(), id, {line<InvoiceLine>("Werk", quantity, unit_price, vat_rate)}));
    }
    if (kind == "credit note") {
      CreateCreditNoteRequest r;
      // Reads the member rather than making an invoice per call; the test has to have set it
      // before the first credit note.
      r.original_invoice_id = invoice_;
      r.credit_note_date = "2026-03-05";
      r.lines = {line<CreditNoteLine>("Correctie", quantity, unit_price, vat_rate)};
      return error_of(create_credit_note_with_lines(conn(), r));
    }
    // Both quote kinds share this header. For an update the first write gets 1 × 100 at 21 %, and
    // the values under test only come in with the second write.
    if (kind == "quote" || kind == "quote update") {
      CreateOfferteRequest r;
      r.offerte.company_id = db::kCompanyId;
      r.offerte.business_id = kBusiness;
      r.offerte.offerte_date = "2026-03-01";
      r.offerte.valid_until = "2026-04-01";
      r.lines = {line<OfferteLine>("Ontwerp", kind == "quote" ? quantity : 1, kind == "quote" ? unit_price : 100,
                                   kind == "quote" ? vat_rate : 21)};
      auto made = create_offerte_with_lines(conn(), r);
      // For a plain quote this is the result under test. For an update it returns only when the
      // preparing write failed, so its error shows up in the comparison instead of being mistaken
      // for the update's answer.
      if (kind == "quote" || !made) return error_of(made);
      UpdateOfferteRequest u;
      // Starts from the stored quote so that the id and the header stay as they are and only the
      // lines differ.
      u.offerte = *made;
      u.lines = {line<OfferteLine>("Ontwerp", quantity, unit_price, vat_rate)};
      return error_of(update_offerte(conn(), u));
    }
    if (kind == "expense") {
      return error_of(create_expense_with_lines(
          conn(), CreateExpenseRequest{new_expense(), {line<ExpenseLine>("Laptop", quantity, unit_price, vat_rate)}}));
    }
    // Any kind not matched above ends up here, so a new entry in kKinds needs its own branch or it
    // would be tested as "expense lines".
    auto made = create_expense_with_lines(conn(), CreateExpenseRequest{new_expense(), {line<ExpenseLine>("Laptop", 1, 100)}});
    if (!made) return made.error();
    return error_of(update_expense_lines(conn(), made->id, {line<ExpenseLine>("Laptop", quantity, unit_price, vat_rate)}));
  }

  // Every line of every kind, as "kind:quantity|unit_price|vat_rate".
  std::vector<std::string> stored_lines() {
    // The prefix is the table's name, which keeps equal values in different tables apart: a good
    // invoice line reads "invoice_lines:1.0|100|21.0". Quantity and rate come back as reals, the
    // unit price as a whole number of cents.
    std::vector<std::string> out;
    for (const char* table : {"invoice_lines", "credit_note_lines", "offerte_lines", "expense_lines"}) {
      for (const std::string& row :
           rows(std::string("SELECT quantity, unit_price, vat_rate FROM ") + table + " ORDER BY rowid")) {
        out.push_back(std::string(table) + ":" + row);
      }
    }
    return out;
  }

  // Id of the sent invoice that credit notes refer to. GoogleTest builds a new fixture object for
  // each test, so it starts empty and each test that needs it sets it again.
  std::string invoice_;
};

// These strings must match the ones write_line compares with, letter for letter.
const char* const kKinds[] = {"invoice",    "invoice lines", "credit note",  "quote",
                              "quote update", "expense",     "expense lines"};

TEST_F(LineValuesTest, EveryKindRefusesTheSameHostileLineValuesAndStoresNoneOfThem) {
  invoice_ = creditable_invoice();
  // Each case spoils one value and leaves the others good, so the expected text shows which rule
  // answered. Two upper limits are told apart: 10,000,000,000 units of a cent break the limit on
  // the quantity, while infinity and 2^63 are answered as too large an amount. 0.0001 × 10000
  // would be exactly one cent, yet is refused for its fourth decimal.
  struct Case {
    const char* name;
    double quantity;
    int64_t unit_price;
    double vat_rate;
    const char* refusal;
  } cases[] = {
      {"quantity 0", 0, 100, 21, kLineQuantityText},
      {"negative quantity", -1, 100, 21, kLineQuantityText},
      {"quantity not a number", kNaN, 100, 21, kLineQuantityText},
      {"infinite quantity", kInf, 100, 21, kAmountTooLargeText},
      {"quantity 2^63 − 1", kHuge, 1, 21, kAmountTooLargeText},
      {"just over a billion units", 1000000000.5, 1, 21, kLineQuantityTooLargeText},
      {"ten billion units of a cent", 1e10, 1, 0, kLineQuantityTooLargeText},
      {"four decimals", 1.2345, 100, 21, kLineQuantityDecimalsText},
      {"a ten-thousandth", 0.0001, 10000, 21, kLineQuantityDecimalsText},
      {"VAT −1 %", 1, 100, -1, kLineVatRateText},
      {"VAT 101 %", 1, 100, 101, kLineVatRateText},
      {"VAT 2^63 − 1 %", 1, 100, kHuge, kLineVatRateText},
      {"VAT not a number", 1, 100, kNaN, kLineVatRateText},
      {"unit price 2^63 − 1", 1, INT64_MAX, 21, kAmountTooLargeText},
  };
  for (const char* kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind) + ": " + c.name);
      // Taken anew for each case, because the update kinds leave their good drafts behind and
      // these pile up over the loops.
      const std::vector<std::string> before = stored_lines();
      EXPECT_EQ(write_line(kind, c.quantity, c.unit_price, c.vat_rate), c.refusal);
      // An update's draft is made with a good line (1 × 1,00 at 21 %); the
      // hostile one is never stored.
      std::vector<std::string> added = stored_lines();
      // Removes one copy per earlier line instead of all equal ones. With two good invoice lines
      // before and three after, one remains to be checked; dropping all equal lines would hide an
      // extra row.
      for (const std::string& l : before) {
        auto it = std::find(added.begin(), added.end(), l);
        if (it != added.end()) added.erase(it);
      }
      // The colon ties the match to the start of the quantity: "-1.0|100|21.0" holds the good
      // line's text but has no colon right before the 1, so a stored negative quantity would still
      // fail.
      for (const std::string& l : added) EXPECT_NE(l.find(":1.0|100|21.0"), std::string::npos) << l;
    }
  }
}

// The accepted side of the limits above: 1,000,000,000 units pass where 1,000,000,000.5 do not.
// 0.001 and 123456.789 have no exact double, so the check on decimals must still count them as
// three. Amounts need not come out in whole cents: 123456.789 × 1 cent is accepted.
TEST_F(LineValuesTest, TheEdgesOfTheRangesAreRealLines) {
  invoice_ = creditable_invoice();
  struct Case {
    const char* name;
    double quantity;
    int64_t unit_price;
    double vat_rate;
  } cases[] = {
      {"a billion units of a cent", 1000000000, 1, 21},
      {"a fraction of a unit", 0.25, 400, 21},
      {"three decimals", 1.125, 10000, 21},
      {"a thousandth", 0.001, 100000, 21},
      {"three decimals of a large count", 123456.789, 1, 21},
      {"VAT 0 %", 1, 100, 0},
      {"VAT 100 %", 1, 100, 100},
      {"a rate the screens do not offer", 1, 100, 20.5},
  };
  for (const char* kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind) + ": " + c.name);
      EXPECT_EQ(write_line(kind, c.quantity, c.unit_price, c.vat_rate), "<ok>");
    }
  }
}

// Every write takes a date and a later date so that one table can drive all kinds; expenses and
// credit notes ignore the second.
TEST_F(LineValuesTest, DocumentDatesLieInPlausibleYearsAndLaterDatesNeverBeforeTheDocumentsOwn) {
  invoice_ = creditable_invoice();
  using Write = std::function<std::string(const std::string& date, const std::string& later)>;
  const Write invoice = [&](const std::string& date, const std::string& due) {
    Invoice i = draft_invoice();
    i.invoice_date = date;
    i.due_date = due;
    return error_of(create_invoice_with_lines(conn(), CreateInvoiceRequest{i, {line<InvoiceLine>("Werk", 1, 100)}}));
  };
  // Makes a fresh draft with good dates on each call, then edits only its header, without passing
  // lines. A refusal therefore comes from the edit and not from the creation.
  const Write invoice_update = [&](const std::string& date, const std::string& due) {
    std::string id = create_invoice(draft_invoice(), {line<InvoiceLine>("Werk", 1, 100)});
    Invoice i = draft_invoice();
    i.id = id;
    i.invoice_date = date;
    i.due_date = due;
    return error_of(update_invoice(conn(), i));
  };
  const Write quote = [&](const std::string& date, const std::string& valid_until) {
    CreateOfferteRequest r;
    r.offerte.company_id = db::kCompanyId;
    r.offerte.business_id = kBusiness;
    r.offerte.offerte_date = date;
    r.offerte.valid_until = valid_until;
    r.lines = {line<OfferteLine>("Ontwerp", 1, 100)};
    return error_of(create_offerte_with_lines(conn(), r));
  };
  const Write expense = [&](const std::string& date, const std::string&) {
    Expense e = new_expense();
    e.date = date;
    return error_of(create_expense_with_lines(conn(), CreateExpenseRequest{e, {line<ExpenseLine>("Laptop", 1, 100)}}));
  };
  const Write credit_note = [&](const std::string& date, const std::string&) {
    CreateCreditNoteRequest r;
    r.original_invoice_id = invoice_;
    r.credit_note_date = date;
    r.lines = {line<CreditNoteLine>("Correctie", 1, 100)};
    return error_of(create_credit_note_with_lines(conn(), r));
  };
  // Where both dates are out of range, as in year 0 or 9999, the expected answer names the
  // document's own date, so that one is judged first. Both bounds count as inside: 1900-01-01 and
  // 2199-12-31 are accepted together. The pointers refer to the local writes above, which outlive
  // the table.
  struct Case {
    const char* name;
    const Write* write;
    const char* date;
    const char* later;
    std::string answer;
  } cases[] = {
      {"invoice in year 0", &invoice, "0000-12-31", "0000-12-31", "De factuurdatum moet tussen 1900 en 2199 liggen."},
      {"invoice in year 1", &invoice, "0001-01-01", "2026-04-01", "De factuurdatum moet tussen 1900 en 2199 liggen."},
      {"invoice in 9999", &invoice, "9999-12-31", "9999-12-31", "De factuurdatum moet tussen 1900 en 2199 liggen."},
      {"invoice due in 2200", &invoice, "2199-12-31", "2200-01-01", "De vervaldatum moet tussen 1900 en 2199 liggen."},
      {"invoice on the first and last plausible day", &invoice, "1900-01-01", "2199-12-31", "<ok>"},
      {"due the day before the invoice", &invoice, "2026-03-02", "2026-03-01",
       "De vervaldatum (2026-03-01) ligt vóór de factuurdatum (2026-03-02)."},
      {"due on the invoice's own day", &invoice, "2026-03-02", "2026-03-02", "<ok>"},
      {"a due date that is no day", &invoice, "2026-03-02", "2026-02-30", kDueDateInvalidText},
      {"edited: due before the invoice", &invoice_update, "2026-03-02", "2025-12-31",
       "De vervaldatum (2025-12-31) ligt vóór de factuurdatum (2026-03-02)."},
      {"edited: invoice in 1899", &invoice_update, "1899-12-31", "2026-04-01",
       "De factuurdatum moet tussen 1900 en 2199 liggen."},
      {"quote valid until the day before it", &quote, "2026-03-01", "2026-02-28",
       "De datum 'Geldig tot' (2026-02-28) ligt vóór de offertedatum (2026-03-01)."},
      {"quote in 9999", &quote, "9999-01-01", "9999-02-01", "De offertedatum moet tussen 1900 en 2199 liggen."},
      {"quote valid until 2200", &quote, "2026-03-01", "2200-01-01",
       "De datum 'Geldig tot' moet tussen 1900 en 2199 liggen."},
      {"expense in year 1", &expense, "0001-01-01", "", "De uitgavedatum moet tussen 1900 en 2199 liggen."},
      {"expense in 2199", &expense, "2199-12-31", "", "<ok>"},
      {"credit note in 2200", &credit_note, "2200-01-01", "", "De creditnotadatum moet tussen 1900 en 2199 liggen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((*c.write)(c.date, c.later), c.answer);
  }
  // No number was drawn in another year: the refused ones left no trace.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices WHERE invoice_number NOT LIKE 'INV-2026-%' "
                   "AND invoice_number NOT LIKE 'INV-1900-%'"),
            "0");
}

TEST_F(LineValuesTest, AnInvoiceCreatedPaidStoresOnlyARealMoment) {
  // A bare date counts as a moment, but once a time is given it needs a "T" before it and a zone
  // after it. Hour 24, minute 60 and an offset of 25 hours are refused, as is a day the month does
  // not have.
  struct Case {
    const char* paid_at;
    bool real;
  } cases[] = {
      {"bogus", false},
      {"2025-02-30", false},
      {"2025-02-28T24:00:00Z", false},
      {"2025-02-28T10:60:00Z", false},
      {"2025-02-28T10:00:00", false},        // no zone: which moment is it?
      {"2025-02-28T10:00:00+25:00", false},
      {"0001-01-01T00:00:00Z", false},
      {"2025-02-28 10:00:00Z", false},
      {"", false},
      {"2025-02-28T10:00:00Z", true},
      {"2025-02-28T10:00:00.250+01:00", true},
      {"2025-02-28", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paid_at);
    Invoice i = draft_invoice();
    i.status = "paid";
    i.paid_at = c.paid_at;
    auto made = create_invoice_with_lines(conn(), CreateInvoiceRequest{i, {line<InvoiceLine>("Werk", 1, 100)}});
    if (c.real) {
      ASSERT_TRUE(made.ok()) << made.error();
      // The text is stored as given: "2025-02-28T10:00:00.250+01:00" is not turned into UTC and
      // keeps its fraction.
      EXPECT_EQ(scalar("SELECT paid_at FROM invoices WHERE id = '" + made->id + "'"), c.paid_at);
    } else {
      EXPECT_EQ(error_of(made), kPaidAtInvalidText);
    }
  }
  // One row for each of the three real moments, so the refused ones stored nothing.
  EXPECT_EQ(count("invoices"), 3);
}

TEST_F(LineValuesTest, AnInvoiceStoresTheTotalsOfItsLinesSoItsFullCreditIsAccepted) {
  // One cent claimed for a line of 100,00 at 21 %.
  Invoice i = draft_invoice();
  i.subtotal = 1;
  i.vat_total = 0;
  i.total = 1;
  // The last argument is the line's own claimed total, one cent as well; 1 × 10000 at 21 % must
  // give 10000 + 2100 = 12100 instead.
  auto made = create_invoice_with_lines(conn(), CreateInvoiceRequest{i, {line<InvoiceLine>("Werk", 1, 10000, 21, 1)}});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made->subtotal, 10000);
  EXPECT_EQ(made->vat_total, 2100);
  EXPECT_EQ(made->total, 12100);
  const std::string id = made->id;
  // Reads the row too, since the returned invoice could be right while the stored one still held
  // the claimed totals.
  EXPECT_EQ(rows("SELECT subtotal, vat_total, total FROM invoices WHERE id = '" + id + "'"),
            std::vector<std::string>{"10000|2100|12100"});
  EXPECT_EQ(rows("SELECT total FROM invoice_lines WHERE invoice_id = '" + id + "'"), std::vector<std::string>{"10000"});

  // An edit's totals are ignored too: the header alone keeps the lines' sum,
  // with lines the new lines' sum.
  Invoice edit = i;
  // The copy was taken from the request, which has no id of the stored invoice, so it is set here.
  edit.id = id;
  edit.subtotal = edit.vat_total = edit.total = 5;
  ASSERT_TRUE(update_invoice(conn(), edit).ok());
  EXPECT_EQ(rows("SELECT subtotal, vat_total, total FROM invoices WHERE id = '" + id + "'"),
            std::vector<std::string>{"10000|2100|12100"});
  // 2 × 10000 gives 20000 and 4200 VAT; neither the header's 5 nor the line's 7 may show up.
  ASSERT_TRUE(update_invoice(conn(), edit, std::vector<InvoiceLine>{line<InvoiceLine>("Werk", 2, 10000, 21, 7)}).ok());
  EXPECT_EQ(rows("SELECT subtotal, vat_total, total FROM invoices WHERE id = '" + id + "'"),
            std::vector<std::string>{"20000|4200|24200"});
  ASSERT_TRUE(update_invoice_lines(conn(), id, {line<InvoiceLine>("Werk", 1, 10000, 9, 3)}).ok());
  EXPECT_EQ(rows("SELECT subtotal, vat_total, total FROM invoices WHERE id = '" + id + "'"),
            std::vector<std::string>{"10000|900|10900"});
  // Back to 21 % so that the stored total is 12100 again, the amount the full credit below adds up
  // to.
  ASSERT_TRUE(update_invoice_lines(conn(), id, {line<InvoiceLine>("Werk", 1, 10000, 21)}).ok());

  // Sent only after the last change of lines, and before the credit note is made against it.
  ASSERT_TRUE(update_invoice_status(conn(), id, "sent").ok());
  CreateCreditNoteRequest full;
  full.original_invoice_id = id;
  full.credit_note_date = "2026-03-05";
  full.lines = {line<CreditNoteLine>("Werk", 1, 10000, 21)};
  auto credited = create_credit_note_with_lines(conn(), full);
  ASSERT_TRUE(credited.ok()) << credited.error();
  // The credit equals the whole invoice. Had the claimed total of one cent been kept, there would
  // be no room for it.
  EXPECT_EQ(credited->total, 12100);
}

TEST_F(LineValuesTest, AnExpenseStoresTheAmountsOfItsLines) {
  Expense e = new_expense();
  e.amount = 1;
  e.vat_amount = 0;
  auto made = create_expense_with_lines(
      conn(), CreateExpenseRequest{e, {line<ExpenseLine>("Laptop", 1, 100000, 21, 1), line<ExpenseLine>("Muis", 3, 1250, 9)}});
  ASSERT_TRUE(made.ok()) << made.error();
  // 100000 + 3 × 1250 = 103750; the one cent claimed for the laptop line plays no part.
  EXPECT_EQ(made->amount, 103750);
  EXPECT_EQ(made->vat_amount, 21338);  // 21000 + 337,5 rounded away from zero
  const std::string id = made->id;
  const std::string amounts = "SELECT amount, vat_amount FROM expenses WHERE id = '" + id + "'";
  EXPECT_EQ(rows(amounts), std::vector<std::string>{"103750|21338"});

  Expense edit = *made;
  edit.amount = 5;
  edit.vat_amount = 5;
  // A header edit without lines: the amounts of 5 are dropped and the sums of the stored lines
  // stay.
  ASSERT_TRUE(update_expense(conn(), edit).ok());
  EXPECT_EQ(rows(amounts), std::vector<std::string>{"103750|21338"});
  ASSERT_TRUE(update_expense_lines(conn(), id, {line<ExpenseLine>("Laptop", 1, 50000, 21, 9)}).ok());
  EXPECT_EQ(rows(amounts), std::vector<std::string>{"50000|10500"});
  // An empty list is a real change, unlike a header edit: it removes the lines and brings both
  // amounts to zero.
  ASSERT_TRUE(update_expense_lines(conn(), id, {}).ok());
  EXPECT_EQ(rows(amounts), std::vector<std::string>{"0|0"});

  // An expense stored without lines, from before its amounts were its
  // lines': an edit of its header keeps what it has.
  exec("INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method, "
       "created_at) VALUES ('old', '" + std::string(db::kCompanyId) +
       "', '2024-05-01', 'Oud', 12100, 2100, 'Overig', 'cash', '2024-05-01T10:00:00Z')");
  Expense old = new_expense();
  old.id = "old";
  old.amount = 1;
  // This expense has no lines to add up. Summing them anyway would turn 12100 and 2100 into zeros,
  // and taking the caller's header would store 1.
  ASSERT_TRUE(update_expense(conn(), old).ok());
  EXPECT_EQ(rows("SELECT amount, vat_amount FROM expenses WHERE id = 'old'"), std::vector<std::string>{"12100|2100"});
}

}  // namespace
}  // namespace brevaan::document_tests
