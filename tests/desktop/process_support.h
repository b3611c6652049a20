// Programs the desktop tests start: the built devserver, the window probe and
// the desktop program, each with a home folder of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brevaan::json {
class Value;
// Test failures show values as their JSON text.
void PrintTo(const Value& v, std::ostream* os);
}  // namespace brevaan::json

namespace brevaan::testing {

// A temp folder used as HOME, XDG_CONFIG_HOME and XDG_DATA_HOME; removed at the end.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& path() const { return path_; }
  std::map<std::string, std::string> env() const;
  std::filesystem::path log_file() const;
  std::string log_text() const;

 private:
  std::filesystem::path path_;
};

class Child {
 public:
  // Starts `argv` with the current environment plus `env`; stdout is a pipe.
  Child(std::vector<std::string> argv, const std::map<std::string, std::string>& env);
  ~Child();  // kills it when still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // One line of standard output, or nothing at end of output or timeout.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Waits for the exit; the exit code, -signal for a signal, nothing on timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void signal(int sig);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

// An X server of our own for the window tests (Xvfb with -displayfd).
class XServer {
 public:
  // An X server whose one screen is `screen` ("1600x1000x24": width, height, depth).
  explicit XServer(const std::string& screen = "1600x1000x24");
  ~XServer();
  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::string& failure() const { return failure_; }

 private:
  std::unique_ptr<Child> child_;
  std::string display_;
  std::string failure_;
};

std::filesystem::path binary(const std::string& name);

}  // namespace brevaan::testing
