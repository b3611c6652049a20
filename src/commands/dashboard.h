// The dashboard's figures of the own company: what is still outstanding,
// and revenue and expenses of the current UTC month and year.
#pragma once

#include <string>

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

// Four reads in order, stopping at the first failure. A company id that
// matches nothing gives five zeros.
Result<DashboardStats> get_dashboard_stats(db::Connection& conn, const std::string& company_id);

}  // namespace brevaan

namespace brevaan::shell {
class CommandTable;
}

namespace brevaan {
void register_dashboard_commands(shell::CommandTable& table);
}
