// Expenses and their lines. The line totals and the expense's amount and VAT
// are computed from its lines by the one line rule (records/line_totals.h),
// whatever the caller sends; an expense stored without lines keeps its
// amounts when only its header changes. A paid
// expense can no longer be edited, only deleted.
//
// Writes that take several statements (an expense with its lines, replacing
// the lines) run in one transaction: they are stored whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/state.h"
#include "dispatch/command_table.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

inline constexpr const char* kPaidExpenseText = "Een betaalde uitgave kan niet worden bewerkt.";
inline constexpr const char* kExpenseNotFoundText = "Uitgave niet gevonden.";

// Every expense of every company, the latest date first.
Result<std::vector<Expense>> get_expenses(db::Connection& conn);
// The same list as the command answers it: JSON written row by row.
// Every expense, newest date first; with `limit`, only the first that many.
// With `by_category` the answer is an object: that list under "expenses" and,
// under "categories", every stored category (in text order) with the number
// of its expenses and the sums of their amounts and VAT amounts, over all of
// them whatever the limit, so a screen that shows the newest few has its
// totals and its category choices at once.
Result<shell::JsonText> get_expenses_json(db::Connection& conn, std::optional<int32_t> limit = std::nullopt,
                                          std::optional<bool> by_category = std::nullopt);
// One expense as the list command shows it, for `expenseId`: `[row]`, or `[]`
// when there is no such expense. Asked alone, without a limit or categories.
inline constexpr const char* kOneExpenseAloneText = "Eén uitgave wordt zonder aantal of categorieën opgevraagd.";
Result<shell::JsonText> get_one_expense_json(db::Connection& conn, const std::string& expense_id);

// The lines of one expense in the order they were written.
Result<std::vector<ExpenseLine>> get_expense_lines(db::Connection& conn, const std::string& expense_id);

// Stores a new, unpaid expense with its lines under fresh identifiers and
// answers the expense as built.
Result<Expense> create_expense_with_lines(db::Connection& conn, const CreateExpenseRequest& request);

// Rewrites the editable fields of an unpaid expense; its company, payment
// moment, creation moment and lines stay.
Result<Unit> update_expense(db::Connection& conn, const Expense& expense);

// Replaces every line of an unpaid expense; the expense row stays as it is.
Result<Unit> update_expense_lines(db::Connection& conn, const std::string& expense_id,
                                  const std::vector<ExpenseLine>& lines);

// Stamps the payment moment (again, when it was paid already): the day
// `payment_date` when one is given (see payment_moment), else now.
Result<Unit> mark_expense_as_paid(db::Connection& conn, const std::string& expense_id,
                                  const std::optional<std::string>& payment_date = std::nullopt);

// Deletes the expense with its lines, then its receipt file in
// attachments/ unless another record (another expense, the company's logo)
// still names that file. Only a roaming folder that cannot be named fails
// the file step; every other fault there keeps the file and succeeds.
Result<Unit> delete_expense(DatabaseState& state, const std::string& id);

// True when an expense's receipt or a company's logo is the stored file
// `relative_path` ("attachments/<name>").
Result<bool> stored_file_named(db::Connection& conn, std::string_view relative_path);

}  // namespace brevaan

namespace brevaan::shell {
class CommandTable;
}

namespace brevaan {
void register_expenses_commands(shell::CommandTable& table);
}
