#include "database/issued.h"

#include "base/clock.h"
#include "database/rows.h"

namespace brevaan::db {

namespace {

// The copy of one document's parties: `source` is its table and `where` the
// condition on its row `d`.
std::string copy_parties_sql(std::string_view source, std::string_view where) {
  std::string sql =
      "INSERT OR IGNORE INTO printed_parties (document_id, company_name, company_trade_name, company_legal_form, "
      "company_address, company_country, company_kvk_number, company_vat_number, company_iban, company_bic, "
      "company_default_payment_term, company_is_kor, company_email, company_phone, company_date_format, "
      "company_currency, company_currency_symbol, company_decimal_separator, company_thousands_separator, "
      "business_name, business_trade_name, business_legal_form, business_address, business_country, "
      "business_vat_number, business_kvk_number, business_website, business_email, business_phone, "
      "business_payment_term, contact_first_name, contact_middle_name, contact_last_name) "
      "SELECT d.id, c.name, c.trade_name, c.legal_form, c.address, c.country, c.kvk_number, c.vat_number, c.iban, "
      "c.bic, c.default_payment_term, c.is_kor, c.email, c.phone, c.date_format, c.currency, c.currency_symbol, "
      "c.decimal_separator, c.thousands_separator, b.name, b.trade_name, b.legal_form, b.address, b.country, "
      "b.vat_number, b.kvk_number, b.website, b.email, b.phone, b.payment_term, p.first_name, p.middle_name, "
      "p.last_name FROM ";
  sql += source;
  sql +=
      " d JOIN companies c ON c.id = d.company_id JOIN businesses b ON b.id = d.business_id "
      "LEFT JOIN business_contacts p ON p.id = d.contact_id WHERE ";
  sql += where;
  return sql;
}

const char* table_of(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::Invoice: return "invoices";
    case DocumentKind::CreditNote: return "credit_notes";
    case DocumentKind::Offerte: return "offertes";
  }
  return "invoices";
}

const char* kind_word(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::Invoice: return "invoice";
    case DocumentKind::CreditNote: return "credit_note";
    case DocumentKind::Offerte: return "offerte";
  }
  return "invoice";
}

}  // namespace

Status store_printed_parties(Connection& conn, DocumentKind kind, const std::string& document_id) {
  static const std::string by_kind[] = {copy_parties_sql(table_of(DocumentKind::Invoice), "d.id = ?1"),
                                        copy_parties_sql(table_of(DocumentKind::CreditNote), "d.id = ?1"),
                                        copy_parties_sql(table_of(DocumentKind::Offerte), "d.id = ?1")};
  auto r = execute(conn, by_kind[static_cast<int>(kind)], {document_id});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

std::vector<std::string> printed_parties_of_sent_documents() {
  return {
      copy_parties_sql(table_of(DocumentKind::Invoice),
                       "d.sent_at IS NOT NULL OR d.paid_at IS NOT NULL OR d.status IN ('sent', 'paid', 'overdue')"),
      copy_parties_sql(table_of(DocumentKind::CreditNote), "d.sent_at IS NOT NULL OR d.status = 'sent'"),
      copy_parties_sql(table_of(DocumentKind::Offerte), "d.status <> 'concept'"),
  };
}

Status release_number(Connection& conn, DocumentKind kind, const std::string& number) {
  auto r = execute(conn, "INSERT OR IGNORE INTO released_numbers (kind, number, released_at) VALUES (?, ?, ?)",
                   {std::string(kind_word(kind)), number, clock::now_rfc3339()});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

Result<int64_t> highest_released_invoice_sequence(Connection& conn, std::string_view prefix) {
  const int64_t start = static_cast<int64_t>(prefix.size()) + 1;
  return query_single_int64(conn,
                            "SELECT COALESCE(MAX(CAST(substr(number, ?1) AS INTEGER)), 0) FROM released_numbers "
                            "WHERE kind = 'invoice' AND upper(substr(number, 1, ?1 - 1)) = upper(?2)",
                            {start, std::string(prefix)});
}

}  // namespace brevaan::db
