// Expense categories. A category is never removed: deleting switches it off,
// and creating one under the name of a switched-off category of the same
// company switches that one on again. Names are compared exactly.
#pragma once

#include <string>
#include <vector>

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

namespace shell {
class CommandTable;
}

// The company's active categories, by name in byte order; with
// `include_inactive` the switched-off ones too.
Result<std::vector<ExpenseCategory>> get_expense_categories(db::Connection& conn, const std::string& company_id,
                                                            bool include_inactive = false);

// Switches a switched-off namesake on again (keeping its id and stored
// created_at), refuses a name an active category of the company already has,
// or inserts a new row with a fresh id and the current moment. The received
// id and created_at are never used. Returns the record as built here.
Result<ExpenseCategory> create_expense_category(db::Connection& conn, const ExpenseCategory& category);

// Writes name, description, is_vat_deductible and is_active of the row with
// the record's id; returns the record as received.
Result<ExpenseCategory> update_expense_category(db::Connection& conn, const ExpenseCategory& category);

// Switches the category off. An unknown or already switched-off id succeeds.
Status delete_expense_category(db::Connection& conn, const std::string& id);

void register_expense_categories_commands(shell::CommandTable& table);

}  // namespace brevaan
