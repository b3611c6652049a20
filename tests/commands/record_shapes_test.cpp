// Every reader that fills a record from a row by its descriptor reads column i
// into field i: the SELECT behind it must name its columns as the record names
// its fields, in the same order. Each list, single record and PDF read runs
// here on stored rows, and each column name is held to the field key at its
// position, so two columns swapped in a statement (a relation's VAT and KvK
// numbers) fail here instead of landing in the wrong place of an invoice.
//
// The company's reader walks its descriptor too, with a few columns read
// leniently; its statements are also held to the record by a row whose every
// text column holds its own name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/businesses.h"
#include "commands/contacts.h"
#include "commands/credit_notes.h"
#include "commands/credit_notes_queries.h"
#include "commands/expense_categories.h"
#include "commands/expenses.h"
#include "commands/invoices.h"
#include "commands/invoices_queries.h"
#include "commands/offertes.h"
#include "commands/offertes_queries.h"
#include "commands/reports.h"
#include "commands/vat_documents.h"
#include "database/open.h"
#include "database/readers.h"
#include "database/record_rows.h"
#include "documents_support.h"
#include "pdf_data/loaders.h"
#include "pdf_data/queries.h"
#include "telemetry/reminders.h"

namespace brevaan::document_tests {
namespace {

// One row read by a descriptor: the record, its keys, and the statement's
// column names.
struct SeenRow {
  // All three fields own their text. The rows are judged only after the read has returned, when
  // the row and its statement may be gone.
  std::string record;
  std::vector<std::string> keys;
  std::vector<std::string> columns;
};

// Filled by remember() and emptied in SetUp and before each case. It is a global because
// remember() is a plain function with no object to keep its findings in.
std::vector<SeenRow> g_seen;

// Only notes the shape and asserts nothing, so the test can judge a read's rows together once it
// is done. The number of columns comes from the row and not from the keys, so a statement that
// selects one column too many is noticed as well.
void remember(std::string_view record, const std::vector<std::string_view>& keys, const db::Row& row) {
  SeenRow seen{std::string(record), {keys.begin(), keys.end()}, {}};
  for (int i = 0; i < row.column_count(); ++i) seen.columns.emplace_back(row.column_name(i));
  g_seen.push_back(std::move(seen));
}

// The first difference between a row's columns and its record's keys.
std::string mismatch(const SeenRow& r) {
  for (size_t i = 0; i < std::max(r.keys.size(), r.columns.size()); ++i) {
    std::string key = i < r.keys.size() ? r.keys[i] : "<none>";
    std::string column = i < r.columns.size() ? r.columns[i] : "<none>";
    if (key != column) return r.record + " column " + std::to_string(i) + " is " + column + ", the field " + key;
  }
  // An empty text means that names, order and count agree, and the test compares against exactly
  // that.
  return {};
}

// Reduces results of different types to one text, so that reads returning lists, single records or
// whole PDF data fit in one table of cases. Success gives an empty text. The value itself is
// dropped, since the first test judges only the rows seen on the way.
template <class T>
std::string error_text(const Result<T>& r) {
  return r.ok() ? std::string() : r.error();
}

// Stores at least one document of each kind before the watch goes on. A read that returns no row
// never reaches remember(), and its case would then fail for want of a row.
class RecordShapesTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the statements below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    exec(std::string("UPDATE businesses SET vat_number = 'NL001', kvk_number = '1234' WHERE id = '") + kBusiness +
         "'");
    invoice = create_invoice(draft_invoice(), {line<InvoiceLine>("Advies", 2, 5000)});
    // The payment lies in 2026, the year the monthly revenue case asks for. If this date moves to
    // another year, that case no longer has this invoice to read.
    exec("UPDATE invoices SET status = 'paid', paid_at = '2026-03-04T10:00:00Z' WHERE id = '" + invoice + "'");
    credit_note = credit(invoice, 1000);
    exec("UPDATE credit_notes SET status = 'sent' WHERE id = '" + credit_note + "'");
    offerte = create_offerte();
    // A second invoice that stays sent, because the first one is already paid by now and the
    // reminder case looks for invoices that are due.
    due_invoice = invoice_with_status("sent");
    // The expense goes in before the line that refers to it. The amounts fit together: the line's
    // 1000 plus 21% VAT, 210, is the expense's 1210. The payment falls in 2026, the year used by
    // the expense report cases.
    exec(std::string("INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, "
                     "payment_method, paid_at) VALUES ('e1', '") +
         db::kCompanyId +
         "', '2026-03-03', 'Papier', 1210, 210, 'Kantoor', 'card', '2026-03-03');"
         "INSERT INTO expense_lines (id, expense_id, description, quantity, unit_price, vat_rate, total) "
         "VALUES ('el1', 'e1', 'Papier', 1, 1000, 21, 1000)");
    // The watch is set last, so reads made while the documents were being created are not
    // recorded. Emptying the list first removes what an earlier test left behind.
    g_seen.clear();
    db::row_shape_watch = remember;
  }
  // The range spans a century, so the dates of the fixture fall inside it. One call reads several
  // kinds of record, which is why six cases share it and differ only in the record they require.
  Result<VatDocuments> vat_documents() { return get_vat_documents(conn(), "2000-01-01", "2099-12-31"); }

