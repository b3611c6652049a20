// The reads the invoice commands share (and the quote conversion, which
// makes an invoice).
#pragma once

#include <cstdint>
#include <string>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

Result<int64_t> query_invoice_count(Connection& conn);
Result<std::string> query_invoice_status(Connection& conn, const std::string& invoice_id);
// The highest number part of the invoice numbers matching `like_pattern`,
// the number part starting at `start` (1-based); 0 when none matches.
Result<int64_t> query_max_invoice_number(Connection& conn, int64_t start, const std::string& like_pattern);
// The relation's payment term, else the company's default, else 30.
Result<int64_t> query_payment_term(Connection& conn, const std::string& business_id, const std::string& company_id);

struct InvoiceParties {
  std::string company_id;
  std::string business_id;
  OptText contact_id;
  bool operator==(const InvoiceParties&) const = default;
};
Result<InvoiceParties> query_invoice_parties(Connection& conn, const std::string& invoice_id);
Result<std::string> query_invoice_date(Connection& conn, const std::string& invoice_id);
Result<int64_t> query_invoice_total(Connection& conn, const std::string& invoice_id);

}  // namespace brevaan::db

// Read by its descriptor: the SELECT names these columns in this order.
namespace brevaan::records {
using db::InvoiceParties;
BREVAAN_RECORD(InvoiceParties, BREVAAN_F(company_id), BREVAAN_F(business_id), BREVAAN_F(contact_id))
}  // namespace brevaan::records
