#include "commands/onboarding.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "base/clock.h"
#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/time_bound.h"
#include "commands/use_existing_database.h"
#include "database/config.h"
#include "database/data_folder.h"
#include "database/open.h"
#include "database/readers.h"
#include "database/rows.h"
#include "database/sqlite.h"
#include "database/state.h"
#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "records/settings.h"

namespace brevaan {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCompaniesTableCount =
    "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='companies'";

// Logs "<prefix><text>" at ERROR and hands back the bare text as the error.
Error logged(const std::string& prefix, std::string text) {
  log_error(prefix + text);
  return Error{std::move(text)};
}

Status make_folder(const std::string& path) {
  if (paths::is_unsafe_path(path)) return Error{"invalid path: it contains a NUL character"};
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return Error{ec.message()};
  return ok_status();
}

struct ColumnMigration {
  const char* guard;
  const char* info;
  const char* statement;
  const char* error_prefix;
};

// The columns an older administration may lack, added before the company row.
constexpr ColumnMigration kColumnMigrations[] = {
    {"SELECT COUNT(*) FROM pragma_table_info('invoices') WHERE name='sent_at'",
     "Adding sent_at column to invoices table", "ALTER TABLE invoices ADD COLUMN sent_at TEXT",
     "Failed to add sent_at column: "},
    {"SELECT COUNT(*) FROM pragma_table_info('business_contacts') WHERE name='gender'",
     "Adding gender column to business_contacts table",
     "ALTER TABLE business_contacts ADD COLUMN gender TEXT CHECK(gender IN ('male', 'female', 'other'))",
     "Failed to add gender column: "},
    {"SELECT COUNT(*) FROM pragma_table_info('business_contacts') WHERE name='middle_name'",
     "Adding middle_name column to business_contacts table",
     "ALTER TABLE business_contacts ADD COLUMN middle_name TEXT", "Failed to add middle_name column: "},
    {"SELECT COUNT(*) FROM pragma_table_info('business_contacts') WHERE name='receives_invoices'",
     "Adding receives_invoices column to business_contacts table",
     "ALTER TABLE business_contacts ADD COLUMN receives_invoices BOOLEAN NOT NULL DEFAULT 0",
     "Failed to add receives_invoices column: "},
};

// Writes the one company row. An upsert: the row is updated in place when it
// exists, so nothing that refers to the company is touched (a delete and
// insert would cascade away every relation, document and expense).
constexpr const char* kUpsertCompany =
    "INSERT INTO companies (id, name, legal_form, address, country, kvk_number, vat_number, iban, email, phone, "
    "default_payment_term, is_kor, date_format, currency, currency_symbol, decimal_separator, "
    "thousands_separator, created_at) "
    "VALUES (?1, ?2, 'sole_proprietor', ?3, 'NL', ?4, ?5, ?6, ?7, ?8, ?9, 0, 'DD-MM-YYYY', 'EUR', '€', ',', '.', "
    "datetime('now')) "
    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, legal_form = excluded.legal_form, "
    "address = excluded.address, country = excluded.country, kvk_number = excluded.kvk_number, "
    "vat_number = excluded.vat_number, iban = excluded.iban, email = excluded.email, phone = excluded.phone, "
    "default_payment_term = excluded.default_payment_term, is_kor = excluded.is_kor, "
    "date_format = excluded.date_format, currency = excluded.currency, "
    "currency_symbol = excluded.currency_symbol, decimal_separator = excluded.decimal_separator, "
    "thousands_separator = excluded.thousands_separator, created_at = excluded.created_at";

constexpr const char* kSeedCategory =
    "INSERT OR IGNORE INTO expense_categories (id, company_id, name, description, is_vat_deductible, "
    "is_active, created_at) VALUES (?1, ?2, ?3, ?4, 1, 1, datetime('now'))";

}  // namespace

