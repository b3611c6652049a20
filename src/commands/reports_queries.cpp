#include "commands/reports_queries.h"

#include <cstdio>

#include "commands/document_common.h"
#include "database/record_rows.h"
#include "database/rows.h"

namespace brevaan::db {

namespace {

// One year, month or quarter number (int32) of the period lists.
Result<int32_t> read_period_row(const Row& row) { return row.int32(0); }

Param year_text(int32_t year) { return std::to_string(year); }

// The parameters of a year's statements: ?1 the year's text, ?2 and ?3 its bounds.
Params year_params(int32_t year) {
  DateBounds b = bounds_around(std::to_string(year));
  return {year_text(year), std::move(b.from), std::move(b.until)};
}

// The monthly sums over the years from `since_year` through `year`: ?1 the
// last year's text, ?2 and ?3 the bounds around all of them, ?4 the first
// year's text. Without `since_year` the one year's parameters.
Result<Params> span_params(int32_t year, std::optional<int32_t> since_year) {
  if (!since_year) return year_params(year);
  if (*since_year > year) return Error{"Het beginjaar mag niet na het eindjaar liggen."};
  return Params{year_text(year), bounds_around(std::to_string(*since_year)).from,
                bounds_around(std::to_string(year)).until, year_text(*since_year)};
}

// A row's month: "03" within one year, "2025-03" over several.
std::string month_key(const std::string& column, bool years) {
  return years ? "strftime('%Y-%m', " + column + ")" : "strftime('%m', " + column + ")";
}

std::string year_condition(const std::string& column, bool years) {
  return years ? "strftime('%Y', " + column + ") BETWEEN ?4 AND ?1" : "strftime('%Y', " + column + ") = ?1";
}

std::string date_text(int y, int m, int d) {
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  return out;
}

// The period statements of months and quarters share their shape; `value`
// turns a date column into the selected number.
std::string period_statement(std::string (*value)(const std::string& column), const char* name) {
  return "SELECT DISTINCT " + value("paid_at") + " as " + name +
         " FROM invoices WHERE paid_at >= ?2 AND paid_at < ?3 AND strftime('%Y', paid_at) = ?1 "
         "AND +status = 'paid' AND paid_at IS NOT NULL "
         "UNION SELECT DISTINCT " + value("paid_at") + " as " + name +
         " FROM expenses WHERE paid_at >= ?2 AND paid_at < ?3 AND strftime('%Y', paid_at) = ?1 "
         "AND paid_at IS NOT NULL "
         "UNION SELECT DISTINCT " + value("cn.credit_note_date") + " as " + name +
         " FROM credit_notes cn JOIN invoices i ON i.id = cn.original_invoice_id "
         "WHERE cn.credit_note_date >= ?2 AND cn.credit_note_date < ?3 "
         "AND strftime('%Y', cn.credit_note_date) = ?1 AND +cn.status = 'sent' AND +i.status = 'paid' "
         "ORDER BY " + name;
}

std::string month_of(const std::string& column) { return "CAST(strftime('%m', " + column + ") AS INTEGER)"; }
std::string quarter_of(const std::string& column) {
  return "CAST((CAST(strftime('%m', " + column + ") AS INTEGER) - 1) / 3 + 1 AS INTEGER)";
}

}  // namespace

DateBounds bounds_around(const std::string& period) {
  int y = 0, m = 0;
  char rest = 0;
  const bool is_year = period.size() == 4 && std::sscanf(period.c_str(), "%4d%c", &y, &rest) == 1;
  const bool is_month = !is_year && period.size() == 7 && std::sscanf(period.c_str(), "%4d-%2d%c", &y, &m, &rest) == 2;
  // Outside the four-digit years (or no period at all) every row is looked at.
  if ((!is_year && !is_month) || y < 1 || y > 9998 || (is_month && (m < 1 || m > 12))) return {"", "~"};
  if (is_year) return {date_text(y - 1, 12, 31), date_text(y + 1, 1, 2)};
  const int prev_y = m == 1 ? y - 1 : y, prev_m = m == 1 ? 12 : m - 1;
  const int next_y = m == 12 ? y + 1 : y, next_m = m == 12 ? 1 : m + 1;
  const int prev_last = static_cast<int>(brevaan::days_in_month(prev_y, prev_m));
  return {date_text(prev_y, prev_m, prev_last), date_text(next_y, next_m, 2)};
}

std::string period_filter(const std::string& column, std::optional<int32_t> quarter,
                          std::optional<int32_t> month) {
  if (quarter) {
    int64_t q = *quarter;
    return " AND CAST(strftime('%m', " + column + ") AS INTEGER) BETWEEN " + std::to_string(3 * q - 2) +
           " AND " + std::to_string(3 * q);
  }
  if (month) {
    char mm[16];
    std::snprintf(mm, sizeof mm, "%02d", *month);
    return " AND strftime('%m', " + column + ") = '" + mm + "'";
  }
  return "";
}

Result<std::vector<int32_t>> query_available_years(Connection& conn) {
  // Every year a report figure can fall in is offered: the documents' own
  // dates, and the payment dates the revenue and expense sums count by (a
  // December invoice paid in January brings its revenue into the next year).
  // The schema's triggers count each year's dates in report_years as the
  // documents are written (a date strftime cannot read names no year), so the
  // list is a few rows, however many documents there are.
  static const char* sql = "SELECT year FROM report_years WHERE documents > 0 ORDER BY year DESC";
  return collect_rows(conn, sql, {}, read_period_row);
}

Result<std::vector<int32_t>> query_available_months(Connection& conn, int32_t year) {
  static const std::string sql = period_statement(month_of, "month");
  return collect_rows(conn, sql, year_params(year), read_period_row);
}

Result<std::vector<int32_t>> query_available_quarters(Connection& conn, int32_t year) {
  static const std::string sql = period_statement(quarter_of, "quarter");
  return collect_rows(conn, sql, year_params(year), read_period_row);
}

Result<std::vector<MonthlyRevenue>> query_monthly_revenue(Connection& conn, int32_t year,
                                                          std::optional<int32_t> quarter,
                                                          std::optional<int32_t> month,
                                                          std::optional<int32_t> since_year) {
  auto span = span_params(year, since_year);
  if (!span) return std::move(span).take_error();
  const bool years = since_year.has_value();
  std::string sql =
      "SELECT month, SUM(revenue) as revenue FROM ("
      "SELECT " + month_key("paid_at", years) + " as month, SUM(subtotal) as revenue FROM invoices "
      "WHERE paid_at >= ?2 AND paid_at < ?3 AND " + year_condition("paid_at", years) + " AND +status = 'paid' "
      "AND paid_at IS NOT NULL" +
      period_filter("paid_at", quarter, month) +
      " GROUP BY month UNION ALL "
      "SELECT " + month_key("cn.credit_note_date", years) + " as month, -SUM(cn.subtotal) as revenue "
      "FROM credit_notes cn JOIN invoices i ON i.id = cn.original_invoice_id "
      "WHERE cn.credit_note_date >= ?2 AND cn.credit_note_date < ?3 AND " +
      year_condition("cn.credit_note_date", years) + " AND +cn.status = 'sent' AND +i.status = 'paid'" +
      period_filter("cn.credit_note_date", quarter, month) +
      " GROUP BY month) GROUP BY month ORDER BY month";
  return collect_rows(conn, sql, *span, read_record_row<MonthlyRevenue>);
}

Result<std::vector<MonthlyExpenseTotal>> query_monthly_expenses(Connection& conn, int32_t year,
                                                                std::optional<int32_t> since_year) {
  auto span = span_params(year, since_year);
  if (!span) return std::move(span).take_error();
  const bool years = since_year.has_value();
  const std::string sql = "SELECT " + month_key("paid_at", years) + " as month, SUM(amount) as total FROM expenses "
      "WHERE paid_at >= ?2 AND paid_at < ?3 AND " + year_condition("paid_at", years) + " AND paid_at IS NOT NULL "
      "GROUP BY month ORDER BY month";
  return collect_rows(conn, sql, *span, read_record_row<MonthlyExpenseTotal>);
}

Result<std::vector<CategoryTotal>> query_expenses_by_category(Connection& conn, int32_t year,
                                                              std::optional<int32_t> quarter,
                                                              std::optional<int32_t> month) {
  std::string sql =
      "SELECT category, SUM(amount) as total FROM expenses WHERE paid_at >= ?2 AND paid_at < ?3 "
      "AND strftime('%Y', paid_at) = ?1 AND paid_at IS NOT NULL" +
      period_filter("paid_at", quarter, month) + " GROUP BY category ORDER BY total DESC";
  return collect_rows(conn, sql, year_params(year), read_record_row<CategoryTotal>);
}

}  // namespace brevaan::db
