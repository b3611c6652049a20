// The crash hook: a fatal error leaves its description in telemetry_crash.log
// and the handler installed before still runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/crash_log.h"

namespace brevaan {
namespace {

namespace fs = std::filesystem;

class CrashLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child is forked, so it writes where this SetUp points it.
    GTEST_FLAG_SET(death_test_style, "fast");
    root = fs::temp_directory_path() / ("brevaan-crash-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "nl.tarvik.brevaan");
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    path = root / "nl.tarvik.brevaan" / "telemetry_crash.log";
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
  }
  std::string crash_text() {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  fs::path root, path;
};

TEST_F(CrashLogTest, PathIsInTheRoamingFolderOrTheCurrentOne) {
  EXPECT_EQ(telemetry_crash_log_path(), path);
  ::unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string saved = home ? home : "";
  ::unsetenv("HOME");
  EXPECT_EQ(telemetry_crash_log_path(), fs::path("telemetry_crash.log"));
  if (!saved.empty()) ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(CrashLogTest, UncaughtExceptionIsWrittenAndThePreviousHandlerReports) {
  EXPECT_DEATH(
      {
        std::ofstream(path) << "an older report";
        install_crash_hook(telemetry_crash_log_path());
        std::thread([] { throw std::runtime_error("kaboom"); }).join();  // escapes the thread
      },
      "terminate called after throwing an instance of 'std::runtime_error'");
  EXPECT_EQ(crash_text(), "uncaught exception\nkaboom\n");
}

TEST_F(CrashLogTest, FatalSignalIsWrittenAndEndsTheProcessAsBefore) {
  EXPECT_EXIT(
      {
        install_crash_hook(telemetry_crash_log_path());
        ::raise(SIGSEGV);
      },
      // The handler from before ends the process: the default one by the
      // signal, a sanitizer's with its own report and exit code.
      [](int status) {
        return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
      },
      "");
  EXPECT_EQ(crash_text(), "fatal signal SIGSEGV\nsegmentation fault\n");
}

}  // namespace
}  // namespace brevaan
