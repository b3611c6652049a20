// Everything one sales document's PDF shows, read from the database in one
// pass: the document row, its own company, the relation it is addressed to,
// the contact person's full name and the lines in created_at order. For a
// document that has been sent, the company's and the relation's fields and
// the contact's name are those it printed then (printed_parties), whatever
// the records say today; a draft shows today's.
//
// The loaders only read. The document, company, relation and line rows go
// through the lenient PDF readers: an optional column holding a wrong value
// gives an absent field, so the PDF is still made; a required column that
// cannot be read fails the whole load with the database layer's text. A
// text past the bound its field has on input (records/text_bounds.h), as an
// older release could store, fails it with the Dutch refusal naming the
// field, before anything is typeset or a number reserved.
//
// Lock discipline: the lock_and_load_* operations and load_offerte_pdf_data
// take DatabaseState themselves and release it before they return; the plain
// invoice and credit-note loaders expect the caller to hold it (the mail
// hand-off reads the contact persons under the same lock).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "records/result.h"

namespace brevaan {
class DatabaseState;
namespace db {
class Connection;
}
}  // namespace brevaan

namespace brevaan::pdf {

struct InvoicePdfData {
  Invoice invoice;
  Company company;
  Business business;  // the invoice's relation
  OptText contact_name;
  std::vector<InvoiceLine> lines;  // created_at ascending
  bool parties_printed = false;  // the parties come from the copy kept at sending
};

struct CreditNotePdfData {
  CreditNote credit_note;
  std::string credited_invoice_number;
  std::string credited_invoice_date;  // as stored
  Company company;
  Business business;
  OptText contact_name;
  std::vector<CreditNoteLine> lines;
  bool parties_printed = false;  // the parties come from the copy kept at sending
};

struct OffertePdfData {
  Offerte offerte;  // effective_status filled by the statement
  Company company;
  Business business;
  OptText contact_name;
  std::vector<OfferteLine> lines;
  bool parties_printed = false;  // the parties come from the copy kept at sending
};

// Lock, load, release. Errors: "poisoned lock: another task failed inside",
// "Database niet beschikbaar. Herstart de app.", then the loader's own text
// ("Query returned no rows" for a document, company or relation that is gone).
Result<InvoicePdfData> lock_and_load_invoice_pdf_data(DatabaseState& state, const std::string& invoice_id);
Result<CreditNotePdfData> lock_and_load_credit_note_pdf_data(DatabaseState& state,
                                                             const std::string& credit_note_id);
Result<OffertePdfData> load_offerte_pdf_data(DatabaseState& state, const std::string& offerte_id);

// The caller holds the lock.
Result<InvoicePdfData> load_invoice_pdf_data(db::Connection& conn, const std::string& invoice_id);
Result<CreditNotePdfData> load_credit_note_pdf_data(db::Connection& conn, const std::string& credit_note_id);
Result<OffertePdfData> load_offerte_pdf_data(db::Connection& conn, const std::string& offerte_id);

// A relation's contact persons for the mail hand-off: primary first, then by
// last and first name.
Result<std::vector<BusinessContact>> load_business_contacts_for_mail(db::Connection& conn,
                                                                     const std::string& business_id);

// The contact's full name; absent without an identifier, when the row cannot
// be read and when the name is blank. Never fails.
OptText load_contact_name(db::Connection& conn, const OptText& contact_id);

// First, middle and last name, each part that is empty or only white space
// left out, the others joined by single blanks, each unchanged but for a
// part with right-to-left text or a direction control, which is set apart
// as a bidi isolate (isolate_direction): one name can never turn the next
// one around.
std::string format_contact_name(const std::string& first, const OptText& middle, const std::string& last);

// The data folder recorded under "data_path" in config.json, read anew on
// every call; absent when the roaming folder, the file, its JSON or a text
// data_path is missing ("initialized" is not consulted). An empty path or
// one the system calls cannot take (a NUL inside) names no folder: absent.
std::optional<std::string> read_data_folder();

}  // namespace brevaan::pdf
