// The row readers: one per query shape, turning the current row into a
// record or a small tuple. Every SELECT they serve lists the record's columns
// in the record's declared field order, so column i fills field i (the
// company alone is filled by name). Strict readers fail on a NULL or a wrong
// stored type; the lenient ones behind the PDF exports and the mail hand-off
// turn such a value into an absent field.
//
// Run them with db::collect_rows (lists) or db::query_single_row (one row):
//
//   auto invoices = db::collect_rows(conn, "SELECT id, company_id, ... FROM invoices ...", {},
//                                    db::read_record_row<Invoice>);
//
// What one domain alone reads lives beside its commands
// (src/commands/<domain>_queries.h); what is left here is shared by the
// command files and the PDF loaders, and the reads of the document domains.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "database/record_rows.h"
#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

// ------------------------------------------------------------ list readers

// A record read in its declared field order is db::read_record_row<R>
// (strict) or db::read_lenient_record_row<R> (the PDFs and the mail
// hand-off); document lines are db::read_line_row<L> and
// db::read_lenient_line_row<L> (database/record_rows.h).

// A source quote's line to copy: description, quantity, unit_price, vat_rate, total.
struct OfferteLineCopy {
  std::string description;
  double quantity = 0;
  int64_t unit_price = 0;
  double vat_rate = 0;
  int64_t total = 0;
  bool operator==(const OfferteLineCopy&) const = default;
};
Result<OfferteLineCopy> read_offerte_line_copy_row(const Row& row);

// An invoice that falls due: id, invoice_number, due_date, outstanding.
struct DueInvoiceRow {
  std::string id;
  std::string invoice_number;
  std::string due_date;
  int64_t outstanding = 0;
  bool operator==(const DueInvoiceRow&) const = default;
};
Result<DueInvoiceRow> read_due_invoice_row(const Row& row);


// ------------------------------------------------------------ whole records, one row

// The company of get_company: the first row of companies, strict (see
// read_company_row for its columns).
Result<Company> query_company_row(Connection& conn);
// The 29 columns of query_company_row's statement into a Company.
Result<Company> read_company_row(const Row& row);

// get_offerte: the quote with its computed effective_status, strict.
Result<Offerte> query_offerte_row(Connection& conn, const std::string& offerte_id);

// The PDF loaders: optional columns lenient, the invoice's stored status,
// the document's own company.
Result<Invoice> query_invoice_row(Connection& conn, const std::string& invoice_id);
Result<CreditNote> query_credit_note_row_for_pdf(Connection& conn, const std::string& credit_note_id);
Result<Offerte> query_offerte_row_for_pdf(Connection& conn, const std::string& offerte_id);
Result<Business> query_business_row(Connection& conn, const std::string& business_id);
Result<Company> query_company_row_for_pdf(Connection& conn, const std::string& company_id);

// ------------------------------------------------------------ counts and values

Result<int64_t> count_companies(Connection& conn);
Result<std::string> query_first_company_id(Connection& conn);
Result<int64_t> query_invoice_count(Connection& conn);
Result<int64_t> query_offerte_count(Connection& conn);

// Quotes.
struct StatusAndDate {
  std::string status;
  std::string date;
  bool operator==(const StatusAndDate&) const = default;
};
Result<StatusAndDate> query_offerte_status_and_validity(Connection& conn, const std::string& offerte_id);
inline Result<StatusAndDate> query_offerte_status_for_delete(Connection& conn, const std::string& offerte_id) {
  return query_offerte_status_and_validity(conn, offerte_id);
}
Result<std::string> query_offerte_status(Connection& conn, const std::string& offerte_id);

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
Result<int64_t> query_offerte_sequence(Connection& conn, const std::string& company_id, int64_t year);

struct IdAndNumber {
  std::string id;
  std::string number;
  bool operator==(const IdAndNumber&) const = default;
};
// The quote an invoice came from; the no-row failure when there is none.
Result<IdAndNumber> query_offerte_for_invoice(Connection& conn, const std::string& invoice_id);

struct CountAndValue {
  int64_t count = 0;
  int64_t value = 0;
  bool operator==(const CountAndValue&) const = default;
};
Result<CountAndValue> query_open_offertes_stats(Connection& conn);

struct OptTextPair {
  OptText first;
  OptText second;
  bool operator==(const OptTextPair&) const = default;
};
// default_offerte_intro, default_offerte_outro of the first company; empty texts absent.
Result<OptTextPair> query_offerte_defaults(Connection& conn);

// Invoices.
Result<std::string> query_invoice_status(Connection& conn, const std::string& invoice_id);
inline Result<std::string> query_invoice_status_for_delete(Connection& conn, const std::string& invoice_id) {
  return query_invoice_status(conn, invoice_id);
}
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
// Sum of the totals of an invoice's credit notes (every status), leaving out `except` when given.
Result<int64_t> query_credited_sum(Connection& conn, const std::string& invoice_id, const OptText& except);

struct NumberAndDate {
  std::string number;
  std::string date;
  bool operator==(const NumberAndDate&) const = default;
};
Result<NumberAndDate> query_original_invoice_ref(Connection& conn, const std::string& invoice_id);

// Credit notes.
struct StatusAndOrigin {
  std::string status;
  std::string original_invoice_id;
  bool operator==(const StatusAndOrigin&) const = default;
};
Result<StatusAndOrigin> query_credit_note_status_and_origin(Connection& conn, const std::string& credit_note_id);
Result<std::string> query_credit_note_status(Connection& conn, const std::string& credit_note_id);
Result<std::string> query_credit_note_origin(Connection& conn, const std::string& credit_note_id);
Result<int64_t> query_credit_note_sequence(Connection& conn, const std::string& company_id, int64_t year);

// What the sent invoices of one company still have to bring in, in cents
// (the other dashboard figures are in commands/dashboard_queries.h).
Result<int64_t> query_dashboard_outstanding(Connection& conn, const std::string& company_id);

// A contact's full name: first, middle (lenient) and last name, each part that
// is empty or only white space left out, the others joined by single blanks.
Result<std::string> query_contact_name(Connection& conn, const std::string& contact_id);

}  // namespace brevaan::db
