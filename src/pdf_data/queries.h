// The reads of the PDF loaders (and the mail hand-off): the documents, the
// relation and the contact's name, optional columns read leniently. The
// company, which get_company reads too, is in database/readers.h.
#pragma once

#include <cstdint>
#include <string>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

// A quote with its effective_status as of today (a sent quote past its end
// date is "verlopen"), strict, and the PDF loader's lenient read of it.
Result<Offerte> query_offerte_row(Connection& conn, const std::string& offerte_id);

// Optional columns lenient; the invoice keeps its stored status.
Result<Invoice> query_invoice_row(Connection& conn, const std::string& invoice_id);
Result<CreditNote> query_credit_note_row_for_pdf(Connection& conn, const std::string& credit_note_id);
Result<Offerte> query_offerte_row_for_pdf(Connection& conn, const std::string& offerte_id);
Result<Business> query_business_row(Connection& conn, const std::string& business_id);

// The number and date of the invoice a credit note corrects.
struct NumberAndDate {
  std::string number;
  std::string date;
  bool operator==(const NumberAndDate&) const = default;
};
Result<NumberAndDate> query_original_invoice_ref(Connection& conn, const std::string& invoice_id);

// Puts the parties a sent document printed (its row of printed_parties) over
// the current records read into `company`, `business` and `contact_name`:
// the company's and the relation's own fields and the contact person's name;
// the company's look (colours, template, font, logo) stays today's. False,
// with nothing changed, for a document without a copy (a draft).
Result<bool> apply_printed_parties(Connection& conn, const std::string& document_id, Company& company,
                                   Business& business, OptText& contact_name);

// A contact's full name: first, middle (lenient) and last name, each part that
// is empty or only white space left out, the others joined by single blanks.
Result<std::string> query_contact_name(Connection& conn, const std::string& contact_id);

}  // namespace brevaan::db
