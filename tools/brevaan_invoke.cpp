// brevaan-invoke: runs the program's start-up with the scripted shell, then
// serves one JSON request per line of standard input,
//   {"id": <any>, "cmd": "<name>", "args": {…}}
// and writes one JSON line per answer to standard output, in the order the
// answers are ready:
//   {"id": <id>, "ok": <result>}   or   {"id": <id>, "err": <error value>}
// It ends after the last answer at end of input with exit code 0.
//
// Test flags: --vendor-url URL, --font-repository-url URL, --ca-file PATH
// (also as --flag=value).
//
// `brevaan-invoke --list-commands` prints the command table instead, one
// JSON array sorted by name of {"name", "mode": "sync"|"async", "keys": [the
// argument keys in parameter order]}, and exits 0 without starting up.
// `brevaan-invoke --list-records` prints every record's JSON keys and their
// types the same way (records/shapes.h). `--help` prints the usage.
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/network_endpoints.h"
#include "dispatch/app.h"
#include "main/setup.h"
#include "records/json.h"
#include "records/lexer.h"
#include "records/shapes.h"
#include "shell/headless/scripted.h"

namespace {

using namespace brevaan;

// Answers from the main thread are collected and written when the runner is
// about to wait for input; answers from other threads are written at once.
// One lock keeps the lines whole and in the order they were made. The lines
// are written into one buffer that keeps its memory between answers; a big
// answer's text stays where the command made it and goes out beside the
// buffer's pieces in one writev, never copied.
class Output {
 public:
  explicit Output(std::thread::id main) : main_(main) {}

  void answer(std::string_view id_json, bool ok, std::string value_json) {
    std::lock_guard lock(mu_);
    buffer_ += "{\"id\":";
    buffer_ += id_json;
    buffer_ += ok ? ",\"ok\":" : ",\"err\":";
    if (value_json.size() < kBigAnswer) {
      buffer_ += value_json;
    } else {
      big_.push_back({buffer_.size(), std::move(value_json)});
    }
    buffer_ += "}\n";
    if (std::this_thread::get_id() != main_) flush_locked();
    --pending_;
    cv_.notify_all();
  }

  void begin() {
    std::lock_guard lock(mu_);
    ++pending_;
  }

  void flush() {
    std::lock_guard lock(mu_);
    flush_locked();
  }

