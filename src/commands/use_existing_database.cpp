/*
 * Links a chosen folder in two steps that meet in config.json. The first checks the folder and its
 * database over a short-lived connection, writes the new config and remembers the old text; the
 * second opens what config.json now names and swaps that connection into the shared state. The
 * remembered text lives between the two calls, so a failed opening can put it back and a
 * successful swap drops it.
 */
#include "commands/use_existing_database.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "database/config.h"
#include "database/open.h"
#include "database/readers.h"
#include "database/rows.h"
#include "records/settings.h"

namespace brevaan {

namespace fs = std::filesystem;

Result<std::string> use_existing_database(const std::string& data_path) {
  log_info("Using existing database: data_path=" + data_path);
  if (!config::is_absolute_data_path(data_path)) return Error{config::kRelativeDataPathText};
  if (auto too_long = config::data_path_too_long(data_path)) return Error{*too_long};

  std::error_code ec;
  // The text check runs first, so an unsafe path never reaches the filesystem. With `ec` a failed
  // lookup does not throw and is answered like a missing folder.
  if (paths::is_unsafe_path(data_path) || !fs::exists(data_path, ec) || ec) {
    return Error{"Gekozen map bestaat niet"};
  }
  const fs::path db_file = fs::path(data_path) / config::kDatabaseFileName;
  if (!fs::exists(db_file, ec) || ec) return Error{"Geen brevaan.db gevonden in deze map"};
  // Something other than a file in its place (a pipe would hold the open,
  // a device give endless bytes) is no administration.
  if (!fs::is_regular_file(db_file, ec) || ec) return Error{db::not_an_administration_text(data_path)};

  // An attachments folder that already exists is no error, so `ec` is tested and not the returned
  // bool.
  fs::create_directories(fs::path(data_path) / "attachments", ec);
  if (ec) {
    log_error("Failed to create attachments directory: " + ec.message());
    return Error{ec.message()};
  }

  {
    auto conn = db::Connection::open(db_file.string());
    if (!conn) return Error{"Kan database niet openen: " + conn.error()};
    // Asked before the companies are counted, so a database without the table gets its own message
    // instead of an SQL error.
    auto tables = db::query_count(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='companies'");
    if (!tables) return Error{"Kan database niet valideren: " + tables.error()};
    if (*tables == 0) return Error{"Database mist de tabel 'companies'"};
    auto companies = db::count_companies(*conn);
    if (!companies) return Error{"Kan bedrijven niet lezen: " + companies.error()};
    if (*companies == 0) return Error{"Geen bedrijf gevonden in deze database"};
  }  // the connection closes here

  // Keep what config.json held, so that a failing reopen can put it back.
  std::optional<std::string> previous;
  // Must run before the write below replaces the file. `previous` stays empty when there is no
  // file or it cannot be read.
  if (auto file = config::config_file()) {
    if (fs::exists(*file, ec)) {
      if (auto text = base::read_utf8_file(*file)) previous = std::move(text).value();
    }
  }
  if (auto r = config::write_onboarding_config(data_path); !r) return std::move(r).take_error();
  config::remember_previous_config(std::move(previous), write_config_pretty(OnboardingConfig{data_path, true}));

  log_info("Existing database linked successfully");
  return std::string("null");
}

Result<std::string> reinitialize_database(DatabaseState& state) {
  log_info("Reinitializing database after onboarding");
  // Opened before `state` is touched, so a failure here leaves its current connection in place.
  auto conn = db::open_database();
  if (!conn) {
    log_error("Failed to reinitialize database: " + conn.error());
    if (config::restore_previous_config()) {
      log_info("Restored the previous config.json: the newly linked database could not be opened");
    }
    return std::move(conn).take_error();
  }
  auto swapped = state.replace(std::move(conn).value(), [] {
    log_info("Database reinitialized successfully - new database is now active");
  });
  if (!swapped) {
    log_error(std::string("Failed to lock database state: ") + kPoisonedText);
    return std::move(swapped).take_error();
  }
  // Only after the swap: until then a failed opening still needs the earlier text.
  config::forget_previous_config();
  return std::string("null");
}

}  // namespace brevaan
