// The invoice list as one big answer: `get_invoices` of 1,000, 10,000 and
// 100,000 invoices through a running brevaan-invoke session, beside the
// sqlite3 command-line program's JSON export of the same rows (the list's own
// SELECT in `.mode json`, in a session of its own with the same page cache).
// Both are timed from writing the request to reading the answer's last byte,
// into a buffer the reader keeps; the rounds alternate between them, so the
// ratio holds on a loaded machine.
//
//   bench_invoice_list [--rounds N] [--before PATH]
//
// --before also runs another brevaan-invoke (an older build) in the same
// rounds.
//
// Beside the 100,000 invoices (a third of them sent), in the same runner
// sessions, what the invoice screen asks first: its newest page with the
// counts, and a search handed to the core without the status cards.
//
// Then the runner as a tool: a whole brevaan-invoke process that lists the
// 10,000 invoices (start, the one request, the answer written to a file,
// the end) beside a whole sqlite3 process that writes the same rows as JSON
// to a file, in turns: wall time and the CPU time of each child. Prints figures and the load from /proc/loadavg;
// nothing here passes or fails on a time. Without a sqlite3 program on PATH that figure is skipped.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "invoke/runner.h"
#include "runner_usage.h"
#include "seed_invoices.h"

namespace fs = std::filesystem;
using brevaan::testing::InvokeHome;
using Session = brevaan::testing::InvokeHome::Session;
using Clock = std::chrono::steady_clock;

namespace {

using brevaan::bench::load_average;
using brevaan::bench::median;

// The list command's own query, with today's date in place of its parameter.
std::string list_query(const std::string& today) {
  return "SELECT id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, "
         "CASE WHEN status = 'sent' AND date(due_date) < '" +
         today +
         "' THEN 'overdue' ELSE status END AS status, "
         "subtotal, vat_total, total, paid_at, sent_at, notes, created_at "
         "FROM invoices ORDER BY invoice_date DESC, rowid DESC;";
}

std::string today_utc() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// `home` onboarded through the runner, then given `n` invoices over ten years
// (the paid third carries paid_at, which the list reads too); false, said,
// when seeding failed.
bool seeded_administration(const InvokeHome& home, int n) {
  brevaan::bench::onboard_home(home);
  const brevaan::bench::InvoiceSeed seed{.first_year = 2016, .years = 10, .number_digits = 6, .paid_at = true};
  if (brevaan::bench::seed_invoices(home.root() / "adm" / "brevaan.db", n, seed)) return true;
  std::printf("bench_invoice_list: seeding %d invoices failed\n", n);
  return false;
}

std::optional<fs::path> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    fs::path p = fs::path(dir.empty() ? "." : dir) / name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return std::nullopt;
}