namespace {

bool is_file_of(db::Connection& conn, const fs::path& db_file) {
  const char* open_file = sqlite3_db_filename(conn.raw(), "main");
  std::error_code ec;
  return open_file && *open_file && fs::equivalent(fs::path(open_file), db_file, ec) && !ec;
}

Result<int64_t> count_companies_of(const fs::path& db_file, DatabaseState* open) {
  if (open) {
    // The administration found at start but held by another program then:
    // it is there, it only cannot be read yet.
    if (open->awaiting_open()) return Error{db::kBusyText};
    if (auto db = open->lock_read(); db && is_file_of(db->connection(), db_file)) {
      return db::count_companies(db->connection());
    }
  }
  // Never made here: a file that went since it was seen stays gone.
  auto conn = db::Connection::open_existing(db_file.string());
  if (!conn) return std::move(conn).take_error();
  conn->set_busy_timeout(std::min(db::busy_timeout_ms(), db::kReadBusyTimeoutMs));
  auto tables = db::query_count(*conn, kCompaniesTableCount);
  if (tables && *tables == 0) {
    conn->close();
    return Error{db::not_an_administration_text(db_file.parent_path().string())};
  }
  auto count = db::count_companies(*conn);
  conn->close();
  return count;
}

// The database file an onboarding command is about to open, when one is
// there already: it must hold an administration (an empty file or another
// program's database is never filled with a new one). Nothing when there is
// no file yet.
Status existing_file_is_administration(const std::string& data_path) {
  const fs::path db_file = fs::path(data_path) / config::kDatabaseFileName;
  struct stat st {};
  if (::lstat(db_file.c_str(), &st) != 0) return ok_status();
  if (auto file = db::check_administration_file(data_path); !file) return file;
  auto conn = db::Connection::open_existing(db_file.string());
  if (!conn) return Error{"Kan database niet openen: " + conn.error()};
  conn->set_busy_timeout(std::min(db::busy_timeout_ms(), db::kReadBusyTimeoutMs));
  auto tables = db::query_count(*conn, kCompaniesTableCount);
  conn->close();
  if (!tables && tables.error() == db::kBusyText) return Error{db::kBusyText};
  if (!tables || *tables == 0) return Error{db::not_an_administration_text(data_path)};
  return ok_status();
}

}  // namespace

namespace {

// What one stat of a file says about its content: a file written anew (in
// place or by a rename over it) has another stamp.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                   st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

// A file's times move in the file system's clock ticks (a few milliseconds),
// so a write in the tick of the last one can leave the stamp as it was. A
// stamp whose times lie further back than this when it is taken is settled:
// any later write gives the file a later time.
constexpr int64_t kSettledNs = 100'000'000;

bool settled(const FileStamp& stamp) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t now_ns = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
  return now_ns - std::max(stamp.mtime_ns, stamp.ctime_ns) > kSettledNs;
}

// The last check's reading of settled files: config.json as read, and
// whether the database it names held a company. The web application asks
// at every screen, and each reading costs a file read, a parse, and a query
// with its file locks; while neither file changes the answer stays.
struct OnboardingReading {
  std::optional<FileStamp> config;
  OnboardingConfig cfg;
  std::optional<FileStamp> database;
  bool has_company = false;
};
std::mutex g_reading_mutex;
OnboardingReading g_reading;

}  // namespace

namespace {

// What check_onboarding reads of the files, on the file-system thread:
// config.json (unless it is as the last reading found it) and the database
// file it names (its stamp, and its head when that changed). `answer` when
// the files alone decide it; else the companies are to be counted.
struct CheckFiles {
  std::optional<Result<std::string>> answer;
  OnboardingReading reading;
  std::optional<FileStamp> config_stamp;
  std::optional<FileStamp> db_stamp;
  fs::path db_file;
};

void read_check_files(CheckFiles& f) {
  auto file = config::config_file();
  if (!file) {
    f.answer = Error{file.error()};
    return;
  }
  base::reading_in(file->parent_path().string());
  f.config_stamp = stamp_of(*file);
  if (!f.config_stamp) {
    f.answer = std::string("null");
    return;
  }
  {
    std::lock_guard lk(g_reading_mutex);
    if (g_reading.config == f.config_stamp) f.reading = g_reading;
  }
  if (f.reading.config != f.config_stamp) {
    auto text = base::read_utf8_file(*file);
    if (!text) {
      f.answer = std::move(text).take_error();
      return;
    }
    auto cfg = read_onboarding_config(*text);
    if (!cfg) {
      f.answer = std::move(cfg).take_error();
      return;
    }
    f.reading = OnboardingReading{};
    f.reading.cfg = std::move(*cfg);
    if (settled(*f.config_stamp)) f.reading.config = f.config_stamp;
  }
  const OnboardingConfig& cfg = f.reading.cfg;
  if (!cfg.initialized || paths::is_unsafe_path(cfg.data_path)) {
    f.answer = std::string("null");
    return;
  }
  base::reading_in(cfg.data_path);
  f.db_file = fs::path(cfg.data_path) / config::kDatabaseFileName;
  f.db_stamp = stamp_of(f.db_file);
  if (!f.db_stamp) {
    f.answer = std::string("null");
    return;
  }
  // A file in the database's place that holds no administration is said
  // as such: the wizard would offer to make a new one in its place.
  if (f.reading.database != f.db_stamp) {
    if (auto head = db::check_administration_file(cfg.data_path); !head) f.answer = std::move(head).take_error();
  }
}

}  // namespace

