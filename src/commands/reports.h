// The period reports: revenue, expenses and expenses per category of a
// year, a quarter or a month, and the periods that hold data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

Result<std::vector<int32_t>> get_available_years(db::Connection& conn);
Result<std::vector<int32_t>> get_available_months(db::Connection& conn, int32_t year);
Result<std::vector<int32_t>> get_available_quarters(db::Connection& conn, int32_t year);
Result<std::vector<MonthlyRevenue>> get_monthly_revenue(db::Connection& conn, int32_t year,
                                                        std::optional<int32_t> quarter,
                                                        std::optional<int32_t> month,
                                                        std::optional<int32_t> since_year = std::nullopt);
// With a first year, the months of every year from it through `year`, named "YYYY-MM".
Result<std::vector<MonthlyExpenseTotal>> get_monthly_expenses(db::Connection& conn, int32_t year,
                                                              std::optional<int32_t> since_year = std::nullopt);
Result<std::vector<CategoryTotal>> get_expenses_by_category(db::Connection& conn, int32_t year,
                                                            std::optional<int32_t> quarter,
                                                            std::optional<int32_t> month);

}  // namespace brevaan

namespace brevaan::shell {
class CommandTable;
}

namespace brevaan {
void register_reports_commands(shell::CommandTable& table);
}
