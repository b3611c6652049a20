// The category commands' own reads; the SQL of their lists and writes stands
// in commands/expense_categories.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

// The id of a switched-off category of that name; the no-row failure when none.
Result<std::string> query_inactive_category_id(Connection& conn, const std::string& company_id,
                                               const std::string& name);

Result<int64_t> query_active_category_count(Connection& conn, const std::string& company_id,
                                            const std::string& name);

}  // namespace brevaan::db
