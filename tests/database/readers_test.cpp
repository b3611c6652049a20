// The row readers against a real, current database: strict readers of the
// list and single-record commands beside the lenient ones of the PDF exports
// and the mail hand-off.
#include <gtest/gtest.h>

#include "commands/businesses_queries.h"
#include "commands/contacts_queries.h"
#include "commands/credit_notes_queries.h"
#include "commands/dashboard_queries.h"
#include "commands/invoices_queries.h"
#include "commands/offertes_queries.h"
#include "database/open.h"
#include "database/readers.h"
#include "fixture.h"
#include "pdf_data/queries.h"

namespace brevaan::testing {
namespace {

// Parents come before the rows that refer to them, so each id exists by the time it is used.
// Several values are there for particular tests: b2 has no payment term, i2 has no contact, the
// offerte's valid_until lies in 2000, and credit note cn1 totals 1500 against an invoice of 1210.
// Changing a figure here shifts expectations further down.
constexpr const char* kRows = R"sql(
INSERT INTO companies (id, name, legal_form, address, country, kvk_number, default_payment_term, created_at)
  VALUES ('00000000-0000-0000-0000-000000000001', 'Jansen Advies', 'sole_proprietor', 'Kerkstraat 1', 'NL',
          '12345678', 14, '2024-01-01 08:00:00');
INSERT INTO businesses (id, company_id, name, payment_term, is_customer, is_supplier, is_active, created_at) VALUES
  ('b1', '00000000-0000-0000-0000-000000000001', 'Klant BV', 21, 1, 0, 1, '2024-01-02 08:00:00'),
  ('b2', '00000000-0000-0000-0000-000000000001', 'Zonder termijn', NULL, 1, 0, 1, '2024-01-02 08:00:00');
INSERT INTO business_contacts (id, business_id, first_name, middle_name, last_name, email, is_primary,
  receives_invoices, created_at) VALUES ('c1', 'b1', 'Piet', 'van', 'Dam', 'piet@klant.nl', 1, 1, '2024-01-03');
INSERT INTO invoices (id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, status,
  subtotal, vat_total, total, sent_at, notes, created_at) VALUES
  ('i1', '00000000-0000-0000-0000-000000000001', 'b1', 'c1', '2024-0007', '2024-01-10', '2000-01-01', 'sent',
   1000, 210, 1210, '2024-01-10T10:00:00+00:00', 'let op', '2024-01-10 10:00:00'),
  ('i2', '00000000-0000-0000-0000-000000000001', 'b1', NULL, '2024-0012', '2024-01-11', '2099-01-01', 'draft',
   0, 0, 0, NULL, NULL, '2024-01-11 10:00:00');
INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total, created_at)
  VALUES ('l1', 'i1', 'Advies', 2, 500, 21, 1000, '2024-01-10 10:00:01');
INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number, credit_note_date,
  status, subtotal, vat_total, total, notes, created_at) VALUES
  ('cn1', '00000000-0000-0000-0000-000000000001', 'b1', 'i1', 'CN-2024-0001', '2024-01-12', 'sent', 1000, 210,
   1500, 'retour', '2024-01-12 10:00:00');
INSERT INTO offertes (id, company_id, business_id, offerte_number, offerte_date, valid_until, status, subject,
  subtotal, vat_total, total, created_at, updated_at) VALUES
  ('o1', '00000000-0000-0000-0000-000000000001', 'b1', 'OFF-2024-0001', '2024-01-01', '2000-01-31', 'verstuurd',
   'Website', 100, 21, 121, '2024-01-01 09:00:00', '2024-01-01 09:00:00');
)sql";

// Googletest builds a new fixture object for each test and runs SetUp on it, so a test may damage
// or delete rows without putting them back for the next one.
class ReadersTest : public TempEnvTest {
 protected:
  // The order matters: the base SetUp runs before root() is used, and the schema and migrations
  // have to be in place before kRows can insert into the tables.
  void SetUp() override {
    TempEnvTest::SetUp();
    conn_ = open_raw(root() / "brevaan.db");
    exec(conn_, db::schema_script());
    db::run_migrations(conn_);
    exec(conn_, kRows);
  }
  // The tests write and read through this one connection, so a reader sees the rows as the exec
  // call just before it left them, even inside an open savepoint.
  db::Connection conn_;
};

