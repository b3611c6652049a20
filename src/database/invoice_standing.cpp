/*
 * Builds the SQL for an invoice's amounts and status as text, the larger expressions nesting the
 * smaller: outstanding goes into the effective status, both go into the standing, and the list
 * SELECT sets them beside the creditable amount. The alias and `today` are pasted in as written,
 * so they must be SQL words such as "i" and "?1", not values.
 */
#include "database/invoice_standing.h"

#include "database/issued.h"

namespace brevaan::db {

std::string invoice_outstanding_sql(std::string_view alias) {
  const std::string a(alias);
  // Without COALESCE an invoice that has no sent credit notes would give NULL, as MAX does for a
  // NULL argument.
  return "CASE WHEN " + a + ".status IN ('sent', 'overdue') THEN MAX(" + a +
         ".total - COALESCE((SELECT SUM(cn.total) FROM credit_notes cn WHERE cn.original_invoice_id = " + a +
         ".id AND cn.status = 'sent'), 0), 0) ELSE 0 END";
}

std::string invoice_effective_status_sql(std::string_view alias, std::string_view today) {
  const std::string a(alias);
  // An invoice of total 0 has nothing outstanding, so the first half of the OR is what lets it
  // become overdue.
  return "CASE WHEN " + a + ".status = 'sent' AND date(" + a + ".due_date) < " + std::string(today) + " AND (" + a +
         ".total <= 0 OR " + invoice_outstanding_sql(alias) + " > 0) THEN 'overdue' ELSE " + a + ".status END";
}

std::string invoice_standing_sql(std::string_view alias, std::string_view today) {
  const std::string a(alias);
  return "CASE WHEN " + a + ".status IN ('sent', 'overdue') AND " + a + ".total > 0 AND " +
         invoice_outstanding_sql(alias) + " = 0 THEN 'credited' ELSE " + invoice_effective_status_sql(alias, today) +
         " END";
}

std::string invoice_creditable_sql(std::string_view alias) {
  const std::string a(alias);
  // A total of 100 with 30 credited by sent notes and 20 by drafts leaves 50 here, but 70
  // outstanding.
  return "CASE WHEN " + issued_sql(DocumentKind::Invoice, alias) + " THEN MAX(" + a +
         ".total - COALESCE((SELECT SUM(cn.total) FROM credit_notes cn WHERE cn.original_invoice_id = " + a +
         ".id), 0), 0) ELSE 0 END";
}

std::string invoice_list_select(std::string_view today) {
  // `today` lands in this text twice, so it must be a numbered parameter: two bare "?" would ask
  // for two values.
  return "SELECT id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, " +
         invoice_effective_status_sql("invoices", today) +
         " AS status, subtotal, vat_total, total, paid_at, sent_at, notes, created_at, " +
         invoice_outstanding_sql("invoices") + " AS outstanding, " + invoice_standing_sql("invoices", today) +
         " AS standing, " + invoice_creditable_sql("invoices") + " AS creditable, " +
         issued_sql(DocumentKind::Invoice, "invoices") + " AS issued FROM invoices ";
}

}  // namespace brevaan::db
