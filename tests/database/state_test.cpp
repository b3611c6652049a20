// DatabaseState: the one lock around the open database, and how it breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "database/open.h"
#include "database/state.h"
#include "fixture.h"
#include "support/other_program_lock.h"

namespace brevaan::testing {
namespace {

using namespace std::chrono_literals;

class StateTest : public TempEnvTest {
 protected:
  db::Connection make(const std::string& name) {
    auto c = open_raw(root() / (name + ".db"));
    exec(c, "CREATE TABLE IF NOT EXISTS who (name TEXT); DELETE FROM who; INSERT INTO who VALUES ('" + name + "')");
    return c;
  }
  static std::string who(DatabaseState& s) {
    auto g = s.lock();
    if (!g) return g.error();
    return scalar(g->connection(), "SELECT name FROM who");
  }
};

TEST_F(StateTest, EmptyStateAnswersThatNoDatabaseIsOpen) {
  DatabaseState state;
  auto g = state.lock();
  ASSERT_FALSE(g.ok());
  EXPECT_EQ(g.error(), "Database niet beschikbaar. Herstart de app.");
  EXPECT_FALSE(state.try_lock().has_value());
  ASSERT_TRUE(state.replace(make("a")).ok());
  EXPECT_EQ(who(state), "a");
}

TEST_F(StateTest, ExceptionEscapingAHolderBreaksTheStateForGood) {
  DatabaseState state(make("a"));
  EXPECT_THROW(
      {
        auto g = state.lock();
        ASSERT_TRUE(g.ok());
        throw std::runtime_error("body failed");
      },
      std::runtime_error);
  EXPECT_TRUE(state.broken());
  EXPECT_EQ(who(state), "poisoned lock: another task failed inside");
  EXPECT_FALSE(state.try_lock().has_value());
  auto r = state.replace(make("b"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kPoisonedText);
  EXPECT_EQ(who(state), kPoisonedText);
}

TEST_F(StateTest, NormalReturnsAndErrorValuesDoNotBreakIt) {
  DatabaseState state(make("a"));
  auto body = [&]() -> Result<int> {
    auto g = state.lock();
    if (!g) return std::move(g).take_error();
    return Error{"Factuur niet gevonden."};
  };
  EXPECT_FALSE(body().ok());
  EXPECT_FALSE(state.broken());
  // A guard taken and released inside a destructor that runs during
  // unwinding belongs to no failing holder.
  struct Cleanup {
    DatabaseState& s;
    ~Cleanup() { auto g = s.lock(); }
  };
  try {
    Cleanup c{state};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(state.broken());
  EXPECT_EQ(who(state), "a");
}

TEST_F(StateTest, TryLockNeverWaitsAndReplaceWaitsForTheRunningBody) {
  DatabaseState state(make("old"));
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, release = false;
  std::string body_saw;
  std::thread body([&] {
    auto g = state.lock();
    {
      std::lock_guard lk(m);
      holding = true;
    }
    cv.notify_all();
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return release; });
    body_saw = scalar(g->connection(), "SELECT name FROM who");
  });
  {
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return holding; });
  }
  EXPECT_FALSE(state.try_lock().has_value());

