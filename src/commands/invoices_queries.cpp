#include "commands/invoices_queries.h"

#include "database/record_rows.h"

namespace brevaan::db {

Result<int64_t> query_invoice_count(Connection& conn) { return query_count(conn, "SELECT COUNT(*) FROM invoices"); }
Result<std::string> query_invoice_status(Connection& conn, const std::string& invoice_id) {
  return query_single_text(conn, "SELECT status FROM invoices WHERE id = ?", {invoice_id});
}

Result<int64_t> query_max_invoice_number(Connection& conn, int64_t start, const std::string& like_pattern) {
  return query_single_int64(conn,
                            "SELECT COALESCE(MAX(CAST(SUBSTR(invoice_number, ?) AS INTEGER)), 0) FROM invoices "
                            "WHERE invoice_number LIKE ?",
                            {start, like_pattern});
}

Result<int64_t> query_payment_term(Connection& conn, const std::string& business_id, const std::string& company_id) {
  return query_single_int64(conn,
                            "SELECT COALESCE(b.payment_term, c.default_payment_term, 30) FROM businesses b "
                            "JOIN companies c ON c.id = ?2 WHERE b.id = ?1",
                            {business_id, company_id});
}

Result<InvoiceParties> query_invoice_parties(Connection& conn, const std::string& invoice_id) {
  return query_single_row(conn, "SELECT company_id, business_id, contact_id FROM invoices WHERE id = ?",
                          {invoice_id}, read_record_row<InvoiceParties>);
}

Result<std::string> query_invoice_date(Connection& conn, const std::string& invoice_id) {
  return query_single_text(conn, "SELECT invoice_date FROM invoices WHERE id = ?", {invoice_id});
}

Result<int64_t> query_invoice_total(Connection& conn, const std::string& invoice_id) {
  return query_single_int64(conn, "SELECT total FROM invoices WHERE id = ?", {invoice_id});
}

}  // namespace brevaan::db
