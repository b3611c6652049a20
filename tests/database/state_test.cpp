// DatabaseState: the one lock around the open database, and how it breaks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

#include "database/state.h"
#include "fixture.h"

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

}  // namespace
}  // namespace brevaan::testing
