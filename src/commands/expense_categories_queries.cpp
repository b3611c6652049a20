/*
 * Looks a category up by company and exact name, once among the switched-off rows and once among
 * the active ones, so that creating a category can choose between reviving, refusing and
 * inserting.
 */
#include "commands/expense_categories_queries.h"

namespace brevaan::db {

Result<std::string> query_inactive_category_id(Connection& conn, const std::string& company_id,
                                               const std::string& name) {
  return query_single_text(conn,
                           "SELECT id FROM expense_categories WHERE company_id = ? AND name = ? AND is_active = 0 "
                           "LIMIT 1",
                           {company_id, name});
}

Result<int64_t> query_active_category_count(Connection& conn, const std::string& company_id,
                                            const std::string& name) {
  // COUNT(*) gives a row even without a match, so "no namesake" is the value 0 and not a failure.
  return query_single_int64(conn,
                            "SELECT COUNT(*) FROM expense_categories WHERE company_id = ? AND name = ? "
                            "AND is_active = 1",
                            {company_id, name});
}

}  // namespace brevaan::db