Result<std::string> check_onboarding(DatabaseState* open) {
  // The files are read where a file system that stopped answering cannot
  // hold the check; the companies are counted here (a wait for another
  // program's lock has a bound of its own).
  auto files = std::make_shared<CheckFiles>();
  if (auto held = base::run_within(db::kFolderAnswerBound, [files] { read_check_files(*files); })) {
    return Error{db::folder_not_answering_text(*held)};
  }
  if (files->answer) return std::move(*files->answer);
  OnboardingReading& reading = files->reading;
  const OnboardingConfig& cfg = reading.cfg;
  if (reading.database != files->db_stamp) {
    auto count = count_companies_of(files->db_file, open);
    if (!count && count.error() == db::not_an_administration_text(cfg.data_path)) {
      return std::move(count).take_error();
    }
    if (!count && count.error() == db::kBusyText) {
      // Another program holds the file: an administration in use, not a
      // missing one (the wizard would offer to make a new one in its
      // place). Opening it says it is busy; the next check counts again.
      return write_config_compact(cfg);
    }
    reading.has_company = count && *count >= 1;
    reading.database = settled(*files->db_stamp) ? files->db_stamp : std::nullopt;
  }
  if (reading.config) {
    std::lock_guard lk(g_reading_mutex);
    g_reading = reading;
  }
  if (!reading.has_company) return std::string("null");
  return write_config_compact(cfg);
}

namespace {

// What a new administration made on disk, taken back when it is refused
// before its database was whole: the database file it created and the
// folders it made (each only while empty), so a refused onboarding leaves
// nothing behind.
class MadeOnDisk {
 public:
  // Notes the folders from `folder` up that are missing now.
  explicit MadeOnDisk(const fs::path& folder) {
    std::error_code ec;
    for (fs::path p = folder; !p.empty() && p != p.root_path() && !fs::exists(p, ec); p = p.parent_path()) {
      folders_.push_back(p);
    }
  }
  void made_file(const fs::path& file) { files_.push_back(file); }
  void keep() { kept_ = true; }
  ~MadeOnDisk() {
    if (kept_) return;
    std::error_code ec;
    for (const fs::path& f : files_) {
      fs::remove(f, ec);
      fs::remove(f.string() + "-journal", ec);
    }
    for (const fs::path& d : folders_) fs::remove(d, ec);  // an empty folder only
  }
  MadeOnDisk(const MadeOnDisk&) = delete;
  MadeOnDisk& operator=(const MadeOnDisk&) = delete;

 private:
  std::vector<fs::path> folders_;  // innermost first
  std::vector<fs::path> files_;
  bool kept_ = false;
};

}  // namespace

