// brevaan-devserver over loopback HTTP, as the browser meets it:
//   - 100 sequential calls on one kept-alive connection, beside 100 round
//     trips to a bare loopback server in this process (one write per
//     answer), so the ratio shows what the server adds to a call;
//   - the list of 10,000 invoices and the web application's script, asked
//     as Chromium asks ("Accept-Encoding: gzip, deflate, br") beside the same
//     request without compression: the first byte and the whole answer;
//   - a core call beside a static file of the web application of the same
//     size, in turns on one kept-alive connection: what the road of a call
//     (its hand-over to the core and back) adds to an answer.
//   - a search of the invoice list at 100,000 invoices, once the newest page
//     has warmed the read connections.
//
//   bench_devserver [benchmark flags]
//
// BREVAAN_BENCH_BINARIES=<build folder> runs another build's devserver (the
// figures of an earlier commit in the same run as this one's).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/process_support.h"
#include "seed_invoices.h"

namespace fs = std::filesystem;
using brevaan::testing::Child;
using brevaan::testing::TempHome;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSequentialCalls = 100;
constexpr int kInvoices = 10'000;
constexpr const char* kChromiumEncodings = "gzip, deflate, br";

fs::path devserver_binary() {
  const char* dir = std::getenv("BREVAAN_BENCH_BINARIES");
  return fs::path(dir && *dir ? dir : BREVAAN_BINARY_DIR) / "brevaan-devserver";
}

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t w = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (w <= 0) return false;
    text.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

struct Answer {
  bool ok = false;
  std::string head;
  std::string body;
  double first_byte_ms = 0;
  double whole_ms = 0;
};

// One HTTP exchange on an open connection; the answer must carry a
// Content-Length (every answer of the devserver but the event stream does).
Answer round_trip(int fd, const std::string& request) {
  Answer a;
  std::string buf;
  const auto start = Clock::now();
  if (!send_all(fd, request)) return a;
  char chunk[65536];
  std::size_t head_end = std::string::npos;
  std::size_t length = 0;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) return a;
    ssize_t r = ::recv(fd, chunk, sizeof chunk, 0);
    if (r <= 0) return a;
    if (buf.empty()) a.first_byte_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    buf.append(chunk, static_cast<size_t>(r));
    if (head_end == std::string::npos) {
      head_end = buf.find("\r\n\r\n");
      if (head_end == std::string::npos) continue;
      a.head = buf.substr(0, head_end);
      static const std::regex cl("\r\nContent-Length: *([0-9]+)", std::regex::icase);
      std::smatch m;
      if (!std::regex_search(a.head, m, cl)) return a;
      length = std::stoull(m[1]);
      head_end += 4;
    }
    if (buf.size() >= head_end + length) break;
  }
  a.body = buf.substr(head_end, length);
  a.whole_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  a.ok = true;
  return a;
}

// The devserver on a home of its own, onboarded, optionally with invoices.
struct Devserver {
  TempHome home;
  std::unique_ptr<Child> child;
  int port = 0;
  std::string token;
  std::string error;

  // `seed`, when given, fills the administration instead of `invoices`
  // invoices of seed_invoices.
  explicit Devserver(int invoices, bool (*seed)(const fs::path& db_file) = nullptr) {
    child = std::make_unique<Child>(
        std::vector<std::string>{devserver_binary().string(), "--vendor-url=https://127.0.0.1:9",
                                 "--font-repository-url=https://127.0.0.1:9"},
        home.env());
    std::string line = child->read_line(std::chrono::seconds(60)).value_or("");
    static const std::regex form(R"(^http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})$)");
    std::smatch m;
    if (!std::regex_match(line, m, form)) {
      error = "no address line: " + line;
      return;
    }
    port = std::stoi(m[1]);
    token = m[2];
    const fs::path data = home.path() / "adm";
    Answer onboarded = call("initialize_onboarding", "{\"dataPath\":\"" + data.string() +
                                                        "\",\"company\":{\"name\":\"Bench\"}}");
    if (!onboarded.ok || onboarded.body.rfind("{\"ok\"", 0) != 0) {
      error = "onboarding failed: " + onboarded.body;
      return;
    }
    Answer opened = call("reinitialize_database", "{}");
    if (!opened.ok || opened.body.rfind("{\"ok\"", 0) != 0) {
      error = "opening the database failed: " + opened.body;
      return;
    }
    if (seed ? !seed(data / "brevaan.db")
             : invoices > 0 && !brevaan::bench::seed_invoices(data / "brevaan.db", invoices)) {
      error = "seeding failed";
    }
  }

  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

  std::string ipc_request(const std::string& cmd, const std::string& args, const char* encodings = nullptr) const {
    std::string r = "POST /__ipc/" + cmd + " HTTP/1.1\r\n" + host() + "X-Brevaan-Token: " + token +
                    "\r\nX-Brevaan-Page: bench\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(args.size()) + "\r\n";
    if (encodings) r += std::string("Accept-Encoding: ") + encodings + "\r\n";
    return r + "\r\n" + args;
  }

