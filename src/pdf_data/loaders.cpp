/*
 * Gathers what the PDF of one document needs: the document's row first, since it holds the keys of
 * its company, relation and contact, then those, then the lines. A failed read ends the load with
 * its error, except for the contact's name, which is then absent. Text lengths are checked before
 * the data is returned. The loaders that take a DatabaseState hold its lock for the whole load;
 * those that take a Connection leave locking to the caller.
 */
#include "pdf_data/loaders.h"

#include <cctype>
#include <utility>

#include "base/text_direction.h"
#include "database/config.h"
#include "database/document_lines.h"
#include "database/readers.h"
#include "database/state.h"
#include "pdf_data/queries.h"
#include "records/text_bounds.h"

namespace brevaan::pdf {

namespace {

// True for an empty text. The unsigned char matters: isspace is undefined for most negative
// values, which the bytes of a UTF-8 letter can be as plain char.
bool blank(const std::string& s) {
  for (unsigned char c : s) {
    if (!std::isspace(c)) return false;
  }
  return true;
}

// Lock, run the loader on the open connection, release before returning.
template <class Load>
auto with_lock(DatabaseState& state, Load load) -> decltype(load(std::declval<db::Connection&>())) {
  // The declared return type lets both the lock's error and the loader's result convert to it;
  // plain auto would need one type for the two. The result is built before guard is released.
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  return load(guard->connection());
}

}  // namespace

// Joins the parts that are not blank with one space, so a middle name of spaces leaves no double
// space. Parts are not trimmed, and three blank ones give "".
std::string format_contact_name(const std::string& first, const OptText& middle, const std::string& last) {
  std::string name;
  for (const std::string* part : {&first, middle ? &*middle : nullptr, &last}) {
    if (!part || blank(*part)) continue;
    if (!name.empty()) name += ' ';
    name += base::isolate_direction(*part);
  }
  return name;
}

OptText load_contact_name(db::Connection& conn, const OptText& contact_id) {
  if (!contact_id) return std::nullopt;
  auto name = db::query_contact_name(conn, *contact_id);
  // A failed query and a blank name both end in no name, so a contact that cannot be read does not
  // stop the document.
  if (!name || blank(*name)) return std::nullopt;
  return std::move(name).value();
}

namespace {

// The texts of a loaded document held to the bounds every text is given on
// input: an administration written by an older release may hold longer ones,
// and one such text (a relation's name of a megabyte) made an export of
// hundreds of pages that took minutes. The first one past its bound is
// refused as input past it is, naming the field, before the engine sees
// any of it.
template <class Data, class Document>
Status within_text_bounds(const Data& d, const Document& doc) {
  auto refusal = records::first_text_too_long(doc);
  if (!refusal) refusal = records::first_text_too_long(d.company);
  if (!refusal) refusal = records::first_text_too_long(d.business);
  if (!refusal && d.contact_name) refusal = records::text_too_long("contact_name", *d.contact_name);
  // An earlier refusal skips the loop, so the error names the first text found in the order
  // document, company, relation, contact, lines.
  for (size_t i = 0; !refusal && i < d.lines.size(); ++i) refusal = records::first_text_too_long(d.lines[i]);
  if (refusal) return Error{std::move(*refusal)};
  return ok_status();
}

// What every document's PDF reads after the document itself: its company,
// relation, contact's name and lines, in that order.
template <class Kind, class Data, class Document>
Status load_parties_and_lines(db::Connection& conn, const Document& doc, const std::string& doc_id, Data& d) {
  auto company = db::query_company_row_for_pdf(conn, doc.company_id);
  if (!company) return std::move(company).take_error();
  d.company = std::move(company).value();
  auto business = db::query_business_row(conn, doc.business_id);
  if (!business) return std::move(business).take_error();
  d.business = std::move(business).value();
  d.contact_name = load_contact_name(conn, doc.contact_id);
  // Is given the company, relation and contact's name just read, so it has to come after those
  // three reads.
  auto printed = db::apply_printed_parties(conn, doc_id, d.company, d.business, d.contact_name);
  if (!printed) return std::move(printed).take_error();
  d.parties_printed = *printed;
  // Kind cannot be deduced from the arguments, so each loader names it in its call.
  auto lines = db::select_lenient_lines<Kind>(conn, doc_id);
  if (!lines) return std::move(lines).take_error();
  d.lines = std::move(lines).value();
  return within_text_bounds(d, doc);
}

}  // namespace

Result<InvoicePdfData> load_invoice_pdf_data(db::Connection& conn, const std::string& invoice_id) {
  InvoicePdfData d;
  auto invoice = db::query_invoice_row(conn, invoice_id);
  if (!invoice) return std::move(invoice).take_error();
  d.invoice = std::move(invoice).value();
  // The document passed is a member of d itself: the shared loader reads its keys while filling
  // the rest of d, and must leave that member alone.
  if (auto s = load_parties_and_lines<InvoiceLineKind>(conn, d.invoice, invoice_id, d); !s)
    return std::move(s).take_error();
  return d;
}

Result<CreditNotePdfData> load_credit_note_pdf_data(db::Connection& conn, const std::string& credit_note_id) {
  CreditNotePdfData d;
  auto note = db::query_credit_note_row_for_pdf(conn, credit_note_id);
  if (!note) return std::move(note).take_error();
  d.credit_note = std::move(note).value();
  auto ref = db::query_original_invoice_ref(conn, d.credit_note.original_invoice_id);
  if (!ref) return std::move(ref).take_error();
  d.credited_invoice_number = std::move(ref->number);
  d.credited_invoice_date = std::move(ref->date);
  // These two texts come from the credited invoice and are not part of the note's own record, so
  // they are checked here by themselves.
  for (const auto& [key, text] :
       {std::pair{"invoice_number", &d.credited_invoice_number}, std::pair{"invoice_date", &d.credited_invoice_date}}) {
    if (auto refusal = records::text_too_long(key, *text)) return Error{std::move(*refusal)};
  }
  if (auto s = load_parties_and_lines<CreditNoteLineKind>(conn, d.credit_note, credit_note_id, d); !s)
    return std::move(s).take_error();
  return d;
}

Result<InvoicePdfData> lock_and_load_invoice_pdf_data(DatabaseState& state, const std::string& invoice_id) {
  return with_lock(state, [&](db::Connection& conn) { return load_invoice_pdf_data(conn, invoice_id); });
}

Result<CreditNotePdfData> lock_and_load_credit_note_pdf_data(DatabaseState& state,
                                                             const std::string& credit_note_id) {
  return with_lock(state, [&](db::Connection& conn) { return load_credit_note_pdf_data(conn, credit_note_id); });
}

Result<OffertePdfData> load_offerte_pdf_data(db::Connection& conn, const std::string& offerte_id) {
  OffertePdfData d;
  auto offerte = db::query_offerte_row_for_pdf(conn, offerte_id);
  if (!offerte) return std::move(offerte).take_error();
  d.offerte = std::move(offerte).value();
  if (auto s = load_parties_and_lines<OfferteLineKind>(conn, d.offerte, offerte_id, d); !s)
    return std::move(s).take_error();
  return d;
}

Result<OffertePdfData> load_offerte_pdf_data(DatabaseState& state, const std::string& offerte_id) {
  // The Connection argument picks the overload above, so this does not call itself.
  return with_lock(state, [&](db::Connection& conn) { return load_offerte_pdf_data(conn, offerte_id); });
}

// The primary contact comes first. Contacts that receive no invoices or have no email are returned
// as well, so the caller has to look at those fields.
Result<std::vector<BusinessContact>> load_business_contacts_for_mail(db::Connection& conn,
                                                                     const std::string& business_id) {
  return db::collect_rows(conn,
                          "SELECT id, business_id, gender, first_name, middle_name, last_name, role, email, "
                          "phone, is_primary, receives_invoices, notes, created_at FROM business_contacts "
                          "WHERE business_id = ? ORDER BY is_primary DESC, last_name, first_name",
                          {business_id}, db::read_lenient_record_row<BusinessContact>);
}

std::optional<std::string> read_data_folder() {
  config::DataPathRead read = config::read_data_folder();
  // Every fault becomes an absent folder, so the caller cannot tell which one it was.
  if (read.fault != config::ConfigFault::None) return std::nullopt;
  return std::move(read.data_path);
}

}  // namespace brevaan::pdf
