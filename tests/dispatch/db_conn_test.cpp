// The locked connection as a parameter: when the lock is taken relative to
// the other parameters, which failure answers first, and how long the body
// holds it.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "database/rows.h"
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

  // An app over `open_` that runs its synchronous commands apart, as the
  // window does, and notes each answer as it comes ("<command> ok:<json>").
  struct ApartApp {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> answers;
    ScriptedBackend backend;
    App app{backend, 1};

    ApartApp(const CommandTable& table, std::shared_ptr<DatabaseState> state) {
      app.states().manage(std::move(state));
      app.set_dispatcher([&table](App& a, Call& c) { return table.dispatch(a, c); });
      app.run_sync_commands_apart();
    }
    void call(const char* command) {
      Call c;
      c.command = command;
      c.args = json::Value::object({});
      c.reply = Reply([this, command](bool ok, std::string j) {
        std::lock_guard lock(mu);
        answers.push_back(std::string(command) + (ok ? " ok:" : " err:") + j);
        cv.notify_all();
      });
      app.handle_call(std::move(c));
    }
    // Whether `n` answers came within `wait`.
    bool answered(std::size_t n, std::chrono::seconds wait) {
      std::unique_lock lock(mu);
      return cv.wait_for(lock, wait, [&] { return answers.size() >= n; });
    }
  };

  fs::path root_;
  std::shared_ptr<DatabaseState> open_;
};

// The rows of t, as a read command answers them.
Result<std::string> count_rows(db::Connection& conn) {
  auto n = db::query_count(conn, "SELECT COUNT(*) FROM t");
  if (!n) return std::move(n).take_error();
  return std::to_string(*n);
}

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

// Another program holds the write lock. A write of ours waits for it (the
// busy timeout) and then gives up; a read handed in after it does not queue
// behind it: its answer comes first, from the read connection.
TEST_F(DbConnTest, AReadIsNotHeldBehindAWriteThatWaitsForAnotherProgramsLock) {
  {
    auto g = open_->lock();
    ASSERT_TRUE(g.ok());
    ASSERT_TRUE(db::execute_batch(g->connection(), "CREATE TABLE t (x); INSERT INTO t VALUES (1);").ok());
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((root_ / "brevaan.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (2);", nullptr, nullptr, nullptr), SQLITE_OK);

  CommandTable table;
  table.sync("create_invoice_with_lines", params(db_conn()), [](db::Connection& conn) -> Result<int64_t> {
    return db::execute(conn, "INSERT INTO t VALUES (3)");
  });
  table.sync("get_invoices", params(db_read()), count_rows);

  ApartApp apart(table, open_);
  apart.call("create_invoice_with_lines");
  apart.call("get_invoices");
  const bool both = apart.answered(2, std::chrono::seconds(60));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_TRUE(both);
  EXPECT_EQ(apart.answers[0], "get_invoices ok:\"1\"");
  EXPECT_EQ(apart.answers[1], std::string("create_invoice_with_lines err:\"") + db::kBusyText + "\"");
}

// Two reads asked at once run side by side: a short one asked right behind
// a long one (the whole list, then a search) is answered while the long one
// still reads, each on a read connection of its own.
TEST_F(DbConnTest, AShortReadAskedBehindALongOneIsAnsweredFirst) {
  {
    auto g = open_->lock();
    ASSERT_TRUE(g.ok());
    ASSERT_TRUE(db::execute_batch(g->connection(), "CREATE TABLE t (x); INSERT INTO t VALUES (1);").ok());
  }
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  CommandTable table;
  table.sync("get_invoices", params(db_read()), [released](db::Connection& conn) {
    released.wait_for(std::chrono::seconds(20));
    return count_rows(conn);
  });
  table.sync("get_company", params(db_read()), count_rows);

  ApartApp apart(table, open_);
  apart.call("get_invoices");
  apart.call("get_company");
  const bool beside = apart.answered(1, std::chrono::seconds(10));
  release.set_value();
  ASSERT_TRUE(apart.answered(2, std::chrono::seconds(60)));
  EXPECT_TRUE(beside) << "the short read waited behind the long one";
  EXPECT_EQ(apart.answers, (std::vector<std::string>{"get_company ok:\"1\"", "get_invoices ok:\"1\""}));
}

}  // namespace
}  // namespace brevaan::shell
