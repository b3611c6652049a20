/*
 * Runs the single-row SELECTs on offertes and companies that the quote commands build on, and
 * hands the columns over as small structs without judging them. Column order ties each query to
 * its reader, whether a record descriptor or a pair of members, so the two must change together.
 */
#include "commands/offertes_queries.h"

#include "database/record_rows.h"

namespace brevaan::db {

// The date member receives valid_until. The status is the stored one; callers pass both to
// effective_offerte_status to learn about expiry.
Result<StatusAndDate> query_offerte_status_and_validity(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn, "SELECT status, valid_until FROM offertes WHERE id = ?", {offerte_id},
                          (read_two_texts<StatusAndDate, &StatusAndDate::status, &StatusAndDate::date>));
}

Result<OfferteForConversion> query_offerte_for_conversion(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn,
                          "SELECT status, company_id, business_id, contact_id, subtotal, vat_total, total, notes "
                          "FROM offertes WHERE id = ?",
                          {offerte_id}, read_record_row<OfferteForConversion>);
}

// The value is empty while the quote's invoice_id is NULL.
Result<OptText> query_offerte_invoice_id(Connection& conn, const std::string& offerte_id) {
  return query_single_opt_text(conn, "SELECT invoice_id FROM offertes WHERE id = ?", {offerte_id});
}

// Status, number and dates are left out, so a copy cannot take them over from here.
Result<OfferteForDuplicate> query_offerte_for_duplicate(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn,
                          "SELECT company_id, business_id, contact_id, subject, intro_text, outro_text, notes, "
                          "subtotal, vat_total, total FROM offertes WHERE id = ?",
                          {offerte_id}, read_record_row<OfferteForDuplicate>);
}

std::string query_offerte_prefix(Connection&, const std::string&) { return "OFF"; }

// Searches from the invoice's side, as the link is kept in the quote's invoice_id.
Result<IdAndNumber> query_offerte_for_invoice(Connection& conn, const std::string& invoice_id) {
  return query_single_row(conn, "SELECT id, offerte_number FROM offertes WHERE invoice_id = ? LIMIT 1",
                          {invoice_id}, (read_two_texts<IdAndNumber, &IdAndNumber::id, &IdAndNumber::number>));
}

Result<OptTextPair> query_offerte_defaults(Connection& conn) {
  return query_single_row(conn, "SELECT default_offerte_intro, default_offerte_outro FROM companies LIMIT 1", {},
                          [](const Row& row) -> Result<OptTextPair> {
                            // The indexes follow the SELECT: 0 is the introduction, 1 the closing
                            // text.
                            OptTextPair p;
                            RowScan s(row);
                            s.nonempty_opt_text(0, p.first);
                            s.nonempty_opt_text(1, p.second);
                            return s.finish(std::move(p));
                          });
}

}  // namespace brevaan::db
