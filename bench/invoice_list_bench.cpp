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
// rounds. Prints figures and the load from /proc/loadavg; nothing here passes
// or fails on a time. Without a sqlite3 program on PATH that figure is
// skipped.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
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

#include "database/open.h"
#include "invoke/runner.h"

namespace fs = std::filesystem;
using brevaan::testing::InvokeHome;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kBusiness = "b0000000-0000-4000-8000-000000000001";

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

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

bool seed_invoices(const fs::path& db_file, int invoices) {
  sqlite3* c = nullptr;
  if (sqlite3_open(db_file.c_str(), &c) != SQLITE_OK) return false;
  std::string sql = "BEGIN; INSERT INTO businesses (id, company_id, name) VALUES ('" + std::string(kBusiness) + "', '" +
                    brevaan::db::kCompanyId + "', 'Klant BV');";
  bool ok = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* inv = nullptr;
  ok = ok && sqlite3_prepare_v2(c,
                                "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, "
                                "due_date, status, subtotal, vat_total, total, paid_at, notes, created_at) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 100000, 21000, 121000, ?8, "
                                "'Bedankt voor de opdracht', '2026-01-01T10:00:00+00:00')",
                                -1, &inv, nullptr) == SQLITE_OK;
  static const char* kStatuses[] = {"draft", "sent", "paid"};
  char buf[64];
  for (int i = 0; ok && i < invoices; ++i) {
    std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", i);
    const std::string id = buf;
    std::snprintf(buf, sizeof buf, "INV-%04d-%06d", 2016 + i % 10, i + 1);
    const std::string number = buf;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2016 + i % 10, i % 12 + 1, i % 28 + 1);
    const std::string date = buf;
    sqlite3_bind_text(inv, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(inv, 2, brevaan::db::kCompanyId, -1, SQLITE_STATIC);
    sqlite3_bind_text(inv, 3, kBusiness, -1, SQLITE_STATIC);
    sqlite3_bind_text(inv, 4, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(inv, 5, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(inv, 6, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(inv, 7, kStatuses[i % 3], -1, SQLITE_STATIC);
    if (i % 3 == 2) sqlite3_bind_text(inv, 8, (date + "T12:00:00+00:00").c_str(), -1, SQLITE_TRANSIENT);
    else sqlite3_bind_null(inv, 8);
    ok = sqlite3_step(inv) == SQLITE_DONE;
    sqlite3_reset(inv);
  }
  sqlite3_finalize(inv);
  ok = ok && sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(c);
  return ok;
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

// A program on two pipes, asked one request at a time.
class Peer {
 public:
  Peer(std::vector<std::string> args, const std::vector<std::string>& env) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    for (auto& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Peer() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, &status, 0);
      }
    }
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool running() const { return pid_ > 0; }

  // Writes `request` and reads until the answer ends with `end`; the answer
  // is then in text() (ending with `end`). False on a closed pipe or 60 s of silence.
  bool ask(std::string_view request, std::string_view end) {
    size_t off = 0;
    while (off < request.size()) {
      ssize_t w = ::write(to_, request.data() + off, request.size() - off);
      if (w <= 0) return false;
      off += static_cast<size_t>(w);
    }
    size_t len = 0;
    for (;;) {
      if (buf_.size() - len < (1u << 20)) buf_.resize(std::max<size_t>(buf_.size() * 2, 4u << 20));
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return false;
      ssize_t n = ::read(from_, buf_.data() + len, buf_.size() - len);
      if (n <= 0) return false;
      len += static_cast<size_t>(n);
      if (len >= end.size() && std::string_view(buf_.data() + len - end.size(), end.size()) == end) {
        len_ = len;
        return true;
      }
    }
  }
  std::string_view text() const { return {buf_.data(), len_}; }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buf_;
  size_t len_ = 0;
};

size_t count_of(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Contender {
  std::string name;
  std::unique_ptr<Peer> peer;
  std::string request, end;
  std::vector<double> ms;
  size_t bytes = 0;
  bool failed = false;
};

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
    const fs::path data = home.root() / "adm";
    home.run("{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"" + data.string() +
             "\",\"company\":{\"name\":\"Bench\"}}}\n");
    const fs::path file = data / "brevaan.db";
    if (!seed_invoices(file, n)) {
      std::printf("bench_invoice_list: seeding %d invoices failed\n", n);
      return 1;
    }
    const std::vector<std::string> env = home.env();
    const std::string ask_list = "{\"id\":1,\"cmd\":\"get_invoices\",\"args\":{}}\n";

    std::vector<Contender> all;
    auto add_runner = [&](const std::string& name, const std::string& program) {
      std::vector<std::string> args{program};
      for (auto& f : brevaan::testing::with_loopback_defaults({})) args.push_back(f);
      all.push_back({name, std::make_unique<Peer>(args, env), ask_list, "\n", {}, 0, false});
    };
    add_runner("brevaan-invoke", std::string(BREVAAN_BINARY_DIR) + "/brevaan-invoke");
    if (!before.empty()) add_runner("brevaan-invoke before", before);
    if (sqlite_cli) {
      Contender cli{"sqlite3 -json", std::make_unique<Peer>(std::vector<std::string>{sqlite_cli->string(), "-batch",
                                                                                       file.string()},
                                                            env),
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
        if (!c.peer->ask(c.request, c.end)) {
          std::printf("bench_invoice_list: %s gave no answer\n", c.name.c_str());
          c.failed = true;
          continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (round < 0) {
          // The answer lists every invoice once.
          const size_t listed = count_of(c.peer->text(), "\"invoice_number\":");
          if (listed != static_cast<size_t>(n)) {
            std::printf("bench_invoice_list: %s listed %zu of %d invoices: %.200s\n", c.name.c_str(), listed, n,
                        std::string(c.peer->text().substr(0, 200)).c_str());
            c.failed = true;
          }
          c.bytes = c.peer->text().size();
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
  }
  std::printf("load at end: %s\n", load_average().c_str());
  return 0;
}
