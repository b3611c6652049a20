// Every text a command takes has a bound no real document reaches, checked
// before anything is stored or typeset: past it the command answers at once
// with a Dutch sentence naming the field, whatever the text (megabytes in a
// name, a date format, a separator or a line), and what was stored stays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands_support.h"
#include "database/open.h"
#include "records/record.h"
#include "records/text_bounds.h"
#include "support/pdf_documents.h"

namespace brevaan::testing {
namespace {

class TextBoundsTest : public CommandsDbTest {};

Company a_company() {
  Company c;
  c.id = db::kCompanyId;
  c.name = "Jansen Advies";
  c.legal_form = "sole_proprietor";
  c.address = "Kerkstraat 1, 1234 AB Utrecht";
  c.country = "Nederland";
  c.default_payment_term = 30;
  c.date_format = "DD-MM-YYYY";
  c.currency = "EUR";
  c.currency_symbol = "€";
  c.decimal_separator = ",";
  c.thousands_separator = ".";
  return c;
}

std::string company_args(void (*change)(Company&)) {
  Company c = a_company();
  change(c);
  return R"({"company":)" + records::to_json(c) + "}";
}

std::string invoice_args(const std::string& description, const std::string& notes) {
  CreateInvoiceRequest r;
  r.invoice.company_id = db::kCompanyId;
  r.invoice.business_id = "b";
  r.invoice.invoice_date = "2026-03-01";
  r.invoice.due_date = "2026-03-31";
  r.invoice.status = "draft";
  r.invoice.notes = notes;
  InvoiceLine line;
  line.description = description;
  line.quantity = 1;
  line.unit_price = 100;
  line.vat_rate = 21;
  r.lines = {line, line};
  return R"({"request":)" + records::to_json(r) + "}";
}

const std::string kMegabyte(1 << 20, 'x');
const std::string kTenMegabytes(10 << 20, '9');

TEST_F(TextBoundsTest, ATextPastItsBoundIsRefusedAtOnceInDutchNamingTheField) {
  struct Case {
    const char* command;
    std::string args;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"update_company", company_args([](Company& c) { c.name = std::string(100000, 'N'); }),
       "Het veld 'naam' is te lang: 100000 tekens, ten hoogste 200."},
      {"update_company", company_args([](Company& c) { c.address = kMegabyte; }),
       "Het veld 'adres' is te lang: 1048576 tekens, ten hoogste 1000."},
      {"update_company", company_args([](Company& c) { c.date_format = kTenMegabytes; }),
       "Het veld 'datumnotatie' is te lang: 10485760 tekens, ten hoogste 32."},
      {"update_company", company_args([](Company& c) { c.currency_symbol = kTenMegabytes; }),
       "Het veld 'valutasymbool' is te lang: 10485760 tekens, ten hoogste 8."},
      {"update_company", company_args([](Company& c) { c.thousands_separator = kTenMegabytes; }),
       "Het veld 'scheidingsteken voor duizendtallen' is te lang: 10485760 tekens, ten hoogste 4."},
      // The appearance preview is refused before the typesetter sees it.
      {"render_invoice_preview", company_args([](Company& c) { c.name = kTenMegabytes; }),
       "Het veld 'naam' is te lang: 10485760 tekens, ten hoogste 200."},
      {"render_invoice_preview", company_args([](Company& c) { c.decimal_separator = kTenMegabytes; }),
       "Het veld 'decimaalteken' is te lang: 10485760 tekens, ten hoogste 4."},
      {"create_business",
       R"({"business":{"id":"","company_id":"00000000-0000-0000-0000-000000000001","name":")" + kMegabyte +
           R"(","is_customer":true,"is_supplier":false,"is_active":true,"created_at":""}})",
       "Het veld 'naam' is te lang: 1048576 tekens, ten hoogste 200."},
      // A line inside a request, and the request's own notes.
      {"create_invoice_with_lines", invoice_args(kMegabyte, "kort"),
       "Het veld 'omschrijving' is te lang: 1048576 tekens, ten hoogste 2000."},
      {"create_invoice_with_lines", invoice_args("Advies", std::string(10001, 'n')),
       "Het veld 'notities' is te lang: 10001 tekens, ten hoogste 10000."},
      // A text argument of its own.
      {"update_offerte_defaults", R"({"introText":")" + kMegabyte + R"(","outroText":null})",
       "Het veld 'inleiding' is te lang: 1048576 tekens, ten hoogste 10000."},
  };
  const auto before = call("get_company", "{}");
  ASSERT_TRUE(before.ok) << before.json;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + ": " + c.refusal);
    const auto start = std::chrono::steady_clock::now();
    CallAnswer a = call(c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, "\"" + c.refusal + "\"");
    // A hang check only: the refusal comes before any work.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
  EXPECT_EQ(call("get_company", "{}").json, before.json) << "a refused text changed the company";
  EXPECT_EQ(call("get_businesses", "{}").json.find(kMegabyte.substr(0, 1000)), std::string::npos);
}

