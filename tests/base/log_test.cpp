// The log file: the form of a line, and moving a large log aside at start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/log.h"

namespace brevaan {
namespace {

namespace fs = std::filesystem;

// Points XDG_DATA_HOME at a folder of the test's own, so the log functions write there and not in
// the user's data.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep runs side by side out of each other's folder.
    root = fs::temp_directory_path() /
           ("brevaan-log-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that broke off may have left a folder of the same name.
    fs::remove_all(root);
    // Only the root is made. The logs folder stays absent, which the test of lost lines relies on.
    fs::create_directories(root);
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    dir = root / "nl.tarvik.brevaan" / "logs";
    log = dir / "brevaan.log";
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
  }

  // A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
  // comparison.
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Writes in blocks of 1 MiB: 5,000,001 bytes take four full blocks and a last one of 805,697.
  void write_bytes(const fs::path& p, size_t n) {
    std::ofstream out(p, std::ios::binary);
    std::string chunk(1 << 20, 'x');
    while (n > 0) {
      size_t k = std::min(n, chunk.size());
      out.write(chunk.data(), static_cast<std::streamsize>(k));
      n -= k;
    }
  }
  // Whatever lies beside brevaan.log counts, under any name. The folder must exist, or the
  // iterator throws.
  std::vector<std::string> moved_aside() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (n != "brevaan.log") names.push_back(n);
    }
    return names;
  }

  fs::path root, dir, log;
};

TEST_F(LogTest, LineHasTimeLevelAndMessageUnchanged) {
  init_log_file();
  log_info("Application started");
  log_warn("Unhandled menu event: menu_x");
  log_error("Failed: één\nsecond line");
  const std::string text = read(log);
  // The whole file must match, so a missing, extra or reordered line fails. The newline inside the
  // last message stays as it is, and its second line gets no time or level.
  const std::regex form(
      "\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\] \\[INFO\\] Application started\n"
      "\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\] \\[WARN\\] Unhandled menu event: menu_x\n"
      "\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\] \\[ERROR\\] Failed: één\nsecond line\n");
  EXPECT_TRUE(std::regex_match(text, form)) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

// Order matters here: the first line is written before init_log_file has made the folder, the
// second after it.
TEST_F(LogTest, WritingWithoutTheFolderIsSilentlyLost) {
  log_info("nobody hears this");  // no folder yet: not created by a line
  EXPECT_FALSE(fs::exists(dir));
  init_log_file();
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(moved_aside().empty());
  EXPECT_FALSE(fs::exists(log));  // nothing to move, nothing made
  log_info("first");
  EXPECT_TRUE(fs::exists(log));
}

// The two sizes lie one byte apart on either side of the limit: 5,000,000 stays and 5,000,001
// moves.
TEST_F(LogTest, OnlyALogAboveFiveMillionBytesIsMovedAside) {
  struct Case {
    size_t size;
    bool moved;
  };
  for (Case c : {Case{5'000'000, false}, Case{5'000'001, true}}) {
    // Each size starts from an empty folder, or a log moved aside earlier would be counted again.
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_bytes(log, c.size);
    init_log_file();
    log_info("Application started");
    auto aside = moved_aside();
    if (!c.moved) {
      EXPECT_TRUE(aside.empty()) << c.size;
      const std::string text = read(log);  // kept whole, the new line appended
      EXPECT_EQ(text.compare(0, c.size, std::string(c.size, 'x')), 0);
      // Only the part after the old bytes is matched, which shows that exactly one line was added.
      EXPECT_TRUE(std::regex_match(text.substr(c.size), std::regex("\\[[^\\]]+\\] \\[INFO\\] Application started\n")));
    } else {
      // Must hold before aside[0] is read.
      ASSERT_EQ(aside.size(), 1u) << c.size;
      EXPECT_TRUE(std::regex_match(aside[0], std::regex("brevaan\\.\\d{8}_\\d{6}\\.log"))) << aside[0];
      // The old size to the byte: the move came before the new line was written.
      EXPECT_EQ(fs::file_size(dir / aside[0]), c.size);
      // The new log begins with the first line of this start.
      EXPECT_TRUE(std::regex_match(read(log), std::regex("\\[[^\\]]+\\] \\[INFO\\] Application started\n")));
      // A second start finds the small new log and leaves it.
      init_log_file();
      // Still the one file from before, as a log of one line is far below the limit.
      EXPECT_EQ(moved_aside().size(), 1u);
      EXPECT_TRUE(fs::exists(log));
    }
  }
}

}  // namespace
}  // namespace brevaan
