// The reads the credit-note commands share.
#pragma once

#include <cstdint>
#include <string>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

struct StatusAndOrigin {
  std::string status;
  std::string original_invoice_id;
  bool operator==(const StatusAndOrigin&) const = default;
};
Result<StatusAndOrigin> query_credit_note_status_and_origin(Connection& conn, const std::string& credit_note_id);
Result<std::string> query_credit_note_status(Connection& conn, const std::string& credit_note_id);
Result<std::string> query_credit_note_origin(Connection& conn, const std::string& credit_note_id);
Result<int64_t> query_credit_note_sequence(Connection& conn, const std::string& company_id, int64_t year);

// Sum of the totals of an invoice's credit notes (every status), leaving out `except` when given.
Result<int64_t> query_credited_sum(Connection& conn, const std::string& invoice_id, const OptText& except);

}  // namespace brevaan::db
