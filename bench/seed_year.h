// One year of an active practice in an onboarded administration, straight
// through SQLite, for the window benches (header only: each one links SQLite).
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace brevaan::bench {

// One year of an active practice, as bench/administration_seed.ts writes it
// for one year: 200 relations, 2,000 invoices of 10 lines (a fifth still
// open, a twentieth a draft), 500 credit notes, 2,000 expenses.
inline bool seed_one_year(const std::filesystem::path& db_file) {
  sqlite3* c = nullptr;
  if (sqlite3_open(db_file.c_str(), &c) != SQLITE_OK) return false;
  // The id is read from the administration itself, so the rows belong to whichever company
  // onboarding made. It stays empty when there is none, and that stops the seeding further down.
  std::string company;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(c, "SELECT id FROM companies", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    company = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  // Finalizing a null statement does nothing, so this also holds when the prepare failed.
  sqlite3_finalize(st);
  // The rows are dated in the current local year, so the result depends on when the seeding runs.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  const std::string year = std::to_string(tm.tm_year + 1900);
  const auto range = [](int n) {
    return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n - 1) + ") ";
  };
  // This is SQL text that SQLite works out per row: i = 59 gives month 12, day 4. Days stop at 28,
  // so every month has them.
  const std::string date = "printf('%04d-%02d-%02d', " + year + ", 1 + i % 12, 1 + i % 28)";
  // Of 2,000 invoices this makes 400 sent, 100 drafts and 1,500 paid. The insert uses the same
  // text again to decide on paid_at, so status and payment cannot disagree. Credit notes point at
  // invoice i * 4 + 3, which never leaves 1 when divided by 20, so none of them refers to a draft.
  const std::string status = "CASE WHEN i % 5 = 0 THEN 'sent' WHEN i % 20 = 1 THEN 'draft' ELSE 'paid' END";
  const std::string created = "'2016-01-01T00:00:00+00:00'";
  // One statement per table, as SQLite reads them.
  // clang-format off
  const std::string sql =
      "BEGIN;" + range(200) +
      "INSERT INTO businesses (id, company_id, name, country, vat_number, is_customer, is_supplier, is_active, "
      "created_at) SELECT printf('vb-%03d', i), '" + company + "', printf('Relatie %d', i), 'NL', NULL, 1, i % 4 = 0, "
      "1, " + created + " FROM n;" + range(2000) +
      "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, subtotal, "
      "vat_total, total, paid_at, created_at) SELECT printf('vi-%05d', i), '" + company +
      "', printf('vb-%03d', i % 200), printf('INV-%04d-%05d', " + year + ", i), " + date + ", date(" + date +
      ", '+30 days'), " + status + ", 100000, 21000, 121000, CASE WHEN " + status + " = 'paid' THEN date(" + date +
      ", '+20 days') || 'T10:00:00+00:00' END, " + created + " FROM n;" + range(20000) +
      "INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total, created_at) "
      "SELECT printf('vil-%06d', i), printf('vi-%05d', i / 10), 'Werk', 1, 10000, 21, 10000, " + created + " FROM n;" +
      range(500) +
      "INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number, "
      "credit_note_date, status, subtotal, vat_total, total, created_at) SELECT printf('vc-%05d', i), '" + company +
      "', printf('vb-%03d', i % 200), printf('vi-%05d', i * 4 + 3), printf('CN-%05d', i), " + date +
      ", 'sent', 10000, 2100, 12100, " + created + " FROM n;" + range(500) +
      "INSERT INTO credit_note_lines (id, credit_note_id, description, quantity, unit_price, vat_rate, total, "
      "created_at) SELECT printf('vcl-%05d', i), printf('vc-%05d', i), 'Correctie', 1, 10000, 21, 10000, " + created +
      " FROM n;" + range(2000) +
      "INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method, "
      "paid_at, created_at) SELECT printf('ve-%05d', i), '" + company + "', " + date +
      ", 'Uitgave', 5000, 1050, CASE i % 4 WHEN 0 THEN 'Software' WHEN 1 THEN 'Reiskosten' WHEN 2 THEN 'Kantoor' "
      "ELSE 'Overig' END, 'card', " + date + " || 'T12:00:00+00:00', " + created + " FROM n;" + range(2000) +
      "INSERT INTO expense_lines (id, expense_id, description, quantity, unit_price, vat_rate, total, created_at) "
      "SELECT printf('vel-%05d', i), printf('ve-%05d', i), 'x', 1, 5000, 21, 5000, " + created + " FROM n;COMMIT;";
  // clang-format on
  char* error = nullptr;
  // Without a company the SQL is not run at all. Otherwise sqlite3_exec stops at the first failing
  // statement, before the COMMIT, and closing the connection rolls the open transaction back, so
  // either all the rows are stored or none.
  const bool ok = !company.empty() && sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
  if (error) std::printf("seeding one year failed: %s\n", error);
  // SQLite allocated the message, so its own free must release it, and only after printing. A null
  // pointer is ignored.
  sqlite3_free(error);
  sqlite3_close(c);
  return ok;
}

}  // namespace brevaan::bench
