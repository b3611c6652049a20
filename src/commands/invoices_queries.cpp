/*
 * Two single-value lookups in which SQL COALESCE supplies the fallback.
 */
#include "commands/invoices_queries.h"

namespace brevaan::db {

Result<int64_t> query_max_invoice_number(Connection& conn, int64_t start, const std::string& like_pattern) {
  // The cast makes the comparison numeric, so 10 beats 9. With start 6, "2024-0012" yields 12.
  return query_single_int64(conn,
                            "SELECT COALESCE(MAX(CAST(SUBSTR(invoice_number, ?) AS INTEGER)), 0) FROM invoices "
                            "WHERE invoice_number LIKE ?",
                            {start, like_pattern});
}

Result<int64_t> query_payment_term(Connection& conn, const std::string& business_id, const std::string& company_id) {
  // The 30 applies only when both terms are NULL; an unknown relation or company gives no row at
  // all.
  return query_single_int64(conn,
                            "SELECT COALESCE(b.payment_term, c.default_payment_term, 30) FROM businesses b "
                            "JOIN companies c ON c.id = ?2 WHERE b.id = ?1",
                            {business_id, company_id});
}

}  // namespace brevaan::db
