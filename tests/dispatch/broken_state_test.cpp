// An exception escaping a body that holds the database: the call is answered,
// the crash report is written, and the state is broken for every later call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>

#include "base/crash_log.h"
#include "database/sqlite.h"
#include "database/state.h"
#include "dispatch/command_table.h"
#include "shell/headless/scripted.h"

namespace brevaan::shell {
namespace {

namespace fs = std::filesystem;

// Dispatches commands through a CommandTable over a real SQLite file, with the database and the
// crash log in a temporary directory named after the process id. The config directory and
// XDG_CONFIG_HOME are set before the crash hook is given its path. A successful get_expenses runs
// first, so the poisoned answers that follow delete_expense can be put down to its exception.
TEST(BrokenStateTest, ThrowingBodyThatHeldTheDatabasePoisonsTheState) {
  const fs::path root = fs::temp_directory_path() / ("brevaan-broken-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "config" / "nl.tarvik.brevaan");
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  install_crash_hook(telemetry_crash_log_path());

  auto conn = db::Connection::open((root / "brevaan.db").string());
  ASSERT_TRUE(conn.ok());
  ScriptedBackend backend;
  App app(backend, 2);
  app.states().manage(std::make_shared<DatabaseState>(std::move(conn).value()));

  CommandTable table;
  table.async("delete_expense", params(db_conn()),
              [](db::Connection&) -> Result<Unit> { throw std::runtime_error("disk on fire"); });
  // Locks inside its own body, while get_expense_lines receives the locked connection as a
  // parameter; both roads to the database must refuse once the state is broken.
  table.sync("get_expenses", params(db_state()), [](DatabaseState& state) -> Result<Unit> {
    auto db = state.lock();
    if (!db) return std::move(db).take_error();
    return Unit{};
  });
  table.sync("get_expense_lines", params(db_conn()), [](db::Connection&) { return Unit{}; });

  auto run = [&](const char* command) {
    std::promise<std::string> answer;
    // The async command may answer from another thread, so the reply hands its text over through a
    // promise.
    auto fut = answer.get_future();
    Call c;
    c.command = command;
    c.reply = Reply([&answer](bool, std::string j) { answer.set_value(std::move(j)); });
    EXPECT_TRUE(table.dispatch(app, c));
    EXPECT_EQ(fut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return fut.get();
  };

  EXPECT_EQ(run("get_expenses"), "null");
  EXPECT_EQ(run("delete_expense"), "\"command delete_expense failed: disk on fire\"");
  EXPECT_EQ(run("get_expenses"), "\"poisoned lock: another task failed inside\"");
  EXPECT_EQ(run("get_expense_lines"), "\"poisoned lock: another task failed inside\"");

  std::ifstream crash(root / "config" / "nl.tarvik.brevaan" / "telemetry_crash.log");
  std::string text((std::istreambuf_iterator<char>(crash)), {});
  // The comparison covers the whole file, so the two poisoned answers after the exception must
  // have added no entry of their own.
  EXPECT_EQ(text, "in command delete_expense\ndisk on fire\n");

  ::unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(root);
}

}  // namespace
}  // namespace brevaan::shell
