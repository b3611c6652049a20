#include "database/open.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "base/clock.h"
#include "base/files.h"
#include "base/time_bound.h"
#include "database/config.h"
#include "database/data_folder.h"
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

// Another program holds the file: a statement that failed for this reason
// says nothing about the file's shape, so the open stops there.
bool held_by_another(Connection& conn) {
  const int code = sqlite3_extended_errcode(conn.raw()) & 0xff;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// One open's run of the migrations. Its statements share one wait for
// another program's lock (the connection's wait budget): reads, all that an
// up-to-date file needs, wait at most the read timeout; once something must
// be written, all of them together at most the write timeout. The first
// statement that gives up on the lock ends the run: `busy` is set and every
// later step is skipped, so no guard that could not be read counts as a
// missing column.
struct MigrationRun {
  Connection& conn;
  int write_ms;
  bool busy = false;

  // Prepares, runs and finishes one statement that may write; false on any failure.
  bool run(std::string_view sql, const Params& params = {}) {
    if (busy) return false;
    conn.set_busy_timeout(write_ms);
    auto stmt = Statement::prepare_uncached(conn, sql);
    bool ok = stmt && stmt->bind(params);
    if (ok) {
      int rc = SQLITE_OK;
      while ((rc = sqlite3_step(stmt->raw())) == SQLITE_ROW) {
      }
      ok = rc == SQLITE_DONE;
      if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) busy = true;
    } else if (held_by_another(conn)) {
      busy = true;
    }
    return ok;
  }

  // The first row of a read, or nothing (a failure, no row).
  std::optional<Statement> first_row(const std::string& sql) {
    if (busy) return std::nullopt;
    auto stmt = Statement::prepare_uncached(conn, sql);
    if (!stmt || !stmt->bind({})) {
      if (held_by_another(conn)) busy = true;
      return std::nullopt;
    }
    const int rc = sqlite3_step(stmt->raw());
    if (rc == SQLITE_ROW) return std::move(stmt).value();
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) busy = true;
    return std::nullopt;
  }

  // A guard's count; a failing guard counts as 0 (unless the file was held).
  int64_t count(const std::string& sql) {
    auto stmt = first_row(sql);
    if (!stmt) return 0;
    auto v = Row(stmt->raw()).int64(0);
    return v ? *v : 0;
  }
};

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
    m.push_back(add_column("expenses", "vat_deductible", "BOOLEAN NOT NULL DEFAULT 1"));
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
      // Expenses stored before they kept their own deductibility: the mark
      // their category gives today, the best that can be known of it.
      {5, {"UPDATE expenses SET vat_deductible = " + category_deductible_sql("expenses.company_id", "expenses.category")}},
  };
  return list;
}

// The seven default categories for the first company, when there is one.
void seed_default_categories(MigrationRun& run) {
  auto row = run.first_row("SELECT id FROM companies LIMIT 1");
  if (!row) return;
  auto company = Row(row->raw()).text(0);
  row.reset();
  if (!company) return;
  for (const auto& c : kDefaultCategories) {
    run.run("INSERT OR IGNORE INTO expense_categories (id, company_id, name, description, "
            "is_vat_deductible, is_active, created_at) VALUES (?1, ?2, ?3, ?4, 1, 1, datetime('now'))",
            {clock::new_uuid(), *company, c.name, c.description});
  }
}

}  // namespace

std::string category_deductible_sql(std::string_view company, std::string_view category) {
  const std::string of = " FROM expense_categories c WHERE c.company_id = " + std::string(company) + " AND c.name = ";
  std::string label = "CASE " + std::string(category);
  for (size_t i = 0; i < std::size(kDefaultCategoryKeys); ++i) {
    label += std::string(" WHEN '") + kDefaultCategoryKeys[i] + "' THEN '" + kDefaultCategories[i].name + "'";
  }
  label += " END";
  return "COALESCE((SELECT c.is_vat_deductible" + of + std::string(category) + "), (SELECT c.is_vat_deductible" + of +
         label + "), 1)";
}

std::string schema_table_statement(std::string_view table) {
  return statement_starting("CREATE TABLE IF NOT EXISTS " + std::string(table) + " (");
}

std::string schema_index_statement(std::string_view index) {
  return statement_starting("CREATE INDEX IF NOT EXISTS " + std::string(index) + " ON ");
}

std::string schema_trigger_statement(std::string_view trigger) {
  return statement_starting("CREATE TRIGGER IF NOT EXISTS " + std::string(trigger) + " ", "\nEND;");
}

int64_t schema_version(Connection& conn) {
  MigrationRun run{conn, busy_timeout_ms()};
  return run.count("PRAGMA user_version");
}

int64_t latest_schema_version() { return data_migrations().back().version; }

