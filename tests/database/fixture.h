// Shared fixture of the database tests: a fresh temporary folder with its own
// roaming (XDG_CONFIG_HOME), local (XDG_DATA_HOME) and home folders, and small
// helpers to look at real database files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.h"
#include "support/files.h"
#include "support/isolated_home.h"
#include "support/sql_rows.h"

namespace brevaan::testing {

class TempEnvTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path root() const { return root_; }
  std::filesystem::path roaming() const { return root_ / "config" / "nl.tarvik.brevaan"; }
  std::filesystem::path config_path() const { return roaming() / "config.json"; }
  std::filesystem::path log_path() const { return root_ / "data" / "nl.tarvik.brevaan" / "logs" / "brevaan.log"; }

  // Writes config.json as given (making the roaming folder).
  void write_config(const std::string& text) const;
  // Points config.json at `folder` in its written form.
  void point_config_at(const std::filesystem::path& folder) const;
  // The log's lines so far (empty when there is none).
  std::vector<std::string> log_lines() const;
  // config.json's bytes, or nothing when it is absent.
  std::optional<std::string> config_bytes() const;

 private:
  std::filesystem::path root_;
  std::optional<IsolatedHome> home_;
};

// Opens a file directly (no migrations), with foreign keys on.
db::Connection open_raw(const std::filesystem::path& file);
// Runs SQL that must succeed.
void exec(db::Connection& conn, const std::string& sql);
// The first column of the first row as text (NULL as "NULL").
std::string scalar(db::Connection& conn, const std::string& sql);
int64_t count(db::Connection& conn, const std::string& sql);
// Column names of a table, in order.
std::vector<std::string> columns(db::Connection& conn, const std::string& table);
// Every table's and index's definition and every row of every table, as text
// with the stored types: two equal dumps mean nothing changed.
std::string dump(db::Connection& conn);
// Every row of one query, each as "v1|v2|..." with typeof prefixes.
std::vector<std::string> rows(db::Connection& conn, const std::string& sql);

}  // namespace brevaan::testing