// The bound counts characters, not bytes: a name of 200 letters with
// accents (400 bytes) is taken whole, one more letter is refused.
TEST_F(TextBoundsTest, TheBoundCountsCharactersAndTakesATextUpToIt) {
  std::string at_bound;
  for (int i = 0; i < 200; ++i) at_bound += "é";
  struct Case {
    std::string name;
    bool taken;
  } cases[] = {{at_bound, true}, {at_bound + "é", false}, {std::string(200, 'a'), true}, {std::string(201, 'a'), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    Company company = a_company();
    company.name = c.name;
    CallAnswer a = call("update_company", R"({"company":)" + records::to_json(company) + "}");
    EXPECT_EQ(a.ok, c.taken) << a.json;
    if (c.taken) {
      EXPECT_NE(call("get_company", "{}").json.find(c.name), std::string::npos);
    }
  }
  EXPECT_EQ(records::char_count("é€x"), 3u);
}

// An administration written before the bounds may hold longer texts. A
// document that prints one is refused as input past the bound is, before
// the typesetter sees it: no PDF, no mail, no number used.
class StoredPastTheBoundTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    exec(pdf_documents_sql(kTestCompanyId, {.relation = "Klant BV",
                                            .invoice_number = "2026-017",
                                            .invoice_line = "Advieswerk",
                                            .invoice_net = 10000,
                                            .credit_note_number = "CN-2026-003",
                                            .offerte_number = "OFF-2026-004",
                                            .offerte_subject = "Website",
                                            .offerte_line = "Ontwerp",
                                            .offerte_net = 50000}));
    exec(
        "INSERT INTO business_contacts (id, business_id, first_name, last_name) VALUES ('p1', 'b1', 'Piet', "
        "'Jansen'); UPDATE invoices SET contact_id = 'p1' WHERE id = 'i1'");
  }
};

// `chars` letters x, made by SQLite itself.
std::string sql_letters(size_t chars) {
  return "substr(replace(hex(zeroblob(" + std::to_string((chars + 1) / 2) + ")), '0', 'x'), 1, " +
         std::to_string(chars) + ")";
}

