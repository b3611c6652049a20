// Runs build/brevaan-invoke with a home folder of its own: the requests come
// from a file, the answers go to a file, so neither side can block the other.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/patience.h"

extern char** environ;

namespace brevaan::testing {

// Unless a test chose addresses, the runner's network services get a closed
// loopback port, so no test reaches an outside address.
inline std::vector<std::string> with_loopback_defaults(std::vector<std::string> flags) {
  for (const auto& f : flags) {
    // --list-commands, --list-records and --help start nothing and take no other flag.
    if (f.rfind("--vendor-url", 0) == 0 || f == "--list-commands" || f == "--list-records" || f == "--help" ||
        f == "-h") {
      return flags;
    }
  }
  flags.push_back("--vendor-url=https://127.0.0.1:9");
  flags.push_back("--font-repository-url=https://127.0.0.1:9");
  return flags;
}

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::vector<std::string> lines;  // stdout split at line feeds
  std::string err;
  // What the run cost the child itself (its rusage) and the wall time from
  // the spawn to its end. The kernel carries the peak of the process a
  // program was started from over into the program's own (the spawn shares
  // this process's memory until the exec), so max_rss_kb is never below this
  // process's peak: a measure of the program's own peak starts it from a
  // small process (a `launcher`, see run_program).
  double cpu_ms = 0;  // user + system
  double wall_ms = 0;
  long max_rss_kb = 0;
};

class InvokeHome {
 public:
  explicit InvokeHome(const std::string& tag) {
    root_ = std::filesystem::temp_directory_path() / ("brevaan-invoke-" + std::to_string(::getpid()) + "-" + tag);
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "home");
  }
  ~InvokeHome() { std::filesystem::remove_all(root_); }
  InvokeHome(const InvokeHome&) = delete;
  InvokeHome& operator=(const InvokeHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path config_dir() const { return root_ / "config" / "nl.tarvik.brevaan"; }
  std::filesystem::path log_file() const { return root_ / "data" / "nl.tarvik.brevaan" / "logs" / "brevaan.log"; }

  RunResult run(const std::string& input, std::vector<std::string> flags = {}) const {
    return run_program(std::string(BREVAAN_BINARY_DIR) + "/brevaan-invoke", input, std::move(flags));
  }

  // The same with another build of the runner at `program`; with a
  // `launcher`, that program and its arguments are started with the
  // runner's path and flags after them (the rusage is then the launcher's).
  RunResult run_program(const std::string& program, const std::string& input, std::vector<std::string> flags = {},
                        const std::vector<std::string>& launcher = {}) const {
    auto in = root_ / "stdin.txt", out = root_ / "stdout.txt", err = root_ / "stderr.txt";
    std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
    std::vector<std::string> args = launcher;
    args.push_back(program);
    for (auto& f : with_loopback_defaults(flags)) args.push_back(f);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = this->env();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    RunResult r;
    const auto started = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      rusage ru{};
      ::wait4(pid, &status, 0, &ru);
      r.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
      r.cpu_ms = ms(ru.ru_utime) + ms(ru.ru_stime);
      r.max_rss_kb = ru.ru_maxrss;
      r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = read_file(out);
    r.err = read_file(err);
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);) r.lines.push_back(l);
    return r;
  }

  // An interactive run: one request at a time, each waiting for its answer
  // (as the web application does when a step needs the one before).
  class Session {
   public:
    explicit Session(const InvokeHome& h, std::vector<std::string> flags = {})
        : Session(std::string(BREVAAN_BINARY_DIR) + "/brevaan-invoke", with_loopback_defaults(std::move(flags)),
                  h.env()) {}
    // Any program on the two pipes (another build of the runner, a reference
    // tool): `args` follow its path, `env` is its whole environment.
    Session(const std::string& program, std::vector<std::string> args, std::vector<std::string> env) {
      // Close-on-exec, so no other program this process starts holds this
      // one's input open (it would never see the end of it).
      int in[2], out[2];
      if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      std::string argv0 = program;
      std::vector<char*> argv{argv0.data()};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      posix_spawn_file_actions_adddup2(&fa, in[0], 0);
      posix_spawn_file_actions_adddup2(&fa, out[1], 1);
      posix_spawn_file_actions_addclose(&fa, in[1]);
      posix_spawn_file_actions_addclose(&fa, out[0]);
      if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
      posix_spawn_file_actions_destroy(&fa);
      ::close(in[0]);
      ::close(out[1]);
      to_ = in[1];
      from_ = out[0];
    }
    ~Session() { finish(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends one line and returns the next answer line ("" when none came
    // within 20 s on a quiet machine, stretched by patience()).
    std::string ask(const std::string& line) {
      if (!send(line)) return "";
      return next_line();
    }
    // Sends one line without waiting for its answer.
    bool send(const std::string& line) {
      std::string l = line + "\n";
      return ::write(to_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }
    // The next answer line, "" after `timeout_ms` without one.
    std::string next_line(int timeout_ms = static_cast<int>(patience(std::chrono::seconds(20)).count())) {
      size_t searched = 0;  // a long answer arrives in many reads: look at each byte once
      for (;;) {
        auto nl = buf_.find('\n', searched);
        if (nl != std::string::npos) {
          std::string l = buf_.substr(0, nl);
          buf_.erase(0, nl + 1);
          return l;
        }
        searched = buf_.size();
        pollfd p{from_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return "";
        char b[65536];
        ssize_t n = ::read(from_, b, sizeof b);
        if (n <= 0) return "";
        buf_.append(b, static_cast<size_t>(n));
      }
    }
    // Writes `request` as it stands and reads until what came ends with
    // `end`, into a buffer the session keeps from one exchange to the next
    // (a benchmark times the answer, not its copies). The answer, `end`
    // included, stays readable until the next exchange; nothing on a closed
    // pipe or after `timeout_ms` without a byte. Not mixed with next_line.
    std::optional<std::string_view> exchange(std::string_view request, std::string_view end,
                                             int timeout_ms = 60000) {
      for (size_t off = 0; off < request.size();) {
        ssize_t w = ::write(to_, request.data() + off, request.size() - off);
        if (w <= 0) return std::nullopt;
        off += static_cast<size_t>(w);
      }
      size_t len = 0;
      for (;;) {
        if (answer_.size() - len < (1u << 20)) answer_.resize(std::max<size_t>(answer_.size() * 2, 4u << 20));
        pollfd p{from_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
        ssize_t n = ::read(from_, answer_.data() + len, answer_.size() - len);
        if (n <= 0) return std::nullopt;
        len += static_cast<size_t>(n);
        if (len >= end.size() && std::string_view(answer_.data() + len - end.size(), end.size()) == end)
          return std::string_view(answer_.data(), len);
      }
    }
    // Ends the runner at once with SIGKILL, whatever it is doing.
    void kill_now() {
      if (pid_ > 0) ::kill(pid_, SIGKILL);
      finish();
    }
    // Ends the input and returns the exit code.
    int finish() {
      if (to_ >= 0) ::close(to_);
      to_ = -1;
      if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
      }
      if (from_ >= 0) ::close(from_);
      from_ = -1;
      return code_;
    }

   private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1, code_ = -1;
    std::string buf_;
    std::string answer_;
  };

  std::vector<std::string> env() const {
    return {"HOME=" + home().string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(), "TMPDIR=" + root_.string(), "PATH=/usr/bin:/bin",
            "LANG=C.UTF-8"};
  }

 private:
  std::filesystem::path root_;
};

}  // namespace brevaan::testing
