// The period reports and the dashboard figures against a real administration
// holding a few years of invoices, credit notes and expenses. Calls go
// through the program's command table, so the answers are the JSON the UI
// receives.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/clock.h"
#include "commands_support.h"

namespace brevaan::testing {
namespace {

using std::chrono::sys_days;

// Holds a small administration whose rows each put one rule to the test. The expected figures in
// the tests are worked out from these rows, so changing one amount or date here changes several of
// them.
class ReportsTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    exec("INSERT INTO businesses (id, company_id, name, country) VALUES ('b1', '" + company() + "', 'Klant', 'NL')");
    // id, status, invoice_date, paid_at, subtotal, total
    invoice("i1", "paid", "2023-12-20", "'2024-01-05T10:00:00+00:00'", 10000, 12100);
    // The last half hour of March in UTC, so it must still count in March and in the first
    // quarter.
    invoice("i2", "paid", "2024-02-10", "'2024-03-31T23:30:00+00:00'", 20000, 24200);
    // Paid at 00:30 Dutch summer time on 1 April: 22:30 UTC on 31 March.
    invoice("i3", "paid", "2024-04-01", "'2024-04-01T00:30:00+02:00'", 5000, 6050);
    // Unpaid, so it brings no revenue but does count as outstanding. A later test marks it paid.
    invoice("i4", "sent", "2024-05-01", "NULL", 7000, 8470);
    // The only document dated in 2022, so that year appears in a list only if a draft was counted.
    invoice("i5", "draft", "2022-06-01", "NULL", 9999, 9999);
    invoice("i6", "paid", "2025-07-15", "'2025-07-20T09:00:00+00:00'", 30000, 36300);
    // Credited below by 1500 against a total of 1000, so it must add 0 to what is outstanding.
    invoice("i7", "sent", "2024-06-01", "NULL", 1000, 1000);
    // id, invoice, status, date, subtotal, total
    credit_note("cn1", "i1", "sent", "2024-05-15", 2000, 2420);   // on a paid invoice: May lowers
    credit_note("cn2", "i2", "draft", "2024-03-01", 20000, 24200);  // a draft counts nowhere
    credit_note("cn3", "i4", "sent", "2021-03-01", 2000, 2420);   // invoice not paid: only its year
    credit_note("cn4", "i7", "sent", "2024-06-02", 1500, 1500);   // more than the invoice
    // Large enough to wipe out i4 completely, so a draft counted by mistake would bring the
    // outstanding amount to 0.
    credit_note("cn5", "i4", "draft", "2024-06-03", 7000, 8470);
    // id, date, paid_at, amount, category
    expense("e1", "2024-01-10", "'2024-02-01T08:00:00+00:00'", 1000, "Software");
    // Together with e1, which was bought in January but paid in February, this makes 4000 for
    // February.
    expense("e2", "2024-02-11", "'2024-02-15T08:00:00+00:00'", 3000, "Reiskosten");
    expense("e3", "2020-05-05", "NULL", 999, "Software");  // unpaid: only its year
    expense("e4", "gisteren", "NULL", 1, "Software");      // an unreadable date
    // The only payment in the last quarter. It gives that quarter expenses without any revenue.
    expense("e5", "2024-11-01", "'2024-11-02T08:00:00+00:00'", 500, "Software");
    expense("e6", "2024-03-09", "'2024-03-10T08:00:00+00:00'", 10000, "Kantoor");
  }

  static std::string company() { return kTestCompanyId; }

