/*
 * Adds up, in one statement, the rows of four tables that carry a relation's id.
 */
#include "commands/businesses_queries.h"

namespace brevaan::db {

Result<int64_t> query_business_usage(Connection& conn, const std::string& business_id) {
  // ?1 is bound once and serves all four counts; an id nobody uses gives 0, not an error.
  return query_single_int64(conn,
                            "SELECT (SELECT COUNT(*) FROM invoices WHERE business_id = ?1) + "
                            "(SELECT COUNT(*) FROM offertes WHERE business_id = ?1) + "
                            "(SELECT COUNT(*) FROM expenses WHERE business_id = ?1) + "
                            "(SELECT COUNT(*) FROM credit_notes WHERE business_id = ?1)",
                            {business_id});
}

}  // namespace brevaan::db