// The quotes keep an empty string apart from an absent one: '' against -. Several company cases
// depend on that difference.
std::string opt(const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "-"; }
std::string opt(const std::optional<int32_t>& v) { return v ? std::to_string(*v) : "-"; }

// The company fields the edge cases are about.
std::string summary(const Result<Company>& c) {
  // A failure becomes text too, so one string comparison covers both outcomes, and a case that
  // expects an error is written just like one that expects values.
  if (!c) return "fail: " + c.error();
  return "trade " + opt(c->trade_name) + ", kvk " + opt(c->kvk_number) + ", email " + opt(c->email) + ", hide " +
         (c->hide_company_name_in_invoice ? "yes" : "no") + ", font " + opt(c->invoice_font) + ", size " +
         opt(c->logo_size) + ", align " + opt(c->logo_alignment) + ", term " + std::to_string(c->default_payment_term);
}

// Each case is the SET clause of an UPDATE on the company row, followed by the summary the strict
// reader must give and, where it differs, the one for the PDF reader.
TEST_F(ReadersTest, CompanyRowStrictForGetCompanyLenientForPdfs) {
  const std::string base = "trade -, kvk '12345678', email -, hide no, font -, size -, align -, term 14";
  struct Case {
    const char* change;
    std::string strict;
    std::string pdf;  // empty: as strict
  };
  // The same bad value can have different results by column. 2147483648 is one more than an
  // int32_t holds: in logo_size it reads as absent, in default_payment_term it fails the row. For
  // the hide flag, 2 reads as yes but the text 'yes' reads as no, while text in is_kor is an
  // error. The PDF reader forgives a BLOB in email or kvk_number, yet not in name.
  const std::vector<Case> cases = {
      {"", base, ""},
      {"invoice_font = '', logo_alignment = '', trade_name = ''",
       "trade '', kvk '12345678', email -, hide no, font -, size -, align -, term 14", ""},
      {"invoice_font = 'Inter', logo_alignment = 'right', logo_size = 120",
       "trade -, kvk '12345678', email -, hide no, font 'Inter', size 120, align 'right', term 14", ""},
      {"hide_company_name_in_invoice = 2", "trade -, kvk '12345678', email -, hide yes, font -, size -, align -, term 14", ""},
      {"hide_company_name_in_invoice = 'yes'", base, ""},
      {"logo_size = 2147483648", base, ""},
      {"logo_size = 12.5", base, ""},
      {"logo_size = 'groot'", base, ""},
      {"default_payment_term = 2147483648", "fail: integer 2147483648 out of range at index 10", ""},
      {"default_payment_term = 30.5", "fail: wrong column type REAL at index 10 (default_payment_term)", ""},
      {"is_kor = 'nee'", "fail: wrong column type TEXT at index 11 (is_kor)", ""},
      {"email = x'00'", "fail: wrong column type BLOB at index 13 (email)",
       "trade -, kvk '12345678', email -, hide no, font -, size -, align -, term 14"},
      {"email = x'00', name = x'00'", "fail: wrong column type BLOB at index 1 (name)", ""},
      {"kvk_number = x'00'", "fail: wrong column type BLOB at index 6 (kvk_number)",
       "trade -, kvk -, email -, hide no, font -, size -, align -, term 14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // The savepoint gives every case the original company row, so the cases don't add up and can
    // be reordered freely.
    exec(conn_, "SAVEPOINT s");
    // The first case has an empty change and tests the untouched row; without this check it would
    // run an UPDATE with nothing after SET, which is a syntax error.
    if (*c.change) exec(conn_, std::string("UPDATE companies SET ") + c.change);
    EXPECT_EQ(summary(db::query_company_row(conn_)), c.strict);
    // An empty pdf string can safely mean "as strict", because summary() never returns an empty
    // text.
    EXPECT_EQ(summary(db::query_company_row_for_pdf(conn_, db::kCompanyId)), c.pdf.empty() ? c.strict : c.pdf);
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then closes it, so
    // that they don't pile up over the loop.
    exec(conn_, "ROLLBACK TO s; RELEASE s");
  }
  auto none = db::query_company_row_for_pdf(conn_, "no-such-company");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), db::kNoRowText);
  // This runs outside any savepoint and so comes last: from here on the test has no company row to
  // read.
  exec(conn_, "DELETE FROM companies");
  EXPECT_EQ(summary(db::query_company_row(conn_)), std::string("fail: ") + db::kNoRowText);
}

