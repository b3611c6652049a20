// Whole files in the tests and benchmarks, as bytes (header only, so a
// benchmark that borrows a test helper needs no test library).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace brevaan::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the file with `bytes` (its folder must be there).
inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace brevaan::testing
