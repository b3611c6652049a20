// Peak memory of the two big list answers: brevaan-invoke answering one
// get_invoices and one get_expenses over as many rows each, its peak resident
// memory (the child's own rusage, started through bench_peak_of so that
// this process's own peak is not counted in), beside a run that answers
// get_company only. Both lists are written row by row, so the expenses, whose records are
// a little smaller, should cost no more than the invoices ("exp./inv.": the
// two peaks).
//
//   bench_list_memory [--rows N] [--rounds N] [--before PATH/brevaan-invoke]
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner_usage.h"
#include "seed_invoices.h"

using namespace brevaan::bench;
using brevaan::testing::InvokeHome;

namespace {

// `n` expenses of the company, dated across one year, in one transaction.
bool seed_expenses(const std::filesystem::path& db_file, int n) {
  sqlite3* c = nullptr;
  if (sqlite3_open(db_file.c_str(), &c) != SQLITE_OK) {
    sqlite3_close(c);
    return false;
  }
  bool ok = sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(c,
                                "INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, "
                                "category, payment_method, notes, created_at) VALUES (?1, ?2, ?3, "
                                "'Kantoorartikelen en papier', 12100, 2100, 'Kantoorbenodigdheden', 'card', "
                                "'Bon in de map', '2026-01-01T10:00:00+00:00')",
                                -1, &st, nullptr) == SQLITE_OK;
  char id[64], date[16];
  for (int i = 0; ok && i < n; ++i) {
    std::snprintf(id, sizeof id, "e0000000-0000-4000-8000-%012d", i);
    std::snprintf(date, sizeof date, "2026-%02d-%02d", i % 12 + 1, i % 28 + 1);
    sqlite3_bind_text(st, 1, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, kSeedCompany, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, date, -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(c);
  return ok;
}

std::string request(const char* cmd) { return std::string("{\"id\":1,\"cmd\":\"") + cmd + "\",\"args\":{}}\n"; }

}  // namespace

int main(int argc, char** argv) {
  int rows = 20000, rounds = 5;
  std::string before;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--rows") rows = std::atoi(argv[i + 1]);
    else if (a == "--rounds") rounds = std::atoi(argv[i + 1]);
    else if (a == "--before") before = argv[i + 1];
  }
  InvokeHome home("list-memory");
  const auto db_file = home.root() / "adm" / "brevaan.db";
  if (!onboard_home(home) || !seed_invoices(db_file, rows) || !seed_expenses(db_file, rows)) {
    std::fprintf(stderr, "could not make the administration\n");
    return 1;
  }
  struct Build {
    std::string name, program;
  };
  std::vector<Build> builds{{"now", std::string(BREVAAN_BINARY_DIR) + "/brevaan-invoke"}};
  if (!before.empty()) builds.push_back({"before", before});
  const char* commands[] = {"get_company", "get_invoices", "get_expenses"};
  for (const auto& b : builds) run_runner(b.program, home);  // the first open migrates the file
  // rss[build][command], in kB
  std::vector<std::vector<std::vector<double>>> rss(builds.size(), std::vector<std::vector<double>>(3));
  size_t answer_bytes[3] = {};
  for (int r = 0; r < rounds; ++r) {
    for (size_t b = 0; b < builds.size(); ++b) {
      for (int c = 0; c < 3; ++c) {
        auto u = run_runner_alone(builds[b].program, home, request(commands[c]));
        if (!u || u->out.find("\"ok\"") == std::string::npos) {
          std::fprintf(stderr, "%s did not answer %s\n", builds[b].program.c_str(), commands[c]);
          return 1;
        }
        rss[b][c].push_back(static_cast<double>(u->max_rss_kb));
        answer_bytes[c] = u->out.size();
      }
    }
  }
  std::printf("peak RSS above get_company, median of %d rounds: %d invoices, %d expenses "
              "(answers %.1f MB and %.1f MB)\n",
              rounds, rows, rows, answer_bytes[1] / 1e6, answer_bytes[2] / 1e6);
  std::printf("%-8s %12s %13s %13s %14s %14s %9s\n", "build", "get_company", "get_invoices", "get_expenses",
              "invoices above", "expenses above", "exp./inv.");
  for (size_t b = 0; b < builds.size(); ++b) {
    double base = median_of(rss[b][0]), inv = median_of(rss[b][1]), exp = median_of(rss[b][2]);
    std::printf("%-8s %9.1f MB %10.1f MB %10.1f MB %11.1f MB %11.1f MB %8.2fx\n", builds[b].name.c_str(), base / 1024,
                inv / 1024, exp / 1024, (inv - base) / 1024, (exp - base) / 1024, exp / inv);
  }
  return 0;
}
