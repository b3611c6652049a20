// The names the README and the notes under docs/ give in code spans against
// the tree: a path into the project is there, and a C++ or TypeScript name,
// a test's name and every name in a C++ or TypeScript example block is spelled
// somewhere in the code. A rename or a move that leaves a note behind fails
// here instead of misleading the next reader.
//
// docs/performance.md and its history, docs/performance-history.md, are a
// record of measurements: they may name what has since gone (a former
// function, an experiment's setting), so only their paths are held to the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/files.h"

namespace fs = std::filesystem;
using brevaan::testing::read_file;

namespace {

const fs::path kRoot = BREVAAN_SOURCE_DIR;

// What a note names: its inline code spans and the bodies of its C++ and
// TypeScript example blocks (other blocks are shell sessions and layouts).
struct Named {
  std::vector<std::string> spans;
  std::vector<std::string> example_code;
};

Named named_in(const std::string& text) {
  Named out;
  size_t pos = 0;
  bool in_block = false, example = false;
  std::string block;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t lead = line.find_first_not_of(' ');
    if (lead != std::string::npos && line.compare(lead, 3, "```") == 0) {
      if (in_block && example) out.example_code.push_back(block);
      if (!in_block) {
        const std::string lang = line.substr(lead + 3);
        example = lang == "cpp" || lang == "c++" || lang == "ts" || lang == "tsx";
        block.clear();
      }
      in_block = !in_block;
      continue;
    }
    if (in_block) {
      block += line + "\n";
      continue;
    }
    // Indented lines are quoted output (a summary line, a PDF's text).
    if (line.rfind("    ", 0) == 0) continue;
    for (size_t i = line.find('`'); i != std::string::npos;) {
      const size_t close = line.find('`', i + 1);
      if (close == std::string::npos) break;
      out.spans.push_back(line.substr(i + 1, close - i - 1));
      i = line.find('`', close + 1);
    }
  }
  return out;
}

// The folders and files of the project a path in a note can start with.
bool is_project_path(const std::string& span) {
  static const std::set<std::string> roots = {"src", "ui", "tests", "docs", "scripts", "bench", "fuzz",
                                              "cmake", "typeset", "packaging", "tools", ".ci"};
  static const std::set<std::string> files = {"README.md", "CHANGELOG.md", "Makefile", "CMakeLists.txt"};
  if (files.count(span)) return true;
  const size_t slash = span.find('/');
  return slash != std::string::npos && roots.count(span.substr(0, slash)) &&
         span.find_first_of(" <>*…$") == std::string::npos;
}

// What the build and npm make, which a fresh clone has not.
bool is_made_by_the_build(const std::string& path) {
  return path.find("node_modules") != std::string::npos || path.rfind("ui/dist", 0) == 0 ||
         path.rfind("build", 0) == 0;
}

// `a/b.{h,cpp}` stands for `a/b.h` and `a/b.cpp`.
std::vector<std::string> expand_braces(const std::string& path) {
  const size_t open = path.find('{');
  const size_t close = path.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return {path};
  std::vector<std::string> out;
  const std::string head = path.substr(0, open), tail = path.substr(close + 1);
  const std::string alternatives = path.substr(open + 1, close - open - 1);
  size_t from = 0;
  while (true) {
    const size_t comma = alternatives.find(',', from);
    out.push_back(head + alternatives.substr(from, comma - from) + tail);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

// A span that is a name in the code: `get_invoices`, `pdf::FontBytes`,
// `computeVatReturn`, `DatabaseState::lock_read()`, `FIRST_SCREEN_WAIT_MS`.
// A plain word (`node`, `limit`) could be prose and is left alone.
bool is_code_name(const std::string& span) {
  static const std::regex shape(R"(^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*(\(\))?$)");
  if (!std::regex_match(span, shape)) return false;
  if (span.find('_') != std::string::npos || span.find("::") != std::string::npos ||
      span.find("()") != std::string::npos)
    return true;
  for (size_t i = 1; i < span.size(); ++i)
    if (std::islower(static_cast<unsigned char>(span[i - 1])) && std::isupper(static_cast<unsigned char>(span[i])))
      return true;
  return false;
}

// `Suite.Name`, as GoogleTest and ctest name a test.
bool is_test_name(const std::string& span) {
  static const std::regex shape(R"(^[A-Za-z][A-Za-z0-9]*\.[A-Z][A-Za-z0-9_]*$)");
  return std::regex_match(span, shape);
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += c;
    } else if (!word.empty()) {
      out.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

// Every word spelled in the project's code, build files and scripts.
const std::unordered_set<std::string>& code_words() {
  static const std::unordered_set<std::string> words = [] {
    static const std::set<std::string> endings = {".h", ".cpp", ".c", ".ts", ".tsx", ".mjs", ".js", ".sh", ".sql",
                                                  ".cmake", ".txt", ".css", ".json", ".html", ".supp", ".in"};
    std::unordered_set<std::string> out;
    for (const char* folder : {"src", "ui", "tests", "bench", "fuzz", "cmake", "typeset", "tools", "scripts",
                               "packaging", ".ci"}) {
      const fs::path dir = kRoot / folder;
      if (!fs::is_directory(dir)) continue;
      for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "node_modules" || name == "dist" || name.rfind("build", 0) == 0)) {
          it.disable_recursion_pending();
          continue;
        }
        if (!it->is_regular_file()) continue;
        const std::string ext = it->path().extension().string();
        if (!endings.count(ext) && name != "run") continue;
        // This file spells names of its own to test the reading with.
        if (it->path().filename() == fs::path(__FILE__).filename()) continue;
        for (std::string& w : words_of(read_file(it->path()))) out.insert(std::move(w));
      }
    }
    for (const char* file : {"Makefile", "CMakeLists.txt"})
      for (std::string& w : words_of(read_file(kRoot / file))) out.insert(std::move(w));
    return out;
  }();
  return words;
}

