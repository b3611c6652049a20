// The README's layout list against the tree: every folder of src/ and of the
// top level is named, and every folder named is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// The first word of each line of the code block under "## Layout".
std::set<std::string> layout_entries(const std::string& readme) {
  std::set<std::string> entries;
  const size_t section = readme.find("\n## Layout\n");
  if (section == std::string::npos) return entries;
  const size_t open = readme.find("\n```", section);
  const size_t close = open == std::string::npos ? open : readme.find("\n```", open + 4);
  if (close == std::string::npos) return entries;
  std::istringstream block(readme.substr(open + 4, close - open - 4));
  std::string line;
  std::getline(block, line);  // the rest of the opening fence
  while (std::getline(block, line)) {
    std::istringstream words(line);
    std::string first;
    if (words >> first) entries.insert(first);
  }
  return entries;
}

// Folders of `dir` as "prefix/name/", leaving out what the build and git make.
std::set<std::string> folders(const fs::path& dir, const std::string& prefix) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_directory()) continue;
    const std::string name = e.path().filename().string();
    if (name == ".git" || name == "build" || name.rfind("build-", 0) == 0 || name == "node_modules") continue;
    out.insert(prefix + name + "/");
  }
  return out;
}

TEST(ReadmeTest, TheLayoutNamesEveryFolderOfTheTopLevelAndOfSrc) {
  const fs::path root = BREVAAN_SOURCE_DIR;
  const std::set<std::string> named = layout_entries(brevaan::testing::read_file(root / "README.md"));
  ASSERT_FALSE(named.empty()) << "no code block under \"## Layout\" in README.md";
  std::set<std::string> wanted = folders(root, "");
  wanted.erase("src/");  // named folder by folder
  for (const std::string& f : folders(root / "src", "src/")) wanted.insert(f);
  for (const std::string& f : wanted) EXPECT_TRUE(named.count(f)) << "README.md's layout does not name " << f;
  for (const std::string& f : named) EXPECT_TRUE(fs::is_directory(root / f)) << "README.md's layout names " << f << ", which is not there";
}

}  // namespace
