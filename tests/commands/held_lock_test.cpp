// Another process holds the administration's write lock: a write gives up
// within a few seconds with the Dutch busy text, and a read does not wait.
#include <gtest/gtest.h>


#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "commands/invoices.h"
#include "database/open.h"
#include "database/sqlite.h"
#include "documents_support.h"
#include "support/other_program_lock.h"

namespace brevaan::document_tests {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class HeldLockTest : public DocumentsTest {
 protected:
  void TearDown() override {
    release();
    db::set_busy_timeout_ms(db::kBusyTimeoutMs);
    DocumentsTest::TearDown();
  }

  // A second connection to the same file takes the write lock and keeps it,
  // as another program writing would.
  void hold_write_lock() { other_.hold(root() / "administratie" / "brevaan.db", "BEGIN IMMEDIATE"); }
  void release() { other_.release(); }

  std::string write(db::Connection& conn) {
    return error_of(
        create_invoice_with_lines(conn, CreateInvoiceRequest{draft_invoice(), {line<InvoiceLine>("Werk", 1, 100)}}));
  }

  testing::OtherProgramLock other_;
};

// Another program that holds the lock for at most `most` and lets go at
// once when told: a program that waited the whole lock returns after it,
// rather than hanging the test.
class LockForAWhile {
 public:
  LockForAWhile(const std::filesystem::path& file, const char* begin, std::chrono::seconds most) {
    lock_.hold(file, begin);
    thread_ = std::thread([this, most] {
      std::unique_lock l(mu_);
      cv_.wait_for(l, most, [this] { return done_; });
      lock_.release();
    });
  }
  ~LockForAWhile() { let_go(); }
  void let_go() {
    {
      std::lock_guard l(mu_);
      done_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  testing::OtherProgramLock lock_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

TEST_F(HeldLockTest, AProgramStartedBehindAnotherProgramsLockGivesUpOpeningWithinSeconds) {
  const std::filesystem::path file = root() / "administratie" / "brevaan.db";
  struct Case {
    const char* what;
    const char* begin;
    const char* setup;     // SQL run before, on the file ("" for none)
    const char* answer;    // the open's failure ("" when it opens)
  };
  const std::vector<Case> cases = {
      // Not even the catalogue can be read: the open gives up as a read does.
      {"an exclusive lock", "BEGIN EXCLUSIVE", "", db::kBusyText},
      // An up-to-date file needs no write to open: another program's write
      // lock does not keep it shut.
      {"a write lock, the file up to date", "BEGIN IMMEDIATE", "", ""},
      // A file that lacks a table must write to open, and gives up as a write does.
      {"a write lock, a table missing", "BEGIN IMMEDIATE", "DROP TABLE pending_releases", db::kBusyText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.setup) exec(c.setup);
    {
      // The previous program waited the whole lock (at 5 s a statement, some
      // 10 minutes); here the other program lets go after 40 s at most.
      LockForAWhile other(file, c.begin, std::chrono::seconds(40));
      const Clock::time_point start = Clock::now();
      auto opened = db::open_database();
      EXPECT_EQ(opened.ok() ? "" : opened.error(), c.answer);
      // A hang check only; how long it takes is measured in bench/.
      EXPECT_LT(seconds_since(start), 20.0);
    }
    // Once the other program is done, the same open succeeds and brings the
    // file up to date.
    auto again = db::open_database();
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'pending_releases'"), "1");
  }
}

TEST_F(HeldLockTest, AWriteGivesUpWithinSecondsAndAReadDoesNotWait) {
  hold_write_lock();
  Clock::time_point start = Clock::now();
  EXPECT_EQ(write(conn()), db::kBusyText);
  // It used to wait 30 s; a loaded machine gets ample room above the 5 s.
  EXPECT_LT(seconds_since(start), 15.0);

  start = Clock::now();
  auto read = get_invoices(conn());
  EXPECT_TRUE(read.ok()) << read.error();
  EXPECT_LT(seconds_since(start), 2.0);

  release();
  EXPECT_EQ(write(conn()), "<ok>");
  EXPECT_EQ(count("invoices"), 1);
}

TEST_F(HeldLockTest, ConnectionsWaitAsLongAsTheBusyTimeoutSetBeforeTheyOpen) {
  db::set_busy_timeout_ms(150);
  auto opened = db::open_database();
  ASSERT_TRUE(opened.ok()) << opened.error();
  db::Connection conn = std::move(opened).value();
  hold_write_lock();
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(write(conn), db::kBusyText);
  const double waited = seconds_since(start);
  EXPECT_GE(waited, 0.1);  // it did wait before it gave up
  EXPECT_LT(waited, 3.0);  // but as long as was set, not the default
}

}  // namespace
}  // namespace brevaan::document_tests
