/*
 * Reads what crediting an invoice depends on: the invoice's own row and the sum already credited
 * on it.
 */
#include "commands/credit_notes_queries.h"

#include "database/record_rows.h"

namespace brevaan::db {

// With a null `except`, `id <> ?2` alone would match no row, so the null test lets every credit
// note count.
Result<int64_t> query_credited_sum(Connection& conn, const std::string& invoice_id, const OptText& except) {
  return query_single_int64(conn,
                            "SELECT COALESCE(SUM(total), 0) FROM credit_notes "
                            "WHERE original_invoice_id = ?1 AND (?2 IS NULL OR id <> ?2)",
                            {invoice_id, except});
}

Result<CreditedInvoice> query_credited_invoice(Connection& conn, const std::string& invoice_id) {
  return query_single_row(conn,
                          "SELECT company_id, business_id, contact_id, status, invoice_date, total FROM invoices "
                          "WHERE id = ?",
                          {invoice_id}, read_record_row<CreditedInvoice>);
}

}  // namespace brevaan::db
