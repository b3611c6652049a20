// Shared fixture of the command tests: a temporary home (roaming, local and
// home folders of its own), a new administration made by onboarding in it,
// opened the way the program opens it, and the state the bodies take. Calls
// can also go through the program's own command table with a scripted shell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/sqlite.h"
#include "database/state.h"
#include "records/records.h"
#include "support/command_calls.h"
#include "support/isolated_home.h"

namespace brevaan::shell {
class CommandTable;
}

namespace brevaan::testing {

// A state's connection under its lock for the length of one full
// expression, the way the command table hands it to a body:
// `get_expenses(LockedConnection(state))` holds the lock for that call only.
class LockedConnection {
 public:
  explicit LockedConnection(DatabaseState& state);
  operator db::Connection&() { return guard_.connection(); }

 private:
  DatabaseState::Guard guard_;
};

// One call through `table` on a scripted shell with `state` under management
// (nullptr: no state at all), waited for.
CallAnswer call_table(const shell::CommandTable& table, DatabaseState* state, const std::string& command,
                      const std::string& args_json);

class CommandsDbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  DatabaseState& state() { return *state_; }
  // The fixture's connection, locked for one call (see LockedConnection).
  LockedConnection conn() { return LockedConnection(*state_); }
  std::filesystem::path root() const { return root_; }

  // Runs SQL that must succeed (seeding rows the commands refer to).
  void exec(const std::string& sql);
  // A sent invoice 'i1' of 1,00 + 0,21 VAT to `invoice_business` and a credit
  // note 'cn1' of it that names `credit_business` and `contact` (NULL when
  // empty): the only document that names them.
  void exec_credit_note_of_invoice(const std::string& invoice_business, const std::string& credit_business,
                                   const std::string& contact = "");
  // Every row of one query, each as "v1|v2|..." with NULL for a NULL value
  // and the other values as their text.
  std::vector<std::string> rows(const std::string& sql);
  // The first column of the first row ("<no row>" when there is none).
  std::string scalar(const std::string& sql);

  // Sends one call through the program's command table with this fixture's
  // state under management (or none at all: `with_state` false) and waits
  // for its answer. `args_json` is the argument object's text.
  CallAnswer call(const std::string& command, const std::string& args_json, bool with_state = true);
  // The same with `state` under management instead of the fixture's.
  CallAnswer call_on(DatabaseState& state, const std::string& command, const std::string& args_json);

  // An empty state: no database open.
  DatabaseState& closed_state() { return closed_; }

 private:
  std::filesystem::path root_;
  std::optional<IsolatedHome> home_;
  std::shared_ptr<DatabaseState> state_;
  DatabaseState closed_;
};

// What every command answers while no database is open: the command table's
// answers carry kNoDatabaseText as their error string, the bodies' results
// as their error.
template <class... Results>
void expect_no_database(std::initializer_list<CallAnswer> answers, const Results&... results) {
  const std::string quoted = "\"" + std::string(kNoDatabaseText) + "\"";
  for (const CallAnswer& a : answers) {
    EXPECT_FALSE(a.ok) << a.json;
    EXPECT_EQ(a.json, quoted);
  }
  auto refused = [](const auto& r) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kNoDatabaseText);
  };
  (refused(results), ...);
}

// A document line (invoice, credit note, quote or expense line) as an
// editor sends it.
template <class Line>
Line document_line(std::string description, double quantity, int64_t unit_price, double vat_rate, int64_t total) {
  Line l;
  l.description = std::move(description);
  l.quantity = quantity;
  l.unit_price = unit_price;
  l.vat_rate = vat_rate;
  l.total = total;
  return l;
}

// The one company's identifier.
inline constexpr const char* kTestCompanyId = "00000000-0000-0000-0000-000000000001";

// A complete expense of the own company as the editor sends a new one:
// empty id and created_at.
Expense new_expense();

// The first `n` records of a list as the JSON array a command answers.
template <typename Record>
std::string first_as_json(const std::vector<Record>& list, size_t n) {
  std::string out = "[";
  for (size_t k = 0; k < n && k < list.size(); ++k) {
    if (k > 0) out += ',';
    records::write(out, list[k]);
  }
  return out + "]";
}

// The records of a list that `keep` holds, in the list's order, as the JSON
// array a command answers.
template <typename Record, typename Keep>
std::string those_as_json(const std::vector<Record>& list, Keep keep) {
  std::string out = "[";
  for (const Record& r : list) {
    if (!keep(r)) continue;
    if (out.size() > 1) out += ',';
    records::write(out, r);
  }
  return out + "]";
}

}  // namespace brevaan::testing
