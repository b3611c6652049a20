// The contact commands' own reads; the SQL of their lists and writes stands
// in commands/contacts.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

// How many invoices, quotes and credit notes refer to the contact.
Result<int64_t> query_contact_usage(Connection& conn, const std::string& contact_id);

}  // namespace brevaan::db
