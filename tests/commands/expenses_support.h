// Fixture of the expense and attachment tests: a temporary home with its own
// roaming, local and home folders, an administration made by onboarding in
// its data folder (database, attachments/, config.json pointing at it) and
// the database state the bodies take, opened the way the program opens it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/state.h"
#include "records/records.h"

namespace brevaan::expense_tests {

class AdministrationTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  DatabaseState& state() { return *state_; }
  std::filesystem::path root() const { return root_; }
  std::filesystem::path data() const { return root_ / "administratie"; }
  std::filesystem::path attachments() const { return data() / "attachments"; }
  std::filesystem::path config_path() const;

  // Replaces config.json's text.
  void write_config(const std::string& text) const;
  // Runs SQL that must succeed.
  void exec(const std::string& sql);
  // Every row of a query as "v1|v2|…", NULL written as NULL.
  std::vector<std::string> rows(const std::string& sql);
  std::string scalar(const std::string& sql);

  // A complete expense of the own company as the editor sends a new one:
  // empty id and created_at.
  static Expense new_expense();
  static ExpenseLine line(std::string description, double quantity, int64_t unit_price, double vat_rate,
                          int64_t total);

  // Stores an expense with these lines through the command; its identifier.
  std::string create(const Expense& e, const std::vector<ExpenseLine>& lines = {});

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  std::shared_ptr<DatabaseState> state_;
};

// The error text of a result, or "<ok>" when it succeeded.
template <class T>
std::string error_of(const Result<T>& r) {
  return r.ok() ? std::string("<ok>") : r.error();
}

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

// Steps the program's clock one whole second at each reading, from a fixed
// moment, so that moments are distinct and known.
class SteppingClock {
 public:
  SteppingClock();
  ~SteppingClock();
  SteppingClock(const SteppingClock&) = delete;
  SteppingClock& operator=(const SteppingClock&) = delete;
  // The text of the n-th reading (0-based).
  static std::string moment(int n);
};

}  // namespace brevaan::expense_tests
