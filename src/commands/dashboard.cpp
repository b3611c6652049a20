/*
 * Answers the dashboard command with five figures for one company. One clock reading gives the
 * month and year texts, so the period reads agree on the period even around midnight. Each read's
 * error is passed on as it stands, and the figures are filled in only once all reads have
 * succeeded.
 */
#include "commands/dashboard.h"

#include "base/clock.h"
#include "commands/dashboard_queries.h"
#include "database/state.h"
#include "dispatch/command_table.h"

namespace brevaan {

Result<DashboardStats> get_dashboard_stats(db::Connection& conn, const std::string& company_id) {
  // The current UTC month and year, from the program's clock.
  const std::string today = clock::format_date_utc(clock::now());
  // Prefixes of a "YYYY-MM-DD" text: "2025-03-14" gives "2025-03" and "2025".
  const std::string month = today.substr(0, 7);
  const std::string year = today.substr(0, 4);

  DashboardStats s;
  auto outstanding = db::query_dashboard_outstanding(conn, company_id);
  if (!outstanding) return std::move(outstanding).take_error();
  auto revenue_month = db::query_dashboard_revenue_this_month(conn, company_id, month);
  if (!revenue_month) return std::move(revenue_month).take_error();
  auto revenue_year = db::query_dashboard_revenue_this_year(conn, company_id, year);
  if (!revenue_year) return std::move(revenue_year).take_error();
  auto expenses_month = db::query_dashboard_expenses_this_month(conn, company_id, month);
  if (!expenses_month) return std::move(expenses_month).take_error();

  s.outstanding_invoices = *outstanding;
  s.revenue_this_month = *revenue_month;
  s.revenue_this_year = *revenue_year;
  s.expenses_this_month = *expenses_month;
  // Derived here without a read of its own; negative when expenses exceed revenue, so 1000 less
  // 1500 gives -500.
  s.profit_this_month = s.revenue_this_month - s.expenses_this_month;
  return s;
}

void register_dashboard_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_dashboard_stats", params(db_read(), arg<std::string>("companyId")),
             [](db::Connection& conn, const std::string& company_id) { return get_dashboard_stats(conn, company_id); });
}

}  // namespace brevaan
