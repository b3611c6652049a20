// The includes of every C++ file stand in one order: each block of #include
// lines (a blank line or anything else ends a block) sorted on its own. In a source file's first block its own header comes
// first; then <x.h>, then <x>, then the project's "x", each by its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace brevaan {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Whether `name` (as written, with its quotes) is the own header of the
// source file `file`: foo.h of foo.cpp or of foo_test.cpp.
bool is_own_header(const std::string& name, const fs::path& file) {
  const std::string ext = file.extension().string();
  if (name.front() != '"' || (ext != ".cpp" && ext != ".cc")) return false;
  const std::string header = lower(fs::path(name.substr(1, name.size() - 2)).stem().string());
  const std::string stem = lower(file.stem().string());
  if (stem.rfind(header, 0) != 0) return false;
  static const std::regex rest("([-_](test|unittest))?");
  return std::regex_match(stem.substr(header.size()), rest);
}

int rank(const std::string& name, const fs::path& file, bool first_block) {
  if (first_block && is_own_header(name, file)) return 0;
  if (name.front() == '"') return 3;
  if (name.rfind("<ext/", 0) == 0) return 2;
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".h>") == 0) return 1;
  return 2;
}

// The names of each include block of `lines`, as written ("x.h" or <x>).
std::vector<std::vector<std::string>> blocks_of(const std::vector<std::string>& lines) {
  static const std::regex include(R"re(^#include\s*([<"][^>"]+[>"]))re");
  std::vector<std::vector<std::string>> blocks(1);
  std::smatch m;
  for (const std::string& line : lines) {
    if (std::regex_search(line, m, include)) blocks.back().push_back(m[1]);
    else if (!blocks.back().empty()) blocks.emplace_back();
  }
  if (blocks.back().empty()) blocks.pop_back();
  return blocks;
}

// The first block of `file` whose order is not the sorted one, as "a, b, c"
// in its order, or "" when every block is sorted.
std::string unsorted_block(const fs::path& file, const std::vector<std::string>& lines) {
  bool first = true;
  for (const auto& block : blocks_of(lines)) {
    auto key = [&](const std::string& n) { return std::make_tuple(rank(n, file, first), n); };
    if (!std::is_sorted(block.begin(), block.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); })) {
      std::string text;
      for (const auto& n : block) text += (text.empty() ? "" : ", ") + n;
      return text;
    }
    first = false;
  }
  return "";
}

TEST(IncludesTest, EveryBlockIsSorted) {
  const fs::path root(BREVAAN_SOURCE_DIR);
  std::vector<std::string> problems;
  int files = 0;
  for (const char* folder : {"src", "tests", "tools", "bench", "fuzz"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".cc")) continue;
      std::ifstream in(entry.path());
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      ++files;
      if (auto block = unsorted_block(entry.path(), lines); !block.empty())
        problems.push_back(entry.path().lexically_relative(root).generic_string() + ": " + block);
    }
  }
  ASSERT_GT(files, 0);
  EXPECT_EQ(problems, std::vector<std::string>{});
}

TEST(IncludesTest, TheOrderItself) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;
    bool sorted;
  };
  const Case cases[] = {
      {"a/json.cpp", {"#include \"records/json.h\"", "", "#include <map>", "#include <string>"}, true},
      {"a/json.cpp", {"#include <string>", "#include <map>"}, false},
      // Blocks are sorted apart: a blank line starts a new one.
      {"a/json.cpp", {"#include <string>", "", "#include <map>"}, true},
      // The own header first in the first block, of the source and of its test.
      {"a/json.cpp", {"#include \"records/json.h\"", "#include \"base/log.h\""}, true},
      {"a/json_test.cpp", {"#include \"records/json.h\"", "#include \"base/log.h\""}, true},
      {"a/json.h", {"#include \"records/json.h\"", "#include \"base/log.h\""}, false},
      // Later blocks hold no own header.
      {"a/json_test.cpp", {"#include <gtest/gtest.h>", "", "#include \"records/json.h\"", "#include \"base/log.h\""},
       false},
      // <x.h> before <x>, before the project's headers.
      {"a/b.cpp", {"#include <sys/types.h>", "#include <chrono>", "#include \"base/log.h\""}, true},
      {"a/b.cpp", {"#include <chrono>", "#include <sys/types.h>"}, false},
      {"a/b.cpp", {"#include \"base/log.h\"", "#include <chrono>"}, false},
      // Case counts: upper case sorts before lower.
      {"a/b.cpp", {"#include \"Zeta.h\"", "#include \"alpha.h\""}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unsorted_block(c.file, c.lines).empty(), c.sorted) << c.file << ": " << c.lines.front();
}

}  // namespace
}  // namespace brevaan
