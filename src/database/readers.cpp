#include "database/readers.h"

namespace brevaan::db {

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

template <bool Lenient>
Result<Company> read_company_columns(const Row& row) {
  Company c;
  RowScan s(row);
  // The optional texts: NULL is absent; in the lenient read another stored
  // type is absent too.
  auto opt = [&s](int i, OptText& v) {
    if constexpr (Lenient) {
      s.lenient_text(i, v);
    } else {
      s.opt_text(i, v);
    }
  };
  s.text(0, c.id);
  s.text(1, c.name);
  opt(2, c.trade_name);
  s.text(3, c.legal_form);
  s.text(4, c.address);
  s.text(5, c.country);
  opt(6, c.kvk_number);
  opt(7, c.vat_number);
  opt(8, c.iban);
  opt(9, c.bic);
  s.int32(10, c.default_payment_term);
  s.boolean(11, c.is_kor);
  opt(12, c.logo_path);
  opt(13, c.email);
  opt(14, c.phone);
  s.text(15, c.date_format);
  s.text(16, c.currency);
  s.text(17, c.currency_symbol);
  s.text(18, c.decimal_separator);
  s.text(19, c.thousands_separator);
  opt(20, c.primary_color);
  opt(21, c.secondary_color);
  opt(22, c.accent_color);
  opt(23, c.invoice_template);
  s.lenient_bool(24, c.hide_company_name_in_invoice);
  s.lenient_nonempty_text(25, c.invoice_font);
  s.text(26, c.created_at);
  s.lenient_int32(27, c.logo_size);
  s.lenient_nonempty_text(28, c.logo_alignment);
  return s.finish(std::move(c));
}

}  // namespace

Result<Company> read_company_row(const Row& row) { return read_company_columns<false>(row); }

Result<Company> query_company_row(Connection& conn) {
  return query_single_row(conn, company_statement(), {}, read_company_row);
}

Result<Company> query_company_row_for_pdf(Connection& conn, const std::string& company_id) {
  return query_single_row(conn, company_pdf_statement(), {company_id}, read_company_columns<true>);
}

// ------------------------------------------------------------ counts and values

Result<int64_t> count_companies(Connection& conn) { return query_count(conn, "SELECT COUNT(*) FROM companies"); }

Result<std::string> query_first_company_id(Connection& conn) {
  return query_single_row(conn, "SELECT id FROM companies LIMIT 1", {}, read_text_col0);
}

}  // namespace brevaan::db
