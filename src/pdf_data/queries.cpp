/*
 * Runs the single-row reads behind a PDF: each query function binds its values into one fixed
 * SELECT and hands the row to a reader that turns it into a record or a text. A quote's effective
 * status is worked out by the statement itself from today's date. apply_printed_parties overwrites
 * records that were already read, so it belongs after those reads.
 */
#include "pdf_data/queries.h"

#include "base/clock.h"
#include "database/issued.h"
#include "database/offerte_standing.h"
#include "database/record_rows.h"
#include "pdf_data/loaders.h"

namespace brevaan::db {

namespace {

// One quote (?2 its id) with its effective status as of today (?1, the
// user's own calendar day).
const std::string& offerte_statement() {
  // Built once and reused. The day is bound on each call instead of written into the text, so a
  // program left running past midnight still compares with the right date.
  static const std::string s = offerte_list_select("?1") + "WHERE id = ?2";
  return s;
}

}  // namespace

// Values bind in placeholder order, the date as ?1 and the id as ?2; swapped, the statement would
// look for a quote whose id is a date.
Result<Offerte> query_offerte_row(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn, offerte_statement(), {clock::today_local(), offerte_id}, read_record_row<Offerte>);
}

Result<Offerte> query_offerte_row_for_pdf(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn, offerte_statement(), {clock::today_local(), offerte_id},
                          read_lenient_record_row<Offerte>);
}

// The four trailing columns are plain NULLs, so take no outstanding amount or standing from this
// read.
Result<Invoice> query_invoice_row(Connection& conn, const std::string& invoice_id) {
  return query_single_row(conn,
                          "SELECT id, company_id, business_id, contact_id, invoice_number, invoice_date, "
                          "due_date, status, subtotal, vat_total, total, paid_at, sent_at, notes, created_at, "
                          "NULL AS outstanding, NULL AS standing, NULL AS creditable, NULL AS issued FROM invoices WHERE id = ?",
                          {invoice_id}, read_lenient_record_row<Invoice>);
}

Result<CreditNote> query_credit_note_row_for_pdf(Connection& conn, const std::string& credit_note_id) {
  return query_single_row(conn,
                          "SELECT id, company_id, business_id, contact_id, original_invoice_id, "
                          "credit_note_number, credit_note_date, status, subtotal, vat_total, total, sent_at, "
                          "notes, created_at FROM credit_notes WHERE id = ?",
                          {credit_note_id}, read_lenient_record_row<CreditNote>);
}

// There is no condition on is_active: a deactivated relation still loads.
Result<Business> query_business_row(Connection& conn, const std::string& business_id) {
  return query_single_row(conn,
                          "SELECT id, company_id, name, trade_name, legal_form, address, country, vat_number, "
                          "kvk_number, website, email, phone, payment_term, is_customer, is_supplier, notes, "
                          "is_active, created_at FROM businesses WHERE id = ?",
                          {business_id}, read_lenient_record_row<Business>);
}

// Selects just two columns, so a bad value elsewhere in the credited invoice cannot fail this
// read.
Result<NumberAndDate> query_original_invoice_ref(Connection& conn, const std::string& invoice_id) {
  return query_single_row(conn, "SELECT invoice_number, invoice_date FROM invoices WHERE id = ?", {invoice_id},
                          (read_two_texts<NumberAndDate, &NumberAndDate::number, &NumberAndDate::date>));
}

Result<bool> apply_printed_parties(Connection& conn, const std::string& document_id, Company& company,
                                   Business& business, OptText& contact_name) {
  std::optional<PrintedContact> contact;
  auto printed = read_printed_parties(conn, document_id, company, business, contact);
  if (!printed || !*printed) return printed;
  // From here the copy decides. A document printed without a contact must lose the name read from
  // today's record, so the reset comes before the test.
  contact_name.reset();
  // A middle name alone gives no contact name.
  if (contact && (contact->first_name || contact->last_name)) {
    std::string name = pdf::format_contact_name(contact->first_name.value_or(""), contact->middle_name,
                                                contact->last_name.value_or(""));
    if (!name.empty()) contact_name = std::move(name);
  }
  return true;
}

Result<std::string> query_contact_name(Connection& conn, const std::string& contact_id) {
  return query_single_row(conn, "SELECT first_name, middle_name, last_name FROM business_contacts WHERE id = ?",
                          {contact_id}, [](const Row& row) -> Result<std::string> {
                            std::string first, last;
                            OptText middle;
                            RowScan s(row);
                            s.text(0, first);
                            s.lenient_text(1, middle);
                            s.text(2, last);
                            // Checked before formatting, so a failed column cannot yield a name
                            // with a part missing.
                            if (!s.ok()) return s.finish(std::string());
                            return pdf::format_contact_name(first, middle, last);
                          });
}

}  // namespace brevaan::db
