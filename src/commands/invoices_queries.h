// The reads the invoice commands share (and the quote conversion, which
// makes an invoice).
#pragma once

#include <cstdint>
#include <string>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

// The highest number part of the invoice numbers matching `like_pattern`,
// the number part starting at `start` (1-based); 0 when none matches.
Result<int64_t> query_max_invoice_number(Connection& conn, int64_t start, const std::string& like_pattern);
// The relation's payment term, else the company's default, else 30.
Result<int64_t> query_payment_term(Connection& conn, const std::string& business_id, const std::string& company_id);

}  // namespace brevaan::db
