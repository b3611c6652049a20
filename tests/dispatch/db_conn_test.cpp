// The locked connection as a parameter: when the lock is taken relative to
// the other parameters, which failure answers first, and how long the body
// holds it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "database/sqlite.h"
#include "database/state.h"
#include "dispatch/command_table.h"
#include "shell/headless/scripted.h"

namespace brevaan::shell {
namespace {

namespace fs = std::filesystem;

class DbConnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("brevaan-dbconn-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    auto conn = db::Connection::open((root_ / "brevaan.db").string());
    ASSERT_TRUE(conn.ok()) << conn.error();
    open_ = std::make_shared<DatabaseState>(std::move(conn).value());
  }
  void TearDown() override {
    open_.reset();
    fs::remove_all(root_);
  }

  // The answer's JSON text, "ok:" or "err:" in front; `state` under
  // management unless null. `seen_free` records whether the lock was free
  // when the answer was written.
  std::string run(const CommandTable& table, const char* command, const std::string& args_json,
                  std::shared_ptr<DatabaseState> state, bool* seen_free = nullptr) {
    ScriptedBackend backend;
    App app(backend, 1);
    if (state) app.states().manage(state);
    std::promise<std::string> answer;
    auto fut = answer.get_future();
    Call c;
    c.command = command;
    auto args = json::parse(args_json);
    EXPECT_TRUE(args.ok());
    c.args = std::move(args).value();
    c.reply = Reply([&](bool ok, std::string j) {
      if (seen_free && state) *seen_free = state->try_lock().has_value();
      answer.set_value((ok ? "ok:" : "err:") + j);
    });
    EXPECT_TRUE(table.dispatch(app, c));
    EXPECT_EQ(fut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return fut.get();
  }

  fs::path root_;
  std::shared_ptr<DatabaseState> open_;
};

TEST_F(DbConnTest, FailuresAnswerInTheOrderTheBodysOwnLockWouldHave) {
  CommandTable table;
  table.sync("count_the_rows", params(db_conn(), arg<std::string>("name")),
             [](db::Connection&, const std::string& name) { return name; });
  table.sync("named_then_db", params(arg<std::string>("name"), db_conn()),
             [](const std::string& name, db::Connection&) { return name; });
  auto closed = std::make_shared<DatabaseState>();
  auto broken = std::make_shared<DatabaseState>();
  {
    auto conn = db::Connection::open((root_ / "broken.db").string());
    ASSERT_TRUE(conn.ok());
    broken = std::make_shared<DatabaseState>(std::move(conn).value());
    try {
      auto guard = broken->lock();
      throw std::runtime_error("failure inside a body");
    } catch (const std::runtime_error&) {
    }
  }
  const std::string not_managed_first =
      "err:\"state not managed for field `db` on command `count_the_rows`; it must be put under management "
      "before the command can be used\"";
  const std::string missing_name = "err:\"invalid args `name` for command `count_the_rows`: command "
                                   "count_the_rows missing required key name\"";
  struct Case {
    const char* command;
    std::string args;
    std::shared_ptr<DatabaseState> state;
    std::string answer;
  } cases[] = {
      {"count_the_rows", R"({"name":"a"})", open_, "ok:\"a\""},
      // No state: refused at the parameter's place, before the arguments.
      {"count_the_rows", "{}", nullptr, not_managed_first},
      // A missing argument answers before the lock is tried.
      {"count_the_rows", "{}", closed, missing_name},
      {"count_the_rows", "{}", broken, missing_name},
      {"count_the_rows", R"({"name":"a"})", closed, "err:\"Database niet beschikbaar. Herstart de app.\""},
      {"count_the_rows", R"({"name":"a"})", broken, "err:\"poisoned lock: another task failed inside\""},
      {"named_then_db", "{}", nullptr,
       "err:\"invalid args `name` for command `named_then_db`: command named_then_db missing required key name\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(table, c.command, c.args, c.state), c.answer) << c.command << " " << c.args;
  }
}

TEST_F(DbConnTest, TheBodyHoldsTheLockAndLetsGoBeforeTheAnswer) {
  CommandTable table;
  std::optional<bool> free_in_body;
  DatabaseState* state = open_.get();
  table.async("delete_the_rows", params(db_conn()), [&](db::Connection& conn) -> Result<int64_t> {
    free_in_body = state->try_lock().has_value();
    auto r = db::execute_batch(conn, "CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    if (!r) return std::move(r).take_error();
    return int64_t{1};
  });
  bool free_at_answer = false;
  EXPECT_EQ(run(table, "delete_the_rows", "{}", open_, &free_at_answer), "ok:1");
  ASSERT_TRUE(free_in_body.has_value());
  EXPECT_FALSE(*free_in_body);
  EXPECT_TRUE(free_at_answer);
  EXPECT_FALSE(open_->broken());
}

}  // namespace
}  // namespace brevaan::shell
