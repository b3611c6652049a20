// get_invoice_notifications against a real administration: which invoices
// are listed, their outstanding amounts and days, the local "today", and the
// bell's first few with the whole list's count.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "base/clock.h"
#include "commands/commands_support.h"
#include "records/json.h"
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
  // The clock pinned at that moment in UTC (`month` 1-12) for the life of the returned guard.
  static std::unique_ptr<clock::ScopedFixedClock> pin_utc(int year, int month, int day, int hour, int minute = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return std::make_unique<clock::ScopedFixedClock>(std::chrono::system_clock::from_time_t(timegm(&tm)));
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
    auto pin = pin_utc(2025, 3, 10, 23, 30);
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

TEST_F(NotificationsTest, WithALimitAnswersTheFirstOfTheListAndHowManyItHolds) {
  // 2,400 overdue invoices in 2024 (each on its own day of a repeating
  // month, so due dates tie), one due soon, and what never counts: drafts,
  // paid ones, one credited in full, one due beyond the week, and due dates
  // SQLite's date() reads but the strict form does not.
  exec("BEGIN");
  for (int i = 0; i < 2400; ++i) {
    char due[16];
    std::snprintf(due, sizeof due, "2024-%02d-%02d", i % 12 + 1, i % 28 + 1);
    invoice("o" + std::to_string(i), due, "sent", 1000 + i);
    if (i % 10 == 0) invoice("d" + std::to_string(i), due, i % 20 ? "draft" : "paid", 500);
  }
  invoice("soon", "2025-03-12", "sent", 700);
  invoice("later", "2025-03-18", "sent", 800);
  invoice("covered", "2024-06-01", "sent", 3000);
  credit("c1", "covered", "sent", 3000);
  invoice("timed", "2024-01-01 10:00:00", "sent", 900);
  invoice("feb30", "2024-02-30", "sent", 900);
  invoice("julian", "2460000.5", "sent", 900);  // a day number: after every date in the order
  exec("COMMIT");

  auto pin = pin_utc(2025, 3, 10, 12);

  // The call without a limit answers as it always has: every one, a plain list.
  CallAnswer whole = call("get_invoice_notifications", R"({"daysBeforeDue": 7})");
  ASSERT_TRUE(whole.ok) << whole.json;
  auto all = json::parse(whole.json);
  ASSERT_TRUE(all && all->is_array());
  const json::Array& listed = all->as_array();
  ASSERT_EQ(listed.size(), 2401u);
  EXPECT_EQ(*listed.back().find("invoice_id"), json::Value("soon"));

  struct Case {
    int limit;
    size_t shown;
  };
  for (const Case& c : {Case{100, 100}, Case{1, 1}, Case{0, 0}, Case{2401, 2401}, Case{100000, 2401}}) {
    CallAnswer a = call("get_invoice_notifications", R"({"daysBeforeDue": 7, "limit": )" + std::to_string(c.limit) + "}");
    ASSERT_TRUE(a.ok) << c.limit << ": " << a.json.substr(0, 200);
    auto got = json::parse(a.json);
    ASSERT_TRUE(got) << c.limit;
    const json::Value* total = got->find("total");
    const json::Value* first = got->find("notifications");
    ASSERT_TRUE(total && first && first->is_array()) << c.limit;
    EXPECT_EQ(total->as_uint(), 2401u) << c.limit;
    // The first of the same list, in the same order, each entry as it is there.
    EXPECT_EQ(first->as_array(), json::Array(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(c.shown)))
        << c.limit;
  }
  // The hundred the bell shows are small beside the whole list.
  CallAnswer bell = call("get_invoice_notifications", R"({"daysBeforeDue": 7, "limit": 100})");
  EXPECT_LT(bell.json.size() * 20, whole.json.size());

  CallAnswer negative = call("get_invoice_notifications", R"({"daysBeforeDue": 7, "limit": -1})");
  EXPECT_FALSE(negative.ok);
  EXPECT_NE(negative.json.find("Het aantal meldingen kan niet negatief zijn."), std::string::npos) << negative.json;
  CallAnswer not_a_number = call("get_invoice_notifications", R"({"daysBeforeDue": 7, "limit": "100"})");
  EXPECT_FALSE(not_a_number.ok);
}

// A reminder check skips the invoices still in their cooldown: of the list
// without them, the first few whole and of the others the ids in order and
// how many are overdue, together as many as the list holds without them.
TEST_F(NotificationsTest, SkippingTheCooledAnswersTheFirstFewAndTheOthersIds) {
  invoice("o1", "2025-01-05", "sent", 100);
  invoice("o2", "2025-01-06", "sent", 100);
  invoice("o3", "2025-02-01", "sent", 100);
  invoice("o4", "2025-03-09", "sent", 100);
  invoice("today", "2025-03-10", "sent", 100);  // due today: not overdue
  invoice("soon", "2025-03-14", "sent", 100);
  invoice("later", "2025-03-18", "sent", 100);  // beyond the week
  invoice("paid", "2025-01-01", "paid", 100);
  invoice("timed", "2025-02-02 10:00:00", "sent", 100);  // unreadable in the strict form: left out
  auto pin = pin_utc(2025, 3, 10, 12);

  struct Case {
    const char* skip;
    int limit;
    std::vector<std::string> first;
    int64_t total;
    std::string more;
    int64_t more_overdue;
  };
  const Case cases[] = {
      {"[]", 2, {"o1", "o2"}, 6, R"(["o3","o4","today","soon"])", 2},
      {R"(["o1","o3","nobody"])", 2, {"o2", "o4"}, 4, R"(["today","soon"])", 0},
      {R"(["o1","o2"])", 0, {}, 4, R"(["o3","o4","today","soon"])", 2},
      {R"(["o1","o2","o3","o4","today","soon"])", 5, {}, 0, "[]", 0},
      {"[]", 100, {"o1", "o2", "o3", "o4", "today", "soon"}, 6, "[]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.skip) + " limit " + std::to_string(c.limit));
    CallAnswer a = call("get_invoice_notifications", std::string(R"({"daysBeforeDue": 7, "limit": )") +
                                                         std::to_string(c.limit) + R"(, "skipIds": )" + c.skip + "}");
    ASSERT_TRUE(a.ok) << a.json;
    auto got = json::parse(a.json);
    ASSERT_TRUE(got.ok()) << a.json;
    std::vector<std::string> first;
    for (const json::Value& n : got->find("notifications")->as_array())
      first.push_back(n.find("invoice_id")->as_string());
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(got->find("total")->as_uint(), static_cast<uint64_t>(c.total));
    EXPECT_EQ(json::to_string(*got->find("more")), c.more);
    EXPECT_EQ(got->find("more_overdue")->as_uint(), static_cast<uint64_t>(c.more_overdue));
  }
  // Each of the first whole, as the list gives it.
  CallAnswer whole = call("get_invoice_notifications", R"({"daysBeforeDue": 7})");
  CallAnswer skipped = call("get_invoice_notifications", R"({"daysBeforeDue": 7, "limit": 1, "skipIds": ["o1"]})");
  auto list = json::parse(whole.json);
  auto part = json::parse(skipped.json);
  ASSERT_TRUE(list.ok() && part.ok());
  EXPECT_EQ(part->find("notifications")->as_array().at(0), list->as_array().at(1));

  const struct {
    const char* args;
    const char* text;
  } refused[] = {
      {R"({"daysBeforeDue": 7, "skipIds": []})", "Meldingen overslaan kan alleen met een aantal meldingen."},
      {R"({"daysBeforeDue": 7, "limit": 5, "skipIds": "o1"})",
       "De over te slaan meldingen moeten een lijst van factuur-id's zijn."},
      {R"({"daysBeforeDue": 7, "limit": 5, "skipIds": ["o1", 2]})",
       "De over te slaan meldingen moeten een lijst van factuur-id's zijn."},
      {R"({"daysBeforeDue": 7, "limit": -1, "skipIds": []})", "Het aantal meldingen kan niet negatief zijn."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.args);
    CallAnswer a = call("get_invoice_notifications", r.args);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.json.find(r.text), std::string::npos) << a.json;
  }
}

}  // namespace
}  // namespace brevaan::testing