Result<std::string> initialize_onboarding(const std::string& data_path, const OnboardingCompany& company) {
  log_info("Starting onboarding: data_path=" + data_path);
  if (!config::is_absolute_data_path(data_path)) return Error{config::kRelativeDataPathText};
  if (auto too_long = config::data_path_too_long(data_path)) return Error{*too_long};
  if (auto held = existing_file_is_administration(data_path); !held) return std::move(held).take_error();

  MadeOnDisk made(fs::path(data_path) / "attachments");
  {
    std::error_code ec;
    if (!fs::exists(fs::path(data_path) / config::kDatabaseFileName, ec)) {
      made.made_file(fs::path(data_path) / config::kDatabaseFileName);
    }
  }
  if (auto r = make_folder(data_path); !r) return logged("Failed to create data directory: ", r.error());
  const std::string attachments = (fs::path(data_path) / "attachments").string();
  if (auto r = make_folder(attachments); !r) return logged("Failed to create attachments directory: ", r.error());
  log_info("Created directory structure");

  auto conn = db::Connection::open((fs::path(data_path) / config::kDatabaseFileName).string());
  if (!conn) return logged("Failed to open database: ", conn.error());
  if (auto r = db::execute_batch(*conn, "PRAGMA foreign_keys = ON"); !r) {
    return logged("Failed to set foreign keys: ", r.error());
  }

  // Everything written to the database below lands together or not at all.
  auto tx = db::Transaction::begin(*conn, db::Transaction::Mode::Deferred);
  if (!tx) return logged("Failed to begin transaction: ", tx.error());

  auto tables = db::query_count(*conn, kCompaniesTableCount);
  if (!tables || *tables == 0) {
    log_info("Creating database schema");
    if (auto r = db::execute_batch(*conn, db::schema_script()); !r) {
      return logged("Failed to execute schema: ", r.error());
    }
  } else {
    log_info("Database schema already exists");
    for (const auto& m : kColumnMigrations) {
      auto present = db::query_count(*conn, m.guard);
      if (present && *present != 0) continue;
      log_info(m.info);
      if (auto r = db::execute(*conn, m.statement); !r) return logged(m.error_prefix, r.error());
    }
  }

  log_info("Inserting company: " + company.name);
  db::Params row = {db::kCompanyId,
                    company.name,
                    company.address ? *company.address : std::string("-"),
                    company.kvk_number,
                    company.vat_number,
                    company.iban,
                    company.email,
                    company.phone,
                    30};
  if (auto r = db::execute(*conn, kUpsertCompany, row); !r) return logged("Failed to insert company: ", r.error());

  log_info("Seeding default expense categories");
  for (const auto& c : db::kDefaultCategories) {
    auto r = db::execute(*conn, kSeedCategory, {clock::new_uuid(), db::kCompanyId, c.name, c.description});
    if (!r) return logged(std::string("Failed to insert category ") + c.name + ": ", r.error());
  }
  log_info("Default categories seeded successfully");

  if (auto r = tx->commit(); !r) return logged("Failed to commit onboarding: ", r.error());
  // The administration is whole from here: it stays, whatever follows.
  made.keep();

  if (auto r = config::write_onboarding_config(data_path); !r) return std::move(r).take_error();
  log_info("Onboarding completed successfully");
  conn->close();
  return std::string("null");
}

namespace {
// The bodies answer their result as JSON text already.
Result<shell::JsonText> as_json(Result<std::string> r) {
  if (!r) return std::move(r).take_error();
  return shell::JsonText{std::move(r).value()};
}
}  // namespace

void register_onboarding_commands(shell::CommandTable& table, void (*opened)(shell::App&)) {
  using namespace shell;
  table.async("check_onboarding", params(app_handle()), [](App& app) { return as_json(check_onboarding(app.state<DatabaseState>())); });
  // What stands at the recorded data folder, for the start screen to say
  // what is wrong with it: check_onboarding and the open keep their answers.
  table.async("check_data_folder", params(app_handle()),
              [](App&) { return Result<JsonText>(JsonText{db::data_folder_json(db::find_data_folder())}); });
  table.async("initialize_onboarding",
              params(app_handle(), arg<std::string>("dataPath"), arg<OnboardingCompany>("company")),
              [](App&, const std::string& data_path, const OnboardingCompany& company) {
                return as_json(initialize_onboarding(data_path, company));
              });
  table.async("use_existing_database", params(app_handle(), arg<std::string>("dataPath")),
              [](App&, const std::string& data_path) { return as_json(use_existing_database(data_path)); });
  // The first administration is open: the network services may start.
  table.sync("reinitialize_database", params(app_handle(), db_state("state")),
             [opened](App& app, DatabaseState& state) {
               auto r = reinitialize_database(state);
               if (r) opened(app);
               return as_json(std::move(r));
             });
}

}  // namespace brevaan