  std::string get_request(const std::string& path, const char* encodings) const {
    std::string r = "GET " + path + " HTTP/1.1\r\n" + host();
    if (encodings) r += std::string("Accept-Encoding: ") + encodings + "\r\n";
    return r + "\r\n";
  }

  // One call on a connection of its own.
  Answer call(const std::string& cmd, const std::string& args) const {
    int fd = connect_loopback(port);
    if (fd < 0) return {};
    Answer a = round_trip(fd, ipc_request(cmd, args));
    ::close(fd);
    return a;
  }

};

Devserver& plain_server() {
  static Devserver s(0);
  return s;
}

Devserver& invoice_server() {
  static Devserver s(kInvoices);
  return s;
}

// A bare HTTP-shaped loopback server: reads a request head, answers with a
// fixed small answer in one write.
class BareServer {
 public:
  BareServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~BareServer() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  void serve() {
    static constexpr std::string_view answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":null}";
    while (!stop_) {
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      std::string buf;
      char chunk[4096];
      for (;;) {
        ssize_t r = ::recv(fd, chunk, sizeof chunk, 0);
        if (r <= 0) break;
        buf.append(chunk, static_cast<size_t>(r));
        std::size_t end;
        while ((end = buf.find("\r\n\r\n")) != std::string::npos) {
          std::size_t body = 0;
          if (auto at = buf.find("Content-Length: "); at != std::string::npos && at < end) {
            body = std::stoull(buf.substr(at + 16));
          }
          if (buf.size() < end + 4 + body) break;
          buf.erase(0, end + 4 + body);
          send_all(fd, answer);
        }
      }
      ::close(fd);
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void sequential_calls(benchmark::State& state, int port, const std::string& request) {
  for (auto _ : state) {
    int fd = connect_loopback(port);
    if (fd < 0) {
      state.SkipWithError("cannot connect");
      break;
    }
    for (int i = 0; i < kSequentialCalls; ++i) {
      if (!round_trip(fd, request).ok) {
        state.SkipWithError("no answer");
        break;
      }
    }
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kSequentialCalls);
}

// Reference: 100 round trips to the bare loopback server.
void BM_BareLoopback100Calls(benchmark::State& state) {
  static BareServer bare;
  const Devserver& s = plain_server();
  sequential_calls(state, bare.port(), s.ipc_request("get_company", "{}"));
}
BENCHMARK(BM_BareLoopback100Calls)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 get_company calls on one kept-alive connection.
void BM_Devserver100Calls(benchmark::State& state) {
  const Devserver& s = plain_server();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  sequential_calls(state, s.port, s.ipc_request("get_company", "{}"));
}
BENCHMARK(BM_Devserver100Calls)->Unit(benchmark::kMillisecond)->UseRealTime();

void timed_answer(benchmark::State& state, const Devserver& s, const std::string& request) {
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  double first = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    int fd = connect_loopback(s.port);
    Answer a = round_trip(fd, request);
    ::close(fd);
    if (!a.ok) {
      state.SkipWithError("no answer");
      break;
    }
    first += a.first_byte_ms;
    bytes = a.body.size();
    if (bytes < 1000 && a.head.find("Content-Encoding") == std::string::npos) {
      state.SkipWithError(("a short answer: " + a.body).c_str());
      break;
    }
  }
  state.counters["first_byte_ms"] = benchmark::Counter(first / std::max<double>(1, state.iterations()));
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes));
}

