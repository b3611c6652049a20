// The period reports over the whole database (it holds one company):
// revenue on payment dates (credit notes on their own date), expenses on
// payment dates, and the years, months and quarters that hold any of them.
//
// The year is bound as its decimal text, since it is compared with the text
// of strftime('%Y', …). Quarter and month narrow the sums; a quarter wins
// over a month. Only periods with rows appear; nothing is filled in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan::db {

// Text bounds a stored date is compared with before its strftime() text is
// looked at, so an index on the column serves the query and only the rows
// near the period are read, however many years are stored: `column >= from
// AND column < until`, from the day before the period to the day after it.
// The strftime() condition stays and decides which of those rows count.
struct DateBounds {
  std::string from;
  std::string until;
};
// A period text as strftime() writes it: "2025" (a year) or "2025-03" (a month).
DateBounds bounds_around(const std::string& period);

// The narrowing of one date column to a quarter or a month of the year, as
// statement text (only whole numbers reach it); empty when neither is given.
std::string period_filter(const std::string& column, std::optional<int32_t> quarter,
                          std::optional<int32_t> month);

// Years of non-draft invoices, of every expense and of sent credit notes,
// newest first. A stored date that cannot be read as a date is left out.
Result<std::vector<int32_t>> query_available_years(Connection& conn);
// Months (1–12) or quarters (1–4) of the year in which a paid invoice or an
// expense was paid, or a sent credit note on a paid invoice is dated; ascending.
Result<std::vector<int32_t>> query_available_months(Connection& conn, int32_t year);
Result<std::vector<int32_t>> query_available_quarters(Connection& conn, int32_t year);

// With `since_year` the months of every year from it through `year`, each
// named with its year ("2025-03"), the quarter or month narrowing each year;
// a first year after the last is refused.
Result<std::vector<MonthlyRevenue>> query_monthly_revenue(Connection& conn, int32_t year,
                                                          std::optional<int32_t> quarter,
                                                          std::optional<int32_t> month,
                                                          std::optional<int32_t> since_year = std::nullopt);
// Every month of the year (with `since_year`, of those years, as above); no narrowing.
Result<std::vector<MonthlyExpenseTotal>> query_monthly_expenses(Connection& conn, int32_t year,
                                                                std::optional<int32_t> since_year = std::nullopt);
// Largest total first; equal totals in the database's order.
Result<std::vector<CategoryTotal>> query_expenses_by_category(Connection& conn, int32_t year,
                                                              std::optional<int32_t> quarter,
                                                              std::optional<int32_t> month);

}  // namespace brevaan::db