  // The payment moment is pasted in as SQL, not as a value: callers pass NULL or a text that
  // already has its quotes. The VAT is what remains of the total, so i1 stores 12100 - 10000 =
  // 2100. The due date equals the invoice date.
  void invoice(const std::string& id, const std::string& status, const std::string& date,
               const std::string& paid_at, int64_t subtotal, int64_t total) {
    exec("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
         "subtotal, vat_total, total, paid_at) VALUES ('" + id + "', '" + company() + "', 'b1', 'INV-" + id +
         "', '" + date + "', '" + date + "', '" + status + "', " + std::to_string(subtotal) + ", " +
         std::to_string(total - subtotal) + ", " + std::to_string(total) + ", " + paid_at + ")");
  }
  // Names its invoice by id, so that invoice must be stored first; whether the note lowers revenue
  // depends on the invoice's status.
  void credit_note(const std::string& id, const std::string& invoice_id, const std::string& status,
                   const std::string& date, int64_t subtotal, int64_t total) {
    exec("INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number, "
         "credit_note_date, status, subtotal, vat_total, total) VALUES ('" + id + "', '" + company() +
         "', 'b1', '" + invoice_id + "', 'CN-" + id + "', '" + date + "', '" + status + "', " +
         std::to_string(subtotal) + ", " + std::to_string(total - subtotal) + ", " + std::to_string(total) + ")");
  }
  // As with invoice(), the payment moment is SQL text with its own quotes, or NULL for an unpaid
  // expense. The amount is stored with no VAT.
  void expense(const std::string& id, const std::string& date, const std::string& paid_at, int64_t amount,
               const std::string& category) {
    exec("INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, "
         "payment_method, paid_at) VALUES ('" + id + "', '" + company() + "', '" + date + "', 'Uitgave " + id +
         "', " + std::to_string(amount) + ", 0, '" + category + "', 'card', " + paid_at + ")");
  }

  // Runs a command that is expected to succeed. The check is not fatal: after a failure the
  // error's JSON is returned, and the caller's comparison then shows it as well.
  std::string ok(const std::string& command, const std::string& args) {
    CallAnswer a = call(command, args);
    EXPECT_TRUE(a.ok) << command << " " << args << ": " << a.json;
    return a.json;
  }
};

TEST_F(ReportsTest, PeriodListsHoldOnlyPeriodsWithDataAndSkipAnUnreadableDate) {
  // 2023 from an invoice date, 2021 from a credit note on an unpaid invoice,
  // 2020 from an unpaid expense; not the draft's 2022, not "gisteren".
  EXPECT_EQ(ok("get_available_years", "{}"), "[2025,2024,2023,2021,2020]");
  // March holds a payment at 23:30 UTC and one at 00:30 +02:00 on 1 April;
  // May only a credit note.
  EXPECT_EQ(ok("get_available_months", R"({"year":2024})"), "[1,2,3,5,11]");
  // The second quarter is there only through the credit note of May on a paid invoice. Nothing was
  // paid or credited in the third.
  EXPECT_EQ(ok("get_available_quarters", R"({"year":2024})"), "[1,2,4]");
  // The year is offered because of a sent credit note, yet no month is, since the invoice it
  // credits is not paid and the note lowers no revenue.
  EXPECT_EQ(ok("get_available_months", R"({"year":2021})"), "[]");
  EXPECT_EQ(ok("get_available_quarters", R"({"year":2025})"), "[3]");
}

// Links the list of years to the reports: a year in which a sum is not empty has to be offered,
// even when no document is dated in it.
TEST_F(ReportsTest, EveryYearAFigureCountsInIsOffered) {
  // Dated in December, paid in January: its revenue counts in the next year.
  invoice("i8", "paid", "2025-12-20", "'2026-01-02T09:00:00+00:00'", 4000, 4840);
  // An expense bought at the end of 2026 and paid in 2027.
  expense("e7", "2026-12-28", "'2027-01-03T08:00:00+00:00'", 700, "Software");
  // A payment moment of an invoice that is not paid counts nowhere.
  invoice("i9", "sent", "2025-02-01", "'2028-01-01T00:00:00+00:00'", 100, 100);
  // 2026 comes from the payment of i8 and the purchase date of e7, and 2027 only from the payment
  // of e7. 2028 stays out.
  EXPECT_EQ(ok("get_available_years", "{}"), "[2027,2026,2025,2024,2023,2021,2020]");
  // Revenue is the subtotal, so 4000 and not the 4840 including VAT.
  EXPECT_EQ(ok("get_monthly_revenue", R"({"year":2026})"), R"([{"month":"01","revenue":4000}])");
  EXPECT_EQ(ok("get_monthly_expenses", R"({"year":2027})"), R"([{"month":"01","total":700}])");
}

