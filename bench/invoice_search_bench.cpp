// The invoice list's search at 100,000 invoices (ten years of 10,000, the
// browser bench's administration) as the core answers it on a read
// connection: the first ten of what a term keeps with how many, the way the
// list asks while only its newest page is in. Each term twice in the same
// run: counted through SQLite (a connection that keeps no search list), and
// counted from the list a read connection keeps once the list's newest page
// has warmed it; and what keeping that list costs. Prints times; nothing
// here passes or fails on a time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "commands/invoice_search.h"
#include "commands/invoices.h"
#include "database/open.h"
#include "database/rows.h"
#include "seed_invoices.h"

namespace fs = std::filesystem;
using namespace brevaan;

namespace {

// The company the search administration's invoices belong to (this bench's
// database is not onboarded through the program).
constexpr const char* kCompanySql =
    "INSERT INTO companies (id, name, legal_form, address, country) VALUES "
    "('00000000-0000-0000-0000-000000000001', 'Bench', 'bv', 'Straat 1', 'NL');";

const char* const kTerms[] = {"9", "99", "INV-2019", "bakkerij", "xyz"};

fs::path database_file() {
  static const fs::path file = [] {
    std::string tmpl = (fs::temp_directory_path() / "brevaan-search-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    const fs::path path = fs::path(tmpl) / "brevaan.db";
    auto c = db::Connection::open(path.string());
    if (!c || !db::execute_batch(*c, db::schema_script())) std::abort();
    db::run_migrations(*c);
    const std::string seed = std::string("BEGIN;") + kCompanySql + bench::kSearchAdministrationSql + "COMMIT;";
    const auto seeded = db::execute_batch(*c, seed);
    if (!seeded) std::abort();
    return path;
  }();
  return file;
}

// A read connection as the program opens one, its cache warm.
db::Connection reader() {
  auto c = db::Connection::open_existing(database_file().string());
  if (!c || !db::execute_batch(*c, "PRAGMA query_only = ON")) std::abort();
  (void)db::query_count(*c, "SELECT count(*) FROM invoices INDEXED BY idx_invoices_search WHERE invoice_number >= ''");
  return std::move(c).value();
}

// Argument 0: the term; argument 1: 0 through SQLite, 1 from the kept list.
void BM_SearchFirstTen(benchmark::State& state) {
  static db::Connection through_sqlite = reader();
  static db::Connection listed = [] {
    db::Connection c = reader();
    if (!keep_invoice_search_list(c)) std::abort();
    return c;
  }();
  db::Connection& conn = state.range(1) ? listed : through_sqlite;
  const std::string term = kTerms[state.range(0)];
  state.SetLabel(term + (state.range(1) ? ", from the kept list" : ", through SQLite"));
  for (auto _ : state) {
    auto answer = get_invoices_json(conn, 10, false, true, term, false);
    if (!answer) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_SearchFirstTen)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Reading the list afresh on a connection (what the warming does once per
// connection and change of the invoices).
void BM_KeepTheSearchList(benchmark::State& state) {
  static db::Connection conn = reader();
  for (auto _ : state) {
    conn.keep(nullptr);
    if (!keep_invoice_search_list(conn)) state.SkipWithError("the list was not kept");
  }
}
BENCHMARK(BM_KeepTheSearchList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
