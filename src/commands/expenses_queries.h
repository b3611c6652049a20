// The expense commands' own reads; the SQL of their lists and writes stands
// in commands/expenses.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

// The payment moment of an expense (absent: unpaid); "Query returned no rows"
// when there is no such expense.
Result<OptText> query_expense_paid_at(Connection& conn, const std::string& expense_id);

Result<OptText> query_expense_receipt_path(Connection& conn, const std::string& expense_id);

}  // namespace brevaan::db
