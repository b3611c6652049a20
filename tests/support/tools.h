// Command-line tools the tests read their results with (poppler's pdftotext,
// pdffonts, ...), run through the shell (header only, like files.h).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace brevaan::testing {

// Standard output of the command line; "" when it cannot run or ends with a
// failure.
inline std::string run_tool(const std::string& command_line) {
  FILE* p = ::popen(command_line.c_str(), "r");
  if (!p) return {};
  std::string out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int status = ::pclose(p);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

}  // namespace brevaan::testing