TEST_F(StoredPastTheBoundTest, ADocumentThatPrintsATextPastItsBoundIsRefusedNamingTheField) {
  struct Case {
    const char* command;
    const char* id_key;
    const char* id;
    const char* table;
    const char* column;
    const char* where;
    size_t chars;
    std::string refusal;           // empty: exported
    const char* before = nullptr;  // SQL run first
  };
  const std::string company = std::string("id = '") + kTestCompanyId + "'";
  const std::vector<Case> cases = {
      {"export_invoice_pdf", "invoiceId", "i1", "businesses", "name", "id = 'b1'", 200, ""},
      {"export_invoice_pdf", "invoiceId", "i1", "businesses", "name", "id = 'b1'", 201,
       "Het veld 'naam' is te lang: 201 tekens, ten hoogste 200."},
      {"export_invoice_pdf", "invoiceId", "i1", "companies", "address", company.c_str(), 1001,
       "Het veld 'adres' is te lang: 1001 tekens, ten hoogste 1000."},
      {"export_invoice_pdf", "invoiceId", "i1", "companies", "date_format", company.c_str(), 33,
       "Het veld 'datumnotatie' is te lang: 33 tekens, ten hoogste 32."},
      {"export_invoice_pdf", "invoiceId", "i1", "invoices", "notes", "id = 'i1'", 10001,
       "Het veld 'notities' is te lang: 10001 tekens, ten hoogste 10000."},
      // The contact's full name: the first name, a blank and "Jansen".
      {"export_invoice_pdf", "invoiceId", "i1", "business_contacts", "first_name", "id = 'p1'", 1000,
       "Het veld 'naam van de contactpersoon' is te lang: 1007 tekens, ten hoogste 608."},
      {"export_credit_note_pdf", "creditNoteId", "cn1", "credit_note_lines", "description", "id = 'cl1'", 2001,
       "Het veld 'omschrijving' is te lang: 2001 tekens, ten hoogste 2000."},
      {"export_offerte_pdf", "offerteId", "o1", "offertes", "intro_text", "id = 'o1'", 10001,
       "Het veld 'inleiding' is te lang: 10001 tekens, ten hoogste 10000."},
      {"open_invoice_in_mail", "invoiceId", "i1", "invoice_lines", "description", "id = 'l1'", 1 << 20,
       "Het veld 'omschrijving' is te lang: 1048576 tekens, ten hoogste 2000."},
      // A sent invoice prints the parties as it printed them first.
      {"export_invoice_pdf", "invoiceId", "i1", "printed_parties", "business_name", "document_id = 'i1'", 201,
       "Het veld 'naam' is te lang: 201 tekens, ten hoogste 200.",
       "INSERT INTO printed_parties (document_id, business_name) VALUES ('i1', 'Klant BV')"},
      // A relation's name of a megabyte exported as hundreds of pages.
      {"export_invoice_pdf", "invoiceId", "i1", "businesses", "name", "id = 'b1'", 1 << 20,
       "Het veld 'naam' is te lang: 1048576 tekens, ten hoogste 200."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " with " + c.table + "." + c.column + " of " + std::to_string(c.chars));
    if (c.before) exec(c.before);
    const std::string kept =
        scalar(std::string("SELECT quote(") + c.column + ") FROM " + c.table + " WHERE " + c.where);
    exec(std::string("UPDATE ") + c.table + " SET " + c.column + " = " + sql_letters(c.chars) + " WHERE " + c.where);
    ASSERT_EQ(scalar("SELECT length(" + std::string(c.column) + ") FROM " + c.table + " WHERE " + c.where),
              std::to_string(c.chars));
    const std::filesystem::path pdf = root() / "document.pdf";
    const auto start = std::chrono::steady_clock::now();
    CallAnswer a =
        call(c.command,
             std::string("{\"") + c.id_key + "\": \"" + c.id + "\"" +
                 (std::string(c.command).rfind("export", 0) == 0 ? ", \"path\": \"" + pdf.string() + "\"}" : "}"));
    if (c.refusal.empty()) {
      EXPECT_TRUE(a.ok) << a.json;
    } else {
      EXPECT_EQ(a.json, "\"" + c.refusal + "\"");
      EXPECT_FALSE(std::filesystem::exists(pdf)) << "a PDF was written";
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM released_numbers") + scalar("SELECT COUNT(*) FROM pending_releases"), "00")
          << "a number was used";
      // A hang check only: the refusal comes before any typesetting.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    std::filesystem::remove(pdf);
    exec(std::string("UPDATE ") + c.table + " SET " + c.column + " = " + kept + " WHERE " + c.where);
    exec("DELETE FROM released_numbers; DELETE FROM pending_releases; DELETE FROM printed_parties");
  }
}

}  // namespace
}  // namespace brevaan::testing
