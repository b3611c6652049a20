// The dashboard's figures of one company, in cents. The current month and
// year come from the program's own clock and are bound as parameters
// ("2025-03", "2025"), so the figures follow clock::now() and not SQLite's
// idea of the time.
#pragma once

#include <cstdint>
#include <string>

#include "database/sqlite.h"
#include "records/result.h"

namespace brevaan::db {

// Subtotals of paid invoices paid in the period, less subtotals of sent
// credit notes on paid invoices dated in it. `month` is "YYYY-MM", `year` "YYYY".
Result<int64_t> query_dashboard_revenue_this_month(Connection& conn, const std::string& company_id,
                                                   const std::string& month);
Result<int64_t> query_dashboard_revenue_this_year(Connection& conn, const std::string& company_id,
                                                  const std::string& year);
// Amounts (VAT excluded) of the expenses paid in the month.
Result<int64_t> query_dashboard_expenses_this_month(Connection& conn, const std::string& company_id,
                                                    const std::string& month);

// What the sent invoices of one company still have to bring in, in cents.
Result<int64_t> query_dashboard_outstanding(Connection& conn, const std::string& company_id);

}  // namespace brevaan::db
