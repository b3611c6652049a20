// The optional arguments the screens add to the list commands (a limit, the
// counts, one record by id) are refused in the one form every argument of a
// command is refused in, naming the key, the command and the reader's
// reason; a command never answers its arguments in two forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands_support.h"

namespace brevaan::testing {
namespace {

class AddedArgumentsTest : public CommandsDbTest {};

TEST_F(AddedArgumentsTest, AValueOfTheWrongKindIsRefusedInTheFormOfEveryArgument) {
  struct Case {
    const char* command;
    const char* args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"get_invoices", R"({"limit": 2147483648})",
       R"("invalid args `limit` for command `get_invoices`: invalid value: integer `2147483648`, expected i32")"},
      {"get_invoices", R"({"limit": "5"})",
       R"("invalid args `limit` for command `get_invoices`: invalid type: string \"5\", expected i32")"},
      {"get_invoices", R"({"limit": 1.5})",
       R"("invalid args `limit` for command `get_invoices`: invalid type: floating point `1.5`, expected i32")"},
      {"get_invoices", R"({"withCounts": "yes"})",
       R"("invalid args `withCounts` for command `get_invoices`: invalid type: string \"yes\", expected a boolean")"},
      {"get_invoices", R"({"invoiceId": 7})",
       R"("invalid args `invoiceId` for command `get_invoices`: invalid type: integer `7`, expected a string")"},
      {"get_credit_notes", R"({"businessId": false})",
       R"("invalid args `businessId` for command `get_credit_notes`: invalid type: boolean `false`, expected a string")"},
      {"get_expenses", R"({"expenseId": []})",
       R"("invalid args `expenseId` for command `get_expenses`: invalid type: sequence, expected a string")"},
      {"get_businesses", R"({"includeInactive": 1})",
       R"("invalid args `includeInactive` for command `get_businesses`: invalid type: integer `1`, expected a boolean")"},
      // One command, two kinds of argument: both refused alike.
      {"export_invoice_pdf", R"({"invoiceId": "i", "path": "/tmp/x.pdf", "withNotice": "ja"})",
       R"("invalid args `withNotice` for command `export_invoice_pdf`: invalid type: string \"ja\", expected a boolean")"},
      {"export_invoice_pdf", R"({"invoiceId": 5, "path": "/tmp/x.pdf"})",
       R"("invalid args `invoiceId` for command `export_invoice_pdf`: invalid type: integer `5`, expected a string")"},
      {"get_monthly_revenue", R"({"year": 2026, "sinceYear": "x"})",
       R"("invalid args `sinceYear` for command `get_monthly_revenue`: invalid type: string \"x\", expected i32")"},
      {"get_invoice_lines", R"({"invoiceId": 7})",
       R"("invalid args `invoiceId` for command `get_invoice_lines`: invalid type: integer `7`, expected a string")"},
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
