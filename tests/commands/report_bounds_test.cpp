// The report and dashboard sums compare stored dates with bounds around the
// period before strftime() decides; payments on either side of a year's or a
// month's edge, with offsets that move them across it, and dates strftime()
// cannot read must count exactly as strftime() alone counts them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/clock.h"
#include "commands/dashboard.h"
#include "commands/dashboard_queries.h"
#include "commands/reports_queries.h"
#include "commands_support.h"

namespace brevaan::testing {
namespace {

// The payment moments of the fixture, each on one paid invoice, one sent
// credit note on a paid invoice (its date part) and one paid expense.
const char* const kMoments[] = {
    "2024-11-30T23:59:59+00:00", "2024-12-01T00:00:00+00:00", "2024-12-31T23:59:59+00:00",
    "2025-01-01T00:00:00+00:00", "2025-01-01T00:30:00+02:00",  // 31 December in UTC
    "2024-12-31T23:30:00-02:00",                                // 1 January in UTC
    "2025-02-28T12:00:00+00:00", "2025-03-01T00:00:00+00:00", "2025-03-31T23:30:00+00:00",
    "2025-04-01T00:30:00+02:00", "2025-12-31", "2026-01-01 08:00:00",
    "2025-13-01T00:00:00+00:00",  // no such month: strftime gives NULL
    "gisteren"};

// Stores each moment three times over, with amounts that tell the documents apart: moment n gives
// an invoice of 1000 n, a credit note of n and an expense of 100 n. A payment counted in the wrong
// period therefore changes a sum by an amount that points to it.
class ReportBoundsTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    const std::string company = kTestCompanyId;
    exec("INSERT INTO businesses (id, company_id, name) VALUES ('b1', '" + company + "', 'Klant')");
    int n = 0;
    for (const char* moment : kMoments) {
      // Numbered from 1, so no document has amount 0 and would drop out of a sum unnoticed.
      const std::string k = std::to_string(++n), at = moment;
      // Cutting the time also cuts the offset, so a credit note can fall in another month than the
      // payment of its invoice. Moment 10, 00:30 at +02:00 on 1 April 2025, is a payment in March
      // but a credit note of 1 April. "gisteren" is shorter than ten characters and stays whole.
      const std::string day = at.substr(0, 10);
      // Invoice date and due date are the same for all of them, so only paid_at decides where an
      // invoice counts.
      exec("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
           "subtotal, vat_total, total, paid_at) VALUES ('i" + k + "', '" + company + "', 'b1', 'F-" + k +
           "', '2024-01-01', '2024-01-01', 'paid', " + std::to_string(1000 * n) + ", 0, 0, '" + at + "')");
      // Follows its invoice, which it names as the original. That invoice is paid, as the revenue
      // sums require of a credited invoice.
      exec("INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number, "
           "credit_note_date, status, subtotal, vat_total, total) VALUES ('c" + k + "', '" + company +
           "', 'b1', 'i" + k + "', 'C-" + k + "', '" + (day == "gisteren" ? at : day) + "', 'sent', " +
           std::to_string(n) + ", 0, 0)");
      // The remainder of n by 3 spreads the expenses over Cat0, Cat1 and Cat2, so the category
      // report has several groups to add up and to order.
      exec("INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method, "
           "paid_at) VALUES ('e" + k + "', '" + company + "', '2024-01-01', 'Uitgave', " + std::to_string(100 * n) +
           ", 0, 'Cat" + std::to_string(n % 3) + "', 'card', '" + at + "')");
    }
  }

  // The figures as strftime() alone gives them, in the rows() form.
  std::vector<std::string> reference_revenue(const std::string& year, const std::string& filter_paid,
                                             const std::string& filter_cn) {
    // Sums paid invoices by payment month and sent credit notes, as negative amounts, by their own
    // date, then merges the two per month. Each half takes its own filter because the date column
    // differs. An unreadable date gives NULL, which equals no year, so it drops out. For March
    // 2025 that is 8000 + 9000 + 10000 less 8 + 9, so 26983.
    return rows("SELECT month, SUM(revenue) FROM (SELECT strftime('%m', paid_at) as month, SUM(subtotal) as revenue "
                "FROM invoices WHERE strftime('%Y', paid_at) = '" + year + "' AND status = 'paid'" + filter_paid +
                " GROUP BY month UNION ALL SELECT strftime('%m', cn.credit_note_date) as month, -SUM(cn.subtotal) "
                "FROM credit_notes cn JOIN invoices i ON i.id = cn.original_invoice_id WHERE "
                "strftime('%Y', cn.credit_note_date) = '" + year + "' AND cn.status = 'sent' AND i.status = 'paid'" +
                filter_cn + " GROUP BY month) GROUP BY month ORDER BY month");
  }
};

