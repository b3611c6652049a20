/*
 * Builds SQL text that works out a quote's expiry on reading, so no stored row changes.
 */
#include "database/offerte_standing.h"

namespace brevaan::db {

// `today` is spliced in as SQL: a bare 2026-01-05 would compute to 2020. A NULL valid_until keeps
// the stored status.
std::string offerte_effective_status_sql(std::string_view today) {
  return "CASE WHEN status = 'verstuurd' AND valid_until < " + std::string(today) +
         " THEN 'verlopen' ELSE status END";
}

// The caller must bind `today` along with its own clause's parameters.
std::string offerte_list_select(std::string_view today) {
  return "SELECT id, company_id, business_id, contact_id, offerte_number, offerte_date, valid_until, status, " +
         offerte_effective_status_sql(today) +
         " AS effective_status, subject, intro_text, outro_text, subtotal, vat_total, total, invoice_id, notes, "
         "archived_at, created_at, updated_at FROM offertes ";
}

}  // namespace brevaan::db
