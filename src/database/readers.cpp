#include "database/readers.h"

#include <cctype>

namespace brevaan::db {

// ------------------------------------------------------------ small readers

Result<OfferteLineCopy> read_offerte_line_copy_row(const Row& row) {
  OfferteLineCopy l;
  RowScan s(row);
  s.text(0, l.description);
  s.real(1, l.quantity);
  s.int64(2, l.unit_price);
  s.real(3, l.vat_rate);
  s.int64(4, l.total);
  return s.finish(std::move(l));
}

Result<DueInvoiceRow> read_due_invoice_row(const Row& row) {
  DueInvoiceRow d;
  RowScan s(row);
  s.text(0, d.id);
  s.text(1, d.invoice_number);
  s.text(2, d.due_date);
  s.int64(3, d.outstanding);
  return s.finish(std::move(d));
}


// ------------------------------------------------------------ whole records

namespace {

constexpr const char* kCompanyColumns =
    "SELECT id, name, trade_name, legal_form, address, country, kvk_number, vat_number, iban, bic, "
    "default_payment_term, is_kor, logo_path, email, phone, date_format, currency, currency_symbol, "
    "decimal_separator, thousands_separator, primary_color, secondary_color, accent_color, "
    "invoice_template, ";

const std::string& company_statement() {
  static const std::string s = std::string(kCompanyColumns) +
                               "hide_company_name_in_invoice, invoice_font, created_at, logo_size, "
                               "logo_alignment FROM companies LIMIT 1";
  return s;
}

const std::string& company_pdf_statement() {
  static const std::string s = std::string(kCompanyColumns) +
                               "COALESCE(hide_company_name_in_invoice, 0), invoice_font, created_at, "
                               "logo_size, logo_alignment FROM companies WHERE id = ?";
  return s;
}

constexpr const char* kOfferteStatementHead =
    "SELECT id, company_id, business_id, contact_id, offerte_number, offerte_date, valid_until, status, "
    "CASE WHEN status = 'verstuurd' AND valid_until < date('now') THEN 'verlopen' ELSE status END "
    "AS effective_status, subject, intro_text, outro_text, subtotal, vat_total, total, invoice_id, notes, "
    "archived_at, created_at, updated_at FROM offertes WHERE id = ?";

}  // namespace

Result<Company> read_company_row(const Row& row) {
  Company c;
  RowScan s(row);
  s.text(0, c.id);
  s.text(1, c.name);
  s.opt_text(2, c.trade_name);
  s.text(3, c.legal_form);
  s.text(4, c.address);
  s.text(5, c.country);
  s.opt_text(6, c.kvk_number);
  s.opt_text(7, c.vat_number);
  s.opt_text(8, c.iban);
  s.opt_text(9, c.bic);
  s.int32(10, c.default_payment_term);
  s.boolean(11, c.is_kor);
  s.opt_text(12, c.logo_path);
  s.opt_text(13, c.email);
  s.opt_text(14, c.phone);
  s.text(15, c.date_format);
  s.text(16, c.currency);
  s.text(17, c.currency_symbol);
  s.text(18, c.decimal_separator);
  s.text(19, c.thousands_separator);
  s.opt_text(20, c.primary_color);
  s.opt_text(21, c.secondary_color);
  s.opt_text(22, c.accent_color);
  s.opt_text(23, c.invoice_template);
  s.lenient_bool(24, c.hide_company_name_in_invoice);
  s.lenient_nonempty_text(25, c.invoice_font);
  s.text(26, c.created_at);
  s.lenient_int32(27, c.logo_size);
  s.lenient_nonempty_text(28, c.logo_alignment);
  return s.finish(std::move(c));
}

// The PDF loader's company: the optional texts lenient.
Result<Company> read_pdf_company_row(const Row& row) {
  Company c;
  RowScan s(row);
  s.text(0, c.id);
  s.text(1, c.name);
  s.lenient_text(2, c.trade_name);
  s.text(3, c.legal_form);
  s.text(4, c.address);
  s.text(5, c.country);
  s.lenient_text(6, c.kvk_number);
  s.lenient_text(7, c.vat_number);
  s.lenient_text(8, c.iban);
  s.lenient_text(9, c.bic);
  s.int32(10, c.default_payment_term);
  s.boolean(11, c.is_kor);
  s.lenient_text(12, c.logo_path);
  s.lenient_text(13, c.email);
  s.lenient_text(14, c.phone);
  s.text(15, c.date_format);
  s.text(16, c.currency);
  s.text(17, c.currency_symbol);
  s.text(18, c.decimal_separator);
  s.text(19, c.thousands_separator);
  s.lenient_text(20, c.primary_color);
  s.lenient_text(21, c.secondary_color);
  s.lenient_text(22, c.accent_color);
  s.lenient_text(23, c.invoice_template);
  s.lenient_bool(24, c.hide_company_name_in_invoice);
  s.lenient_nonempty_text(25, c.invoice_font);
  s.text(26, c.created_at);
  s.lenient_int32(27, c.logo_size);
  s.lenient_nonempty_text(28, c.logo_alignment);
  return s.finish(std::move(c));
}

Result<Company> query_company_row(Connection& conn) {
  return query_single_row(conn, company_statement(), {}, read_company_row);
}

Result<Company> query_company_row_for_pdf(Connection& conn, const std::string& company_id) {
  return query_single_row(conn, company_pdf_statement(), {company_id}, read_pdf_company_row);
}

Result<Offerte> query_offerte_row(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn, kOfferteStatementHead, {offerte_id}, read_record_row<Offerte>);
}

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

