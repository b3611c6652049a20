// The reads the credit-note commands share.
#pragma once

#include <cstdint>
#include <string>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

// What a credit note takes from the invoice it credits, in one read: the
// parties it inherits, whether the invoice can be credited, the day it may
// not precede and the amount it may not exceed.
struct CreditedInvoice {
  std::string company_id;
  std::string business_id;
  OptText contact_id;
  std::string status;
  std::string invoice_date;
  int64_t total = 0;
  bool operator==(const CreditedInvoice&) const = default;
};
Result<CreditedInvoice> query_credited_invoice(Connection& conn, const std::string& invoice_id);

// Sum of the totals of an invoice's credit notes (every status), leaving out `except` when given.
Result<int64_t> query_credited_sum(Connection& conn, const std::string& invoice_id, const OptText& except);

}  // namespace brevaan::db

// Read by its descriptor: the SELECT names these columns in this order.
namespace brevaan::records {
using db::CreditedInvoice;
BREVAAN_RECORD(CreditedInvoice, BREVAAN_F(company_id), BREVAAN_F(business_id), BREVAAN_F(contact_id), BREVAAN_F(status),
               BREVAAN_F(invoice_date), BREVAAN_F(total))
}  // namespace brevaan::records
