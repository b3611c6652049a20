// Every text a command takes has a bound no real document reaches, checked
// before anything is stored or typeset: past it the command answers at once
// with a Dutch sentence naming the field, whatever the text (megabytes in a
// name, a date format, a separator or a line), and what was stored stays.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands_support.h"
#include "database/open.h"
#include "records/record.h"
#include "records/text_bounds.h"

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

}  // namespace
}  // namespace brevaan::testing
