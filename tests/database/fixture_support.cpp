/*
 * Gives each database test its own set of folders and plain-text views of real SQLite files. SetUp
 * takes the root from an IsolatedHome first; the paths of config.json and the log derive from that
 * root, so the path helpers mean nothing before it. The SQL readers all go through rows(), whose
 * non-NULL cells carry a type prefix such as "t:" or "i:", which scalar and columns cut off again.
 */
#include "fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "base/log.h"
#include "records/records.h"
#include "records/settings.h"

namespace brevaan::testing {

namespace fs = std::filesystem;

void TempEnvTest::SetUp() {
  home_.emplace("brevaan-db");
  root_ = home_->root();
  init_log_file();  // as the program's start does: the log folder exists
}

void TempEnvTest::TearDown() {
  home_.reset();
}

void TempEnvTest::write_config(const std::string& text) const {
  fs::create_directories(roaming());
  write_file(config_path(), text);
}

void TempEnvTest::point_config_at(const fs::path& folder) const {
  write_config(write_config_pretty(OnboardingConfig{folder.string(), true}));
}

std::vector<std::string> TempEnvTest::log_lines() const {
  std::vector<std::string> out;
  std::ifstream in(log_path());
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::optional<std::string> TempEnvTest::config_bytes() const {
  if (!fs::exists(config_path())) return std::nullopt;
  return read_file(config_path());
}

db::Connection open_raw(const fs::path& file) {
  auto c = db::Connection::open(file.string());
  EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error());
  exec(*c, "PRAGMA foreign_keys = ON");
  return std::move(c).value();
}

void exec(db::Connection& conn, const std::string& sql) {
  auto r = db::execute_batch(conn, sql);
  ASSERT_TRUE(r.ok()) << r.error() << "\n" << sql;
}

std::vector<std::string> rows(db::Connection& conn, const std::string& sql) {
  return query_rows(conn.raw(), sql, RowValues::Typed);
}

// A row "i:7|t:x" gives "7": the text is cut at the first '|', then the two-character type prefix
// goes. A value that itself holds '|' is cut short, and an empty text stays "t:".
std::string scalar(db::Connection& conn, const std::string& sql) {
  auto r = rows(conn, sql);
  if (r.empty()) return "<no row>";
  std::string v = r[0].substr(0, r[0].find('|'));
  if (v.size() > 2 && v[1] == ':') v = v.substr(2);
  return v;
}

// stoll throws on "NULL" and "<no row>", so the query must yield a number.
int64_t count(db::Connection& conn, const std::string& sql) { return std::stoll(scalar(conn, sql)); }

std::vector<std::string> columns(db::Connection& conn, const std::string& table) {
  std::vector<std::string> out;
  for (const auto& r : rows(conn, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid")) {
    out.push_back(r.substr(2));
  }
  return out;
}

std::string dump(db::Connection& conn) {
  std::string out;
  auto objects = rows(conn, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
  for (const auto& o : objects) out += o + "\n";
  for (const auto& t : rows(conn, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
    std::string name = t.substr(2);
    out += "== " + name + "\n";
    // Sorting by rowid makes two dumps comparable line by line; it needs tables that have a rowid.
    for (const auto& r : rows(conn, "SELECT * FROM \"" + name + "\" ORDER BY rowid")) out += r + "\n";
  }
  return out;
}

}  // namespace brevaan::testing
