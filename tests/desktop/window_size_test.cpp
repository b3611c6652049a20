// The window's remembered size: what is read back from window.json, what a
// damaged or hostile file gives, and the fit to the screen's work area.
#include "shell/window_size.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace brevaan::shell {
namespace {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "brevaan-window-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(WindowSize, WrittenSizeIsReadBack) {
  TempDir dir;
  ASSERT_FALSE(read_window_size(dir.path()).has_value());
  ASSERT_TRUE(write_window_size(dir.path(), {1100, 720}).ok());
  EXPECT_EQ(read_window_size(dir.path()), (WindowSize{1100, 720}));
  ASSERT_TRUE(write_window_size(dir.path(), {1300, 900}).ok());
  EXPECT_EQ(read_window_size(dir.path()), (WindowSize{1300, 900}));
}

TEST(WindowSize, AFileThatHoldsNoSizeGivesNone) {
  const std::string cases[] = {
      "",
      "not json",
      "[1100, 720]",
      R"({"width": 1100})",
      R"({"width": 0, "height": 720})",
      R"({"width": -5, "height": 720})",
      R"({"width": 1100.5, "height": 720})",
      R"({"width": "1100", "height": 720})",
      R"({"width": 100001, "height": 720})",
      R"({"width": 1100, "height": 720, "padding": ")" + std::string(300, 'x') + R"("})",
  };
  for (const std::string& text : cases) {
    TempDir dir;
    std::ofstream(dir.path() / kWindowSizeFile) << text;
    EXPECT_FALSE(read_window_size(dir.path()).has_value()) << text;
  }
  // A link in the file's place is not followed, nor is a folder read.
  TempDir dir;
  std::ofstream(dir.path() / "elsewhere.json") << R"({"width": 1100, "height": 720})";
  fs::create_symlink(dir.path() / "elsewhere.json", dir.path() / kWindowSizeFile);
  EXPECT_FALSE(read_window_size(dir.path()).has_value());
  TempDir other;
  fs::create_directory(other.path() / kWindowSizeFile);
  EXPECT_FALSE(read_window_size(other.path()).has_value());
  EXPECT_FALSE(read_window_size(other.path() / "missing").has_value());
}

TEST(WindowSize, FitKeepsEachSideWithinTheArea) {
  struct Case {
    WindowSize wanted, area, fitted;
  };
  const Case cases[] = {
      {{1280, 826}, {1280, 760}, {1280, 760}},  // the 800-pixel screen
      {{1280, 826}, {1600, 960}, {1280, 826}},  // room enough: unchanged
      {{1920, 1200}, {1366, 728}, {1366, 728}},
      {{1100, 720}, {1024, 900}, {1024, 720}},
      {{1280, 826}, {0, 0}, {1280, 826}},  // no screen known
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_to_area(c.wanted, c.area), c.fitted) << c.wanted.width << "x" << c.wanted.height;
  }
}

}  // namespace
}  // namespace brevaan::shell
