// scripts/check_format.sh on a git checkout of its own: it holds the C++ lines
// a branch changed since it left main to the repository's .clang-format, and
// only those, committed or not; on main, or without a main, it checks nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/isolated_home.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using brevaan::testing::IsolatedHome;
using brevaan::testing::read_file;
using brevaan::testing::run_command;
using brevaan::testing::write_file;

namespace {

using ScriptRun = brevaan::testing::CommandRun;

ScriptRun run_in(const fs::path& dir, const std::string& command) {
  const std::string cmd = "cd '" + dir.string() + "' && " + command + " 2>&1";
  return run_command(cmd);
}

const std::string kScript = "bash '" BREVAAN_SOURCE_DIR "/scripts/check_format.sh'";
const std::string kGit = "git -c user.name=Test -c user.email=test@example.invalid -c commit.gpgsign=false";

// Formatted as the format file wants it, and not.
const std::string kFormatted = "int twice(int x) { return 2 * x; }\n";
const std::string kUnformatted = "int  thrice( int x ){return 3*x;}\n";

struct Case {
  const char* name;
  const char* trunk;        // the first branch's name
  std::string on_trunk;     // a.cpp as the first commit holds it
  std::string on_branch;    // a.cpp as a commit of the branch "topic" holds it ("": no branch)
  std::string uncommitted;  // a.cpp as the working tree holds it afterwards ("": as committed)
  int exit_code;
  const char* says;  // a piece of the output
};

TEST(FormatCheckTest, OnlyTheLinesABranchChangedAreHeldToTheFormatFile) {
  const std::vector<Case> cases = {
      {"a formatted line added beside old unformatted ones", "main", kUnformatted, kUnformatted + kFormatted, "", 0,
       "are formatted"},
      {"an unformatted line added", "main", kFormatted, kFormatted + kUnformatted, "", 1, "thrice"},
      {"an unformatted line not yet committed", "main", kFormatted, kFormatted + "int once(int x) { return x; }\n",
       kFormatted + "int once(int x) { return x; }\n" + kUnformatted, 1, "thrice"},
      {"main itself, with old unformatted lines", "main", kUnformatted, "", "", 0, "are formatted"},
      {"no main to compare with", "trunk", kFormatted, kFormatted + kUnformatted, "", 0, "nothing to check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IsolatedHome home("brevaan-format-");
    const fs::path repo = home.root() / "repo";
    fs::create_directories(repo);
    write_file(repo / ".clang-format", read_file(fs::path(BREVAAN_SOURCE_DIR) / ".clang-format"));
    write_file(repo / "a.cpp", c.on_trunk);
    ASSERT_EQ(
        run_in(repo, kGit + " init -q -b " + c.trunk + " && " + kGit + " add -A && " + kGit + " commit -q -m first")
            .exit_code,
        0);
    if (!c.on_branch.empty()) {
      write_file(repo / "a.cpp", c.on_branch);
      ASSERT_EQ(run_in(repo, kGit + " checkout -q -b topic && " + kGit + " commit -q -am second").exit_code, 0);
    }
    if (!c.uncommitted.empty()) write_file(repo / "a.cpp", c.uncommitted);

    const ScriptRun r = run_in(repo, kScript);
    if (r.exit_code == 77) GTEST_SKIP() << r.out;
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // Only the branch's own lines are named: an old unformatted line never is.
    if (c.on_trunk == kUnformatted) {
      EXPECT_EQ(r.out.find("thrice"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
