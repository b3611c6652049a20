// Opening and migrating a database (also behind another program's lock),
// and reading 100,000 invoices through the row reader (row by row, as the
// list answers read, and into one list of records) beside the same query
// stepped with the bare SQLite API (no records built), so the ratios show
// what the reader costs.
//
// The list of 100,000 invoices is about 44 MB; glibc hands blocks that large
// back to the kernel when they are freed, so every run of the reader also
// pays the first-touch page faults of its result. Run with
// MALLOC_MMAP_THRESHOLD_=1073741824 MALLOC_TRIM_THRESHOLD_=1073741824 in the
// environment to see the reader's cost without them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "database/invoice_standing.h"
#include "database/open.h"
#include "database/record_rows.h"
#include "database/rows.h"
#include "records/records.h"
#include "records/settings.h"

namespace fs = std::filesystem;
using namespace brevaan;

namespace {

// The invoice list as the screens read it (the effective status, the
// amount still to be paid), today bound as ?1.
const std::string& invoice_list_sql() {
  static const std::string sql = db::invoice_list_select("?1") + "ORDER BY invoice_date DESC";
  return sql;
}
constexpr const char* kToday = "2025-01-01";
constexpr int kListColumns = 16;

constexpr int kInvoices = 100000;

fs::path bench_root() {
  static const fs::path root = [] {
    std::string tmpl = (fs::temp_directory_path() / "brevaan-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    setenv("XDG_CONFIG_HOME", (fs::path(tmpl) / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (fs::path(tmpl) / "data").c_str(), 1);
    return fs::path(tmpl);
  }();
  return root;
}

void point_config_at(const fs::path& dir) {
  fs::create_directories(bench_root() / "config" / "nl.tarvik.brevaan");
  std::ofstream(bench_root() / "config" / "nl.tarvik.brevaan" / "config.json", std::ios::trunc)
      << write_config_pretty(OnboardingConfig{dir.string(), true});
}

void make_fresh(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto c = db::Connection::open((dir / "brevaan.db").string());
  if (!c || !db::execute_batch(*c, db::schema_script())) std::abort();
}

// A database of 100,000 invoices, made once.
db::Connection& invoice_db() {
  static db::Connection conn = [] {
    fs::path dir = bench_root() / "invoices";
    make_fresh(dir);
    auto c = db::Connection::open((dir / "brevaan.db").string());
    db::run_migrations(*c);
    (void)db::execute_batch(*c, "BEGIN; INSERT INTO companies (id, name, legal_form, address, country) VALUES "
                          "('00000000-0000-0000-0000-000000000001', 'Bench', 'bv', 'Straat 1', 'NL');"
                          "INSERT INTO businesses (id, company_id, name) VALUES "
                          "('b1', '00000000-0000-0000-0000-000000000001', 'Klant')");
    for (int i = 0; i < kInvoices; ++i) {
      char id[40], num[16], date[16];
      std::snprintf(id, sizeof id, "5b1e7c2a-0000-4000-8000-%012d", i);
      std::snprintf(num, sizeof num, "2024-%06d", i);
      std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + i % 12, 1 + i % 28);
      (void)db::execute(*c,
                  "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, "
                  "status, subtotal, vat_total, total, notes, created_at) VALUES (?, ?, 'b1', ?, ?, ?, ?, ?, ?, ?, "
                  "?, '2024-01-01T10:00:00+00:00')",
                  {std::string(id), db::kCompanyId, std::string(num), std::string(date), std::string(date),
                   i % 3 ? "sent" : "paid", int64_t{10000 + i}, int64_t{2100}, int64_t{12100 + i},
                   i % 2 ? db::Param("een notitie") : db::Param(nullptr)});
    }
    (void)db::execute_batch(*c, "COMMIT");
    return std::move(c).value();
  }();
  return conn;
}

void BM_OpenAndMigrateFreshDatabase(benchmark::State& state) {
  const fs::path dir = bench_root() / "fresh";
  point_config_at(dir);
  for (auto _ : state) {
    state.PauseTiming();
    make_fresh(dir);
    state.ResumeTiming();
    auto c = db::open_database();
    if (!c) state.SkipWithError(c.error().c_str());
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_OpenAndMigrateFreshDatabase)->Unit(benchmark::kMillisecond);

void BM_OpenUpToDateDatabase(benchmark::State& state) {
  const fs::path dir = bench_root() / "current";
  make_fresh(dir);
  point_config_at(dir);
  { auto first = db::open_database(); }
  for (auto _ : state) {
    auto c = db::open_database();
    if (!c) state.SkipWithError(c.error().c_str());
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_OpenUpToDateDatabase)->Unit(benchmark::kMicrosecond);

// Opening an up-to-date file while another program holds it: its write lock
// (argument 0), which the open does not need, or its exclusive lock (1), so
// that not even the catalogue can be read and the open gives up. What the
// open answers is the program's start while another program writes.
void BM_OpenBehindAnotherProgramsLock(benchmark::State& state) {
  const fs::path dir = bench_root() / "held";
  make_fresh(dir);
  point_config_at(dir);
  { auto first = db::open_database(); }
  sqlite3* other = nullptr;
  if (sqlite3_open((dir / "brevaan.db").c_str(), &other) != SQLITE_OK) std::abort();
  const char* begin = state.range(0) ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE";
  if (sqlite3_exec(other, (std::string(begin) + "; CREATE TABLE held (x);").c_str(), nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    std::abort();
  }
  for (auto _ : state) {
    auto c = db::open_database();
    benchmark::DoNotOptimize(c);
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}
BENCHMARK(BM_OpenBehindAnotherProgramsLock)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_InvoiceListThroughReader(benchmark::State& state) {
  auto& conn = invoice_db();
  size_t rows = 0;
  for (auto _ : state) {
    auto list = db::collect_rows(conn, invoice_list_sql(), {std::string(kToday)}, db::read_record_row<Invoice>);
    if (!list) {
      state.SkipWithError(list.error().c_str());
      break;
    }
    rows += list->size();
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}
BENCHMARK(BM_InvoiceListThroughReader)->Unit(benchmark::kMillisecond);

// The reader as the list answers use it (commands/json_rows.h): each row read
// into its record and handed on at once, no list of records held.
void BM_InvoiceRowsThroughReader(benchmark::State& state) {
  auto& conn = invoice_db();
  size_t rows = 0;
  for (auto _ : state) {
    int64_t sink = 0;
    auto read = db::collect_rows(conn, invoice_list_sql(), {std::string(kToday)}, [&](const db::Row& row) -> Status {
      auto invoice = db::read_record_row<Invoice>(row);
      if (!invoice) return std::move(invoice).take_error();
      sink += invoice->total + static_cast<int64_t>(invoice->id.size());
      ++rows;
      return ok_status();
    });
    if (!read) {
      state.SkipWithError(read.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}
BENCHMARK(BM_InvoiceRowsThroughReader)->Unit(benchmark::kMillisecond);

// The same statement stepped by hand: every column fetched, nothing built.
void BM_InvoiceListBareSqlite(benchmark::State& state) {
  auto& conn = invoice_db();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(conn.raw(), invoice_list_sql().c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
      SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(conn.raw()));
    return;
  }
  sqlite3_bind_text(st, 1, kToday, -1, SQLITE_STATIC);
  size_t rows = 0;
  for (auto _ : state) {
    int64_t sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < kListColumns; ++i) {
        if (sqlite3_column_type(st, i) == SQLITE_INTEGER) sink += sqlite3_column_int64(st, i);
        else if (sqlite3_column_text(st, i)) sink += sqlite3_column_bytes(st, i);
      }
      ++rows;
    }
    sqlite3_reset(st);
    benchmark::DoNotOptimize(sink);
  }
  sqlite3_finalize(st);
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}
BENCHMARK(BM_InvoiceListBareSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