// The columns get values that can't be mistaken for one another, so a reader that went by position
// would put the timestamp or a colour in the wrong field and fail a comparison below.
TEST_F(ReadersTest, CompanyFieldsGoByNameThoughCreatedAtComesBeforeTheLogoColumns) {
  exec(conn_, "UPDATE companies SET logo_size = 80, logo_alignment = 'center', created_at = '2024-05-05 05:05:05', "
              "primary_color = '#112233', date_format = 'YYYY-MM-DD'");
  auto c = db::query_company_row(conn_);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->created_at, "2024-05-05 05:05:05");
  EXPECT_EQ(c->logo_size, 80);
  EXPECT_EQ(c->logo_alignment, "center");
  EXPECT_EQ(c->primary_color, "#112233");
  EXPECT_EQ(c->date_format, "YYYY-MM-DD");
  // Neither kRows nor the update above sets a currency symbol, so this checks that a default is
  // filled in.
  EXPECT_EQ(c->currency_symbol, "€");
}

TEST_F(ReadersTest, InvoiceListRowFillsEveryFieldInOrder) {
  // The last four columns are computed in the query, since the reader expects them beside the
  // stored ones. Here outstanding is total - 10, a figure that differs from creditable, so a
  // mix-up of the two would show.
  auto list = db::collect_rows(conn_,
                               "SELECT id, company_id, business_id, contact_id, invoice_number, invoice_date, "
                               "due_date, status, subtotal, vat_total, total, paid_at, sent_at, notes, created_at, "
                               "total - 10 AS outstanding, status AS standing, total AS creditable, 1 AS issued FROM invoices "
                               "ORDER BY invoice_date DESC",
                               {}, db::read_record_row<Invoice>);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  // The braces fill the fields by position, in the order of the select list. For i1 outstanding is
  // 1210 - 10 = 1200, issued comes from the literal 1, and paid_at is absent because kRows never
  // sets it.
  Invoice want{"i1", db::kCompanyId, "b1", "c1", "2024-0007", "2024-01-10", "2000-01-01", "sent", 1000, 210, 1210,
               std::nullopt, "2024-01-10T10:00:00+00:00", "let op", "2024-01-10 10:00:00", 1200, "sent", 1210, true};
  // The newest invoice date comes first, so i2 of 2024-01-11 is at index 0 and i1 of 2024-01-10 at
  // index 1.
  EXPECT_EQ((*list)[1], want);
  EXPECT_EQ((*list)[0].contact_id, std::nullopt);

  // A BLOB invoice number fails the whole list, naming the index and the column.
  exec(conn_, "UPDATE invoices SET invoice_number = x'01' WHERE id = 'i2'");
  // Indexes in the messages count from 0 in select order, which makes invoice_number 4. Adding or
  // moving a column in the query changes the expected text.
  auto failing = db::collect_rows(conn_,
                                  "SELECT id, company_id, business_id, contact_id, invoice_number, invoice_date, "
                                  "due_date, status, subtotal, vat_total, total, paid_at, sent_at, notes, created_at, "
                                  "NULL AS outstanding, NULL AS standing, NULL AS creditable, NULL AS issued FROM invoices",
                                  {}, db::read_record_row<Invoice>);
  ASSERT_FALSE(failing.ok());
  EXPECT_EQ(failing.error(), "wrong column type BLOB at index 4 (invoice_number)");
}