std::vector<fs::path> notes() {
  std::vector<fs::path> out = {kRoot / "README.md"};
  for (const auto& e : fs::directory_iterator(kRoot / "docs"))
    if (e.path().extension() == ".md") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

bool is_record_of_measurements(const fs::path& note) {
  return note.filename() == "performance.md" || note.filename() == "performance-history.md";
}

TEST(DocsTest, EveryProjectPathANoteNamesIsInTheTree) {
  int paths = 0;
  for (const fs::path& note : notes()) {
    const std::string rel = fs::relative(note, kRoot).string();
    for (const std::string& span : named_in(read_file(note)).spans) {
      if (!is_project_path(span) || is_made_by_the_build(span)) continue;
      for (const std::string& path : expand_braces(span)) {
        ++paths;
        EXPECT_TRUE(fs::exists(kRoot / path)) << rel << " names `" << path << "`, which is not in the tree";
      }
    }
  }
  EXPECT_GT(paths, 0) << "no path found in any note: the reading of code spans is broken";
}

TEST(DocsTest, EveryCodeNameANoteGivesIsSpelledInTheCode) {
  const auto& words = code_words();
  int names = 0;
  for (const fs::path& note : notes()) {
    if (is_record_of_measurements(note)) continue;
    const std::string rel = fs::relative(note, kRoot).string();
    for (std::string span : named_in(read_file(note)).spans) {
      if (!is_code_name(span) && !is_test_name(span)) continue;
      ++names;
      for (const std::string& part : words_of(span))
        EXPECT_TRUE(words.count(part)) << rel << " names `" << span << "`, but `" << part
                                       << "` is spelled nowhere in the code";
    }
  }
  EXPECT_GT(names, 0) << "no code name found in any note: the reading of code spans is broken";
}

TEST(DocsTest, EveryNameOfAnExampleBlockIsSpelledInTheCode) {
  const auto& words = code_words();
  for (const fs::path& note : notes()) {
    if (is_record_of_measurements(note)) continue;
    const std::string rel = fs::relative(note, kRoot).string();
    for (const std::string& block : named_in(read_file(note)).example_code) {
      // String literals are the texts a user reads, not names.
      const std::string code = std::regex_replace(block, std::regex(R"("([^"\\]|\\.)*")"), "\"\"");
      for (const std::string& word : words_of(code)) {
        if (std::isdigit(static_cast<unsigned char>(word[0]))) continue;
        EXPECT_TRUE(words.count(word)) << rel << "'s example uses `" << word << "`, spelled nowhere in the code";
      }
    }
  }
}

// The reading itself, on a small note of every kind of span.
TEST(DocsTest, ANoteIsReadForItsPathsAndNames) {
  const Named n = named_in(
      "See `src/pdf/format.{h,cpp}` and `get_invoices` with `limit`.\n"
      "    check: `quoted output` is left alone\n"
      "```cpp\nResult<int> f(Conn& c);\n```\n"
      "```bash\nexport `not a span`\n```\n"
      "A test: `ReadmeTest.TheLayoutNames`, a file: `config.json`.\n");
  EXPECT_EQ(n.spans, (std::vector<std::string>{"src/pdf/format.{h,cpp}", "get_invoices", "limit",
                                               "ReadmeTest.TheLayoutNames", "config.json"}));
  ASSERT_EQ(n.example_code.size(), 1u);
  EXPECT_EQ(n.example_code[0], "Result<int> f(Conn& c);\n");

  EXPECT_EQ(expand_braces("src/pdf/format.{h,cpp}"),
            (std::vector<std::string>{"src/pdf/format.h", "src/pdf/format.cpp"}));
  EXPECT_TRUE(is_project_path("src/pdf/format.h"));
  EXPECT_FALSE(is_project_path("src/commands/<domain>.cpp"));
  EXPECT_FALSE(is_project_path("$XDG_CONFIG_HOME/nl.tarvik.brevaan"));
  for (const char* name : {"get_invoices", "pdf::FontBytes", "computeVatReturn", "lock_read()", "FIRST_SCREEN_WAIT_MS"})
    EXPECT_TRUE(is_code_name(name)) << name;
  for (const char* word : {"limit", "node", "config.json", "content-visibility", "Result<T>"})
    EXPECT_FALSE(is_code_name(word)) << word;
  EXPECT_TRUE(is_test_name("ReadmeTest.TheLayoutNames"));
  EXPECT_FALSE(is_test_name("config.json"));
}

}  // namespace