  std::atomic<bool> replaced{false};
  std::thread reinit([&] {
    EXPECT_TRUE(state.replace(make("new")).ok());
    replaced = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(replaced.load()) << "the swap must wait for the body";
  {
    std::lock_guard lk(m);
    release = true;
  }
  cv.notify_all();
  body.join();
  reinit.join();
  EXPECT_EQ(body_saw, "old");  // the body finished on the old connection
  EXPECT_EQ(who(state), "new");
  EXPECT_TRUE(state.try_lock().has_value());
}

// Reads take a connection of their own to the same file: they see what the
// shared connection committed, wait for no write (not even one in progress
// on the shared connection), never write, and follow the state to another
// file. A database without a file is read through the shared connection.
TEST_F(StateTest, ReadsHaveTheirOwnConnectionThatFollowsTheFileAndNeverWrites) {
  DatabaseState state(make("a"));
  auto reading = [&state]() -> std::string {
    auto r = state.lock_read();
    if (!r) return r.error();
    return scalar(r->connection(), "SELECT group_concat(name) FROM who");
  };
  EXPECT_EQ(reading(), "a");
  {
    auto g = state.lock();
    ASSERT_TRUE(g.ok());
    exec(g->connection(), "INSERT INTO who VALUES ('b')");
    // The shared lock is held (a write in progress): the read goes on.
    EXPECT_EQ(reading(), "a,b");
  }
  {
    auto r = state.lock_read();
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(db::execute(r->connection(), "DELETE FROM who").ok());
  }
  EXPECT_EQ(reading(), "a,b");  // nothing was deleted

  ASSERT_TRUE(state.replace(make("c")).ok());
  EXPECT_EQ(reading(), "c");

  auto memory = open_raw(":memory:");
  exec(memory, "CREATE TABLE who (name TEXT); INSERT INTO who VALUES ('m')");
  ASSERT_TRUE(state.replace(std::move(memory)).ok());
  EXPECT_EQ(reading(), "m");
  DatabaseState empty;
  EXPECT_EQ(empty.lock_read().error(), "Database niet beschikbaar. Herstart de app.");
}

// Two reads run side by side, each on a connection of its own: the second
// is answered while the first still holds its connection. A third waits for
// one of them, and replacing the database waits for the reads in progress,
// which end on the file they began on.
TEST_F(StateTest, AShortReadGoesOnBesideALongOneAndReplacingWaitsForBoth) {
  DatabaseState state(make("a"));
  auto first = state.lock_read();
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = std::async(std::launch::async, [&state]() -> std::string {
    auto r = state.lock_read();
    if (!r) return r.error();
    return scalar(r->connection(), "SELECT group_concat(name) FROM who");
  });
  const bool beside = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!beside) {
    auto done = std::move(first).value();  // lets the waiting read end
  }
  ASSERT_TRUE(beside) << "the second read waited behind the first";
  EXPECT_EQ(second.get(), "a");

  auto other = state.lock_read();
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_NE(&other->connection(), &first->connection());
  std::atomic<bool> third_in{false};
  auto third = std::async(std::launch::async, [&] {
    auto r = state.lock_read();
    third_in = true;
    return r ? scalar(r->connection(), "SELECT group_concat(name) FROM who") : r.error();
  });
  EXPECT_EQ(third.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_FALSE(third_in);
  { auto done = std::move(other).value(); }  // the second connection is free again
  EXPECT_EQ(third.get(), "a");

  std::atomic<bool> replaced{false};
  auto replacing = std::async(std::launch::async, [&] {
    EXPECT_TRUE(state.replace(make("c")).ok());
    replaced = true;
  });
  EXPECT_EQ(replacing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(scalar(first->connection(), "SELECT group_concat(name) FROM who"), "a");
  { auto done = std::move(first).value(); }
  replacing.get();
  EXPECT_TRUE(replaced);
  auto after = state.lock_read();
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(scalar(after->connection(), "SELECT group_concat(name) FROM who"), "c");
}

// Warming runs its read once on each read connection, the very ones later
// reads are handed, so that their pages are in that connection's cache: a
// read after it finds every page it needs there. A connection held by a
// long read is passed over after a moment, and warmed the next time it is
// free, the one of the read that asks for it waited for; a database put in
// place has cold connections again.
TEST_F(StateTest, WarmingReadsOnceOnEachFreeReaderAndPassesOverOneInUse) {
  {
    auto c = make("a");
    exec(c, "CREATE TABLE n (v TEXT); CREATE INDEX n_v ON n (v);"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 20000) "
            "INSERT INTO n SELECT printf('number %08d', i) FROM k");
  }
  DatabaseState state(make("a"));
  std::mutex mu;
  std::vector<sqlite3*> warmed;
  const auto read = [&](db::Connection& conn, db::Connection*) {
    scalar(conn, "SELECT count(*) FROM n INDEXED BY n_v WHERE v >= ''");
    std::lock_guard lock(mu);
    warmed.push_back(conn.raw());
  };
  // The pages a read had to fetch from the file.
  const auto misses = [](db::Connection& conn) {
    int now = 0, highest = 0;
    sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_MISS, &now, &highest, 1);
    scalar(conn, "SELECT count(*) FROM n INDEXED BY n_v WHERE v LIKE '%7%'");
    sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_MISS, &now, &highest, 0);
    return now;
  };

  state.warm_readers(read);
  ASSERT_EQ(warmed.size(), DatabaseState::kReaders);
  EXPECT_NE(warmed[0], warmed[1]);
  {
    auto one = state.lock_read();
    auto two = state.lock_read();
    ASSERT_TRUE(one.ok() && two.ok());
    for (auto* guard : {&*one, &*two}) {
      EXPECT_NE(std::find(warmed.begin(), warmed.end(), guard->connection().raw()), warmed.end());
      EXPECT_EQ(misses(guard->connection()), 0);
    }
  }
  state.warm_readers(read);
  EXPECT_EQ(warmed.size(), DatabaseState::kReaders) << "a warm connection was read again";

  ASSERT_TRUE(state.replace(make("a")).ok());
  warmed.clear();
  {
    auto held = state.lock_read();  // a long read on the first connection
    ASSERT_TRUE(held.ok());
    const auto start = std::chrono::steady_clock::now();
    state.warm_readers(read);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "warming waited for the long read";
    ASSERT_EQ(warmed.size(), 1u);
    EXPECT_NE(warmed[0], held->connection().raw());
    EXPECT_GT(misses(held->connection()), 0) << "the connection in use was warmed";
  }
  state.warm_readers(read);
  ASSERT_EQ(warmed.size(), 2u);
  EXPECT_NE(warmed[0], warmed[1]);