// get_invoices of 10,000 invoices: arg 1 as Chromium asks, arg 0 uncompressed.
void BM_InvoiceList10k(benchmark::State& state) {
  const Devserver& s = invoice_server();
  timed_answer(state, s, s.ipc_request("get_invoices", "{}", state.range(0) ? kChromiumEncodings : nullptr));
}
BENCHMARK(BM_InvoiceList10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The web application's module script named by the page shell.
void BM_Bundle(benchmark::State& state) {
  const Devserver& s = plain_server();
  static const std::string script = [&s] {
    int fd = connect_loopback(s.port);
    Answer page = round_trip(fd, s.get_request("/", nullptr));
    ::close(fd);
    std::smatch m;
    static const std::regex src(R"re(src="(/assets/[^"]+\.js)")re");
    return std::regex_search(page.body, m, src) ? std::string(m[1]) : std::string();
  }();
  if (script.empty()) {
    state.SkipWithError("the page names no script");
    return;
  }
  timed_answer(state, s, s.get_request(script, state.range(0) ? kChromiumEncodings : nullptr));
}
BENCHMARK(BM_Bundle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The file of the web application (as the page asks for it, brotli taken)
// whose answer is nearest `size` bytes; empty when none answers.
std::string static_file_near(const Devserver& s, std::size_t size, std::size_t& found) {
  std::string best;
  std::size_t best_gap = SIZE_MAX;
  std::error_code ec;
  // The files of the build that runs (another build's names differ).
  const char* other = std::getenv("BREVAAN_BENCH_BINARIES");
  const fs::path dist =
      (other && *other ? fs::path(other).parent_path() : fs::path(BREVAAN_SOURCE_DIR)) / "ui" / "dist";
  for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string path = "/" + fs::relative(it->path(), dist).generic_string();
    int fd = connect_loopback(s.port);
    Answer a = round_trip(fd, s.get_request(path, kChromiumEncodings));
    ::close(fd);
    if (!a.ok || a.head.rfind("HTTP/1.1 200", 0) != 0) continue;
    const std::size_t gap = a.body.size() > size ? a.body.size() - size : size - a.body.size();
    if (gap < best_gap) {
      best_gap = gap;
      best = path;
      found = a.body.size();
    }
  }
  return best;
}

// A core call (get_company, a read) and a static file of the same size in
// turns on one kept-alive connection, each timed from its request to the
// last byte of its answer: manual time is the call's median; static_ms the
// file's, vs_static_med the median of each call against the file right
// after it. The connection is made anew before the devserver's limit of
// requests on one connection, outside the timing.
void BM_CallBesideStaticFile(benchmark::State& state) {
  const Devserver& s = plain_server();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const std::string call = s.ipc_request("get_company", "{}");
  const Answer first = s.call("get_company", "{}");
  std::size_t file_bytes = 0;
  const std::string file = static_file_near(s, first.body.size(), file_bytes);
  if (!first.ok || file.empty()) {
    state.SkipWithError("no call answer or no static file");
    return;
  }
  const std::string get = s.get_request(file, kChromiumEncodings);
  constexpr int kPairs = 20;
  std::vector<double> calls, files, ratios;
  int fd = -1, used = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      if (fd < 0 || used + 2 > 90) {
        if (fd >= 0) ::close(fd);
        fd = connect_loopback(s.port);
        used = 0;
        (void)round_trip(fd, call);  // the connection's first answer, untimed
        ++used;
      }
      Answer c = round_trip(fd, call);
      Answer f = round_trip(fd, get);
      used += 2;
      if (!c.ok || !f.ok) {
        state.SkipWithError("no answer");
        break;
      }
      calls.push_back(c.whole_ms);
      files.push_back(f.whole_ms);
      ratios.push_back(c.whole_ms / f.whole_ms);
    }
    if (state.error_occurred()) break;
    state.SetIterationTime(median(std::vector<double>(calls.end() - kPairs, calls.end())) / 1000.0);
  }
  if (fd >= 0) ::close(fd);
  state.counters["call_med_ms"] = median(calls);
  state.counters["static_med_ms"] = median(files);
  state.counters["vs_static_med"] = median(ratios);
  state.counters["call_bytes"] = static_cast<double>(first.body.size());
  state.counters["static_bytes"] = static_cast<double>(file_bytes);
}
BENCHMARK(BM_CallBesideStaticFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(25);

// The browser bench's administration: 100,000 invoices over ten years of
// 10,000 (a third sent), all of one relation "Bakkerij Jansen".
bool seed_search_administration(const fs::path& db_file) {
  sqlite3* c = nullptr;
  bool ok = sqlite3_open(db_file.c_str(), &c) == SQLITE_OK;
  sqlite3_busy_timeout(c, 10000);
  // (the onboarded company is brevaan::bench::kSeedCompany)
  const std::string sql = std::string("BEGIN;") + brevaan::bench::kSearchAdministrationSql + "COMMIT;";
  ok = ok && sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(c);
  return ok;
}

const char* const kSearchTerms[] = {"9", "99", "INV-2019", "bakkerij", "xyz"};

// A search the invoice list hands to the core over HTTP at those 100,000
// invoices, as the page asks it while only its newest page is in: the
// term's first ten with how many, without the status cards, each on a
// connection of its own. Asked after the program's own start of the page
// (reinitialize_database, the newest page with its counts) and a second
// more, in which each read connection keeps its search list. Manual time:
// each search.
void BM_SearchOverHttp(benchmark::State& state) {
  static Devserver s(0, seed_search_administration);
  static const bool warmed = [] {
    if (!s.error.empty()) return false;
    const Answer opened = s.call("reinitialize_database", "{}");
    const Answer newest = s.call("get_invoices", R"({"limit":10,"withCounts":true})");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return opened.ok && newest.ok && newest.body.rfind("{\"ok\"", 0) == 0;
  }();
  if (!warmed) {
    state.SkipWithError(s.error.empty() ? "the newest page did not come" : s.error.c_str());
    return;
  }
  const std::string term = kSearchTerms[state.range(0)];
  state.SetLabel(term);
  const std::string args = R"({"limit":10,"withCounts":true,"search":")" + term + R"(","withStatusCounts":false})";
  std::vector<double> ms;
  for (auto _ : state) {
    const Answer a = s.call("get_invoices", args);
    if (!a.ok || a.body.rfind("{\"ok\"", 0) != 0) {
      state.SkipWithError(("no search answer: " + a.body.substr(0, 200)).c_str());
      break;
    }
    ms.push_back(a.whole_ms);
    state.SetIterationTime(a.whole_ms / 1000.0);
  }
  if (!ms.empty()) state.counters["med_ms"] = median(ms);
}
BENCHMARK(BM_SearchOverHttp)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

}  // namespace

BENCHMARK_MAIN();