namespace {

void run_data_migrations(MigrationRun& run) {
  const int64_t stored = run.count("PRAGMA user_version");
  if (run.busy) return;
  for (const DataMigration& m : data_migrations()) {
    if (m.version <= stored) continue;
    run.conn.set_busy_timeout(run.write_ms);
    auto tx = Transaction::begin(run.conn);
    if (!tx) {
      if (held_by_another(run.conn)) run.busy = true;
      return;
    }
    for (const std::string& sql : m.statements) {
      // A fix that cannot run (a file without the table it rewrites, a busy
      // database) leaves the version where it was; the next open tries again.
      if (!run.run(sql)) return;
    }
    if (!run.run("PRAGMA user_version = " + std::to_string(m.version))) return;
    if (!tx->commit()) {
      if (held_by_another(run.conn)) run.busy = true;
      return;
    }
  }
}

void run_steps(MigrationRun& run) {
  for (const Migration& m : migrations()) {
    std::string guard = m.column ? column_guard(m.table, m.column) : table_guard(m.table);
    if (run.count(guard) != 0 || run.busy) continue;
    for (const auto& sql : m.statements) run.run(sql);
    if (m.seed_categories) seed_default_categories(run);
  }
  // Indexes that only speed up reads: made on every open when missing. The
  // single-column indexes they replace are dropped.
  for (const char* index :
       {"idx_invoices_paid_at", "idx_expenses_paid_at", "idx_credit_notes_date", "idx_expenses_category"}) {
    run.run(std::string("DROP INDEX IF EXISTS ") + index);
  }
  for (const char* index :
       {"idx_invoices_number_sequence", "idx_invoices_search", "idx_invoices_paid_sums", "idx_invoices_open_totals",
        "idx_invoices_sent_due", "idx_expenses_paid_sums", "idx_expenses_category_sums", "idx_credit_notes_date_sums",
        "idx_credit_notes_sent_totals", "idx_invoices_undated", "idx_expenses_undated", "idx_credit_notes_undated"}) {
    run.run(schema_index_statement(index));
  }
  // A document's parties are copied by the database the moment it is
  // issued, whichever program issues it.
  for (const std::string& trigger : printed_parties_triggers()) run.run(trigger);
  run_data_migrations(run);
}

}  // namespace

Status migrate(Connection& conn) {
  const int write_ms = busy_timeout_ms();
  MigrationRun run{conn, write_ms};
  // Reading the catalogue first: behind another program's exclusive lock
  // the open gives up after the read timeout, as a read command does.
  conn.set_busy_timeout(std::min(write_ms, kReadBusyTimeoutMs));
  conn.begin_wait_budget();
  run_steps(run);
  conn.end_wait_budget();
  conn.set_busy_timeout(write_ms);
  if (run.busy) return Error{kBusyText};
  return ok_status();
}

void run_migrations(Connection& conn) { (void)migrate(conn); }

std::string not_an_administration_text(const std::string& data_path) {
  return "Het bestand brevaan.db in de map " + data_path +
         " is leeg of geen administratie. Er is niets aan veranderd. Staat de map in een gesynchroniseerde "
         "map, wacht dan tot het bestand helemaal is binnengehaald; zet anders een reservekopie van brevaan.db "
         "terug, of kies een andere map.";
}

Status check_administration_file(const std::string& data_path) {
  base::reading_in(data_path);
  const std::string file = (fs::path(data_path) / config::kDatabaseFileName).string();
  // O_NONBLOCK: a named pipe in its place does not hold the open.
  base::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    const int e = errno;
    if (e == ENXIO || e == ENODEV || e == EISDIR) return Error{not_an_administration_text(data_path)};
    return Error{"Kan database niet openen: " + std::error_code(e, std::generic_category()).message()};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 100) {
    return Error{not_an_administration_text(data_path)};
  }
  static constexpr char kHeader[] = "SQLite format 3";  // with its NUL: 16 bytes
  char head[sizeof kHeader] = {};
  const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
  if (got != static_cast<ssize_t>(sizeof head) || std::memcmp(head, kHeader, sizeof head) != 0) {
    return Error{not_an_administration_text(data_path)};
  }
  return ok_status();
}

namespace {

// Whether the open file holds an administration: its company table. Behind
// another program's exclusive lock this is kBusyText after the read
// timeout, as any read.
Status holds_administration(Connection& conn, const std::string& data_path) {
  conn.set_busy_timeout(std::min(busy_timeout_ms(), kReadBusyTimeoutMs));
  auto tables = query_count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='companies'");
  const bool busy = !tables && held_by_another(conn);
  conn.set_busy_timeout(busy_timeout_ms());
  if (busy) return Error{kBusyText};
  if (!tables || *tables == 0) return Error{not_an_administration_text(data_path)};
  return ok_status();
}

}  // namespace

namespace {

// What the open reads before SQLite sees the file: config.json, and the
// data folder's brevaan.db (that it is there, what it is, its head). The
// data folder's path, or the open's refusal. On the file-system thread.
Result<std::string> read_open_files() {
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
  base::reading_in(cfg.data_path);
  std::error_code ec;
  fs::path db_file = fs::path(cfg.data_path) / config::kDatabaseFileName;
  if (!fs::exists(db_file, ec) || ec) {
    return Error{"Database file does not exist. Please complete onboarding first."};
  }
  if (auto file = check_administration_file(cfg.data_path); !file) return std::move(file).take_error();
  return cfg.data_path;
}

}  // namespace

Result<Connection> open_database(std::chrono::milliseconds files_bound) {
  auto files = std::make_shared<Result<std::string>>(Error{""});
  if (auto held = base::run_within(files_bound, [files] { *files = read_open_files(); })) {
    return Error{folder_not_answering_text(*held)};
  }
  if (!*files) return std::move(*files).take_error();
  const std::string data_path = **files;
  const fs::path db_file = fs::path(data_path) / config::kDatabaseFileName;
  auto conn = Connection::open_existing(db_file.string());
  if (!conn) return conn;
  if (auto held = holds_administration(*conn, data_path); !held) {
    conn->close();
    return std::move(held).take_error();
  }
  if (auto fk = execute_batch(*conn, "PRAGMA foreign_keys = ON"); !fk) {
    conn->close();
    return std::move(fk).take_error();
  }
  // Another program holding the file: the open gives up within seconds,
  // whatever it has done so far stays, and the next open goes on from there.
  if (auto migrated = migrate(*conn); !migrated) {
    conn->close();
    return std::move(migrated).take_error();
  }
  return conn;
}

}  // namespace brevaan::db