  // The connection of the read that asks for the warming is waited for
  // longer than a moment: that read ends just after asking.
  ASSERT_TRUE(state.replace(make("a")).ok());
  warmed.clear();
  auto asking = state.lock_read();
  ASSERT_TRUE(asking.ok());
  const db::Connection* asked_on = &asking->connection();
  auto ends = std::async(std::launch::async, [held = std::move(asking).value()]() mutable {
    auto guard = std::move(held);  // ends with this body, not with the future
    std::this_thread::sleep_for(4 * DatabaseState::kWarmWait);
  });
  state.warm_readers(read, asked_on);
  ends.get();
  EXPECT_EQ(warmed.size(), DatabaseState::kReaders) << "the asking read's connection was passed over";
}

// Each connection warmed is given the one warmed just before it, still held,
// so that what was worked out there can be handed on; one that had to be
// waited for is given none (nothing is held while waiting).
TEST_F(StateTest, WarmingHandsEachConnectionTheOneWarmedBeforeIt) {
  DatabaseState state(make("a"));
  std::vector<std::pair<sqlite3*, sqlite3*>> warmed;
  const auto read = [&](db::Connection& conn, db::Connection* previous) {
    warmed.emplace_back(conn.raw(), previous ? previous->raw() : nullptr);
  };
  state.warm_readers(read);
  ASSERT_EQ(warmed.size(), 2u);
  EXPECT_EQ(warmed[0].second, nullptr);
  EXPECT_EQ(warmed[1].second, warmed[0].first);

  ASSERT_TRUE(state.replace(make("a")).ok());
  warmed.clear();
  sqlite3* second = nullptr;
  std::future<void> ends;
  {
    auto first = state.lock_read();
    auto busy = state.lock_read();  // the second connection, in use a while longer
    ASSERT_TRUE(first.ok() && busy.ok());
    second = busy->connection().raw();
    const db::Connection* asked_on = &busy->connection();
    ends = std::async(std::launch::async, [guard = std::move(busy).value()]() mutable {
      auto ending = std::move(guard);
      std::this_thread::sleep_for(2 * DatabaseState::kWarmWait);
    });
    { auto free_again = std::move(first).value(); }
    state.warm_readers(read, asked_on);
  }
  ends.get();
  ASSERT_EQ(warmed.size(), 2u);
  EXPECT_EQ(warmed[1].first, second);
  EXPECT_EQ(warmed[1].second, nullptr) << "a connection was held while another was waited for";
}

// A state opened at start while another program held the administration
// keeps trying at every lock: each try that finds the file busy again says
// so and stays pending, and the first one after the other program let go
// opens it. A try that fails for another reason ends the retries.
TEST_F(StateTest, AReopenThatFoundTheFileBusyStaysPendingUntilItOpens) {
  namespace fs = std::filesystem;
  struct QuickBusy {
    QuickBusy() { db::set_busy_timeout_ms(150); }  // a busy file is given up on quickly
    ~QuickBusy() { db::set_busy_timeout_ms(db::kBusyTimeoutMs); }
  } quick;
  const fs::path folder = root() / "admin";
  fs::create_directories(folder);
  {
    auto c = open_raw(folder / "brevaan.db");
    exec(c, db::schema_script());
    exec(c, "INSERT INTO companies (id, name, legal_form, address, country) VALUES ('" + std::string(db::kCompanyId) +
                "', 'Jansen Advies', 'sole_proprietor', 'Straat 1', 'NL')");
  }
  point_config_at(folder);
  auto company = [](DatabaseState& s) {
    auto g = s.lock();
    if (!g) return g.error();
    return scalar(g->connection(), "SELECT name FROM companies");
  };

  DatabaseState state;
  OtherProgramLock other;
  other.hold(folder / "brevaan.db", "BEGIN EXCLUSIVE");
  state.open_later([] { return db::open_database(); });
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(company(state), db::kBusyText);
    EXPECT_TRUE(state.awaiting_open()) << "a busy file ended the retries";
  }
  other.release();
  EXPECT_EQ(company(state), "Jansen Advies");
  EXPECT_FALSE(state.awaiting_open());

  // Any other failure is the answer for good: the state has no database.
  DatabaseState gone;
  gone.open_later([] { return db::open_database(); });
  fs::remove(config_path());
  EXPECT_EQ(company(gone), "Database not initialized. Please complete onboarding first.");
  EXPECT_FALSE(gone.awaiting_open());
  point_config_at(folder);
  EXPECT_EQ(company(gone), kNoDatabaseText);
}

}  // namespace
}  // namespace brevaan::testing
