#include "commands/dashboard_queries.h"

#include "commands/reports_queries.h"
#include "database/invoice_standing.h"
#include "database/rows.h"

namespace brevaan::db {

namespace {

// ?1 the company, ?2 the period text in the shape of `period_format`, ?3 and
// ?4 the bounds around it (bounds_around): only the period's rows are read.
// A `+` before a column keeps the planner on the date index: the company and
// status indexes would have it walk every year's rows.
std::string revenue_statement(const std::string& f) {
  return "SELECT COALESCE((SELECT SUM(subtotal) FROM invoices WHERE +company_id = ?1 AND +status = 'paid' "
         "AND paid_at >= ?3 AND paid_at < ?4 AND strftime('" + f + "', paid_at) = ?2), 0) - "
         "COALESCE((SELECT SUM(cn.subtotal) FROM credit_notes cn JOIN invoices i ON i.id = cn.original_invoice_id "
         "WHERE +cn.company_id = ?1 AND +cn.status = 'sent' AND +i.status = 'paid' "
         "AND cn.credit_note_date >= ?3 AND cn.credit_note_date < ?4 "
         "AND strftime('" + f + "', cn.credit_note_date) = ?2), 0)";
}

Params period_params(const std::string& company_id, const std::string& period) {
  DateBounds b = bounds_around(period);
  return {company_id, period, std::move(b.from), std::move(b.until)};
}

Result<int64_t> one_int(Connection& conn, const std::string& sql, const Params& params) {
  return query_single_row(conn, sql, params, read_int64_col0);
}

}  // namespace

Result<int64_t> query_dashboard_revenue_this_month(Connection& conn, const std::string& company_id,
                                                   const std::string& month) {
  static const std::string sql = revenue_statement("%Y-%m");
  return one_int(conn, sql, period_params(company_id, month));
}

Result<int64_t> query_dashboard_revenue_this_year(Connection& conn, const std::string& company_id,
                                                  const std::string& year) {
  static const std::string sql = revenue_statement("%Y");
  return one_int(conn, sql, period_params(company_id, year));
}

Result<int64_t> query_dashboard_expenses_this_month(Connection& conn, const std::string& company_id,
                                                    const std::string& month) {
  static const std::string sql =
      "SELECT COALESCE(SUM(amount), 0) FROM expenses WHERE +company_id = ?1 "
      "AND paid_at IS NOT NULL AND paid_at >= ?3 AND paid_at < ?4 AND strftime('%Y-%m', paid_at) = ?2";
  return one_int(conn, sql, period_params(company_id, month));
}

Result<int64_t> query_dashboard_outstanding(Connection& conn, const std::string& company_id) {
  // What each sent invoice still asks, as the invoice list says it.
  static const std::string sql = "SELECT COALESCE(SUM(" + invoice_outstanding_sql("i") +
                                 "), 0) FROM invoices i WHERE i.company_id = ? AND i.status IN ('sent', 'overdue')";
  return query_single_int64(conn, sql, {company_id});
}

}  // namespace brevaan::db
