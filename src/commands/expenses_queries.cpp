/*
 * Both reads bind the id as a parameter and fetch one nullable text column, so a NULL value stays
 * distinct from a missing expense.
 */
#include "commands/expenses_queries.h"

namespace brevaan::db {

Result<OptText> query_expense_paid_at(Connection& conn, const std::string& expense_id) {
  return query_single_opt_text(conn, "SELECT paid_at FROM expenses WHERE id = ?", {expense_id});
}

Result<OptText> query_expense_receipt_path(Connection& conn, const std::string& expense_id) {
  return query_single_opt_text(conn, "SELECT receipt_path FROM expenses WHERE id = ?", {expense_id});
}

}  // namespace brevaan::db
