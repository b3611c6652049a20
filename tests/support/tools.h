// Command-line tools the tests read their results with (poppler's pdftotext,
// pdffonts, ...), run through the shell (header only, like files.h).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

namespace brevaan::testing {

// How a command line ended: its exit code (-1 when it could not run or did
// not exit) and its standard output.
struct CommandRun {
  int exit_code = -1;
  std::string out;
};

inline CommandRun run_command(const std::string& command_line) {
  CommandRun r;
  FILE* p = ::popen(command_line.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = ::pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Standard output of the command line; "" when it cannot run or ends with a
// failure.
inline std::string run_tool(const std::string& command_line) {
  CommandRun r = run_command(command_line);
  return r.exit_code == 0 ? std::move(r.out) : std::string();
}

}  // namespace brevaan::testing
