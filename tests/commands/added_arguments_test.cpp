// The optional arguments the screens add to the list commands (a limit, the
// counts, one record by id) are refused in Dutch when their value is of the
// wrong kind, as the commands' other refusals are; the keys the commands
// have always had keep the dispatcher's own texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands_support.h"

namespace brevaan::testing {
namespace {

class AddedArgumentsTest : public CommandsDbTest {};

TEST_F(AddedArgumentsTest, AValueOfTheWrongKindIsRefusedInDutchNamingTheKey) {
  const std::string number = "een geheel getal van -2147483648 tot en met 2147483647 wordt verwacht.\"";
  struct Case {
    const char* command;
    const char* args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"get_invoices", R"({"limit": 2147483648})", "\"Ongeldige waarde voor `limit` bij get_invoices: " + number},
      {"get_invoices", R"({"limit": "5"})", "\"Ongeldige waarde voor `limit` bij get_invoices: " + number},
      {"get_invoices", R"({"limit": 1.5})", "\"Ongeldige waarde voor `limit` bij get_invoices: " + number},
      {"get_invoices", R"({"withCounts": "yes"})",
       "\"Ongeldige waarde voor `withCounts` bij get_invoices: true of false wordt verwacht.\""},
      {"get_invoices", R"({"invoiceId": 7})",
       "\"Ongeldige waarde voor `invoiceId` bij get_invoices: een tekst wordt verwacht.\""},
      {"get_credit_notes", R"({"businessId": false})",
       "\"Ongeldige waarde voor `businessId` bij get_credit_notes: een tekst wordt verwacht.\""},
      {"get_expenses", R"({"expenseId": []})",
       "\"Ongeldige waarde voor `expenseId` bij get_expenses: een tekst wordt verwacht.\""},
      {"get_businesses", R"({"includeInactive": 1})",
       "\"Ongeldige waarde voor `includeInactive` bij get_businesses: true of false wordt verwacht.\""},
      {"export_invoice_pdf", R"({"invoiceId": "i", "path": "/tmp/x.pdf", "withNotice": "ja"})",
       "\"Ongeldige waarde voor `withNotice` bij export_invoice_pdf: true of false wordt verwacht.\""},
      // A key the command has always had keeps the dispatcher's text.
      {"get_invoice_lines", R"({"invoiceId": 7})",
       "\"invalid args `invoiceId` for command `get_invoice_lines`: invalid type: integer `7`, expected a string\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    CallAnswer a = call(c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, c.error);
  }
  // Absent and null are nothing, as before.
  for (const char* args : {"{}", R"({"limit": null, "withCounts": null})"}) {
    CallAnswer a = call("get_invoices", args);
    EXPECT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "[]");
  }
}

}  // namespace
}  // namespace brevaan::testing