TEST_F(ReportBoundsTest, SumsAndPeriodListsAreThoseOfStrftimeAlone) {
  // No payment falls in 2023, so that year checks that both sides give empty lists.
  for (int32_t year : {2023, 2024, 2025, 2026}) {
    const std::string y = std::to_string(year);
    // The whole year, the first and last quarter, and the first, third and last month: the periods
    // whose edges the moments lie around.
    for (auto [quarter, month] : std::vector<std::pair<std::optional<int32_t>, std::optional<int32_t>>>{
             {std::nullopt, std::nullopt}, {1, std::nullopt}, {4, std::nullopt}, {std::nullopt, 1},
             {std::nullopt, 3}, {std::nullopt, 12}}) {
      // A 0 in the trace stands for a quarter or month that is not given.
      SCOPED_TRACE(y + " q" + std::to_string(quarter.value_or(0)) + " m" + std::to_string(month.value_or(0)));
      auto revenue = db::query_monthly_revenue(conn(), year, quarter, month);
      ASSERT_TRUE(revenue.ok()) << revenue.error();
      std::vector<std::string> got;
      // Written as month, bar, sum, the way rows() joins its columns, so the lists can be compared
      // as texts and in order.
      for (const auto& r : *revenue) got.push_back(r.month + "|" + std::to_string(r.revenue));
      // Invoices and credit notes are narrowed on different columns, so the filter is built once
      // for each.
      EXPECT_EQ(got, reference_revenue(y, db::period_filter("paid_at", quarter, month),
                                       db::period_filter("cn.credit_note_date", quarter, month)));

      auto categories = db::query_expenses_by_category(conn(), year, quarter, month);
      ASSERT_TRUE(categories.ok()) << categories.error();
      got.clear();
      for (const auto& c : *categories) got.push_back(c.category + "|" + std::to_string(c.total));
      // The order counts too, largest total first. For the whole of 2025 the moments 4 and 6 to 11
      // count, giving Cat1 2100, Cat2 1900 and Cat0 1500.
      EXPECT_EQ(got, rows("SELECT category, SUM(amount) as total FROM expenses WHERE strftime('%Y', paid_at) = '" +
                          y + "' AND paid_at IS NOT NULL" + db::period_filter("paid_at", quarter, month) +
                          " GROUP BY category ORDER BY total DESC"));
    }
    // Takes no quarter or month, so it runs once per year, outside the loop over periods.
    auto expenses = db::query_monthly_expenses(conn(), year);
    ASSERT_TRUE(expenses.ok());
    std::vector<std::string> got;
    for (const auto& e : *expenses) got.push_back(e.month + "|" + std::to_string(e.total));
    EXPECT_EQ(got, rows("SELECT strftime('%m', paid_at) as month, SUM(amount) FROM expenses WHERE strftime('%Y', "
                        "paid_at) = '" + y + "' AND paid_at IS NOT NULL GROUP BY month ORDER BY month"));

    auto months = db::query_available_months(conn(), year);
    ASSERT_TRUE(months.ok());
    got.clear();
    for (int32_t m : *months) got.push_back(std::to_string(m));
    // The cast turns "03" into 3, matching the numbers returned. Credit notes are taken here
    // without looking at status, which works because those in this fixture are all sent and on
    // paid invoices. April 2025 is listed through credit note 10 alone.
    EXPECT_EQ(got, rows("SELECT DISTINCT CAST(strftime('%m', paid_at) AS INTEGER) as month FROM invoices WHERE "
                        "strftime('%Y', paid_at) = '" + y + "' AND status = 'paid' UNION SELECT DISTINCT "
                        "CAST(strftime('%m', paid_at) AS INTEGER) FROM expenses WHERE strftime('%Y', paid_at) = '" +
                        y + "' UNION SELECT DISTINCT CAST(strftime('%m', credit_note_date) AS INTEGER) FROM "
                        "credit_notes WHERE strftime('%Y', credit_note_date) = '" + y + "' ORDER BY month"));
  }
}

// Asks the dashboard queries for each month that holds a readable moment and for the years around
// them. The period text also decides which query runs: four characters is a year, seven a month.
TEST_F(ReportBoundsTest, DashboardFiguresOfEveryMonthAreThoseOfStrftimeAlone) {
  const std::string company = kTestCompanyId;
  for (const char* period : {"2024-11", "2024-12", "2025-01", "2025-02", "2025-03", "2025-04", "2025-12", "2026-01",
                             "2024", "2025", "2026"}) {
    SCOPED_TRACE(period);
    const std::string p = period;
    // The format must yield a text of the same shape as the period, since the two are compared as
    // they stand.
    const std::string f = p.size() == 4 ? "%Y" : "%Y-%m";
    auto revenue = p.size() == 4 ? db::query_dashboard_revenue_this_year(conn(), company, p)
                                 : db::query_dashboard_revenue_this_month(conn(), company, p);
    ASSERT_TRUE(revenue.ok()) << revenue.error();
    // Each half has its own COALESCE, because a sum over no rows is NULL and would make the whole
    // difference NULL. April 2025 has no payment and one credit note, giving 0 - 10. December 2024
    // gives 2000 + 3000 + 5000 less 2 + 3 + 6, so 9989.
    EXPECT_EQ(std::to_string(*revenue),
              scalar("SELECT COALESCE((SELECT SUM(subtotal) FROM invoices WHERE company_id = '" + company +
                     "' AND status = 'paid' AND strftime('" + f + "', paid_at) = '" + p +
                     "'), 0) - COALESCE((SELECT SUM(cn.subtotal) FROM credit_notes cn JOIN invoices i ON i.id = "
                     "cn.original_invoice_id WHERE cn.company_id = '" + company + "' AND cn.status = 'sent' AND "
                     "i.status = 'paid' AND strftime('" + f + "', cn.credit_note_date) = '" + p + "'), 0)"));
    // The expenses query is only asked about months.
    if (p.size() == 4) continue;
    auto expenses = db::query_dashboard_expenses_this_month(conn(), company, p);
    ASSERT_TRUE(expenses.ok());
    EXPECT_EQ(std::to_string(*expenses),
              scalar("SELECT COALESCE(SUM(amount), 0) FROM expenses WHERE company_id = '" + company +
                     "' AND paid_at IS NOT NULL AND strftime('%Y-%m', paid_at) = '" + p + "'"));
  }
}

