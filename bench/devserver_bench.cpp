// brevaan-devserver over loopback HTTP, as the browser meets it:
//   - 100 sequential calls on one kept-alive connection, beside 100 round
//     trips to a bare loopback server in this process (one write per
//     answer), so the ratio shows what the server adds to a call;
//   - the list of 10,000 invoices and the web application's script, asked
//     as Chromium asks ("Accept-Encoding: gzip, deflate, br") beside the same
//     request without compression: the first byte and the whole answer.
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

  explicit Devserver(int invoices) {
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
    if (invoices > 0 && !brevaan::bench::seed_invoices(data / "brevaan.db", invoices)) error = "seeding failed";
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

}  // namespace

BENCHMARK_MAIN();