TEST_F(ReadersTest, PdfDocumentReadersTakeOptionalColumnsLeniently) {
  // The invoice keeps its stored status.
  auto inv = db::query_invoice_row(conn_, "i1");
  ASSERT_TRUE(inv.ok()) << inv.error();
  // The due date, 2000-01-01, is long past, so a reader that worked out lateness by itself would
  // give something other than "sent".
  EXPECT_EQ(inv->status, "sent");
  EXPECT_EQ(inv->notes, "let op");

  // A quote past its end date is "verlopen" in both readers; its stored status stays.
  for (auto* read : {&db::query_offerte_row, &db::query_offerte_row_for_pdf}) {
    auto o = (*read)(conn_, "o1");
    ASSERT_TRUE(o.ok()) << o.error();
    EXPECT_EQ(o->status, "verstuurd");
    EXPECT_EQ(o->effective_status, "verlopen");
  }
  // One damaged optional column separates the two readers: the strict one refuses the whole
  // offerte, the PDF one drops just the subject.
  exec(conn_, "UPDATE offertes SET subject = x'00'");
  auto strict = db::query_offerte_row(conn_, "o1");
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error(), "wrong column type BLOB at index 9 (subject)");
  auto pdf = db::query_offerte_row_for_pdf(conn_, "o1");
  ASSERT_TRUE(pdf.ok()) << pdf.error();
  EXPECT_EQ(pdf->subject, std::nullopt);
  EXPECT_EQ(db::query_offerte_row(conn_, "nope").error(), db::kNoRowText);

  exec(conn_, "UPDATE credit_notes SET notes = x'00'");
  auto cn = db::query_credit_note_row_for_pdf(conn_, "cn1");
  ASSERT_TRUE(cn.ok()) << cn.error();
  EXPECT_EQ(cn->notes, std::nullopt);
  EXPECT_EQ(cn->credit_note_number, "CN-2024-0001");
}

// query_business_row is lenient about the payment term but strict about the flags, whereas the
// list reader refuses the out-of-range term as well.
TEST_F(ReadersTest, RelationPaymentTermAndFlags) {
  const std::string list_sql =
      "SELECT id, company_id, name, trade_name, legal_form, address, country, vat_number, kvk_number, website, "
      "email, phone, payment_term, is_customer, is_supplier, notes, is_active, created_at FROM businesses "
      "WHERE id = 'b1'";
  exec(conn_, "UPDATE businesses SET payment_term = 2147483648, is_customer = 2 WHERE id = 'b1'");
  auto pdf = db::query_business_row(conn_, "b1");
  ASSERT_TRUE(pdf.ok()) << pdf.error();
  EXPECT_EQ(pdf->payment_term, std::nullopt);
  // The stored value is 2, so a flag doesn't have to be exactly 1 to count as true.
  EXPECT_TRUE(pdf->is_customer);
  auto list = db::collect_rows(conn_, list_sql, {}, db::read_record_row<Business>);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "integer 2147483648 out of range at index 12");

  // The payment term goes back to NULL so that the flag is the only bad value left and the error
  // can only come from it.
  exec(conn_, "UPDATE businesses SET payment_term = NULL, is_customer = 'ja' WHERE id = 'b1'");
  auto bad = db::query_business_row(conn_, "b1");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "wrong column type TEXT at index 13 (is_customer)");
}

// Every line kind through the one strict and the one lenient reader: its own
// table and parent column, a stored line read back whole, a damaged
// created_at refused by the strict reader and absent for the lenient one.
template <class L>
void expect_line_readers(db::Connection& conn, const std::string& table, const std::string& parent,
                         const std::string& parent_id) {
  // The same lines run for four tables, so the trace names the one that failed. A failing ASSERT
  // returns from this helper only; the calling test still goes on to the next table.
  SCOPED_TRACE(table);
  // The table is emptied first because invoice_lines already holds l1 for i1, which would make two
  // rows. Table and column names are joined into the text since a placeholder can bind values
  // only.
  exec(conn, "DELETE FROM " + table + "; INSERT INTO " + table + " (id, " + parent +
                 ", description, quantity, unit_price, vat_rate, total, created_at) VALUES ('x1', '" + parent_id +
                 "', 'Werk', 1.5, 999, 9, 1499, '2024-02-01 10:00:00')");
  const std::string sql = "SELECT id, " + parent + ", description, quantity, unit_price, vat_rate, total, created_at FROM " +
                          table + " WHERE " + parent + " = ? ORDER BY created_at";
  // Filled by position, so each line type needs these eight fields in the order of the select
  // list.
  const L stored{"x1", parent_id, "Werk", 1.5, 999, 9.0, 1499, "2024-02-01 10:00:00"};
  auto strict = db::collect_rows(conn, sql, {parent_id}, db::read_line_row<L>);
  ASSERT_TRUE(strict.ok()) << strict.error();
  // Comparing whole vectors checks the number of rows along with every field.
  EXPECT_EQ(*strict, std::vector<L>{stored});
  auto lenient = db::collect_rows(conn, sql, {parent_id}, db::read_lenient_line_row<L>);
  ASSERT_TRUE(lenient.ok()) << lenient.error();
  EXPECT_EQ(*lenient, std::vector<L>{stored});

  exec(conn, "UPDATE " + table + " SET created_at = x'00'");
  auto refused = db::collect_rows(conn, sql, {parent_id}, db::read_line_row<L>);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "wrong column type BLOB at index 7 (created_at)");
  auto kept = db::collect_rows(conn, sql, {parent_id}, db::read_lenient_line_row<L>);
  ASSERT_TRUE(kept.ok()) << kept.error();
  // The expected row is a copy with just created_at cleared, which proves the lenient reader still
  // returns the other seven fields unchanged.
  L without_moment = stored;
  without_moment.created_at.reset();
  EXPECT_EQ(*kept, std::vector<L>{without_moment});
}

