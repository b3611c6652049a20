// Fixture of the expense and attachment tests: the shared administration of
// the command tests (a temporary home, onboarding in its data folder, the
// database state opened the way the program opens it) with helpers for
// expenses, config.json and files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands_support.h"
#include "database/state.h"
#include "records/records.h"
#include "support/files.h"

namespace brevaan::expense_tests {

// The shared administration fixture with the expense tests' own helpers.
class AdministrationTest : public testing::CommandsDbTest {
 protected:
  std::filesystem::path data() const { return root() / "administratie"; }
  std::filesystem::path attachments() const { return data() / "attachments"; }
  std::filesystem::path config_path() const;

  // Replaces config.json's text.
  void write_config(const std::string& text) const;

  static ExpenseLine line(std::string description, double quantity, int64_t unit_price, double vat_rate,
                          int64_t total);

  // Stores an expense with these lines through the command; its identifier.
  std::string create(const Expense& e, const std::vector<ExpenseLine>& lines = {});
};

// The error text of a result, or "<ok>" when it succeeded.
template <class T>
std::string error_of(const Result<T>& r) {
  return r.ok() ? std::string("<ok>") : r.error();
}

using testing::new_expense;
using testing::read_file;
using testing::write_file;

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
