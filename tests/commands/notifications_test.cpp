// get_invoice_notifications against a real administration: which invoices
// are listed, their outstanding amounts and days, and the local "today".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/clock.h"
#include "commands/commands_support.h"
#include "telemetry/reminders.h"

namespace brevaan::testing {
namespace {

class NotificationsTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    exec(std::string("INSERT INTO businesses (id, company_id, name) VALUES ('b1', '") + kTestCompanyId +
         "', 'Klant BV')");
  }
  void invoice(const std::string& id, const std::string& due, const std::string& status, int64_t total) {
    exec(std::string("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, "
                     "status, subtotal, vat_total, total) VALUES ('") +
         id + "', '" + kTestCompanyId + "', 'b1', 'INV-" + id + "', '2025-01-01', '" + due + "', '" + status +
         "', " + std::to_string(total) + ", 0, " + std::to_string(total) + ")");
  }
  void credit(const std::string& id, const std::string& invoice_id, const std::string& status, int64_t total) {
    exec(std::string("INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, "
                     "credit_note_number, credit_note_date, status, total) VALUES ('") +
         id + "', '" + kTestCompanyId + "', 'b1', '" + invoice_id + "', 'CN-" + id + "', '2025-01-02', '" +
         status + "', " + std::to_string(total) + ")");
  }
  std::vector<InvoiceNotification> list(const std::string& today, int32_t days) {
    auto db = state().lock();
    EXPECT_TRUE(db.ok());
    auto r = query_invoice_notifications(db->connection(), today, days);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : std::vector<InvoiceNotification>{};
  }
};

TEST_F(NotificationsTest, ListsSentUnpaidInvoicesDueWithinTheWindowEarliestFirst) {
  invoice("late", "2024-12-01", "sent", 10000);    // overdue however old
  invoice("today", "2025-03-10", "sent", 5000);
  invoice("in7", "2025-03-17", "sent", 7000);      // exactly 7 days: listed
  invoice("in8", "2025-03-18", "sent", 8000);      // 8 days: not
  invoice("draft", "2025-03-01", "draft", 1000);   // drafts never
  invoice("paid", "2025-03-01", "paid", 1000);     // paid never
  invoice("covered", "2025-03-01", "sent", 3000);  // credited in full
  credit("c1", "covered", "sent", 3000);
  invoice("partly", "2025-03-09", "sent", 10000);  // sent credit lowers it; a draft does not
  credit("c2", "partly", "sent", 2500);
  credit("c3", "partly", "draft", 5000);

  auto got = list("2025-03-10", 7);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (InvoiceNotification{"late", "INV-late", "2024-12-01", -99, true, 10000}));
  EXPECT_EQ(got[1], (InvoiceNotification{"partly", "INV-partly", "2025-03-09", -1, true, 7500}));
  EXPECT_EQ(got[2], (InvoiceNotification{"today", "INV-today", "2025-03-10", 0, false, 5000}));
  EXPECT_EQ(got[3], (InvoiceNotification{"in7", "INV-in7", "2025-03-17", 7, false, 7000}));
}

TEST_F(NotificationsTest, NegativeWindowCountsAsZero) {
  invoice("yesterday", "2025-03-09", "sent", 100);
  invoice("today", "2025-03-10", "sent", 100);
  invoice("tomorrow", "2025-03-11", "sent", 100);
  auto got = list("2025-03-10", -5);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].invoice_id, "yesterday");
  EXPECT_EQ(got[1].invoice_id, "today");
}

TEST_F(NotificationsTest, AnUnreadableDueDateLeavesTheOtherInvoicesListed) {
  invoice("timed", "2025-03-05 10:00:00", "sent", 100);  // SQLite's date() reads it; the strict form does not
  invoice("good", "2025-03-06", "sent", 200);
  invoice("junk", "not a date", "sent", 300);            // date() gives NULL: never qualifies
  auto got = list("2025-03-10", 7);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].invoice_id, "good");
  EXPECT_EQ(got[0].days_until_due, -4);
}

TEST_F(NotificationsTest, TheCommandUsesTheLocalCalendarDay) {
  // 2025-03-10 23:30 UTC is already 2025-03-11 in Amsterdam.
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "Europe/Amsterdam", 1);
  tzset();
  invoice("due10", "2025-03-10", "sent", 4200);
  {
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 10;
    tm.tm_hour = 23;
    tm.tm_min = 30;
    clock::ScopedFixedClock pin(std::chrono::system_clock::from_time_t(timegm(&tm)));
    CallAnswer a = call("get_invoice_notifications", R"({"daysBeforeDue": 7})");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.json,
              R"([{"invoice_id":"due10","invoice_number":"INV-due10","due_date":"2025-03-10","days_until_due":-1,"is_overdue":true,"amount":4200}])");
  }
  if (old_tz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();

  CallAnswer missing = call("get_invoice_notifications", "{}");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.json.find("daysBeforeDue"), std::string::npos);
  CallAnswer no_db = call("get_invoice_notifications", R"({"daysBeforeDue": 7})", false);
  EXPECT_FALSE(no_db.ok);
}

}  // namespace
}  // namespace brevaan::testing