size_t count_of(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// One whole run of `argv` with stdin from `in` and stdout into `out`: wall
// and CPU milliseconds (user + system of the child); negative when it failed.
struct WholeRun {
  double wall = -1, cpu = -1;
};
WholeRun run_whole(std::vector<std::string> argv, const std::vector<std::string>& env, const fs::path& in,
                   const fs::path& out) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env_text = env;
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  WholeRun r;
  pid_t pid = -1;
  const auto t0 = Clock::now();
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) == 0) {
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      r.wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
      r.cpu = ms(ru.ru_utime) + ms(ru.ru_stime);
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

struct Contender {
  std::string name;
  std::unique_ptr<Session> peer;
  std::string request, end;
  std::vector<double> ms;
  size_t bytes = 0;
  bool failed = false;
};

// What the invoice list asks first, in the same kept runner sessions: its
// newest page of ten with the counts of all invoices and the five status
// cards, and a search the page hands to the core before the whole list is
// in ("9", without the cards it has already). Printed as medians of `rounds`
// in turns; false, said, when an answer is not the page asked for.
bool newest_page(std::vector<Contender>& all, int rounds) {
  struct Ask {
    const char* name;
    const char* args;
    std::vector<double> ms;
  };
  for (auto& c : all) {
    if (c.failed || c.name.rfind("brevaan-invoke", 0) != 0) continue;
    std::vector<Ask> asks{{"newest 10 with the counts", R"({"limit":10,"withCounts":true})", {}},
                          {"search \"9\", no status counts",
                           R"({"limit":10,"withCounts":true,"search":"9","withStatusCounts":false})",
                           {}}};
    for (int round = -2; round < rounds; ++round) {
      for (auto& a : asks) {
        const std::string request = std::string("{\"id\":2,\"cmd\":\"get_invoices\",\"args\":") + a.args + "}\n";
        const auto t = Clock::now();
        const std::optional<std::string_view> answer = c.peer->exchange(request, "\n");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        if (!answer || answer->find("\"ok\":{") == std::string_view::npos ||
            count_of(*answer, "\"invoice_number\":") != 10) {
          std::printf("bench_invoice_list: %s answered %s with %.200s\n", c.name.c_str(), a.name,
                      answer ? std::string(answer->substr(0, 200)).c_str() : "nothing");
          return false;
        }
        if (round >= 0) a.ms.push_back(ms);
      }
    }
    for (const auto& a : asks) std::printf("%9s %-22s %10.2f  %s\n", "", c.name.c_str(), median(a.ms), a.name);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 0;
  std::string before;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--before") before = argv[i + 1];
  }
  const auto sqlite_cli = on_path("sqlite3");
  const std::string today = today_utc();
  std::printf("get_invoices through brevaan-invoke vs the sqlite3 CLI's JSON of the same rows\n");
  std::printf("load at start: %s\n", load_average().c_str());
  if (!sqlite_cli) std::printf("bench_invoice_list: no sqlite3 program on PATH, its figure is skipped\n");
  std::printf("%9s %-22s %10s %9s %8s\n", "invoices", "who", "median ms", "MB", "ratio");

  for (int n : {1'000, 10'000, 100'000}) {
    InvokeHome home("list-" + std::to_string(n));
    const fs::path file = home.root() / "adm" / "brevaan.db";
    if (!seeded_administration(home, n)) return 1;
    const std::vector<std::string> env = home.env();
    const std::string ask_list = "{\"id\":1,\"cmd\":\"get_invoices\",\"args\":{}}\n";

    std::vector<Contender> all;
    auto add_runner = [&](const std::string& name, const std::string& program) {
      const std::vector<std::string> args = brevaan::testing::with_loopback_defaults({});
      all.push_back({name, std::make_unique<Session>(program, args, env), ask_list, "\n", {}, 0, false});
    };
    add_runner("brevaan-invoke", std::string(BREVAAN_BINARY_DIR) + "/brevaan-invoke");
    if (!before.empty()) add_runner("brevaan-invoke before", before);
    if (sqlite_cli) {
      Contender cli{"sqlite3 -json", std::make_unique<Session>(sqlite_cli->string(),
                                                               std::vector<std::string>{"-batch", file.string()}, env),
                    "", "\n--end--\n", {}, 0, false};
      // The runner's connections keep a page cache of 64 MB; so does this one.
      cli.request = ".mode json\nPRAGMA cache_size = -65536;\n" + list_query(today) + "\n.print --end--\n";
      all.push_back(std::move(cli));
    }

    const int r = rounds ? rounds : (n >= 100'000 ? 7 : 21);
    for (int round = -2; round < r; ++round) {  // two rounds to warm up
      for (auto& c : all) {
        if (c.failed) continue;
        const auto t0 = Clock::now();
        const std::optional<std::string_view> answer = c.peer->exchange(c.request, c.end);
        if (!answer) {
          std::printf("bench_invoice_list: %s gave no answer\n", c.name.c_str());
          c.failed = true;
          continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (round < 0) {
          // The answer lists every invoice once.
          const size_t listed = count_of(*answer, "\"invoice_number\":");
          if (listed != static_cast<size_t>(n)) {
            std::printf("bench_invoice_list: %s listed %zu of %d invoices: %.200s\n", c.name.c_str(), listed, n,
                        std::string(answer->substr(0, 200)).c_str());
            c.failed = true;
          }
          c.bytes = answer->size();
          // Later requests of the CLI leave out the settings.
          if (c.name == "sqlite3 -json") c.request = list_query(today) + "\n.print --end--\n";
          continue;
        }
        c.ms.push_back(ms);
      }
    }
    const double reference = sqlite_cli && !all.back().failed ? median(all.back().ms) : -1;
    for (const auto& c : all) {
      if (c.failed) continue;
      const double m = median(c.ms);
      if (reference > 0) std::printf("%9d %-22s %10.2f %9.2f %7.2fx\n", n, c.name.c_str(), m, c.bytes / 1e6, m / reference);
      else std::printf("%9d %-22s %10.2f %9.2f %8s\n", n, c.name.c_str(), m, c.bytes / 1e6, "-");
    }
    if (n == 100'000 && !newest_page(all, rounds ? rounds : 21)) return 1;
  }
  if (sqlite_cli) {
    constexpr int n = 10'000;
    InvokeHome home("whole");
    const fs::path file = home.root() / "adm" / "brevaan.db";
    if (!seeded_administration(home, n)) return 1;
    const fs::path in = home.root() / "whole-in.txt", out = home.root() / "whole-out.txt";
    const fs::path none = home.root() / "whole-none.txt";
    std::ofstream(in) << "{\"id\":1,\"cmd\":\"get_invoices\",\"args\":{}}\n";
    std::ofstream(none) << "";
    struct Whole {
      std::string name;
      std::vector<std::string> argv;
      std::vector<double> wall, cpu;
    };
    std::vector<Whole> runs;
    auto runner = [&](const std::string& name, const std::string& program) {
      std::vector<std::string> argv{program};
      for (auto& f : brevaan::testing::with_loopback_defaults({})) argv.push_back(f);
      runs.push_back({name, argv, {}, {}});
    };
    runner("brevaan-invoke", std::string(BREVAAN_BINARY_DIR) + "/brevaan-invoke");
    if (!before.empty()) runner("brevaan-invoke before", before);
    runs.push_back({"sqlite3 -json", {sqlite_cli->string(), "-batch", "-json", file.string(), list_query(today)}, {}, {}});
    const int r = rounds ? rounds : 41;
    for (int round = -3; round < r; ++round) {
      for (auto& w : runs) {
        const WholeRun one = run_whole(w.argv, home.env(), in, out);
        if (one.wall < 0) {
          std::printf("bench_invoice_list: %s failed as a whole process\n", w.name.c_str());
          return 1;
        }
        if (round == -3 && count_of(brevaan::testing::read_file(out), "\"invoice_number\":") != static_cast<size_t>(n)) {
          std::printf("bench_invoice_list: %s did not list every invoice\n", w.name.c_str());
          return 1;
        }
        if (round < 0) continue;
        w.wall.push_back(one.wall);
        w.cpu.push_back(one.cpu);
      }
    }
    std::printf("\nwhole processes listing %d invoices (median of %d, in turns)\n", n, r);
    std::printf("%-22s %10s %10s %11s %10s\n", "who", "wall ms", "CPU ms", "wall ratio", "CPU ratio");
    const Whole& cli = runs.back();
    for (const auto& w : runs) {
      std::printf("%-22s %10.2f %10.2f %10.2fx %9.2fx\n", w.name.c_str(), median(w.wall), median(w.cpu),
                  median(w.wall) / median(cli.wall), median(w.cpu) / median(cli.cpu));
    }
  }
  std::printf("load at end: %s\n", load_average().c_str());
  return 0;
}
