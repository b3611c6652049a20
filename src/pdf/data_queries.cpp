/*
 * Fetches the single rows a printed document is built from: the quote, invoice or credit note, the
 * business, the contact's name and the number and date of a credited invoice. Each function hands
 * query_single_row a statement with one bound id and a reader that turns the row into a record.
 * apply_printed_parties works differently: it lays the party details kept for a document over the
 * company, business and contact name the caller has already loaded, so those have to be filled
 * before it is called.
 */
#include "pdf/data_queries.h"

#include "database/record_rows.h"
#include "pdf/data.h"

namespace brevaan::db {

namespace {

// The expiry is worked out while reading and the stored status stays as it is. A quote with status
// 'verstuurd' whose valid_until is today still reads 'verstuurd', and from the next day
// 'verlopen'. Without a valid_until the comparison is null, so the ELSE branch gives the plain
// status. In SQLite date('now') is the day in UTC.
constexpr const char* kOfferteStatementHead =
    "SELECT id, company_id, business_id, contact_id, offerte_number, offerte_date, valid_until, status, "
    "CASE WHEN status = 'verstuurd' AND valid_until < date('now') THEN 'verlopen' ELSE status END "
    "AS effective_status, subject, intro_text, outro_text, subtotal, vat_total, total, invoice_id, notes, "
    "archived_at, created_at, updated_at FROM offertes WHERE id = ?";

}  // namespace

Result<Offerte> query_offerte_row(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn, kOfferteStatementHead, {offerte_id}, read_record_row<Offerte>);
}

// Shares its statement with query_offerte_row and differs in the row reader alone, so a change to
// the columns touches both.
Result<Offerte> query_offerte_row_for_pdf(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn, kOfferteStatementHead, {offerte_id}, read_lenient_record_row<Offerte>);
}

Result<Invoice> query_invoice_row(Connection& conn, const std::string& invoice_id) {
  return query_single_row(conn,
                          "SELECT id, company_id, business_id, contact_id, invoice_number, invoice_date, "
                          "due_date, status, subtotal, vat_total, total, paid_at, sent_at, notes, created_at "
                          "FROM invoices WHERE id = ?",
                          {invoice_id}, read_lenient_record_row<Invoice>);
}

Result<CreditNote> query_credit_note_row_for_pdf(Connection& conn, const std::string& credit_note_id) {
  return query_single_row(conn,
                          "SELECT id, company_id, business_id, contact_id, original_invoice_id, "
                          "credit_note_number, credit_note_date, status, subtotal, vat_total, total, sent_at, "
                          "notes, created_at FROM credit_notes WHERE id = ?",
                          {credit_note_id}, read_lenient_record_row<CreditNote>);
}

Result<Business> query_business_row(Connection& conn, const std::string& business_id) {
  return query_single_row(conn,
                          "SELECT id, company_id, name, trade_name, legal_form, address, country, vat_number, "
                          "kvk_number, website, email, phone, payment_term, is_customer, is_supplier, notes, "
                          "is_active, created_at FROM businesses WHERE id = ?",
                          {business_id}, read_lenient_record_row<Business>);
}

// The columns are selected in the order of the member pointers, number before date; keep the two
// in step.
Result<NumberAndDate> query_original_invoice_ref(Connection& conn, const std::string& invoice_id) {
  return query_single_row(conn, "SELECT invoice_number, invoice_date FROM invoices WHERE id = ?", {invoice_id},
                          (read_two_texts<NumberAndDate, &NumberAndDate::number, &NumberAndDate::date>));
}

namespace {

// Read by position in apply_printed_parties: 0 to 17 fill the company, 18 to 28 the business, 29
// to 31 the contact's name. A column added in the middle shifts every index after it.
constexpr const char* kSelectPrintedParties =
    "SELECT company_name, company_trade_name, company_legal_form, company_address, company_country, "
    "company_kvk_number, company_vat_number, company_iban, company_bic, company_default_payment_term, "
    "company_is_kor, company_email, company_phone, company_date_format, company_currency, company_currency_symbol, "
    "company_decimal_separator, company_thousands_separator, business_name, business_trade_name, "
    "business_legal_form, business_address, business_country, business_vat_number, business_kvk_number, "
    "business_website, business_email, business_phone, business_payment_term, contact_first_name, "
    "contact_middle_name, contact_last_name FROM printed_parties WHERE document_id = ?";

struct PrintedParties {
  Company company;
  Business business;
  OptText contact_name;
};

// A required text of the copy: when it cannot be read, today's value stays.
void take_text(const Row& row, int i, std::string& out) {
  if (OptText v = row.lenient_text(i)) out = std::move(*v);
}

}  // namespace

// True when a copy was found and applied, false when the document has none, an error when the read
// failed. In the last two cases the caller's three objects are untouched.
Result<bool> apply_printed_parties(Connection& conn, const std::string& document_id, Company& company,
                                   Business& business, OptText& contact_name) {
  // Starts from today's values, so fields the copy does not hold, such as the colours and the logo
  // path, come through unchanged.
  PrintedParties p{company, business, contact_name};
  auto read = query_single_row(conn, kSelectPrintedParties, {document_id}, [&p](const Row& row) -> Result<bool> {
    Company& c = p.company;
    take_text(row, 0, c.name);
    // Optional fields are assigned even when empty, unlike those of take_text: a trade name absent
    // from the copy is cleared, though the company has one today.
    c.trade_name = row.lenient_text(1);
    take_text(row, 2, c.legal_form);
    take_text(row, 3, c.address);
    take_text(row, 4, c.country);
    c.kvk_number = row.lenient_text(5);
    c.vat_number = row.lenient_text(6);
    c.iban = row.lenient_text(7);
    c.bic = row.lenient_text(8);
    if (auto term = row.lenient_int32(9)) c.default_payment_term = *term;
    c.is_kor = row.lenient_bool(10);
    c.email = row.lenient_text(11);
    c.phone = row.lenient_text(12);
    take_text(row, 13, c.date_format);
    take_text(row, 14, c.currency);
    take_text(row, 15, c.currency_symbol);
    take_text(row, 16, c.decimal_separator);
    take_text(row, 17, c.thousands_separator);
    Business& b = p.business;
    take_text(row, 18, b.name);
    b.trade_name = row.lenient_text(19);
    b.legal_form = row.lenient_text(20);
    b.address = row.lenient_text(21);
    b.country = row.lenient_text(22);
    b.vat_number = row.lenient_text(23);
    b.kvk_number = row.lenient_text(24);
    b.website = row.lenient_text(25);
    b.email = row.lenient_text(26);
    b.phone = row.lenient_text(27);
    b.payment_term = row.lenient_int32(28);
    // The name comes from the copy alone, so the caller's is dropped first. A middle name without
    // a first or last name gives no contact.
    p.contact_name.reset();
    const OptText first = row.lenient_text(29);
    const OptText last = row.lenient_text(31);
    if (first || last) {
      std::string name = pdf::format_contact_name(first.value_or(""), row.lenient_text(30), last.value_or(""));
      if (!name.empty()) p.contact_name = std::move(name);
    }
    return true;
  });
  // Has to come before the general error check, since a document without a copy is an ordinary
  // case and keeps today's details.
  if (!read && read.error() == kNoRowText) return false;
  if (!read) return std::move(read).take_error();
  company = std::move(p.company);
  business = std::move(p.business);
  contact_name = std::move(p.contact_name);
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
                            if (!s.ok()) return s.finish(std::string());
                            return pdf::format_contact_name(first, middle, last);
                          });
}

}  // namespace brevaan::db