TEST_F(ReadersTest, OneStrictAndOneLenientReaderForEveryLineKind) {
  // kRows has no expense, so the expense line needs this parent row first; the other three parents
  // are already there.
  exec(conn_,
       "INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method) "
       "VALUES ('e1', '00000000-0000-0000-0000-000000000001', '2024-02-01', 'Laptop', 1499, 135, 'Overig', 'card')");
  expect_line_readers<InvoiceLine>(conn_, "invoice_lines", "invoice_id", "i1");
  expect_line_readers<CreditNoteLine>(conn_, "credit_note_lines", "credit_note_id", "cn1");
  expect_line_readers<OfferteLine>(conn_, "offerte_lines", "offerte_id", "o1");
  expect_line_readers<ExpenseLine>(conn_, "expense_lines", "expense_id", "e1");
}

TEST_F(ReadersTest, LinesAndContactsStrictInListsLenientForPdfsAndMail) {
  // Both kinds of damage are made at once, as they sit in different tables and each query below
  // reads only one of them.
  exec(conn_, "UPDATE invoice_lines SET created_at = x'00'; UPDATE business_contacts SET email = x'00'");
  const std::string lines_sql =
      "SELECT id, invoice_id, description, quantity, unit_price, vat_rate, total, created_at FROM invoice_lines "
      "WHERE invoice_id = ? ORDER BY created_at";
  auto strict = db::collect_rows(conn_, lines_sql, {"i1"}, db::read_line_row<InvoiceLine>);
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error(), "wrong column type BLOB at index 7 (created_at)");
  auto pdf = db::collect_rows(conn_, lines_sql, {"i1"}, db::read_lenient_line_row<InvoiceLine>);
  ASSERT_TRUE(pdf.ok()) << pdf.error();
  // This is line l1 from kRows in full, with only its damaged created_at absent.
  EXPECT_EQ(pdf->at(0), (InvoiceLine{"l1", "i1", "Advies", 2.0, 500, 21.0, 1000, std::nullopt}));

  const std::string contacts_sql =
      "SELECT id, business_id, gender, first_name, middle_name, last_name, role, email, phone, is_primary, "
      "receives_invoices, notes, created_at FROM business_contacts WHERE business_id = ? "
      "ORDER BY is_primary DESC, last_name, first_name";
  auto list = db::collect_rows(conn_, contacts_sql, {"b1"}, db::read_record_row<BusinessContact>);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "wrong column type BLOB at index 7 (email)");
  auto mail = db::collect_rows(conn_, contacts_sql, {"b1"}, db::read_lenient_record_row<BusinessContact>);
  ASSERT_TRUE(mail.ok()) << mail.error();
  // Only the unreadable email is lost; the name parts and the receives_invoices flag of the same
  // contact still come through.
  EXPECT_EQ(mail->at(0).email, std::nullopt);
  EXPECT_EQ(mail->at(0).middle_name, "van");
  EXPECT_TRUE(mail->at(0).receives_invoices);
}