// ------------------------------------------------------------ counts and values

Result<int64_t> count_companies(Connection& conn) { return query_count(conn, "SELECT COUNT(*) FROM companies"); }

Result<std::string> query_first_company_id(Connection& conn) {
  return query_single_row(conn, "SELECT id FROM companies LIMIT 1", {}, read_text_col0);
}

Result<int64_t> query_invoice_count(Connection& conn) { return query_count(conn, "SELECT COUNT(*) FROM invoices"); }
Result<int64_t> query_offerte_count(Connection& conn) { return query_count(conn, "SELECT COUNT(*) FROM offertes"); }

namespace {

// Two text columns into any struct of two text members.
template <class T, std::string T::*A, std::string T::*B>
Result<T> read_two_texts(const Row& row) {
  T v;
  RowScan s(row);
  s.text(0, v.*A);
  s.text(1, v.*B);
  return s.finish(std::move(v));
}


}  // namespace

Result<StatusAndDate> query_offerte_status_and_validity(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn, "SELECT status, valid_until FROM offertes WHERE id = ?", {offerte_id},
                          (read_two_texts<StatusAndDate, &StatusAndDate::status, &StatusAndDate::date>));
}

Result<std::string> query_offerte_status(Connection& conn, const std::string& offerte_id) {
  return query_single_text(conn, "SELECT status FROM offertes WHERE id = ?", {offerte_id});
}

Result<OfferteForConversion> query_offerte_for_conversion(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn,
                          "SELECT status, company_id, business_id, contact_id, subtotal, vat_total, total, notes "
                          "FROM offertes WHERE id = ?",
                          {offerte_id}, [](const Row& row) -> Result<OfferteForConversion> {
                            OfferteForConversion o;
                            RowScan s(row);
                            s.text(0, o.status);
                            s.text(1, o.company_id);
                            s.text(2, o.business_id);
                            s.opt_text(3, o.contact_id);
                            s.int64(4, o.subtotal);
                            s.int64(5, o.vat_total);
                            s.int64(6, o.total);
                            s.opt_text(7, o.notes);
                            return s.finish(std::move(o));
                          });
}

Result<OptText> query_offerte_invoice_id(Connection& conn, const std::string& offerte_id) {
  return query_single_opt_text(conn, "SELECT invoice_id FROM offertes WHERE id = ?", {offerte_id});
}

Result<OfferteForDuplicate> query_offerte_for_duplicate(Connection& conn, const std::string& offerte_id) {
  return query_single_row(conn,
                          "SELECT company_id, business_id, contact_id, subject, intro_text, outro_text, notes, "
                          "subtotal, vat_total, total FROM offertes WHERE id = ?",
                          {offerte_id}, [](const Row& row) -> Result<OfferteForDuplicate> {
                            OfferteForDuplicate o;
                            RowScan s(row);
                            s.text(0, o.company_id);
                            s.text(1, o.business_id);
                            s.opt_text(2, o.contact_id);
                            s.opt_text(3, o.subject);
                            s.opt_text(4, o.intro_text);
                            s.opt_text(5, o.outro_text);
                            s.opt_text(6, o.notes);
                            s.int64(7, o.subtotal);
                            s.int64(8, o.vat_total);
                            s.int64(9, o.total);
                            return s.finish(std::move(o));
                          });
}

std::string query_offerte_prefix(Connection&, const std::string&) { return "OFF"; }

Result<int64_t> query_offerte_sequence(Connection& conn, const std::string& company_id, int64_t year) {
  return query_single_int64(conn, "SELECT last_number FROM offerte_sequences WHERE company_id = ? AND year = ?",
                            {company_id, year});
}

Result<IdAndNumber> query_offerte_for_invoice(Connection& conn, const std::string& invoice_id) {
  return query_single_row(conn, "SELECT id, offerte_number FROM offertes WHERE invoice_id = ? LIMIT 1",
                          {invoice_id}, (read_two_texts<IdAndNumber, &IdAndNumber::id, &IdAndNumber::number>));
}

Result<CountAndValue> query_open_offertes_stats(Connection& conn) {
  return query_single_row(conn,
                          "SELECT COUNT(*), COALESCE(SUM(total), 0) FROM offertes WHERE status = 'verstuurd' "
                          "AND valid_until >= date('now') AND archived_at IS NULL",
                          {}, [](const Row& row) -> Result<CountAndValue> {
                            CountAndValue v;
                            RowScan s(row);
                            s.int64(0, v.count);
                            s.int64(1, v.value);
                            return s.finish(std::move(v));
                          });
}

