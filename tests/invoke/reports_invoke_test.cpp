// The reports over the real channel for an invoice dated in one year and paid
// in the next: the year of the payment is offered and holds the revenue.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "invoke/runner.h"
#include "records/json.h"

namespace brevaan {
namespace {

using testing::InvokeHome;

// Runs one invoice through a live runner session and checks which year and month the reports book
// its revenue in. The session sets up the administration, company, customer and invoice in that
// order, since later requests carry the ids that earlier answers returned. The payment is then
// written straight into the database file beside the open session, and the report requests must
// pick it up. Two small helpers take answer lines apart: one gives back the whole result as JSON
// text, the other a single string member.
std::string ok_text(const std::string& line) {
  auto v = json::parse(line);
  const json::Value* part = v ? v->find("ok") : nullptr;
  return part ? json::to_string(*part) : "<no answer: " + line + ">";
}

std::string field(const std::string& line, const char* key) {
  auto v = json::parse(line);
  const json::Value* ok = v ? v->find("ok") : nullptr;
  const json::Value* m = ok ? ok->find(key) : nullptr;
  // A refusal, an unparsable line and a missing or non-string member all come back as "", so
  // callers test for empty.
  return m && m->is_string() ? m->as_string() : std::string();
}

// What the payment command stores, written the way it would have on 5 January.
bool mark_paid(const std::filesystem::path& db, const std::string& id, const std::string& paid_at) {
  sqlite3* c = nullptr;
  bool done = false;
  // Without SQLITE_OPEN_CREATE a wrong path fails here instead of leaving a new, empty database
  // behind.
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    // The runner still has its session open, so a lock it holds is waited out for up to 5 seconds.
    sqlite3_busy_timeout(c, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c, "UPDATE invoices SET status = 'paid', paid_at = ?1 WHERE id = ?2", -1, &st, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(st, 1, paid_at.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
      // An UPDATE that matches no row also ends in SQLITE_DONE; the change count turns an unknown
      // id into false.
      done = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(c) == 1;
    }
    // Finalizing comes before the close, because sqlite3_close refuses a connection with
    // unfinalized statements.
    sqlite3_finalize(st);
  }
  sqlite3_close(c);
  return done;
}

TEST(ReportsInvokeTest, ADecemberInvoicePaidInJanuaryShowsInTheYearOfItsPayment) {
  InvokeHome home("reports");
  InvokeHome::Session s(home);
  auto ask = [&](const std::string& cmd, const std::string& args) {
    return s.ask("{\"id\":0,\"cmd\":\"" + cmd + "\",\"args\":" + args + "}");
  };
  const auto data = home.root() / "administratie";
  ASSERT_EQ(ask("initialize_onboarding", "{\"dataPath\":\"" + data.string() + "\",\"company\":{\"name\":\"Eigen\"}}"),
            "{\"id\":0,\"ok\":null}");
  ask("reinitialize_database", "{}");
  const std::string company = field(ask("get_company", "{}"), "id");
  const std::string business =
      field(ask("create_business", "{\"business\":{\"id\":\"\",\"company_id\":\"" + company +
                                       "\",\"name\":\"Klant\",\"payment_term\":14,\"is_customer\":true,"
                                       "\"is_supplier\":false,\"is_active\":true,\"created_at\":\"\"}}"),
            "id");
  const std::string made = ask(
      "create_invoice_with_lines",
      "{\"request\":{\"invoice\":{\"id\":\"\",\"company_id\":\"" + company + "\",\"business_id\":\"" + business +
          "\",\"invoice_number\":\"\",\"invoice_date\":\"2025-12-20\",\"due_date\":\"2026-01-03\","
          "\"status\":\"draft\",\"subtotal\":923456,\"vat_total\":0,\"total\":923456,\"created_at\":\"\"},"
          "\"lines\":[{\"description\":\"Uren\",\"quantity\":1,\"unit_price\":923456,\"vat_rate\":0,\"total\":0}]}}");
  const std::string id = field(made, "id");
  ASSERT_FALSE(id.empty()) << made;
  ASSERT_TRUE(mark_paid(data / "brevaan.db", id, "2026-01-05T10:00:00+00:00"));

  EXPECT_EQ(ok_text(ask("get_available_years", "{}")), "[2026,2025]");
  EXPECT_EQ(ok_text(ask("get_monthly_revenue", "{\"year\":2026}")), "[{\"month\":\"01\",\"revenue\":923456}]");
  // 2025 is still offered as a year, through the invoice date, yet has no revenue.
  EXPECT_EQ(ok_text(ask("get_monthly_revenue", "{\"year\":2025}")), "[]");
  EXPECT_EQ(ok_text(ask("get_available_months", "{\"year\":2026}")), "[1]");
  EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace brevaan
