#include "commands/credit_notes_queries.h"

namespace brevaan::db {

Result<int64_t> query_credited_sum(Connection& conn, const std::string& invoice_id, const OptText& except) {
  return query_single_int64(conn,
                            "SELECT COALESCE(SUM(total), 0) FROM credit_notes "
                            "WHERE original_invoice_id = ?1 AND (?2 IS NULL OR id <> ?2)",
                            {invoice_id, except});
}

Result<StatusAndOrigin> query_credit_note_status_and_origin(Connection& conn, const std::string& credit_note_id) {
  return query_single_row(conn, "SELECT status, original_invoice_id FROM credit_notes WHERE id = ?",
                          {credit_note_id},
                          (read_two_texts<StatusAndOrigin, &StatusAndOrigin::status, &StatusAndOrigin::original_invoice_id>));
}

Result<std::string> query_credit_note_status(Connection& conn, const std::string& credit_note_id) {
  return query_single_text(conn, "SELECT status FROM credit_notes WHERE id = ?", {credit_note_id});
}

Result<std::string> query_credit_note_origin(Connection& conn, const std::string& credit_note_id) {
  return query_single_text(conn, "SELECT original_invoice_id FROM credit_notes WHERE id = ?", {credit_note_id});
}

Result<int64_t> query_credit_note_sequence(Connection& conn, const std::string& company_id, int64_t year) {
  return query_single_int64(conn, "SELECT last_number FROM credit_note_sequences WHERE company_id = ? AND year = ?",
                            {company_id, year});
}

}  // namespace brevaan::db