  void TearDown() override {
    // The watch outlives the fixture object. Left in place, it would go on recording rows for
    // whatever test runs next.
    db::row_shape_watch = nullptr;
    DocumentsTest::TearDown();
  }

  // Ids handed out when the documents are created. The cases below pass them to the reads that
  // take a single document.
  std::string invoice, credit_note, offerte, due_invoice;
};

// Makes two separate demands of each read: every row it passed to the watch has matching names,
// and at least one of those rows belongs to the record named in the case. Rows of other records
// met along the way are held to their own keys too.
TEST_F(RecordShapesTest, EveryDescriptorReadersColumnsAreItsRecordsFields) {
  struct Case {
    const char* read;
    const char* record;  // the record this read must fill
    // Runs the read and returns its error text, empty on success. It captures the fixture by
    // reference, so the ids are those made in SetUp.
    std::function<std::string()> run;
  };
  const Case cases[] = {
      {"get_invoices", "Invoice", [&] { return error_text(get_invoices(conn())); }},
      {"get_invoices_json", "Invoice", [&] { return error_text(get_invoices_json(conn())); }},
      {"get_invoice_lines", "InvoiceLine", [&] { return error_text(get_invoice_lines(conn(), invoice)); }},
      {"a credited invoice", "CreditedInvoice", [&] { return error_text(db::query_credited_invoice(conn(), invoice)); }},
      {"due-date reminders", "DueInvoiceRow",
       [&] { return error_text(query_invoice_notifications(conn(), "2026-12-31", 0)); }},
      {"invoice PDF", "Invoice", [&] { return error_text(db::query_invoice_row(conn(), invoice)); }},
      {"invoice PDF lines", "InvoiceLine", [&] { return error_text(pdf::load_invoice_pdf_data(conn(), invoice)); }},
      {"get_credit_notes", "CreditNote", [&] { return error_text(get_credit_notes(conn())); }},
      {"get_credit_note_lines", "CreditNoteLine",
       [&] { return error_text(get_credit_note_lines(conn(), credit_note)); }},
      {"credit-note PDF", "CreditNote",
       [&] { return error_text(db::query_credit_note_row_for_pdf(conn(), credit_note)); }},
      {"credit-note PDF lines", "CreditNoteLine",
       [&] { return error_text(pdf::load_credit_note_pdf_data(conn(), credit_note)); }},
      {"get_offertes", "Offerte", [&] { return error_text(get_offertes(conn())); }},
      {"get_offerte", "Offerte", [&] { return error_text(get_offerte(conn(), offerte)); }},
      {"get_offerte_lines", "OfferteLine", [&] { return error_text(get_offerte_lines(conn(), offerte)); }},
      {"quote to convert", "OfferteForConversion",
       [&] { return error_text(db::query_offerte_for_conversion(conn(), offerte)); }},
      {"quote to copy", "OfferteForDuplicate",
       [&] { return error_text(db::query_offerte_for_duplicate(conn(), offerte)); }},
      {"get_offerte_dashboard_stats", "OfferteDashboardStats",
       [&] { return error_text(get_offerte_dashboard_stats(conn())); }},
      {"quote PDF", "Offerte", [&] { return error_text(db::query_offerte_row_for_pdf(conn(), offerte)); }},
      {"quote PDF lines", "OfferteLine", [&] { return error_text(pdf::load_offerte_pdf_data(state(), offerte)); }},
      {"get_expenses", "Expense", [&] { return error_text(get_expenses(conn())); }},
      {"get_expense_lines", "ExpenseLine", [&] { return error_text(get_expense_lines(conn(), "e1")); }},
      {"get_expense_categories", "ExpenseCategory",
       [&] { return error_text(get_expense_categories(conn(), db::kCompanyId)); }},
      {"get_businesses", "Business", [&] { return error_text(get_businesses(conn())); }},
      {"relation of the PDFs", "Business", [&] { return error_text(db::query_business_row(conn(), kBusiness)); }},
      {"get_business_contacts", "BusinessContact",
       [&] { return error_text(get_business_contacts(conn(), kBusiness)); }},
      {"contacts of the mail hand-off", "BusinessContact",
       [&] { return error_text(pdf::load_business_contacts_for_mail(conn(), kBusiness)); }},
      {"get_vat_documents: invoices", "Invoice", [&] { return error_text(vat_documents()); }},
      {"get_vat_documents: invoice lines", "InvoiceLine", [&] { return error_text(vat_documents()); }},
      {"get_vat_documents: credit notes", "CreditNote", [&] { return error_text(vat_documents()); }},
      {"get_vat_documents: credit-note lines", "CreditNoteLine", [&] { return error_text(vat_documents()); }},
      {"get_vat_documents: expenses", "Expense", [&] { return error_text(vat_documents()); }},
      {"get_vat_documents: expense lines", "ExpenseLine", [&] { return error_text(vat_documents()); }},
      {"get_monthly_revenue", "MonthlyRevenue",
       [&] { return error_text(get_monthly_revenue(conn(), 2026, std::nullopt, std::nullopt)); }},
      {"get_monthly_expenses", "MonthlyExpenseTotal", [&] { return error_text(get_monthly_expenses(conn(), 2026)); }},
      {"get_expenses_by_category", "CategoryTotal",
       [&] { return error_text(get_expenses_by_category(conn(), 2026, std::nullopt, std::nullopt)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    // Without this, rows of an earlier case could satisfy the check on filled, above all in the
    // cases that repeat the same VAT documents call.
    g_seen.clear();
    EXPECT_EQ(c.run(), "");
    bool filled = false;
    for (const SeenRow& r : g_seen) {
      filled = filled || r.record == c.record;
      // Not fatal, so one wrong statement does not hide the ones that come after it.
      EXPECT_EQ(mismatch(r), "");
    }
    // A read that finds nothing has no columns to compare and would otherwise pass without having
    // tested anything.
    EXPECT_TRUE(filled) << "no row of " << c.record << " was read";
  }
}

// The company's text columns each hold their own name (legal_form one of its
// allowed values), its numbers and flags values of their own; every field of
// the read company must then hold its own.
TEST_F(RecordShapesTest, TheCompanyReadersFillEachFieldFromItsOwnColumn) {
  // SetUp switched the watch on. This test judges the values in the record, not the column names,
  // so it has no use for it.
  db::row_shape_watch = nullptr;
  // The values differ within each type: 11 against 22, and 1 against 0. Two numbers or two flags
  // read from each other's column therefore show up.
  std::string set = "legal_form = 'other', default_payment_term = 11, is_kor = 1, "
                    "hide_company_name_in_invoice = 0, logo_size = 22";
  // A text column missing from this list keeps its stored value, so its field fails the check
  // below unless that value happens to equal its name. A text field added to the company's
  // descriptor belongs here as well.
  for (const char* column :
       {"name", "trade_name", "address", "country", "kvk_number", "vat_number", "iban", "bic", "logo_path", "email",
        "phone", "date_format", "currency", "currency_symbol", "decimal_separator", "thousands_separator",
        "primary_color", "secondary_color", "accent_color", "invoice_template", "invoice_font", "created_at",
        "logo_alignment"})
    set += std::string(", ") + column + " = '" + column + "'";
  // There is no WHERE, so each stored company row gets these values.
  exec("UPDATE companies SET " + set);

  // Walks the descriptor's tuple of fields, calling a small lambda for each one through a fold
  // over the comma operator. Text fields are thereby covered without being listed again; numbers
  // and flags are not, and need a line of their own at the end.
  auto check = [](const Company& c) {
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                using M = std::decay_t<decltype(c.*(f.member))>;
                const std::string key(f.key);
                // A field normally expects its own key, so iban must hold "iban". The id was left
                // as stored, and legal_form accepts only certain values.
                const std::string want = key == "id" ? db::kCompanyId : key == "legal_form" ? "other" : key;
                // The branch is chosen at compile time because a number or flag cannot be compared
                // with a text. Such fields fall through both branches without a check here.
                if constexpr (std::is_same_v<M, std::string>) {
                  EXPECT_EQ(c.*(f.member), want);
                } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
                  // An absent value becomes a text that is no column's name, so a NULL fails with
                  // a readable message.
                  EXPECT_EQ((c.*(f.member)).value_or("<absent>"), want);
                }
              }(),
              ...);
        },
        records::Descriptor<Company>::fields());
    EXPECT_EQ(c.default_payment_term, 11);
    EXPECT_EQ(c.logo_size, 22);
    EXPECT_TRUE(c.is_kor);
    EXPECT_FALSE(c.hide_company_name_in_invoice);
  };
  auto listed = db::query_company_row(conn());
  // Fatal, because a failed result holds no company to dereference below.
  ASSERT_TRUE(listed.ok()) << listed.error();
  {
    SCOPED_TRACE("get_company");
    check(*listed);
  }
  // The PDFs have a statement of their own for the same record, so it goes through the same check
  // separately.
  auto for_pdf = db::query_company_row_for_pdf(conn(), db::kCompanyId);
  ASSERT_TRUE(for_pdf.ok()) << for_pdf.error();
  {
    SCOPED_TRACE("company of the PDFs");
    check(*for_pdf);
  }
}

}  // namespace
}  // namespace brevaan::document_tests