// The middle values are SQL literals, quotes included, so one column can be given text, a BLOB or
// NULL. Blanks alone count as empty, and a part left out takes its separating space with it: "Piet
// Dam" has one space.
TEST_F(ReadersTest, ContactNameLeavesOutEmptyParts) {
  struct Case {
    const char* middle;
    const char* expected;
  };
  for (const auto& c : {Case{"'van'", "Piet van Dam"}, Case{"'  '", "Piet Dam"}, Case{"x'00'", "Piet Dam"},
                        Case{"NULL", "Piet Dam"}}) {
    SCOPED_TRACE(c.middle);
    // No savepoint is needed here, because each case overwrites the middle name set by the one
    // before.
    exec(conn_, std::string("UPDATE business_contacts SET middle_name = ") + c.middle);
    auto n = db::query_contact_name(conn_, "c1");
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_EQ(*n, c.expected);
  }
  EXPECT_EQ(db::query_contact_name(conn_, "nope").error(), db::kNoRowText);
}

TEST_F(ReadersTest, ValueReadersGiveTheirFiguresOrTheNoRowFailure) {
  // No offerte is linked to i1 until the update below sets invoice_id, so the same call first
  // fails and then finds o1.
  EXPECT_EQ(db::query_offerte_for_invoice(conn_, "i1").error(), db::kNoRowText);
  exec(conn_, "UPDATE offertes SET invoice_id = 'i1'");
  EXPECT_EQ(*db::query_offerte_for_invoice(conn_, "i1"), (db::IdAndNumber{"o1", "OFF-2024-0001"}));

  EXPECT_EQ(*db::query_payment_term(conn_, "b1", db::kCompanyId), 21);
  // b2 has no term of its own and gets the company's 14 days; b1 above keeps its own 21.
  EXPECT_EQ(*db::query_payment_term(conn_, "b2", db::kCompanyId), 14);
  EXPECT_EQ(db::query_payment_term(conn_, "nope", db::kCompanyId).error(), db::kNoRowText);

  // 6 is where the running number starts: "2024-" takes five characters, so '2024-0012' leaves
  // 0012, which is 12. That invoice is a draft, so drafts count towards the maximum.
  EXPECT_EQ(*db::query_max_invoice_number(conn_, 6, "2024-%"), 12);
  // A year without invoices gives 0, not the no-row failure.
  EXPECT_EQ(*db::query_max_invoice_number(conn_, 6, "2030-%"), 0);

  // Credited more than invoiced: the outstanding amount does not go below 0.
  EXPECT_EQ(*db::query_dashboard_outstanding(conn_, db::kCompanyId), 0);
  EXPECT_EQ(*db::query_credited_sum(conn_, "i1", std::nullopt), 1500);
  // The last argument names a credit note to leave out of the sum. cn1 is the only one on i1, so
  // 1500 drops to 0.
  EXPECT_EQ(*db::query_credited_sum(conn_, "i1", std::string("cn1")), 0);
  EXPECT_EQ(*db::query_business_usage(conn_, "b1"), 4);  // its credit note counts too
  // Only i1 names c1; the contact of i2 is NULL.
  EXPECT_EQ(*db::query_contact_usage(conn_, "c1"), 1);

  exec(conn_, "UPDATE companies SET default_offerte_intro = '', default_offerte_outro = 'Groet'");
  // An empty stored intro comes back as absent here, while query_company_row keeps an empty trade
  // name as an empty string.
  EXPECT_EQ(*db::query_offerte_defaults(conn_), (db::OptTextPair{std::nullopt, "Groet"}));
  EXPECT_EQ(db::query_offerte_prefix(conn_, db::kCompanyId), "OFF");

  auto status = db::query_offerte_status_and_validity(conn_, "o1");
  ASSERT_TRUE(status.ok()) << status.error();
  // The status is the stored one although the end date has passed; unlike the offerte row readers,
  // this one does not turn it into "verlopen".
  EXPECT_EQ(*status, (db::StatusAndDate{"verstuurd", "2000-01-31"}));
  // The date is not optional for this reader: a BLOB there fails the call instead of reading as
  // absent.
  exec(conn_, "UPDATE offertes SET valid_until = x'00'");
  EXPECT_FALSE(db::query_offerte_status_and_validity(conn_, "o1").ok());
}

}  // namespace
}  // namespace brevaan::testing
