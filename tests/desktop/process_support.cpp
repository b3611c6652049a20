/*
 * Starts programs for the tests and gives them a throwaway home. Child forks with standard output
 * on a pipe; read_line cuts what arrives into lines, and wait reaps the process and stores its
 * status, which signal and the destructor consult before using the pid. XServer is built on Child
 * and takes its display number from the first line.
 */
#include "process_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "records/json.h"

namespace brevaan::json {
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Value.
void PrintTo(const Value& v, std::ostream* os) { *os << to_string(v); }
}  // namespace brevaan::json

namespace brevaan::testing {

namespace fs = std::filesystem;

TempHome::TempHome() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("brevaan-desktop-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_);
}

TempHome::~TempHome() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::map<std::string, std::string> TempHome::env() const {
  return {
      {"HOME", path_.string()},
      {"XDG_CONFIG_HOME", (path_ / "config").string()},
      {"XDG_DATA_HOME", (path_ / "data").string()},
      {"XDG_CACHE_HOME", (path_ / "cache").string()},
      {"TMPDIR", fs::temp_directory_path().string()},
  };
}

fs::path TempHome::log_file() const { return path_ / "data" / "nl.tarvik.brevaan" / "logs" / "brevaan.log"; }

std::string TempHome::log_text() const {
  // A missing log file simply yields an empty string.
  std::ifstream in(log_file());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Child::Child(std::vector<std::string> argv, const std::map<std::string, std::string>& env) {
  // Our programs' network services never reach an outside address from a
  // test: unless the test chose addresses, they get a closed loopback port.
  // Other programs (the X server) get their arguments as given.
  const bool ours = !argv.empty() && argv[0].rfind(std::string(BREVAAN_BINARY_DIR) + "/", 0) == 0;
  bool chosen = false;
  for (const auto& a : argv) chosen = chosen || a.rfind("--vendor-url", 0) == 0;
  if (ours && !chosen) {
    argv.push_back("--vendor-url=https://127.0.0.1:9");
    argv.push_back("--font-repository-url=https://127.0.0.1:9");
  }
  int fds[2];
  // On failure pid_ and out_ stay -1, and the other methods then do nothing or return nothing.
  // O_CLOEXEC closes both pipe ends at exec; the copy dup2 makes on standard output survives.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers inherited from
    // the test process.
    _exit(127);
  }
  // While the parent held this write end, read_line would never see end of output.
  close(fds[1]);
  out_ = fds[0];
}

Child::~Child() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    wait(std::chrono::seconds(10));
  }
  if (out_ >= 0) close(out_);
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered lines come first, so several that arrived in one read are returned without polling,
    // even after the deadline.
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    // Timeout and interruption both go back to the deadline check.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // Exit code 3 gives 3; death by SIGKILL gives -9.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Child::signal(int sig) {
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

XServer::XServer(const std::string& screen) {
  const char* xvfb = "/usr/bin/Xvfb";
  if (access(xvfb, X_OK) != 0) {
    failure_ = "Xvfb is not installed (apt-get install xvfb)";
    return;
  }
  // Xvfb writes its display number to standard output once it accepts clients.
  child_ = std::make_unique<Child>(
      std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp",
                               "-noreset"},
      std::map<std::string, std::string>{});
  auto line = child_->read_line(std::chrono::seconds(60));
  if (!line || line->empty()) {
    failure_ = "Xvfb did not start within 60 s";
    child_.reset();
    return;
  }
  // Set only on success, which is what running() tests: "99" becomes ":99".
  display_ = ":" + *line;
}

XServer::~XServer() {
  if (child_) {
    // Asks politely first; if the 10 seconds pass, Child's destructor kills it.
    child_->signal(SIGTERM);
    child_->wait(std::chrono::seconds(10));
  }
}

fs::path binary(const std::string& name) { return fs::path(BREVAAN_BINARY_DIR) / name; }

}  // namespace brevaan::testing
