// The relation commands' own reads; the SQL of their lists and writes stands
// in commands/businesses.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

// How many invoices, quotes, expenses and credit notes refer to the relation.
Result<int64_t> query_business_usage(Connection& conn, const std::string& business_id);

}  // namespace brevaan::db
