// Another process holds the administration's write lock: a write gives up
// within a few seconds with the Dutch busy text, and a read does not wait.
#include <gtest/gtest.h>


#include <chrono>
#include <string>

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
