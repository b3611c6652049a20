#include "database/issued.h"

#include <optional>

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

Status reserve_number(Connection& conn, DocumentKind kind, const std::string& number) {
  auto r = execute(conn,
                   "INSERT INTO pending_releases (kind, number, writers, started_at) VALUES (?1, ?2, 1, ?3) "
                   "ON CONFLICT(kind, number) DO UPDATE SET writers = writers + 1",
                   {std::string(kind_word(kind)), number, clock::now_rfc3339()});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

Status settle_reserved_number(Connection& conn, DocumentKind kind, const std::string& number, bool written) {
  const std::string word = kind_word(kind);
  auto tx = Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  if (written) {
    // Released now; a reservation left by any other writing of it (one still
    // under way, one a crash cut short) has nothing left to keep.
    if (auto s = release_number(conn, kind, number); !s) return s;
    auto gone = execute(conn, "DELETE FROM pending_releases WHERE kind = ? AND number = ?", {word, number});
    if (!gone) return std::move(gone).take_error();
  } else {
    auto less = execute(conn, "UPDATE pending_releases SET writers = writers - 1 WHERE kind = ? AND number = ?",
                        {word, number});
    if (!less) return std::move(less).take_error();
    auto gone =
        execute(conn, "DELETE FROM pending_releases WHERE kind = ? AND number = ? AND writers <= 0", {word, number});
    if (!gone) return std::move(gone).take_error();
  }
  return tx->commit();
}

Result<bool> number_has_left(Connection& conn, DocumentKind kind, const std::string& number) {
  auto n = query_single_int64(conn,
                              "SELECT EXISTS (SELECT 1 FROM released_numbers WHERE kind = ?1 AND number = ?2) "
                              "OR EXISTS (SELECT 1 FROM pending_releases WHERE kind = ?1 AND number = ?2)",
                              {std::string(kind_word(kind)), number});
  if (!n) return std::move(n).take_error();
  return *n != 0;
}

std::string number_keeps_its_year_text(const char* noun, const char* lower_noun, const std::string& number,
                                       std::string_view date_year, std::string_view new_year) {
  // The year the number carries ("INV-2026-0014"), else that of the date.
  std::string_view year = date_year;
  if (size_t dash = number.find('-'); dash != std::string::npos && number.size() >= dash + 6 &&
                                      number[dash + 5] == '-') {
    std::string_view digits = std::string_view(number).substr(dash + 1, 4);
    bool all = true;
    for (char c : digits) all = all && c >= '0' && c <= '9';
    if (all) year = digits;
  }
  return std::string(noun) + " " + number + " is al als PDF of per e-mail verstuurd; het nummer blijft bij " +
         std::string(year) + ". Maak een nieuwe " + lower_noun + " in " + std::string(new_year) + ".";
}

std::string series_number(const NumberSeries& series, int64_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < static_cast<size_t>(series.width)) digits.insert(0, series.width - digits.size(), '0');
  return series.prefix + digits;
}

Result<int64_t> free_sequence(Connection& conn, const NumberSeries& series) {
  auto has_left = [&](int64_t n) { return number_has_left(conn, series.kind, series_number(series, n)); };
  // The first number above `n` that has not left the program.
  auto first_not_left_from = [&](int64_t n) -> Result<int64_t> {
    for (;; ++n) {
      auto left = has_left(n);
      if (!left) return std::move(left).take_error();
      if (!*left) return n;
    }
  };
  struct Held {
    int64_t count = 0;
    int64_t highest = 0;
  };
  // Nearly always the series is whole (1 to its highest, each once) and its
  // next number lies above it: one pass over the year's numbers in the index.
  auto held = query_single_row(conn, "SELECT COUNT(DISTINCT n), COALESCE(MAX(n), 0) FROM (" + series.held + ") WHERE n >= 1",
                               series.params, [](const Row& r) -> Result<Held> {
                                 Held h;
                                 RowScan scan(r);
                                 scan.int64(0, h.count);
                                 scan.int64(1, h.highest);
                                 return scan.finish(std::move(h));
                               });
  if (!held) return std::move(held).take_error();
  if (held->count == held->highest) return first_not_left_from(held->highest + 1);
  // A hole: the lowest one that no number left the program by.
  int64_t expected = 1;
  std::optional<int64_t> found;
  auto walked = collect_rows(conn, "SELECT DISTINCT n FROM (" + series.held + ") WHERE n >= 1 ORDER BY n",
                             series.params, [&](const Row& r) -> Status {
                               if (found) return ok_status();
                               auto n = r.int64(0);
                               if (!n) return std::move(n).take_error();
                               for (; expected < *n; ++expected) {
                                 auto left = has_left(expected);
                                 if (!left) return std::move(left).take_error();
                                 if (!*left) {
                                   found = expected;
                                   return ok_status();
                                 }
                               }
                               expected = *n + 1;
                               return ok_status();
                             });
  if (!walked) return std::move(walked).take_error();
  if (found) return *found;
  return first_not_left_from(expected);
}

}  // namespace brevaan::db
