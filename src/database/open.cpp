#include "database/open.h"

#include <sqlite3.h>

#include <filesystem>
#include <vector>

#include "base/clock.h"
#include "database/config.h"
#include "database/issued.h"
#include "database/rows.h"
#include "database/schema_sql.h"

namespace brevaan::db {

namespace fs = std::filesystem;

const std::string& schema_script() {
  static const std::string script(kSchemaSql);
  return script;
}

namespace {

std::string statement_starting(std::string_view head, std::string_view tail = ";") {
  const std::string& s = schema_script();
  size_t at = s.find(head);
  if (at == std::string::npos) return {};
  size_t end = s.find(tail, at);
  end = end == std::string::npos ? s.size() : end + tail.size() - 1;
  return s.substr(at, end - at);
}

// Prepares, runs and finishes one statement on its own; false on any failure.
bool run_once(Connection& conn, std::string_view sql, const Params& params = {}) {
  auto stmt = Statement::prepare_uncached(conn, sql);
  if (!stmt) return false;
  if (!stmt->bind(params)) return false;
  int rc;
  while ((rc = sqlite3_step(stmt->raw())) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

// A guard's count; a failing guard counts as 0.
int64_t guard_count(Connection& conn, const std::string& sql) {
  auto stmt = Statement::prepare_uncached(conn, sql);
  if (!stmt || !stmt->bind({})) return 0;
  if (sqlite3_step(stmt->raw()) != SQLITE_ROW) return 0;
  Row row(stmt->raw());
  auto v = row.int64(0);
  return v ? *v : 0;
}

struct Migration {
  const char* table;
  const char* column;  // nullptr: a table step
  std::vector<std::string> statements;
  bool seed_categories = false;
};

std::string column_guard(const char* table, const char* column) {
  return std::string("SELECT COUNT(*) FROM pragma_table_info('") + table + "') WHERE name='" + column + "'";
}
std::string table_guard(const char* table) {
  return std::string("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='") + table + "'";
}

Migration add_column(const char* table, const char* column, const char* declaration) {
  return Migration{table, column, {std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + declaration}};
}

Migration create_table(const char* table, std::vector<const char*> indexes = {},
                       std::vector<const char*> triggers = {}) {
  Migration m{table, nullptr, {schema_table_statement(table)}};
  for (const char* ix : indexes) m.statements.push_back(schema_index_statement(ix));
  for (const char* t : triggers) m.statements.push_back(schema_trigger_statement(t));
  return m;
}

// Steps 1 to 7 run before the data fix, the rest after it.
const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = [] {
    std::vector<Migration> m;
    m.push_back(add_column("invoices", "sent_at", "TEXT"));
    m.push_back(add_column("business_contacts", "gender", "TEXT CHECK(gender IN ('male', 'female', 'other'))"));
    m.push_back(add_column("business_contacts", "middle_name", "TEXT"));
    m.push_back(add_column("business_contacts", "receives_invoices", "BOOLEAN NOT NULL DEFAULT 0"));
    m.push_back(add_column("businesses", "email", "TEXT"));
    m.push_back(add_column("businesses", "phone", "TEXT"));
    m.push_back(add_column("expenses", "paid_at", "TEXT"));
    m.push_back(create_table("expense_lines", {"idx_expense_lines_expense"}));
    m.push_back(add_column("expenses", "receipt_path", "TEXT"));
    Migration categories = create_table("expense_categories");
    categories.seed_categories = true;
    m.push_back(std::move(categories));
    m.push_back(add_column("expense_categories", "is_vat_deductible", "BOOLEAN NOT NULL DEFAULT 1"));
    m.push_back(add_column("companies", "date_format", "TEXT NOT NULL DEFAULT 'DD-MM-YYYY'"));
    m.push_back(add_column("companies", "currency", "TEXT NOT NULL DEFAULT 'EUR'"));
    m.push_back(add_column("companies", "currency_symbol", "TEXT NOT NULL DEFAULT '€'"));
    m.push_back(add_column("companies", "decimal_separator", "TEXT NOT NULL DEFAULT ','"));
    m.push_back(add_column("companies", "thousands_separator", "TEXT NOT NULL DEFAULT '.'"));
    m.push_back(add_column("companies", "primary_color", "TEXT"));
    m.push_back(add_column("companies", "secondary_color", "TEXT"));
    m.push_back(add_column("companies", "accent_color", "TEXT"));
    m.push_back(add_column("companies", "invoice_template", "TEXT"));
    m.push_back(add_column("companies", "hide_company_name_in_invoice", "INTEGER NOT NULL DEFAULT 0"));
    m.push_back(add_column("companies", "invoice_font", "TEXT"));
    m.push_back(add_column("companies", "logo_size", "INTEGER"));
    m.push_back(add_column("companies", "logo_alignment", "TEXT"));
    m.push_back(create_table("offerte_sequences"));
    m.push_back(create_table("offertes", {"idx_offertes_company_status", "idx_offertes_business",
                                          "idx_offertes_valid_until", "idx_offertes_archived"}));
    m.push_back(create_table("offerte_lines", {"idx_offerte_lines_offerte"}));
    m.push_back(create_table("offerte_events", {"idx_offerte_events_offerte"}));
    m.push_back(add_column("companies", "default_offerte_intro", "TEXT"));
    m.push_back(add_column("companies", "default_offerte_outro", "TEXT"));
    m.push_back(create_table("credit_note_sequences"));
    m.push_back(create_table("credit_notes", {"idx_credit_notes_company", "idx_credit_notes_original_invoice"}));
    m.push_back(create_table("credit_note_lines", {"idx_credit_note_lines_credit_note"}));
    m.push_back(add_column("expenses", "receipt_name", "TEXT"));
    m.push_back(create_table("report_years", {},
                             {"report_years_invoice_insert", "report_years_invoice_update",
                              "report_years_invoice_delete", "report_years_expense_insert",
                              "report_years_expense_update", "report_years_expense_delete",
                              "report_years_credit_note_insert", "report_years_credit_note_update",
                              "report_years_credit_note_delete"}));
    m.push_back(create_table("printed_parties"));
    m.push_back(create_table("released_numbers"));
    m.push_back(create_table("pending_releases"));
    return m;
  }();
  return list;
}

// Data migrations: rewrites of stored rows, each run once. The database
// records in its schema version (PRAGMA user_version) the highest one it has
// had; an open runs, in order, only those above it and raises the version
// after each in the same transaction. A new data fix is appended here with the
// next version number; a version once given is never reused or reordered.
// Column and table additions go in the guarded steps above instead: their
// guards look at the catalogue, which costs nothing on an up-to-date file.
struct DataMigration {
  int version;
  std::vector<std::string> statements;
};

const std::vector<DataMigration>& data_migrations() {
  static const std::vector<DataMigration> list = {
      // Invoices stored before their subtotal was kept.
      {1, {"UPDATE invoices SET subtotal = total - vat_total WHERE subtotal = 0 AND total > 0"}},
      // The report years of the documents stored before their triggers kept them.
      {2,
       {"DELETE FROM report_years",
        "INSERT INTO report_years (year, documents) SELECT year, COUNT(*) FROM ("
        "SELECT CAST(strftime('%Y', invoice_date) AS INTEGER) AS year FROM invoices "
        "WHERE status != 'draft' AND strftime('%Y', invoice_date) IS NOT NULL "
        "UNION ALL SELECT CAST(strftime('%Y', paid_at) AS INTEGER) FROM invoices "
        "WHERE status = 'paid' AND paid_at IS NOT NULL AND strftime('%Y', paid_at) IS NOT NULL "
        "UNION ALL SELECT CAST(strftime('%Y', date) AS INTEGER) FROM expenses WHERE strftime('%Y', date) IS NOT NULL "
        "UNION ALL SELECT CAST(strftime('%Y', paid_at) AS INTEGER) FROM expenses "
        "WHERE paid_at IS NOT NULL AND strftime('%Y', paid_at) IS NOT NULL "
        "UNION ALL SELECT CAST(strftime('%Y', credit_note_date) AS INTEGER) FROM credit_notes "
        "WHERE status = 'sent' AND strftime('%Y', credit_note_date) IS NOT NULL) GROUP BY year"}},
      // Documents sent before their printed parties were kept get a copy of
      // the records as they stand, the best that can be known of what they
      // printed.
      {3, printed_parties_of_sent_documents()},
      // Documents a program without the copy's triggers issued after the
      // copies above were made: the same copy for each that still has none.
      {4, printed_parties_of_sent_documents()},
  };
  return list;
}

// The seven default categories for the first company, when there is one.
void seed_default_categories(Connection& conn) {
  auto company = query_single_row(conn, "SELECT id FROM companies LIMIT 1", {}, read_text_col0);
  if (!company) return;
  for (const auto& c : kDefaultCategories) {
    run_once(conn,
             "INSERT OR IGNORE INTO expense_categories (id, company_id, name, description, "
             "is_vat_deductible, is_active, created_at) VALUES (?1, ?2, ?3, ?4, 1, 1, datetime('now'))",
             {clock::new_uuid(), *company, c.name, c.description});
  }
}

}  // namespace

std::string schema_table_statement(std::string_view table) {
  return statement_starting("CREATE TABLE IF NOT EXISTS " + std::string(table) + " (");
}

std::string schema_index_statement(std::string_view index) {
  return statement_starting("CREATE INDEX IF NOT EXISTS " + std::string(index) + " ON ");
}

std::string schema_trigger_statement(std::string_view trigger) {
  return statement_starting("CREATE TRIGGER IF NOT EXISTS " + std::string(trigger) + " ", "\nEND;");
}

int64_t schema_version(Connection& conn) { return guard_count(conn, "PRAGMA user_version"); }

int64_t latest_schema_version() { return data_migrations().back().version; }

void run_data_migrations(Connection& conn) {
  const int64_t stored = schema_version(conn);
  for (const DataMigration& m : data_migrations()) {
    if (m.version <= stored) continue;
    auto tx = Transaction::begin(conn);
    if (!tx) return;
    for (const std::string& sql : m.statements) {
      // A fix that cannot run (a file without the table it rewrites, a busy
      // database) leaves the version where it was; the next open tries again.
      if (!run_once(conn, sql)) return;
    }
    if (!run_once(conn, "PRAGMA user_version = " + std::to_string(m.version))) return;
    if (!tx->commit()) return;
  }
}

void run_migrations(Connection& conn) {
  const auto& list = migrations();
  for (size_t i = 0; i < list.size(); ++i) {
    const Migration& m = list[i];
    std::string guard = m.column ? column_guard(m.table, m.column) : table_guard(m.table);
    if (guard_count(conn, guard) != 0) continue;
    for (const auto& sql : m.statements) run_once(conn, sql);
    if (m.seed_categories) seed_default_categories(conn);
  }
  // Indexes that only speed up reads: made on every open when missing. The
  // single-column indexes they replace are dropped.
  for (const char* index :
       {"idx_invoices_paid_at", "idx_expenses_paid_at", "idx_credit_notes_date", "idx_expenses_category"}) {
    run_once(conn, std::string("DROP INDEX IF EXISTS ") + index);
  }
  for (const char* index : {"idx_invoices_number_sequence", "idx_invoices_search", "idx_invoices_paid_sums",
                            "idx_invoices_open_totals", "idx_expenses_paid_sums", "idx_expenses_category_sums", "idx_credit_notes_date_sums",
                            "idx_credit_notes_sent_totals", "idx_invoices_undated", "idx_expenses_undated",
                            "idx_credit_notes_undated"}) {
    run_once(conn, schema_index_statement(index));
  }
  // A document's parties are copied by the database the moment it is
  // issued, whichever program issues it.
  for (const std::string& trigger : printed_parties_triggers()) run_once(conn, trigger);
  run_data_migrations(conn);
}

Result<Connection> open_database() {
  config::DataPathRead cfg = config::read_data_path();
  switch (cfg.fault) {
    case config::ConfigFault::None: break;
    case config::ConfigFault::NoRoamingFolder: return Error{"Failed to get config dir: " + cfg.reason};
    case config::ConfigFault::Missing: return Error{"Database not initialized. Please complete onboarding first."};
    case config::ConfigFault::Unreadable: return Error{"Failed to read config: " + cfg.reason};
    case config::ConfigFault::Unparsable: return Error{"Failed to parse config: " + cfg.reason};
    case config::ConfigFault::NoDataPath: return Error{"Invalid config"};
    case config::ConfigFault::UnsafeDataPath: return Error{"Invalid config"};
  }
  std::error_code ec;
  fs::path db_file = fs::path(cfg.data_path) / config::kDatabaseFileName;
  if (!fs::exists(db_file, ec) || ec) {
    return Error{"Database file does not exist. Please complete onboarding first."};
  }
  auto conn = Connection::open(db_file.string());
  if (!conn) return conn;
  if (auto fk = execute_batch(*conn, "PRAGMA foreign_keys = ON"); !fk) {
    conn->close();
    return std::move(fk).take_error();
  }
  run_migrations(*conn);
  return conn;
}

}  // namespace brevaan::db
