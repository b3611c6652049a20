// scripts/check_summary.sh on logs laid out as `make check` leaves them: a
// stage that left no log or no result did not run, and that is a failure,
// never a skip.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/isolated_home.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using brevaan::testing::IsolatedHome;
using brevaan::testing::run_command;
using brevaan::testing::write_file;

namespace {

using Summary = brevaan::testing::CommandRun;

// Runs the script on one directory of logs. Stderr is folded into the output, so the tests can
// look for a message without caring which stream it came on.
Summary summarise(const fs::path& logs) {
  const std::string cmd = "bash '" BREVAAN_SOURCE_DIR "/scripts/check_summary.sh' '" + logs.string() + "' 2>&1";
  return run_command(cmd);
}

const std::string kCtestPassed =
    "100% tests passed, 0 tests failed out of 12\n";
// One of the 12 is skipped although ctest's total calls them all passed, so this log is worth 11
// passed and 1 skipped in the summary.
const std::string kCtestWithSkip =
    "    7 - JsonConformance.WholeSuite (Skipped)\n"
    "100% tests passed, 0 tests failed out of 12\n";
// The log gives only the skipped test's name; the reason the summary prints beside it is the line
// after `Skipped` here.
const std::string kCtestSkipXml =
    "<testcase name=\"JsonConformance.WholeSuite\" status=\"skipped\">\n"
    "<skipped message=\"\"/><system-out>...\n"
    "Skipped\n"
    "  the JSON conformance suite is not here: /x/shared\n"
    "</system-out></testcase>\n";
// Colour codes stand between `Tests` and the number, so the script has to see through them to
// reach the 40.
const std::string kVitestPassed = "\x1b[2m      Tests \x1b[22m \x1b[1m\x1b[32m40 passed\x1b[39m\x1b[22m (40)\n";
const std::string kFuzzDone = "fuzz: seeds of fuzz/seeds\nDone 123456 runs in 61 second(s)\n";

// Every stage's log as a successful run leaves it.
void lay_full_run(const fs::path& logs) {
  // Each test starts from this complete set and then changes at most one log, so a different exit
  // code or count can be put down to that log.
  fs::create_directories(logs);
  write_file(logs / "cpp.log", kCtestWithSkip);
  write_file(logs / "cpp.xml", kCtestSkipXml);
  write_file(logs / "ui.log", kVitestPassed);
  write_file(logs / "e2e.log", kVitestPassed);
  write_file(logs / "asan.log", kCtestPassed);
  write_file(logs / "fuzz.log", kFuzzDone);
}

TEST(CheckSummaryTest, EveryStageRanAndItsOwnSkipWithItsReasonIsASkip) {
  IsolatedHome home("brevaan-summary-");
  const fs::path logs = home.root() / "check-logs";
  lay_full_run(logs);
  const Summary s = summarise(logs);
  EXPECT_EQ(s.exit_code, 0) << s.out;
  EXPECT_NE(s.out.find("C++ JsonConformance.WholeSuite (the JSON conformance suite is not here: /x/shared)"),
            std::string::npos)
      << s.out;
  // 11 C++, 40 UI, 40 e2e and 12 sanitizer tests make 103; the fuzz run adds nothing to the passed
  // count.
  EXPECT_NE(s.out.find("check: 103 passed, 0 failed, 1 skipped"), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find("NOT RUN"), std::string::npos) << s.out;
}

// One stage at a time that never ran (its log missing, or cut off before its
// result): the summary names it as not run, counts it failed and exits 1.
TEST(CheckSummaryTest, AStageThatDidNotRunFailsTheSummary) {
  struct Case {
    const char* file;
    const char* content;  // nullptr: the file is missing
    const char* named;
  };
  // A missing log and a log without a result get different wording. For fuzzing the result is the
  // `Done` line, so a log that stops at the seed line counts as cut off.
  const std::vector<Case> cases = {
      {"asan.log", nullptr, "NOT RUN: sanitizer (no "},
      {"fuzz.log", nullptr, "NOT RUN: fuzzing (no "},
      {"cpp.log", nullptr, "NOT RUN: C++ (no "},
      {"e2e.log", nullptr, "NOT RUN: e2e (no "},
      {"ui.log", "RUN  v4.1.12 /ui\n", "NOT RUN: UI unit (no result in "},
      {"asan.log", "[1/300] Building CXX object\n", "NOT RUN: sanitizer (no result in "},
      {"fuzz.log", "fuzz: seeds of fuzz/seeds\nINFO: Seed: 1\n", "NOT RUN: fuzzing (no final line in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.content ? " cut off" : " missing"));
    IsolatedHome home("brevaan-summary-");
    const fs::path logs = home.root() / "check-logs";
    lay_full_run(logs);
    if (c.content) {
      write_file(logs / c.file, c.content);
    } else {
      fs::remove(logs / c.file);
    }
    const Summary s = summarise(logs);
    EXPECT_EQ(s.exit_code, 1) << s.out;
    EXPECT_NE(s.out.find(c.named), std::string::npos) << s.out;
    // The leading space matters: without it a count such as `10 failed` would match too.
    EXPECT_EQ(s.out.find(" 0 failed"), std::string::npos) << s.out;
  }
}

TEST(CheckSummaryTest, FailedTestsAreCountedAndFailTheSummary) {
  IsolatedHome home("brevaan-summary-");
  const fs::path logs = home.root() / "check-logs";
  lay_full_run(logs);
  // 12 run less 1 failed leaves 11 passed, which lowers the total from 103 to 102. This log lists
  // no failed tests, so only their number can be reported.
  write_file(logs / "asan.log", "92% tests passed, 1 tests failed out of 12\n");
  const Summary s = summarise(logs);
  EXPECT_EQ(s.exit_code, 1) << s.out;
  EXPECT_NE(s.out.find("1 sanitizer tests FAILED"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("check: 102 passed, 1 failed, 1 skipped"), std::string::npos) << s.out;
}

// A failed stage is named first, with each of its failed tests, and what
// passed follows under its own word: never "1 C++ tests FAILED passed".
TEST(CheckSummaryTest, EachFailedTestIsNamedWithItsStage) {
  // The failed test turns up in several forms, but the summary is expected to follow the `FAIL`
  // line, with its file, group and test name and without the colour codes.
  const std::string vitest_failed =
      " \xE2\x9D\xAF src/invoices/lineMath.test.ts (2 tests | 1 failed) 28ms\n"
      "     \xC3\x97 rounds half away from zero 16ms\n"
      "\x1b[31m\xE2\x8E\xAF\xE2\x8E\xAF Failed Tests 1 \xE2\x8E\xAF\xE2\x8E\xAF\x1b[39m\n"
      "\x1b[41m FAIL \x1b[49m src/invoices/lineMath.test.ts > line totals > rounds half away from zero\n"
      "AssertionError: expected 1 to be 2\n"
      "      Tests  1 failed | 39 passed (40)\n";
  struct Case {
    const char* file;
    std::string content;
    // Pieces of one summary, kept apart because other stages' counts can stand between them.
    std::vector<std::string> named;
    const char* counts;
  };
  // A full run gives 103 passed and 1 skipped; one failed vitest test leaves 11 + 39 + 40 + 12 =
  // 102. The C++ log has 2 failures and no skip line, so 10 + 40 + 40 + 12 = 102 with 0 skipped,
  // even though `cpp.xml` still holds the skip. A UI test file that fails to load leaves no test
  // count: its 40 passes are gone, which gives 63, and it counts as 1 failure. A fuzz crash adds a
  // failure but takes no passes away, so 103 stays.
  const std::vector<Case> cases = {
      {"cpp.log",
       "83% tests passed, 2 tests failed out of 12\n\nThe following tests FAILED:\n"
       "\t  5 - InvoicesTest.NumbersWithoutAGap (Failed)\n\t 11 - PdfExport.Cold (SEGFAULT)\n"
       "Errors while running CTest\n",
       {"check: 2 C++ tests FAILED: InvoicesTest.NumbersWithoutAGap (Failed), PdfExport.Cold (SEGFAULT); passed: 10 C++ tests,"},
       "check: 102 passed, 2 failed, 0 skipped"},
      {"asan.log",
       "92% tests passed, 1 tests failed out of 12\n\nThe following tests FAILED:\n"
       "\t  3 - RecordsTest.Utf8 (Failed)\nErrors while running CTest\n",
       {"check: 1 sanitizer tests FAILED: RecordsTest.Utf8 (Failed); passed: ", ", 11 sanitizer tests"},
       "check: 102 passed, 1 failed, 1 skipped"},
      {"ui.log", vitest_failed,
       {"check: 1 UI unit tests FAILED: src/invoices/lineMath.test.ts > line totals > rounds half away from zero; "
        "passed: ",
        "39 UI unit tests"},
       "check: 102 passed, 1 failed, 1 skipped"},
      {"e2e.log", "loopback-only: npm run e2e in a network namespace with loopback only\n" + vitest_failed,
       {"1 e2e tests FAILED: src/invoices/lineMath.test.ts > line totals > rounds half away from zero; passed: ",
        "39 e2e tests (in a network namespace with loopback only)"},
       "check: 102 passed, 1 failed, 1 skipped"},
      {"ui.log",
       " FAIL  src/vat/vatReturn.test.ts [ src/vat/vatReturn.test.ts ]\nError: Cannot find module\n"
       " Test Files  1 failed (1)\n      Tests  no tests\n",
       {"check: UI unit tests FAILED: src/vat/vatReturn.test.ts [ src/vat/vatReturn.test.ts ]; passed: "},
       "check: 63 passed, 1 failed, 1 skipped"},
      {"fuzz.log",
       "fuzz: seeds of fuzz/seeds\nINFO: Seed: 1\n==12== ERROR: libFuzzer: deadly signal\n"
       "SUMMARY: AddressSanitizer: SEGV json.cpp:3\nartifact_prefix='./'; Test unit written to ./crash-abc\n",
       {"check: fuzz_json FAILED: ERROR: libFuzzer: deadly signal (input: ./crash-abc); passed: "},
       "check: 103 passed, 1 failed, 1 skipped"},
  };
  for (const Case& c : cases) {
    // The parentheses make a `std::string` first; `c.file + ": "` alone would add two pointers and
    // not compile.
    SCOPED_TRACE(c.file + (": " + c.named.front()));
    IsolatedHome home("brevaan-summary-");
    const fs::path logs = home.root() / "check-logs";
    lay_full_run(logs);
    write_file(logs / c.file, c.content);
    const Summary s = summarise(logs);
    EXPECT_EQ(s.exit_code, 1) << s.out;
    for (const std::string& named : c.named) EXPECT_NE(s.out.find(named), std::string::npos) << s.out;
    EXPECT_NE(s.out.find(c.counts), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("FAILED passed"), std::string::npos) << s.out;
    // A failed stage did run, so it must not be listed as not run as well.
    EXPECT_EQ(s.out.find("NOT RUN"), std::string::npos) << s.out;
  }
}

// The e2e log's first line says how the run was kept on loopback; the
// summary repeats it beside the count.
TEST(CheckSummaryTest, TheE2eCountSaysHowTheRunWasKeptOnLoopback) {
  struct Case {
    const char* first_line;
    const char* named;  // nullptr: the count stands alone
  };
  // The summary repeats only how the run went: `in a network namespace...`, or what follows `runs`
  // in the longer line. The bracketed reason why there was no namespace is not part of the
  // expected text.
  const std::vector<Case> cases = {
      {"loopback-only: npm run e2e in a network namespace with loopback only\n",
       "40 e2e tests (in a network namespace with loopback only)"},
      {"loopback-only: no network namespace here (unshare --net refused: x); npm run e2e runs on the machine's "
       "network, its sockets watched\n",
       "40 e2e tests (on the machine's network, its sockets watched)"},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    IsolatedHome home("brevaan-summary-");
    const fs::path logs = home.root() / "check-logs";
    lay_full_run(logs);
    // The note has to come before the test output; the empty one leaves an ordinary log.
    write_file(logs / "e2e.log", std::string(c.first_line) + kVitestPassed);
    const Summary s = summarise(logs);
    EXPECT_EQ(s.exit_code, 0) << s.out;
    if (c.named) {
      EXPECT_NE(s.out.find(c.named), std::string::npos) << s.out;
    } else {
      // The comma directly after `tests` shows that no remark in brackets was added.
      EXPECT_NE(s.out.find("40 e2e tests,"), std::string::npos) << s.out;
    }
  }
}

}  // namespace
