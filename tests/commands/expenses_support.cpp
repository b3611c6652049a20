/*
 * Gives the expense tests their file, line and record helpers and a clock whose moments they can
 * foretell. The clock swaps the program's time source and counts readings in one variable shared
 * by all instances, so a test keeps one alive around the calls it times.
 */
#include "expenses_support.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/clock.h"
#include "commands/expenses.h"
#include "commands/onboarding.h"
#include "database/open.h"

namespace brevaan::expense_tests {

namespace fs = std::filesystem;

fs::path AdministrationTest::config_path() const { return root() / "config" / "nl.tarvik.brevaan" / "config.json"; }

void AdministrationTest::write_config(const std::string& text) const { write_file(config_path(), text); }

ExpenseLine AdministrationTest::line(std::string description, double quantity, int64_t unit_price,
                                     double vat_rate, int64_t total) {
  return testing::document_line<ExpenseLine>(std::move(description), quantity, unit_price, vat_rate, total);
}

std::string AdministrationTest::create(const Expense& e, const std::vector<ExpenseLine>& lines) {
  auto r = create_expense_with_lines(conn(), CreateExpenseRequest{e, lines});
  EXPECT_TRUE(r.ok()) << r.error();
  // A refused create marks the test as failed but lets it run on with an empty identifier.
  return r.ok() ? r->id : std::string();
}

namespace {
const clock::TimePoint kClockStart = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{9};
std::atomic<int> g_readings{0};
}  // namespace

SteppingClock::SteppingClock() {
  g_readings = 0;
  // The count is used before it is raised: the first reading is 09:00:00, the third 09:00:02, as
  // moment(0) and moment(2) say.
  clock::set_now_source([] { return kClockStart + std::chrono::seconds(g_readings++); });
}

SteppingClock::~SteppingClock() { clock::set_now_source({}); }

std::string SteppingClock::moment(int n) { return clock::format_rfc3339(kClockStart + std::chrono::seconds(n)); }

}  // namespace brevaan::expense_tests