Result<OptTextPair> query_offerte_defaults(Connection& conn) {
  return query_single_row(conn, "SELECT default_offerte_intro, default_offerte_outro FROM companies LIMIT 1", {},
                          [](const Row& row) -> Result<OptTextPair> {
                            OptTextPair p;
                            RowScan s(row);
                            s.nonempty_opt_text(0, p.first);
                            s.nonempty_opt_text(1, p.second);
                            return s.finish(std::move(p));
                          });
}

Result<std::string> query_invoice_status(Connection& conn, const std::string& invoice_id) {
  return query_single_text(conn, "SELECT status FROM invoices WHERE id = ?", {invoice_id});
}

Result<int64_t> query_max_invoice_number(Connection& conn, int64_t start, const std::string& like_pattern) {
  return query_single_int64(conn,
                            "SELECT COALESCE(MAX(CAST(SUBSTR(invoice_number, ?) AS INTEGER)), 0) FROM invoices "
                            "WHERE invoice_number LIKE ?",
                            {start, like_pattern});
}

Result<int64_t> query_payment_term(Connection& conn, const std::string& business_id, const std::string& company_id) {
  return query_single_int64(conn,
                            "SELECT COALESCE(b.payment_term, c.default_payment_term, 30) FROM businesses b "
                            "JOIN companies c ON c.id = ?2 WHERE b.id = ?1",
                            {business_id, company_id});
}

Result<InvoiceParties> query_invoice_parties(Connection& conn, const std::string& invoice_id) {
  return query_single_row(conn, "SELECT company_id, business_id, contact_id FROM invoices WHERE id = ?",
                          {invoice_id}, [](const Row& row) -> Result<InvoiceParties> {
                            InvoiceParties p;
                            RowScan s(row);
                            s.text(0, p.company_id);
                            s.text(1, p.business_id);
                            s.opt_text(2, p.contact_id);
                            return s.finish(std::move(p));
                          });
}

Result<std::string> query_invoice_date(Connection& conn, const std::string& invoice_id) {
  return query_single_text(conn, "SELECT invoice_date FROM invoices WHERE id = ?", {invoice_id});
}

Result<int64_t> query_invoice_total(Connection& conn, const std::string& invoice_id) {
  return query_single_int64(conn, "SELECT total FROM invoices WHERE id = ?", {invoice_id});
}

Result<int64_t> query_credited_sum(Connection& conn, const std::string& invoice_id, const OptText& except) {
  return query_single_int64(conn,
                            "SELECT COALESCE(SUM(total), 0) FROM credit_notes "
                            "WHERE original_invoice_id = ?1 AND (?2 IS NULL OR id <> ?2)",
                            {invoice_id, except});
}

Result<NumberAndDate> query_original_invoice_ref(Connection& conn, const std::string& invoice_id) {
  return query_single_row(conn, "SELECT invoice_number, invoice_date FROM invoices WHERE id = ?", {invoice_id},
                          (read_two_texts<NumberAndDate, &NumberAndDate::number, &NumberAndDate::date>));
}

Result<StatusAndOrigin> query_credit_note_status_and_origin(Connection& conn, const std::string& credit_note_id) {
  return query_single_row(conn, "SELECT status, original_invoice_id FROM credit_notes WHERE id = ?",
                          {credit_note_id},
                          (read_two_texts<StatusAndOrigin, &StatusAndOrigin::status, &StatusAndOrigin::original_invoice_id>));
}

Result<std::string> query_credit_note_status(Connection& conn, const std::string& credit_note_id) {
  return query_single_text(conn, "SELECT status FROM credit_notes WHERE id = ?", {credit_note_id});
}

Result<std::string> query_credit_note_origin(Connection& conn, const std::string& credit_note_id) {
  return query_single_text(conn, "SELECT original_invoice_id FROM credit_notes WHERE id = ?", {credit_note_id});
}

Result<int64_t> query_credit_note_sequence(Connection& conn, const std::string& company_id, int64_t year) {
  return query_single_int64(conn, "SELECT last_number FROM credit_note_sequences WHERE company_id = ? AND year = ?",
                            {company_id, year});
}

Result<int64_t> query_dashboard_outstanding(Connection& conn, const std::string& company_id) {
  return query_single_int64(conn,
                            "SELECT COALESCE(SUM(MAX(i.total - COALESCE((SELECT SUM(cn.total) FROM credit_notes cn "
                            "WHERE cn.original_invoice_id = i.id AND cn.status = 'sent'), 0), 0)), 0) "
                            "FROM invoices i WHERE i.company_id = ? AND i.status IN ('sent', 'overdue')",
                            {company_id});
}

namespace {
bool blank(const std::string& s) {
  for (unsigned char c : s) {
    if (!std::isspace(c)) return false;
  }
  return true;
}
}  // namespace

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
                            std::string name;
                            for (const std::string* part : {&first, middle ? &*middle : nullptr, &last}) {
                              if (!part || blank(*part)) continue;
                              if (!name.empty()) name += ' ';
                              name += *part;
                            }
                            return name;
                          });
}

}  // namespace brevaan::db