  // Waits until every call has been answered, running what tasks post to
  // the main thread meanwhile.
  void wait_all(shell::ScriptedBackend& backend) {
    for (;;) {
      backend.run_posted();
      std::unique_lock lock(mu_);
      flush_locked();
      if (pending_ == 0) return;
      cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
  }

 private:
  static constexpr size_t kBigAnswer = 64 * 1024;

  // An answer text that goes out after buffer_[0, at).
  struct Big {
    size_t at;
    std::string text;
  };

  void flush_locked() {
    if (buffer_.empty()) return;
    std::vector<iovec> pieces;
    pieces.reserve(2 * big_.size() + 1);
    size_t from = 0;
    for (const Big& b : big_) {
      pieces.push_back({buffer_.data() + from, b.at - from});
      pieces.push_back({const_cast<char*>(b.text.data()), b.text.size()});
      from = b.at;
    }
    pieces.push_back({buffer_.data() + from, buffer_.size() - from});
    write_all(pieces);
    buffer_.clear();
    big_.clear();
  }

  static void write_all(std::vector<iovec>& pieces) {
    size_t first = 0;
    while (first < pieces.size()) {
      if (pieces[first].iov_len == 0) {
        ++first;
        continue;
      }
      const int count = static_cast<int>(std::min<size_t>(pieces.size() - first, IOV_MAX));
      ssize_t w = ::writev(STDOUT_FILENO, pieces.data() + first, count);
      if (w <= 0) return;  // a closed stdout: the answers are lost
      for (auto left = static_cast<size_t>(w); left > 0;) {
        iovec& p = pieces[first];
        const size_t step = std::min(left, p.iov_len);
        p.iov_base = static_cast<char*>(p.iov_base) + step;
        p.iov_len -= step;
        left -= step;
        if (p.iov_len == 0) ++first;
      }
    }
  }

  std::thread::id main_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string buffer_;
  std::vector<Big> big_;
  long pending_ = 0;
};

// The id of a line that does not parse as a whole, when the line still
// starts with it: `{"id":` and a complete value followed by `,` or `}`.
// Otherwise the JSON text null.
std::string leading_id(std::string_view line) {
  json::Lexer lx(line);
  Error err;
  if (lx.peek_token() != '{') return "null";
  lx.bump();
  std::string key;
  if (lx.peek_token() != '"' || !lx.read_string(key, err) || key != "id") return "null";
  if (lx.peek_token() != ':') return "null";
  lx.bump();
  json::Value id;
  if (!lx.read_value(id, err, 1)) return "null";
  const int next = lx.peek_token();
  if (next != ',' && next != '}') return "null";
  return json::to_string(id);
}

void serve_line(shell::App& app, Output& out, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto parsed = json::parse(line);
  out.begin();
  if (!parsed) {
    std::string err;
    json::write_string(err, parsed.error());
    out.answer(leading_id(line), false, err);
    return;
  }
  json::Value& request = parsed.value();
  const json::Value* id = request.find("id");
  std::string id_json = id ? json::to_string(*id) : "null";
  const json::Value* cmd = request.find("cmd");
  if (!cmd || !cmd->is_string()) {
    out.answer(id_json, false, "\"request has no string `cmd`\"");
    return;
  }
  shell::Call call;
  call.window = "main";
  call.origin = shell::Origin::Local;
  call.command = cmd->as_string();
  if (const json::Value* args = request.find("args")) call.args = *args;
  else call.args = json::Value::object({});
  call.reply = shell::Reply(
      [&out, id_json = std::move(id_json)](bool ok, std::string value) { out.answer(id_json, ok, std::move(value)); });
  app.handle_call(std::move(call));
}

constexpr const char kUsage[] =
    "Usage: brevaan-invoke [--vendor-url URL] [--font-repository-url URL] [--ca-file PATH]\n"
    "       brevaan-invoke --list-commands | --list-records | --help\n"
    "\n"
    "Starts the program's core without a window and serves one JSON request per line\n"
    "of standard input,\n"
    "  {\"id\": 1, \"cmd\": \"check_onboarding\", \"args\": {}}\n"
    "writing one JSON line per answer to standard output in the order the answers\n"
    "are ready, {\"id\": 1, \"ok\": ...} or {\"id\": 1, \"err\": ...}. It ends after the\n"
    "last answer once standard input is closed.\n"
    "\n"
    "  --list-commands            print every command as JSON (name, \"sync\" or \"async\",\n"
    "                             its argument keys in order) and exit\n"
    "  --list-records             print every record's JSON keys and their types and exit\n"
    "  --vendor-url URL           the vendor's address for the update check and telemetry\n"
    "                             (a loopback address keeps a run offline)\n"
    "  --font-repository-url URL  the address invoice fonts are downloaded from\n"
    "  --ca-file PATH             trust the certificates in PATH for HTTPS instead of the\n"
    "                             system's store (a loopback server's test CA)\n"
    "  --help, -h                 print this and exit\n"
    "\n"
    "Each flag with a value also takes the form --flag=value.\n";

int run(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    return std::fputs(kUsage, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }
  const bool list_commands = argc == 2 && std::strcmp(argv[1], "--list-commands") == 0;
  if (list_commands || (argc == 2 && std::strcmp(argv[1], "--list-records") == 0)) {
    std::string list = (list_commands ? command_list_json() : records::record_shapes_json()) + "\n";
    return std::fwrite(list.data(), 1, list.size(), stdout) == list.size() && std::fflush(stdout) == 0 ? 0 : 1;
  }
  NetworkEndpoints endpoints;
  for (int i = 1; i < argc; ++i) {
    if (take_endpoint_flag("brevaan-invoke", argc, argv, i, endpoints)) continue;
    std::fprintf(stderr, "brevaan-invoke: unknown argument %s\n%s", argv[i], kUsage);
    return 2;
  }
  set_network_endpoints(std::move(endpoints));

  // A big answer (a list of 100,000 invoices is some 44 MB) is made anew for
  // each request. Taken from the heap, whose top is kept, its pages stay
  // mapped from one answer to the next instead of being mapped and faulted
  // in afresh every time (above 32 MB the allocator would always map them).
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);

  shell::ScriptedBackend backend;
  Output out(std::this_thread::get_id());
  // Work posted to the main thread (a shell service a task asked for) wakes
  // the wait for input through this pipe, so it runs, and its call is
  // answered, while the caller keeps the session open.
  int wake[2] = {-1, -1};
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    backend.set_post_wake([fd = wake[1]] {
      const char b = 1;
      [[maybe_unused]] ssize_t w = ::write(fd, &b, 1);  // a full pipe already wakes
    });
  }
  {
    shell::App app(backend);
    wire_app(app);
    (void)setup_app(app);

    std::string pending;
    char buf[65536];
    for (;;) {
      size_t start = 0;
      for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
        serve_line(app, out, std::string_view(pending).substr(start, nl - start));
      }
      pending.erase(0, start);
      backend.run_posted();
      out.flush();  // about to wait for input
      if (wake[0] >= 0) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
        } else if (fds[1].revents & POLLIN) {
          char drain[64];
          while (::read(wake[0], drain, sizeof drain) > 0) {
          }
          if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        }
      }
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
    }
    if (!pending.empty()) serve_line(app, out, pending);  // a last line without a line feed
    out.wait_all(backend);
  }  // the runtime has finished every task here
  backend.set_post_wake({});
  for (int fd : wake) {
    if (fd >= 0) ::close(fd);
  }
  out.flush();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return brevaan::guarded_main([&] { return run(argc, argv); });
}
