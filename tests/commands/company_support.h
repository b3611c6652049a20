// Fixture of the company and expense-category command tests: a temporary
// home (XDG folders and HOME of its own), an administration made by the
// onboarding command and opened as the program opens it, the DatabaseState
// the commands take, a second connection to look at the file, and an App
// with that state under management for round trips through a command table.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands_support.h"
#include "database/sqlite.h"
#include "database/state.h"
#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "shell/headless/scripted.h"
#include "support/command_calls.h"
#include "support/isolated_home.h"

namespace brevaan::testing {

class CompanyDbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path root() const { return root_; }
  std::filesystem::path data_folder() const { return root_ / "Administratie"; }
  std::filesystem::path db_file() const { return data_folder() / "brevaan.db"; }

  DatabaseState& state() { return *state_; }
  // The state's connection, locked for one call (see LockedConnection).
  LockedConnection conn() { return LockedConnection(*state_); }
  // A second connection to the same file, for checks and outside edits.
  db::Connection& raw() { return raw_; }

  // Puts a database of its own under the state: `setup_sql` runs on a new
  // file first (tests that need a table the schema would not allow).
  void use_database(const std::string& file_name, const std::string& setup_sql);

  // Runs SQL on the raw connection; it must succeed.
  void exec(const std::string& sql);
  // Every row of a query as "v1|v2|…", each value with its stored type
  // (RowValues::Typed of support/sql_rows.h).
  std::vector<std::string> rows(const std::string& sql);
  std::string scalar(const std::string& sql);

  // One call through `table` with the state under management: the answer's
  // success flag and JSON text (an error text as a JSON string).
  using Answer = CallAnswer;
  Answer call(const shell::CommandTable& table, const std::string& command, const std::string& args_json);

 private:
  std::filesystem::path root_;
  std::optional<IsolatedHome> home_;
  std::shared_ptr<DatabaseState> state_;
  db::Connection raw_;
  std::unique_ptr<shell::ScriptedBackend> backend_;
  std::unique_ptr<shell::App> app_;
  const shell::CommandTable* table_ = nullptr;
};

}  // namespace brevaan::testing
