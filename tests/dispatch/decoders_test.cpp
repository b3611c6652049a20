// The argument decoding every handler of the command table takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/decoders.h"

namespace json = brevaan::json;
using brevaan::CommandCall;

namespace {
// Parses JSON text into the argument objects that the tests hand to decode_arg through a
// CommandCall. The call holds only a pointer to that value, so each test keeps it in a named local
// while decoding. The result is dereferenced without a check, so the text must be valid JSON. Most
// checks compare whole error texts or the key quoted in them; the last one decodes a full request.
json::Value args(std::string_view text) { return *json::parse(text); }
}  // namespace

TEST(ArgumentDecoders, WrappingAndLookupTexts) {
  // `run` is a plain function pointer, which the lambdas below convert to because they capture
  // nothing. Each fixes one target type and key, and turns success into "<ok>" so that both
  // outcomes compare as one string.
  struct Case { const char* command; const char* args; std::string (*run)(const CommandCall&); const char* error; };
  auto lines = [](const CommandCall& c) { auto r = brevaan::decode_arg<std::vector<brevaan::InvoiceLine>>(c, "lines"); return r ? std::string("<ok>") : r.error(); };
  auto invoice = [](const CommandCall& c) { auto r = brevaan::decode_arg<brevaan::Invoice>(c, "invoice"); return r ? std::string("<ok>") : r.error(); };
  auto company = [](const CommandCall& c) { auto r = brevaan::decode_arg<brevaan::Company>(c, "company"); return r ? std::string("<ok>") : r.error(); };
  auto expense_lines = [](const CommandCall& c) { auto r = brevaan::decode_arg<std::vector<brevaan::ExpenseLine>>(c, "lines"); return r ? std::string("<ok>") : r.error(); };
  // A missing key and a key holding null fail differently: the first is reported as missing, the
  // second as a wrong type. In the last case the first line is complete, so the missing
  // `description` belongs to the second; the text does not say which line it was.
  const Case cases[] = {
      {"update_invoice_lines", R"({"lines":{}})", lines,
       "invalid args `lines` for command `update_invoice_lines`: invalid type: map, expected a sequence"},
      {"update_invoice_lines", R"({"lines":[]})", lines, "<ok>"},
      {"update_invoice", R"({})", invoice,
       "invalid args `invoice` for command `update_invoice`: command update_invoice missing required key invoice"},
      {"update_company", R"({"company":null})", company,
       "invalid args `company` for command `update_company`: invalid type: null, expected struct Company"},
      {"update_expense_lines",
       R"({"lines":[{"description":"a","quantity":1,"unit_price":1,"vat_rate":0,"total":1},{"quantity":1}]})",
       expense_lines, "invalid args `lines` for command `update_expense_lines`: missing field `description`"},
  };
  for (const auto& c : cases) {
    json::Value a = args(c.args);
    EXPECT_EQ(c.run(CommandCall{c.command, &a}), c.error) << c.command << " " << c.args;
  }
}

TEST(ArgumentDecoders, BytesPayloadIsRefused) {
  json::Value a = args("{}");
  // The third field marks a bytes payload. It gets a text of its own although the empty object
  // also lacks the key.
  CommandCall call{"update_business", &a, true};
  EXPECT_EQ(brevaan::decode_arg<brevaan::Business>(call, "business").error(),
            "invalid args `business` for command `update_business`: command update_business expected a value for key "
            "business but the IPC call used a bytes payload");
}

TEST(ArgumentDecoders, EveryKindReadsItsKey) {
  // Each kind looks up the key it is given: an empty argument object names
  // it, except that an optional one is absent.
  json::Value a = args("{}");
  // Cuts out the text between the first two backticks: "invalid args `year` for command `cmd`"
  // gives "year". The command name sits in a later pair and is not reached.
  auto key_of = [](const std::string& err) {
    auto s = err.find('`');
    return err.substr(s + 1, err.find('`', s + 1) - s - 1);
  };
  CommandCall c{"cmd", &a};
  EXPECT_EQ(key_of(brevaan::decode_arg<brevaan::OnboardingCompany>(c, "company").error()), "company");
  EXPECT_EQ(key_of(brevaan::decode_arg<brevaan::BusinessContact>(c, "contact").error()), "contact");
  EXPECT_EQ(key_of(brevaan::decode_arg<brevaan::CreateInvoiceRequest>(c, "request").error()), "request");
  EXPECT_EQ(key_of(brevaan::decode_arg<std::vector<brevaan::CreditNoteLine>>(c, "lines").error()), "lines");
  EXPECT_EQ(key_of(brevaan::decode_arg<std::string>(c, "invoiceId").error()), "invoiceId");
  EXPECT_EQ(key_of(brevaan::decode_arg<int32_t>(c, "year").error()), "year");
  EXPECT_EQ(key_of(brevaan::decode_arg<bool>(c, "optOut").error()), "optOut");
  EXPECT_EQ(key_of(brevaan::decode_arg<json::Value>(c, "meta").error()), "meta");
  // The same empty object that fails for the kinds above decodes here to a successful result
  // holding an empty optional, so success and absence are checked apart.
  auto quarter = brevaan::decode_arg<std::optional<int32_t>>(c, "quarter");
  ASSERT_TRUE(quarter.ok()) << quarter.error();
  EXPECT_FALSE(quarter->has_value());
}

TEST(ArgumentDecoders, CreateInvoiceRequestInBothForms) {
  const char* invoice = R"({"id":"","company_id":"c","business_id":"b","invoice_number":"","invoice_date":"2025-03-31",)"
                        R"("due_date":"2025-04-30","status":"draft","subtotal":1000,"vat_total":210,"total":1210,"created_at":""})";
  // The invoice is an object read by field name, while its line is an array read by position.
  json::Value a = args(std::string(R"({"request":{"invoice":)") + invoice +
                       R"(,"lines":[["x",null,"Werk",1,1000,21,1000,null]]}})");
  auto r = brevaan::decode_arg<brevaan::CreateInvoiceRequest>(CommandCall{"create_invoice_with_lines", &a}, "request");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->invoice.total, 1210);
  // The invoice text has no `contact_id` at all, and that decodes to an empty optional instead of
  // an error.
  EXPECT_FALSE(r->invoice.contact_id.has_value());
  ASSERT_EQ(r->lines.size(), 1u);
  // "x" is the first element of the line's array, so position 0 fills `id`.
  EXPECT_EQ(*r->lines[0].id, "x");
}
