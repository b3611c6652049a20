#include "commands/credit_notes_queries.h"

#include "database/record_rows.h"

namespace brevaan::db {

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

Result<int64_t> query_credit_note_sequence(Connection& conn, const std::string& company_id, int64_t year) {
  return query_single_int64(conn, "SELECT last_number FROM credit_note_sequences WHERE company_id = ? AND year = ?",
                            {company_id, year});
}

}  // namespace brevaan::db
