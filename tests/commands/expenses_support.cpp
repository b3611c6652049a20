#include "expenses_support.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commands/expenses.h"
#include "commands/onboarding.h"
#include "database/clock.h"
#include "database/open.h"

namespace brevaan::expense_tests {

namespace fs = std::filesystem;

void AdministrationTest::SetUp() {
  std::string tmpl = (fs::temp_directory_path() / "brevaan-expenses-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  root_ = tmpl;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
    const char* v = std::getenv(name);
    saved_env_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ / "local").c_str(), 1);
  setenv("HOME", (root_ / "home").c_str(), 1);

  OnboardingCompany company;
  company.name = "Studio Lindeboom";
  auto made = initialize_onboarding(data().string(), company);
  ASSERT_TRUE(made.ok()) << made.error();
  auto conn = db::open_database();
  ASSERT_TRUE(conn.ok()) << conn.error();
  state_ = std::make_shared<DatabaseState>(std::move(conn).value());
}

void AdministrationTest::TearDown() {
  state_.reset();
  for (const auto& [name, value] : saved_env_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path AdministrationTest::config_path() const { return root_ / "config" / "nl.tarvik.brevaan" / "config.json"; }

void AdministrationTest::write_config(const std::string& text) const { write_file(config_path(), text); }

void AdministrationTest::exec(const std::string& sql) {
  auto db = state_->lock();
  ASSERT_TRUE(db.ok()) << db.error();
  auto r = db::execute_batch(db->connection(), sql);
  ASSERT_TRUE(r.ok()) << r.error() << "\n" << sql;
}

std::vector<std::string> AdministrationTest::rows(const std::string& sql) {
  std::vector<std::string> out;
  auto db = state_->lock();
  if (!db) {
    ADD_FAILURE() << db.error();
    return out;
  }
  sqlite3* raw = db->connection().raw();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(raw) << " in " << sql;
    return out;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string line;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i) line += '|';
      if (sqlite3_column_type(st, i) == SQLITE_NULL) line += "NULL";
      else line += reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    }
    out.push_back(line);
  }
  sqlite3_finalize(st);
  return out;
}

std::string AdministrationTest::scalar(const std::string& sql) {
  auto r = rows(sql);
  if (r.empty()) return "<no row>";
  return r[0].substr(0, r[0].find('|'));
}

Expense AdministrationTest::new_expense() {
  Expense e;
  e.company_id = db::kCompanyId;
  e.date = "2025-03-14";
  e.description = "Laptop en muis";
  e.amount = 125000;
  e.vat_amount = 26250;
  e.category = "Apparatuur";
  e.payment_method = "card";
  return e;
}

ExpenseLine AdministrationTest::line(std::string description, double quantity, int64_t unit_price,
                                     double vat_rate, int64_t total) {
  ExpenseLine l;
  l.description = std::move(description);
  l.quantity = quantity;
  l.unit_price = unit_price;
  l.vat_rate = vat_rate;
  l.total = total;
  return l;
}

std::string AdministrationTest::create(const Expense& e, const std::vector<ExpenseLine>& lines) {
  auto r = create_expense_with_lines(*state_, CreateExpenseRequest{e, lines});
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r->id : std::string();
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

namespace {
const clock::TimePoint kClockStart = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{9};
std::atomic<int> g_readings{0};
}  // namespace

SteppingClock::SteppingClock() {
  g_readings = 0;
  clock::set_now_source([] { return kClockStart + std::chrono::seconds(g_readings++); });
}

SteppingClock::~SteppingClock() { clock::set_now_source({}); }

std::string SteppingClock::moment(int n) { return clock::format_rfc3339(kClockStart + std::chrono::seconds(n)); }

}  // namespace brevaan::expense_tests
