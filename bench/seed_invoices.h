// Fills an onboarded administration with invoices straight through SQLite,
// for the benchmarks that need a large list (header only: each benchmark
// links SQLite already).
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace brevaan::bench {

inline constexpr const char* kSeedCompany = "00000000-0000-0000-0000-000000000001";
inline constexpr const char* kSeedBusiness = "b0000000-0000-4000-8000-000000000001";

// The invoice search's administration, as bench/invoice_search.browser.ts
// seeds it: the relation "Bakkerij Jansen" (sb-1) of kSeedCompany and
// 100,000 invoices of it over the ten years 2016-2025, 10,000 a year, a
// third of them sent. SQL statements to run inside one transaction.
inline constexpr const char* kSearchAdministrationSql =
    "INSERT INTO businesses (id, company_id, name, is_customer, is_active) VALUES "
    "('sb-1', '00000000-0000-0000-0000-000000000001', 'Bakkerij Jansen', 1, 1);"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
    "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
    "subtotal, vat_total, total, created_at) "
    "SELECT printf('si-%06d', i), '00000000-0000-0000-0000-000000000001', 'sb-1', "
    "printf('INV-%04d-%04d', 2025 - i / 10000, i % 10000 + 1), "
    "printf('%04d-%02d-%02d', 2025 - i / 10000, 12 - (i / 800) % 12, 1 + i % 28), "
    "printf('%04d-%02d-%02d', 2025 - i / 10000, 12 - (i / 800) % 12, 1 + i % 28), "
    "CASE WHEN i % 3 THEN 'paid' ELSE 'sent' END, 100000, 21000, 121000 + i % 97, "
    "'2016-01-01T00:00:00+00:00' FROM n;";

// How the invoices look. Invoice i has the id
// "00000000-0000-4000-8000-<i in 12 digits>", is dated (and due) in the year
// first_year + i % years, month i % 12 + 1, day i % 28 + 1, has the status
// draft, sent or paid in turn and totals 1.000,00 + 210,00 VAT.
struct InvoiceSeed {
  int first_year = 2026;
  int years = 1;
  // "INV-<year>-<i + 1 in this many digits>".
  int number_digits = 5;
  // A paid invoice was paid at noon of its date (else paid_at stays NULL).
  bool paid_at = false;
  // Lines "Advieswerkzaamheden" of 1,5 × 66,67 (100,00) at 21 % each.
  int lines_per_invoice = 0;
};

// One relation "Klant BV" (kSeedBusiness) and `invoices` invoices of it, in
// one transaction; false when anything failed.
inline bool seed_invoices(const std::filesystem::path& db_file, int invoices, const InvoiceSeed& seed = {}) {
  sqlite3* c = nullptr;
  if (sqlite3_open(db_file.c_str(), &c) != SQLITE_OK) {
    sqlite3_close(c);
    return false;
  }
  sqlite3_busy_timeout(c, 10000);
  const std::string business = "BEGIN; INSERT INTO businesses (id, company_id, name) VALUES ('" +
                               std::string(kSeedBusiness) + "', '" + kSeedCompany + "', 'Klant BV');";
  bool ok = sqlite3_exec(c, business.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* inv = nullptr;
  sqlite3_stmt* line = nullptr;
  ok = ok && sqlite3_prepare_v2(c,
                                "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, "
                                "due_date, status, subtotal, vat_total, total, paid_at, notes, created_at) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, 100000, 21000, 121000, ?7, "
                                "'Bedankt voor de opdracht', '2026-01-01T10:00:00+00:00')",
                                -1, &inv, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(c,
                                "INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, "
                                "total, created_at) VALUES (?1, ?2, 'Advieswerkzaamheden', 1.5, 6667, 21, 10000, "
                                "'2026-01-01T10:00:00+00:00')",
                                -1, &line, nullptr) == SQLITE_OK;
  static const char* kStatuses[] = {"draft", "sent", "paid"};
  char buf[64];
  for (int i = 0; ok && i < invoices; ++i) {
    const int year = seed.first_year + i % (seed.years > 0 ? seed.years : 1);
    std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", i);
    const std::string id = buf;
    std::snprintf(buf, sizeof buf, "INV-%04d-%0*d", year, seed.number_digits, i + 1);
    const std::string number = buf;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, i % 12 + 1, i % 28 + 1);
    const std::string date = buf;
    const std::string paid = date + "T12:00:00+00:00";
    sqlite3_bind_text(inv, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(inv, 2, kSeedCompany, -1, SQLITE_STATIC);
    sqlite3_bind_text(inv, 3, kSeedBusiness, -1, SQLITE_STATIC);
    sqlite3_bind_text(inv, 4, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(inv, 5, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(inv, 6, kStatuses[i % 3], -1, SQLITE_STATIC);
    if (seed.paid_at && i % 3 == 2) sqlite3_bind_text(inv, 7, paid.c_str(), -1, SQLITE_TRANSIENT);
    else sqlite3_bind_null(inv, 7);
    ok = sqlite3_step(inv) == SQLITE_DONE;
    sqlite3_reset(inv);
    for (int l = 0; ok && l < seed.lines_per_invoice; ++l) {
      const std::string line_id = id + "-" + std::to_string(l);
      sqlite3_bind_text(line, 1, line_id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(line, 2, id.c_str(), -1, SQLITE_TRANSIENT);
      ok = sqlite3_step(line) == SQLITE_DONE;
      sqlite3_reset(line);
    }
  }
  sqlite3_finalize(inv);
  sqlite3_finalize(line);
  ok = ok && sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(c);
  return ok;
}

}  // namespace brevaan::bench
