// The reads the quote commands share.
#pragma once

#include <cstdint>
#include <string>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {


struct StatusAndDate {
  std::string status;
  std::string date;
  bool operator==(const StatusAndDate&) const = default;
};
Result<StatusAndDate> query_offerte_status_and_validity(Connection& conn, const std::string& offerte_id);

struct OfferteForConversion {
  std::string status;
  std::string company_id;
  std::string business_id;
  OptText contact_id;
  int64_t subtotal = 0;
  int64_t vat_total = 0;
  int64_t total = 0;
  OptText notes;
  bool operator==(const OfferteForConversion&) const = default;
};
Result<OfferteForConversion> query_offerte_for_conversion(Connection& conn, const std::string& offerte_id);
Result<OptText> query_offerte_invoice_id(Connection& conn, const std::string& offerte_id);

struct OfferteForDuplicate {
  std::string company_id;
  std::string business_id;
  OptText contact_id;
  OptText subject;
  OptText intro_text;
  OptText outro_text;
  OptText notes;
  int64_t subtotal = 0;
  int64_t vat_total = 0;
  int64_t total = 0;
  bool operator==(const OfferteForDuplicate&) const = default;
};
Result<OfferteForDuplicate> query_offerte_for_duplicate(Connection& conn, const std::string& offerte_id);

// No table keeps a per-company quote prefix: always "OFF".
std::string query_offerte_prefix(Connection& conn, const std::string& company_id);

struct IdAndNumber {
  std::string id;
  std::string number;
  bool operator==(const IdAndNumber&) const = default;
};
// The quote an invoice came from; the no-row failure when there is none.
Result<IdAndNumber> query_offerte_for_invoice(Connection& conn, const std::string& invoice_id);

struct OptTextPair {
  OptText first;
  OptText second;
  bool operator==(const OptTextPair&) const = default;
};
// default_offerte_intro, default_offerte_outro of the first company; empty texts absent.
Result<OptTextPair> query_offerte_defaults(Connection& conn);

}  // namespace brevaan::db

// Read by their descriptors: each SELECT names these columns in this order.
namespace brevaan::records {
using db::OfferteForConversion;
using db::OfferteForDuplicate;
BREVAAN_RECORD(OfferteForConversion, BREVAAN_F(status), BREVAAN_F(company_id), BREVAAN_F(business_id),
               BREVAAN_F(contact_id), BREVAAN_F(subtotal), BREVAAN_F(vat_total), BREVAAN_F(total), BREVAAN_F(notes))
BREVAAN_RECORD(OfferteForDuplicate, BREVAAN_F(company_id), BREVAAN_F(business_id), BREVAAN_F(contact_id),
               BREVAAN_F(subject), BREVAAN_F(intro_text), BREVAAN_F(outro_text), BREVAAN_F(notes),
               BREVAAN_F(subtotal), BREVAAN_F(vat_total), BREVAAN_F(total))
}  // namespace brevaan::records