// Crosses five invoice statuses with five ways of being credited and checks the sum twice, against
// a figure worked out by hand and against a plain read of the tables. The fixture's own invoices
// are all paid and add nothing.
TEST_F(ReportBoundsTest, OutstandingIsThatOfEveryOpenInvoiceReadWithoutIndexes) {
  const std::string company = kTestCompanyId;
  // A second company with a relation of its own, to show that its invoices stay out of the first
  // company's figure. Both must exist before the invoice that names them.
  exec("INSERT INTO companies (id, name, legal_form, address, country) VALUES ('other', 'Ander', 'bv', 'Weg 1', 'NL')");
  exec("INSERT INTO businesses (id, company_id, name) VALUES ('b2', 'other', 'Klant')");
  // Each status with each way of being credited; every invoice totals 10000.
  struct Credit {
    // Becomes part of the invoice id, such as o-sent-part, so it must be unique within the table.
    const char* name;
    std::vector<std::pair<const char*, int>> notes;  // status, total
  };
  // Only sent notes lower what is open: mixed leaves 10000 - 1000 = 9000 and draft leaves the full
  // 10000. In beyond the credit exceeds the invoice, which then counts as 0 and not as -2500.
  const Credit credits[] = {{"none", {}},
                            {"part", {{"sent", 2500}}},
                            {"beyond", {{"sent", 12500}}},
                            {"draft", {{"draft", 4000}}},
                            {"mixed", {{"sent", 1000}, {"draft", 3000}}}};
  // Counts on across all invoices, so the ids of the credit notes stay unique. The prefix oc keeps
  // them apart from the fixture's c1, c2 and so on.
  int n = 0;
  for (const char* status : {"draft", "sent", "paid", "overdue", "cancelled"}) {
    for (const Credit& credit : credits) {
      const std::string id = std::string("o-") + status + "-" + credit.name;
      exec("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
           "subtotal, vat_total, total) VALUES ('" + id + "', '" + company + "', 'b1', 'O-" + id + "', "
           "'2025-01-01', '2025-01-31', '" + status + "', 10000, 0, 10000)");
      for (const auto& [note_status, total] : credit.notes) {
        const std::string k = std::to_string(++n);
        exec("INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number, "
             "credit_note_date, status, subtotal, vat_total, total) VALUES ('oc" + k + "', '" + company +
             "', 'b1', '" + id + "', 'OC-" + k + "', '2025-02-01', '" + note_status + "', " +
             std::to_string(total) + ", 0, " + std::to_string(total) + ")");
      }
    }
  }
  exec("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, subtotal, "
       "vat_total, total) VALUES ('o-other', 'other', 'b2', 'O-other', '2025-01-01', '2025-01-31', 'sent', 500, 0, 500)");

  auto outstanding = db::query_dashboard_outstanding(conn(), company);
  // Fatal, because the value is read right after it.
  ASSERT_TRUE(outstanding.ok()) << outstanding.error();
  // Per open status: 10000 + 7500 + 0 + 10000 + 9000.
  EXPECT_EQ(*outstanding, 2 * 36500);
  // NOT INDEXED makes SQLite read the tables themselves, so the reference does not lean on an
  // index the query may use. The two-argument MAX floors each invoice at 0 before the sum, so a
  // surplus credit on one invoice cannot lower what is open on another.
  EXPECT_EQ(std::to_string(*outstanding),
            scalar("SELECT COALESCE(SUM(MAX(i.total - COALESCE((SELECT SUM(cn.total) FROM credit_notes cn NOT INDEXED "
                   "WHERE cn.original_invoice_id = i.id AND cn.status = 'sent'), 0), 0)), 0) FROM invoices i "
                   "NOT INDEXED WHERE i.company_id = '" + company + "' AND i.status IN ('sent', 'overdue')"));
  // Asked from the other side: the second company sees its own 500 and nothing of the first.
  auto other = db::query_dashboard_outstanding(conn(), "other");
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_EQ(*other, 500);
}

}  // namespace
}  // namespace brevaan::testing
