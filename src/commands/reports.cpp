/*
 * Answers the period reports by handing each request to its query on the connection it was given.
 * The commands at the end bind a name and its arguments to a function here, which forwards them
 * unchanged to the query layer and returns that layer's rows or error as they come. Nothing is
 * kept between calls, so the functions can be called in any order.
 */
#include "commands/reports.h"

#include "commands/reports_queries.h"
#include "database/state.h"
#include "dispatch/command_table.h"

namespace brevaan {

Result<std::vector<int32_t>> get_available_years(db::Connection& conn) { return db::query_available_years(conn); }

Result<std::vector<int32_t>> get_available_months(db::Connection& conn, int32_t year) {
  return db::query_available_months(conn, year);
}

Result<std::vector<int32_t>> get_available_quarters(db::Connection& conn, int32_t year) {
  return db::query_available_quarters(conn, year);
}

// An empty quarter or month reaches the query as empty, and both are passed on as given: no range
// or combination is checked at this level.
Result<std::vector<MonthlyRevenue>> get_monthly_revenue(db::Connection& conn, int32_t year,
                                                        std::optional<int32_t> quarter,
                                                        std::optional<int32_t> month,
                                                        std::optional<int32_t> since_year) {
  return db::query_monthly_revenue(conn, year, quarter, month, since_year);
}

// Takes no quarter or month, so the span is counted in years: since_year 2023 with year 2025 asks
// for the months of three years.
Result<std::vector<MonthlyExpenseTotal>> get_monthly_expenses(db::Connection& conn, int32_t year,
                                                              std::optional<int32_t> since_year) {
  return db::query_monthly_expenses(conn, year, since_year);
}

Result<std::vector<CategoryTotal>> get_expenses_by_category(db::Connection& conn, int32_t year,
                                                            std::optional<int32_t> quarter,
                                                            std::optional<int32_t> month) {
  return db::query_expenses_by_category(conn, year, quarter, month);
}

void register_reports_commands(shell::CommandTable& table) {
  using namespace shell;
  using OptInt = std::optional<int32_t>;
  table.sync("get_available_years", params(db_read()), [](db::Connection& c) { return get_available_years(c); });
  table.sync("get_available_months", params(db_read(), arg<int32_t>("year")),
             [](db::Connection& c, int32_t y) { return get_available_months(c, y); });
  table.sync("get_available_quarters", params(db_read(), arg<int32_t>("year")),
             [](db::Connection& c, int32_t y) { return get_available_quarters(c, y); });
  // Quarter, month and first year share one type, so swapping two of them still compiles; keep the
  // order the same in params, the lambda and the call.
  table.sync("get_monthly_revenue",
             params(db_read(), arg<int32_t>("year"), arg<OptInt>("quarter"), arg<OptInt>("month"),
                    arg<OptInt>("sinceYear")),
             [](db::Connection& c, int32_t y, OptInt q, OptInt m, OptInt since) {
               return get_monthly_revenue(c, y, q, m, since);
             });
  table.sync("get_monthly_expenses", params(db_read(), arg<int32_t>("year"), arg<OptInt>("sinceYear")),
             [](db::Connection& c, int32_t y, OptInt since) { return get_monthly_expenses(c, y, since); });
  // Unlike the two monthly reports, this one takes no sinceYear and so stays within a single year.
  table.sync("get_expenses_by_category",
             params(db_read(), arg<int32_t>("year"), arg<OptInt>("quarter"), arg<OptInt>("month")),
             [](db::Connection& c, int32_t y, OptInt q, OptInt m) { return get_expenses_by_category(c, y, q, m); });
}

}  // namespace brevaan
