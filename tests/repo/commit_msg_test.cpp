// scripts/commit-msg, the hook that holds a commit's subject to 72 characters
// (counted as characters, not bytes) with a blank line before the body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/isolated_home.h"
#include "support/tools.h"

using brevaan::testing::IsolatedHome;
using brevaan::testing::run_command;
using brevaan::testing::write_file;

namespace {

using HookRun = brevaan::testing::CommandRun;

// Hands the message over as git does for this hook, as the path of a file, so no repository or
// commit is needed.
HookRun run_hook(const std::string& message) {
  IsolatedHome home("brevaan-commit-msg-");
  const auto file = home.root() / "COMMIT_EDITMSG";
  write_file(file, message);
  const std::string cmd = "bash '" BREVAAN_SOURCE_DIR "/scripts/commit-msg' '" + file.string() + "' 2>&1";
  return run_command(cmd);
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CommitMsgTest, TheSubjectSaysWhatInAtMost72Characters) {
  struct Case {
    const char* name;
    std::string message;
    int exit_code;
    const char* says;  // a piece of the refusal ("" when it passes)
  };
  // `\xC3\xA9` is one character in two bytes, so 72 of them are 144 bytes and still pass. Lines
  // starting with `#` are passed over before the subject is chosen, but leading blank lines are
  // not: a body below them does not become the subject.
  const std::vector<Case> cases = {
      {"72 characters and a body", repeat("a", 72) + "\n\nWhy it changed.\n", 0, ""},
      {"73 characters", repeat("a", 73) + "\n", 1, "73 characters"},
      {"72 accented letters are 144 bytes", repeat("\xC3\xA9", 72) + "\n", 0, ""},
      {"the body right under the subject", "Numbering: one room\nWhy it changed.\n", 1, "blank line"},
      {"git's comment lines are not the message",
       "# Please enter the commit message\nNumbering: one room\n\n# Changes to be committed:\n", 0, ""},
      {"an empty subject", "\n\nOnly a body.\n", 1, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HookRun r = run_hook(c.message);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    // An accepted message has no wording to look for, so only its exit code is checked.
    if (*c.says) {
      EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
  }
}

}  // namespace