// The years are kept as the documents are written; after every kind of write
// they are what a pass over every document gives.
TEST_F(ReportsTest, YearsFollowEveryWriteAsAPassOverAllDocumentsGivesThem) {
  // Gathers the years from five sources: dates of invoices that are not drafts, payments of paid
  // invoices, purchase and payment dates of expenses, and dates of sent credit notes. UNION
  // removes doubles, and the NULL checks drop dates that cannot be read. The result is one text
  // such as 2025,2024, the answer of the command without its brackets.
  const char* every_document =
      "SELECT group_concat(year, ',') FROM (SELECT DISTINCT CAST(strftime('%Y', invoice_date) AS INTEGER) AS year "
      "FROM invoices WHERE status != 'draft' AND strftime('%Y', invoice_date) IS NOT NULL "
      "UNION SELECT CAST(strftime('%Y', paid_at) AS INTEGER) FROM invoices "
      "WHERE status = 'paid' AND paid_at IS NOT NULL AND strftime('%Y', paid_at) IS NOT NULL "
      "UNION SELECT CAST(strftime('%Y', date) AS INTEGER) FROM expenses WHERE strftime('%Y', date) IS NOT NULL "
      "UNION SELECT CAST(strftime('%Y', paid_at) AS INTEGER) FROM expenses "
      "WHERE paid_at IS NOT NULL AND strftime('%Y', paid_at) IS NOT NULL "
      "UNION SELECT CAST(strftime('%Y', credit_note_date) AS INTEGER) FROM credit_notes "
      "WHERE status = 'sent' AND strftime('%Y', credit_note_date) IS NOT NULL ORDER BY year DESC)";
  // The writes build on one another in the same database, so each list of years holds only after
  // the writes above it. Moving or removing a case changes the lists that follow. At the end the
  // credit notes are deleted before the invoices they refer to.
  struct Case {
    std::string write;
    const char* years;
  } cases[] = {
      {"", "[2025,2024,2023,2021,2020]"},
      {"UPDATE invoices SET status = 'sent' WHERE id = 'i5'", "[2025,2024,2023,2022,2021,2020]"},
      {"UPDATE invoices SET status = 'draft' WHERE id = 'i5'", "[2025,2024,2023,2021,2020]"},
      // 00:30 on New Year's Day at +02:00 is still the old year in UTC.
      {"UPDATE invoices SET invoice_date = '2026-01-01', paid_at = '2027-01-01T00:30:00+02:00' WHERE id = 'i6'",
       "[2026,2024,2023,2021,2020]"},
      {"UPDATE invoices SET status = 'sent', paid_at = NULL WHERE id = 'i1'", "[2026,2024,2023,2021,2020]"},
      {"UPDATE invoices SET invoice_date = '2019-01-01' WHERE id = 'i1'", "[2026,2024,2021,2020,2019]"},
      {"UPDATE expenses SET date = '2018-02-02' WHERE id = 'e4'", "[2026,2024,2021,2020,2019,2018]"},
      {"UPDATE expenses SET date = 'ooit' WHERE id = 'e4'", "[2026,2024,2021,2020,2019]"},
      {"UPDATE expenses SET paid_at = '2030-01-01T00:00:00+00:00' WHERE id = 'e3'",
       "[2030,2026,2024,2021,2020,2019]"},
      {"UPDATE credit_notes SET status = 'sent', credit_note_date = '2017-03-01' WHERE id = 'cn2'",
       "[2030,2026,2024,2021,2020,2019,2017]"},
      {"DELETE FROM credit_notes WHERE id = 'cn3'", "[2030,2026,2024,2020,2019,2017]"},
      {"DELETE FROM invoices WHERE id = 'i6'", "[2030,2024,2020,2019,2017]"},
      {"INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
       "subtotal, vat_total, total) VALUES ('i8', '" + company() + "', 'b1', 'INV-i8', 'ooit', 'ooit', 'sent', 1, 0, 1)",
       "[2030,2024,2020,2019,2017]"},
      {"DELETE FROM expenses", "[2024,2019,2017]"},
      {"DELETE FROM credit_notes; DELETE FROM invoices", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    // The first case has no write and checks the years of the fixture as stored.
    if (!c.write.empty()) exec(c.write);
    // Held to a list written out by hand as well as to the query, so a mistake shared by the query
    // and the program would still show.
    EXPECT_EQ(ok("get_available_years", "{}"), c.years);
    const std::string pass = scalar(every_document);
    // group_concat over no rows gives NULL, which scalar() returns as the text NULL. That has to
    // become the empty list once the last documents are gone.
    EXPECT_EQ(ok("get_available_years", "{}"), "[" + (pass == "NULL" ? std::string() : pass) + "]");
  }
}

// Each set of arguments goes to both reports, since they narrow the period in the same way. A null
// quarter or month must act as one left out.
TEST_F(ReportsTest, RevenueAndCategoriesNarrowToQuarterOrMonthWithTheQuarterWinning) {
  struct Case {
    const char* args;
    const char* revenue;
    const char* categories;
  };
  // March is 20000 + 5000, where the second payment falls in March only once its offset is
  // applied. Software is 1000 + 500 over the year and 1000 in the first quarter, as the 500 was
  // paid in November. Categories come with the largest total first, months in calendar order.
  const Case cases[] = {
      {R"({"year":2024})",
       R"([{"month":"01","revenue":10000},{"month":"03","revenue":25000},{"month":"05","revenue":-2000}])",
       R"([{"category":"Kantoor","total":10000},{"category":"Reiskosten","total":3000},)"
       R"({"category":"Software","total":1500}])"},
      {R"({"year":2024,"quarter":null,"month":null})",
       R"([{"month":"01","revenue":10000},{"month":"03","revenue":25000},{"month":"05","revenue":-2000}])",
       R"([{"category":"Kantoor","total":10000},{"category":"Reiskosten","total":3000},)"
       R"({"category":"Software","total":1500}])"},
      {R"({"year":2024,"quarter":1})", R"([{"month":"01","revenue":10000},{"month":"03","revenue":25000}])",
       R"([{"category":"Kantoor","total":10000},{"category":"Reiskosten","total":3000},)"
       R"({"category":"Software","total":1000}])"},
      {R"({"year":2024,"month":3})", R"([{"month":"03","revenue":25000}])", R"([{"category":"Kantoor","total":10000}])"},
      // Both given: only the quarter counts.
      {R"({"year":2024,"quarter":2,"month":3})", R"([{"month":"05","revenue":-2000}])", "[]"},
      {R"({"year":2024,"quarter":4})", "[]", R"([{"category":"Software","total":500}])"},
      {R"({"year":2023})", "[]", "[]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ok("get_monthly_revenue", c.args), c.revenue) << c.args;
    EXPECT_EQ(ok("get_expenses_by_category", c.args), c.categories) << c.args;
  }
}

// February is 1000 + 3000, counted by payment. The expense e3, not paid, and e4, with an
// unreadable date, appear nowhere.
TEST_F(ReportsTest, MonthlyExpensesCoverTheWholeYear) {
  const char* want = R"([{"month":"02","total":4000},{"month":"03","total":10000},{"month":"11","total":500}])";
  EXPECT_EQ(ok("get_monthly_expenses", R"({"year":2024})"), want);
  EXPECT_EQ(ok("get_monthly_expenses", R"({"year":2025})"), "[]");
}

// The clock stands in December while the payment dates given lie in October. The sums must follow
// the date given and leave the month of marking untouched.
TEST_F(ReportsTest, APaymentMarkedLaterCountsInTheMonthItWasPaid) {
  using namespace std::chrono;
  // Marked in December, paid in October: the invoice i4 (sent, dated 1 May)
  // and the expense e3 (dated 2020, unpaid).
  {
    // Pinned only within this block, so it is released before the October clock below takes over.
    clock::ScopedFixedClock pinned(sys_days{2024y / December / 10} + hours(9));
    EXPECT_EQ(ok("update_invoice_status", R"({"invoiceId":"i4","status":"paid","paymentDate":"2024-10-15"})"), "null");
    EXPECT_EQ(ok("mark_expense_as_paid", R"({"expenseId":"e3","paymentDate":"2024-10-20"})"), "null");
    // Only a day is passed in, and it is stored as noon UTC of that day, not as the clock's 09:00.
    EXPECT_EQ(scalar("SELECT paid_at FROM invoices WHERE id = 'i4'"), "2024-10-15T12:00:00+00:00");
    EXPECT_EQ(scalar("SELECT paid_at FROM expenses WHERE id = 'e3'"), "2024-10-20T12:00:00+00:00");
    // Nothing is outstanding now: i4 is paid and i7 is credited beyond its total. The year holds
    // 10000 + 25000 - 2000 and the 7000 of i4. The sent credit note on i4 is dated 2021, so it
    // does not lower 2024.
    EXPECT_EQ(ok("get_dashboard_stats", R"({"companyId":")" + company() + R"("})"),
              R"({"outstanding_invoices":0,"revenue_this_month":0,"revenue_this_year":40000,)"
              R"("expenses_this_month":0,"profit_this_month":0})");
  }
  EXPECT_EQ(ok("get_monthly_revenue", R"({"year":2024,"month":10})"), R"([{"month":"10","revenue":7000}])");
  EXPECT_EQ(ok("get_monthly_expenses", R"({"year":2024})"),
            R"([{"month":"02","total":4000},{"month":"03","total":10000},{"month":"10","total":999},)"
            R"({"month":"11","total":500}])");
  // Late on the last day of October, so the month's figures must now show both payments.
  clock::ScopedFixedClock october(sys_days{2024y / October / 31} + hours(23));
  // The profit is the month's revenue less its expenses, 7000 - 999 = 6001.
  EXPECT_EQ(ok("get_dashboard_stats", R"({"companyId":")" + company() + R"("})"),
            R"({"outstanding_invoices":0,"revenue_this_month":7000,"revenue_this_year":40000,)"
            R"("expenses_this_month":999,"profit_this_month":6001})");
}

// Giving sinceYear changes the form of the month from 03 to 2024-03, even when it equals year.
// Without it, or with null, the short form stays. Otherwise months of different years could not be
// told apart.
TEST_F(ReportsTest, MonthlySumsOverSeveralYearsNameEachMonthWithItsYear) {
  struct Case {
    const char* command;
    const char* args;
    const char* want;
  };
  // A month without figures is left out and not filled with 0, so a span of three years can still
  // give a short list or an empty one.
  const Case cases[] = {
      {"get_monthly_revenue", R"({"year":2025,"sinceYear":2024})",
       R"([{"month":"2024-01","revenue":10000},{"month":"2024-03","revenue":25000},)"
       R"({"month":"2024-05","revenue":-2000},{"month":"2025-07","revenue":30000}])"},
      // The narrowing holds in every year of the span.
      {"get_monthly_revenue", R"({"year":2025,"sinceYear":2023,"quarter":3})", R"([{"month":"2025-07","revenue":30000}])"},
      {"get_monthly_revenue", R"({"year":2025,"sinceYear":2024,"month":5})", R"([{"month":"2024-05","revenue":-2000}])"},
      // Invoiced in December 2023, paid in January: nothing in 2023 alone.
      {"get_monthly_revenue", R"({"year":2023,"sinceYear":2023})", "[]"},
      {"get_monthly_revenue", R"({"year":2024,"sinceYear":null})",
       R"([{"month":"01","revenue":10000},{"month":"03","revenue":25000},{"month":"05","revenue":-2000}])"},
      {"get_monthly_expenses", R"({"year":2025,"sinceYear":2023})",
       R"([{"month":"2024-02","total":4000},{"month":"2024-03","total":10000},{"month":"2024-11","total":500}])"},
      {"get_monthly_expenses", R"({"year":2024,"sinceYear":2024})",
       R"([{"month":"2024-02","total":4000},{"month":"2024-03","total":10000},{"month":"2024-11","total":500}])"},
  };
  for (const Case& c : cases) EXPECT_EQ(ok(c.command, c.args), c.want) << c.command << " " << c.args;
  // A span that starts after it ends is refused by both commands, with a message meant for the
  // user, and not answered with an empty list.
  for (const char* command : {"get_monthly_revenue", "get_monthly_expenses"}) {
    CallAnswer a = call(command, R"({"year":2024,"sinceYear":2025})");
    EXPECT_FALSE(a.ok) << command;
    // The error is JSON as well, so the quotes around the message are part of the expected text.
    EXPECT_EQ(a.json, R"("Het beginjaar mag niet na het eindjaar liggen.")") << command;
  }
}

// The year must arrive as a number. A text is not converted, even when it reads as one, and the
// error names the argument at fault.
TEST_F(ReportsTest, AYearSentAsTextIsRefusedBeforeAnyQuery) {
  CallAnswer a = call("get_monthly_revenue", R"({"year":"2024"})");
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.json.find("year"), std::string::npos) << a.json;
}

// Pins the clock on different days over the same rows, so only the month and year figures move.
// The outstanding amount does not depend on the day.
TEST_F(ReportsTest, DashboardFiguresFollowTheProgramsClock) {
  struct Case {
    sys_days day;
    const char* want;
  };
  using namespace std::chrono;
  // Outstanding: i4 8470 less its sent credit note 2420 (not the draft);
  // i7 is credited beyond its total and adds 0.
  const Case cases[] = {
      {sys_days{2024y / March / 31},
       R"({"outstanding_invoices":6050,"revenue_this_month":25000,"revenue_this_year":33000,)"
       R"("expenses_this_month":10000,"profit_this_month":15000})"},
      // A month with only a credit note on a paid invoice: negative revenue.
      {sys_days{2024y / May / 20},
       R"({"outstanding_invoices":6050,"revenue_this_month":-2000,"revenue_this_year":33000,)"
       R"("expenses_this_month":0,"profit_this_month":-2000})"},
      {sys_days{2026y / January / 1},
       R"({"outstanding_invoices":6050,"revenue_this_month":0,"revenue_this_year":0,)"
       R"("expenses_this_month":0,"profit_this_month":0})"},
  };
  for (const Case& c : cases) {
    // At 23:45 UTC on 31 March it is already 1 April in Dutch summer time. The expected figures
    // are those of March, so the month follows UTC.
    clock::ScopedFixedClock pinned(c.day + hours(23) + minutes(45));
    EXPECT_EQ(ok("get_dashboard_stats", R"({"companyId":")" + company() + R"("})"), c.want);
  }
  // March is a month in which the test company has figures, so the zeros below can only come from
  // asking for another company.
  clock::ScopedFixedClock pinned(sys_days{2024y / March / 31});
  // A company id that does not exist gives zeros and no error.
  EXPECT_EQ(ok("get_dashboard_stats", R"({"companyId":"someone-else"})"),
            R"({"outstanding_invoices":0,"revenue_this_month":0,"revenue_this_year":0,)"
            R"("expenses_this_month":0,"profit_this_month":0})");
}

}  // namespace
}  // namespace brevaan::testing
