// The dashboard and report commands over the years of an active practice:
// 2,000 invoices a year with 10 lines each, 500 credit notes and 2,000
// expenses a year. Each command is timed on its own for the last year, on a
// database of that one year (argument 1) and of ten years (argument 10): the
// two figures should be close, since a year's figures read only its rows.
// A fifth of every year's invoices stays open; the dashboard's outstanding
// amount sums every open invoice of every year, so it also runs on a history
// whose years before the last are settled (their open invoices paid).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "commands/dashboard.h"
#include "commands/reports.h"
#include "database/open.h"
#include "database/rows.h"
#include "database/sqlite.h"

namespace fs = std::filesystem;
using namespace brevaan;

namespace {

// Every database ends in this year, however many years it holds, and the report calls ask for it.
// The history grows backwards from here.
constexpr int kLastYear = 2025;
constexpr int kInvoicesPerYear = 2000;
constexpr int kLinesPerInvoice = 10;
constexpr int kCreditNotesPerYear = 500;
constexpr int kExpensesPerYear = 2000;

// The temporary folders of the databases, removed at exit after the
// connections in them are closed.
struct Folders {
  std::vector<fs::path> paths;
  // The error_code overload does not throw on a file system error, so a folder that cannot be
  // removed does not keep the loop from trying the rest.
  ~Folders() {
    std::error_code ec;
    for (const auto& p : paths) fs::remove_all(p, ec);
  }
};

// Builds a database on the first request for a pair of years and settled, and returns the kept
// connection after that. The library may call a benchmark function several times to find its
// iteration count, so seeding again on each call would be very slow. References stay valid because
// a map does not move its entries when others are added.
db::Connection& report_db(int years, bool settled = false) {
  // The order of these two statics matters: they are destroyed in reverse, so the connections in
  // made close before folders deletes the files under them.
  static Folders folders;
  static std::map<std::pair<int, bool>, db::Connection> made;
  if (auto it = made.find({years, settled}); it != made.end()) return it->second;
  // For years = 10 this is 2016, for years = 1 it is 2025 itself.
  const int first_year = kLastYear - years + 1;
  const int credit_note_count = kCreditNotesPerYear * years;
  const int expense_count = kExpensesPerYear * years;
  db::Connection conn = [&] {
    // mkdtemp overwrites the six X characters in place, so the string must be writable, and
    // afterwards it holds the path of the folder made.
    std::string tmpl = (fs::temp_directory_path() / "brevaan-reports-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    folders.paths.emplace_back(tmpl);
    auto c = db::Connection::open((fs::path(tmpl) / "brevaan.db").string());
    if (!c || !db::execute_batch(*c, db::schema_script())) std::abort();
    db::run_migrations(*c);
    (void)db::execute_batch(*c,
                            "BEGIN; INSERT INTO companies (id, name, legal_form, address, country) VALUES "
                            "('00000000-0000-0000-0000-000000000001', 'Bench', 'bv', 'Straat 1', 'NL');"
                            "INSERT INTO businesses (id, company_id, name, country) VALUES "
                            "('b1', '00000000-0000-0000-0000-000000000001', 'Klant', 'NL')");
    const char* categories[] = {"Software", "Reiskosten", "Kantoor", "Marketing", "Apparatuur", "Overig"};
    char id[48], number[24], date[16], paid[40];
    // The counter runs on across the years, so invoice k of year y has number y * 2000 + k. The
    // credit notes below rely on this to name their original invoice.
    int invoice = 0;
    for (int y = 0; y < years; ++y) {
      for (int k = 0; k < kInvoicesPerYear; ++k, ++invoice) {
        // Days stop at 28, so each month and day pair is a real date, February included: k = 27
        // gives month 4, day 28.
        int month = 1 + k % 12, day = 1 + k % 28;
        std::snprintf(id, sizeof id, "inv-%08d", invoice);
        std::snprintf(number, sizeof number, "INV-%d-%05d", first_year + y, k);
        std::snprintf(date, sizeof date, "%d-%02d-%02d", first_year + y, month, day);
        std::snprintf(paid, sizeof paid, "%d-%02d-%02dT10:00:00+00:00", first_year + y, month, day);
        // The last digit of k decides: 0 is a draft, 1 and 2 are open, 3 to 9 are paid. That makes
        // 200 drafts, 400 open and 1,400 paid a year. When settled, only the last year keeps its
        // open invoices, so ten years hold 400 of them instead of 4,000.
        const bool open = k % 10 != 0 && k % 10 < 3 && (!settled || y == years - 1);
        const char* status = k % 10 == 0 ? "draft" : open ? "sent" : "paid";
        // Only paid invoices get a payment time, on the invoice's own date. Drafts and open ones
        // store NULL.
        bool is_paid = k % 10 != 0 && !open;
        (void)db::execute(*c,
                          "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, "
                          "status, subtotal, vat_total, total, paid_at) VALUES (?, ?, 'b1', ?, ?, ?, ?, 100000, "
                          "21000, 121000, ?)",
                          {std::string(id), db::kCompanyId, std::string(number), std::string(date),
                           std::string(date), status, is_paid ? db::Param(std::string(paid)) : db::Param(nullptr)});
        // Ten lines of 10000 add up to the invoice's subtotal of 100000, and 21 percent of that is
        // its VAT of 21000.
        for (int l = 0; l < kLinesPerInvoice; ++l) {
          char line_id[48];
          std::snprintf(line_id, sizeof line_id, "%s-%02d", id, l);
          (void)db::execute(*c,
                            "INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, "
                            "total) VALUES (?, ?, 'Werk', 1, 10000, 21, 10000)",
                            {std::string(line_id), std::string(id)});
        }
      }
    }
    for (int n = 0; n < credit_note_count; ++n) {
      // The notes go round the years in turn, and the step of 7 scatters them over a year's
      // invoices. With ten years, n = 123 gives y = 3 and k = 861, so the original is
      // inv-00006861. An invoice can get more than one note: n = 0 and n = 2000 both land on
      // invoice 0 of the first year.
      int y = n % years, k = (n * 7) % kInvoicesPerYear;
      std::snprintf(id, sizeof id, "cn-%08d", n);
      std::snprintf(number, sizeof number, "CN-%08d", n);
      std::snprintf(date, sizeof date, "%d-%02d-%02d", first_year + y, 1 + n % 12, 1 + n % 28);
      char original[24];
      std::snprintf(original, sizeof original, "inv-%08d", y * kInvoicesPerYear + k);
      (void)db::execute(*c,
                        "INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, "
                        "credit_note_number, credit_note_date, status, subtotal, vat_total, total) "
                        "VALUES (?, ?, 'b1', ?, ?, ?, ?, 10000, 2100, 12100)",
                        {std::string(id), db::kCompanyId, std::string(original), std::string(number),
                         std::string(date), n % 5 ? "sent" : "draft"});
    }
    for (int e = 0; e < expense_count; ++e) {
      int y = e % years;
      std::snprintf(id, sizeof id, "exp-%08d", e);
      std::snprintf(date, sizeof date, "%d-%02d-%02d", first_year + y, 1 + e % 12, 1 + e % 28);
      // This builds on date, so it has to come after the line that fills it.
      std::snprintf(paid, sizeof paid, "%sT12:00:00+00:00", date);
      (void)db::execute(*c,
                        "INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, "
                        "payment_method, paid_at) VALUES (?, ?, ?, 'Uitgave', 5000, 1050, ?, 'card', ?)",
                        {std::string(id), db::kCompanyId, std::string(date), categories[e % 6],
                         e % 5 ? db::Param(std::string(paid)) : db::Param(nullptr)});
    }
    (void)db::execute_batch(*c, "COMMIT; ANALYZE");
    // All rows went in under one transaction, which spares a commit per insert. The ANALYZE after
    // it gives SQLite's planner statistics on the filled tables before any query is timed.
    return std::move(c).value();
  }();
  return made.emplace(std::make_pair(years, settled), std::move(conn)).first->second;
}

constexpr int32_t kYear = kLastYear;

template <class F>
void run(benchmark::State& state, F&& f, bool settled = false) {
  // The first benchmark argument is the number of years. The database is fetched before the loop,
  // so seeding it is not timed, and benchmarks with the same argument and flag share one
  // connection.
  auto& conn = report_db(static_cast<int>(state.range(0)), settled);
  for (auto _ : state) {
    auto r = f(conn);
    if (!r) {
      // The command's own error text becomes the benchmark's message, and the break leaves the
      // loop at the first failure.
      state.SkipWithError(r.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}

void BM_GetDashboardStats(benchmark::State& state) {
  using namespace std::chrono;
  // The call passes no year, unlike most of the reports, so the clock is set to a day inside the
  // last seeded year. Otherwise the figures would depend on the date of the run. The object has to
  // live until run returns.
  clock::ScopedFixedClock pinned(sys_days{year{kYear} / June / 15});
  run(state, [](db::Connection& c) { return get_dashboard_stats(c, db::kCompanyId); });
}
BENCHMARK(BM_GetDashboardStats)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_GetDashboardStatsSettled(benchmark::State& state) {
  using namespace std::chrono;
  clock::ScopedFixedClock pinned(sys_days{year{kYear} / June / 15});
  // With one year this database has the same rows as the unsettled one, since the only year is
  // also the last, but it is still built separately. The difference shows with ten years.
  run(state, [](db::Connection& c) { return get_dashboard_stats(c, db::kCompanyId); }, true);
}
BENCHMARK(BM_GetDashboardStatsSettled)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_GetAvailableYears(benchmark::State& state) {
  run(state, [](db::Connection& c) { return get_available_years(c); });
}
BENCHMARK(BM_GetAvailableYears)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The former reading of the years, beside it: a pass over every document.
void BM_AvailableYearsByAPassOverEveryDocument(benchmark::State& state) {
  run(state, [](db::Connection& c) {
    // Each WHERE puts the date column inside strftime, so an ordinary index on that column cannot
    // narrow the search. The UNION drops years that turn up in more than one part, and the NULL
    // checks leave out dates that SQLite cannot read.
    return db::collect_rows(
        c,
        "SELECT DISTINCT CAST(strftime('%Y', invoice_date) AS INTEGER) as year FROM invoices "
        "WHERE status != 'draft' AND strftime('%Y', invoice_date) IS NOT NULL "
        "UNION SELECT DISTINCT CAST(strftime('%Y', paid_at) AS INTEGER) as year FROM invoices "
        "WHERE status = 'paid' AND paid_at IS NOT NULL AND strftime('%Y', paid_at) IS NOT NULL "
        "UNION SELECT DISTINCT CAST(strftime('%Y', date) AS INTEGER) as year FROM expenses "
        "WHERE strftime('%Y', date) IS NOT NULL "
        "UNION SELECT DISTINCT CAST(strftime('%Y', paid_at) AS INTEGER) as year FROM expenses "
        "WHERE paid_at IS NOT NULL AND strftime('%Y', paid_at) IS NOT NULL "
        "UNION SELECT DISTINCT CAST(strftime('%Y', credit_note_date) AS INTEGER) as year FROM credit_notes "
        "WHERE status = 'sent' AND strftime('%Y', credit_note_date) IS NOT NULL ORDER BY year DESC",
        {}, db::read_int64_col0);
  });
}
BENCHMARK(BM_AvailableYearsByAPassOverEveryDocument)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_GetAvailableMonths(benchmark::State& state) {
  run(state, [](db::Connection& c) { return get_available_months(c, kYear); });
}
BENCHMARK(BM_GetAvailableMonths)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_GetAvailableQuarters(benchmark::State& state) {
  run(state, [](db::Connection& c) { return get_available_quarters(c, kYear); });
}
BENCHMARK(BM_GetAvailableQuarters)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_GetMonthlyRevenueYear(benchmark::State& state) {
  // Both optional arguments are left empty, so nothing narrows the call further than the year.
  run(state, [](db::Connection& c) { return get_monthly_revenue(c, kYear, std::nullopt, std::nullopt); });
}
BENCHMARK(BM_GetMonthlyRevenueYear)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_GetMonthlyRevenueQuarter(benchmark::State& state) {
  // Differs from the benchmark above only in the third argument, so on the same database the two
  // times show what narrowing the period does.
  run(state, [](db::Connection& c) { return get_monthly_revenue(c, kYear, 2, std::nullopt); });
}
BENCHMARK(BM_GetMonthlyRevenueQuarter)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_GetMonthlyExpenses(benchmark::State& state) {
  run(state, [](db::Connection& c) { return get_monthly_expenses(c, kYear); });
}
BENCHMARK(BM_GetMonthlyExpenses)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_GetExpensesByCategoryQuarter(benchmark::State& state) {
  run(state, [](db::Connection& c) { return get_expenses_by_category(c, kYear, 2, std::nullopt); });
}
BENCHMARK(BM_GetExpensesByCategoryQuarter)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
