// The administration's file as the world treats it: another program holding
// it, a disk that is full or cannot be written, the file replaced or removed
// under the running program. Every answer is a Dutch sentence within a few
// seconds, through the command table as the screens call it, and nothing
// stored before is lost.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands_support.h"
#include "database/sqlite.h"
#include "database/state.h"
#include "records/json.h"
#include "support/other_program_lock.h"
#include "support/small_filesystem.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string quoted(const char* text) { return "\"" + std::string(text) + "\""; }

// The busy sentence the screens recognise (ui/src/kit/refusal.ts), as the
// shared golden file states it.
std::string golden_busy_text() {
  std::ifstream in(std::string(BREVAAN_SOURCE_DIR) + "/tests/fixtures/busy_refusal.json");
  std::stringstream text;
  text << in.rdbuf();
  auto v = json::parse(text.str());
  EXPECT_TRUE(v.ok()) << "tests/fixtures/busy_refusal.json: " << (v ? "" : v.error());
  if (!v || !v->find("busy")) return "";
  return v->find("busy")->as_string();
}

std::string new_business(const std::string& name) {
  return R"({"business": {"id": "", "company_id": "00000000-0000-0000-0000-000000000001", "name": ")" + name +
         R"(", "is_customer": true, "is_supplier": false, "is_active": true, "created_at": ""}})";
}

// The database of a state, opened as the program opens it, at `file`.
std::unique_ptr<DatabaseState> state_on(const fs::path& file) {
  auto conn = db::Connection::open_existing(file.string());
  if (!conn) return nullptr;
  if (!db::execute_batch(*conn, "PRAGMA foreign_keys = ON")) return nullptr;
  return std::make_unique<DatabaseState>(std::move(conn).value());
}

class FileFaultsTest : public CommandsDbTest {
 protected:
  void TearDown() override {
    release();
    CommandsDbTest::TearDown();
  }

  fs::path database() const { return root() / "administratie" / "brevaan.db"; }

  // Another program takes the file for itself, as one does while it writes
  // its changes out: no one else reads or writes until it lets go.
  void hold_exclusive_lock() { other_.hold(database(), "BEGIN EXCLUSIVE"); }
  void release() { other_.release(); }

  testing::OtherProgramLock other_;
};

TEST_F(FileFaultsTest, ReadsBehindAnotherProgramsLockGiveUpWithinSecondsInDutch) {
  hold_exclusive_lock();
  // The first read of the program (its read connection not open yet) and the
  // reads after it, of lists and of single records.
  for (const char* command : {"get_invoices", "get_company", "get_businesses", "get_expenses"}) {
    SCOPED_TRACE(command);
    const Clock::time_point start = Clock::now();
    CallAnswer a = call(command, "{}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, quoted(db::kBusyText));
    // A hang check only: the read's wait is a couple of seconds, where it
    // used to be the whole lock.
    EXPECT_LT(seconds_since(start), 12.0);
  }

  // A write gives up too, and the read sent after it as well.
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(call("create_business", new_business("Bezet")).json, quoted(db::kBusyText));
  EXPECT_EQ(call("get_businesses", "{}").json, quoted(db::kBusyText));
  EXPECT_LT(seconds_since(start), 20.0);

  // The answer is exactly the sentence the screens recognise a busy
  // administration by: a read and a write alike.
  std::string busy;
  json::write_string(busy, golden_busy_text());
  EXPECT_EQ(call("get_company", "{}").json, busy);
  EXPECT_EQ(call("create_business", new_business("Bezet")).json, busy);

  release();
  CallAnswer made = call("create_business", new_business("Daarna"));
  EXPECT_TRUE(made.ok) << made.json;
  CallAnswer read = call("get_businesses", "{}");
  ASSERT_TRUE(read.ok) << read.json;
  EXPECT_NE(read.json.find("Daarna"), std::string::npos);
}

TEST_F(FileFaultsTest, TheOnboardingCheckTakesAHeldAdministrationForOneThatIsThere) {
  CallAnswer before = call("check_onboarding", "{}");
  ASSERT_TRUE(before.ok) << before.json;
  ASSERT_NE(before.json, "null");
  hold_exclusive_lock();
  // The count of its companies cannot be read; that is no reason to lead
  // the user to the wizard of a new administration.
  for (bool with_state : {true, false}) {
    SCOPED_TRACE(with_state ? "the administration open" : "none open");
    // A file that changed since the last check is counted anew.
    fs::last_write_time(database(), fs::file_time_type::clock::now());
    const Clock::time_point start = Clock::now();
    CallAnswer held = call("check_onboarding", "{}", with_state);
    EXPECT_TRUE(held.ok) << held.json;
    EXPECT_EQ(held.json, before.json);
    EXPECT_LT(seconds_since(start), 12.0);  // a hang check only
  }
}

TEST_F(FileFaultsTest, AFullDiskRefusesTheWriteInDutchAndKeepsWhatWasStored) {
  SmallFilesystem disk(root() / "klein", fs::file_size(database()) + 512 * 1024);
  if (!disk.available()) GTEST_SKIP() << disk.why();
  const fs::path file = disk.path() / "brevaan.db";
  fs::copy_file(database(), file);
  auto on_disk = state_on(file);
  ASSERT_NE(on_disk, nullptr);
  ASSERT_TRUE(call_on(*on_disk, "create_business", new_business("Voor")).ok);

  disk.fill();
  // A business with long texts (each as long as its field may be) needs
  // pages the disk has no room for.
  const std::string big = R"({"business": {"id": "", "company_id": "00000000-0000-0000-0000-000000000001",
      "name": "Vol", "notes": ")" + std::string(10000, 'n') + R"(", "address": ")" + std::string(1000, 'a') +
                          R"(", "website": ")" + std::string(2048, 'w') +
                          R"(", "is_customer": true, "is_supplier": false, "is_active": true, "created_at": ""}})";
  CallAnswer full = call_on(*on_disk, "create_business", big);
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.json, quoted(db::kDiskFullText));
  // Reading goes on, and shows what was stored before.
  CallAnswer read = call_on(*on_disk, "get_businesses", "{}");
  ASSERT_TRUE(read.ok) << read.json;
  EXPECT_NE(read.json.find("Voor"), std::string::npos);
  EXPECT_EQ(read.json.find("\"Vol\""), std::string::npos);

  disk.empty();
  EXPECT_TRUE(call_on(*on_disk, "create_business", big).ok);
  CallAnswer after = call_on(*on_disk, "get_businesses", "{}");
  EXPECT_NE(after.json.find("Voor"), std::string::npos);
  EXPECT_NE(after.json.find("\"Vol\""), std::string::npos);
}

TEST_F(FileFaultsTest, AReadOnlyAdministrationRefusesWritesInDutchAndStillReads) {
  SmallFilesystem disk(root() / "schijf", 8 << 20);
  if (!disk.available()) GTEST_SKIP() << disk.why();
  fs::copy_file(database(), disk.path() / "brevaan.db");
  if (!disk.read_only_view(root() / "alleen-lezen")) GTEST_SKIP() << disk.why();
  auto read_only = state_on(root() / "alleen-lezen" / "brevaan.db");
  ASSERT_NE(read_only, nullptr);

  CallAnswer refused = call_on(*read_only, "create_business", new_business("Nee"));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, quoted(db::kReadOnlyText));
  CallAnswer read = call_on(*read_only, "get_company", "{}");
  EXPECT_TRUE(read.ok) << read.json;
}

TEST_F(FileFaultsTest, ReadsAndWritesRefuseAReplacedOrRemovedFileAlike) {
  // The file as it was before the business, put in place of the one in use.
  const fs::path earlier = root() / "administratie" / "eerder.db";
  fs::copy_file(database(), earlier);
  ASSERT_TRUE(call("create_business", new_business("In gebruik")).ok);
  ASSERT_TRUE(call("get_businesses", "{}").ok);  // the read connection is open

  struct Case {
    const char* what;
    void (*change)(const fs::path& database, const fs::path& earlier);
  };
  const std::vector<Case> cases = {
      {"replaced", [](const fs::path& d, const fs::path& e) { fs::rename(e, d); }},
      {"removed", [](const fs::path& d, const fs::path&) { fs::remove(d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the file in use at its own path again.
    auto state = state_on(database());
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(call_on(*state, "get_businesses", "{}").ok);
    fs::copy_file(database(), root() / "bewaard.db", fs::copy_options::overwrite_existing);
    if (!fs::exists(earlier)) fs::copy_file(root() / "bewaard.db", earlier);

    c.change(database(), earlier);
    for (const char* command : {"get_businesses", "get_invoices", "get_company"}) {
      EXPECT_EQ(call_on(*state, command, "{}").json, quoted(kDatabaseFileGoneText)) << command;
    }
    EXPECT_EQ(call_on(*state, "create_business", new_business("Kwijt")).json, quoted(kDatabaseFileGoneText));
    fs::rename(root() / "bewaard.db", database());
  }
  // The file kept what it held: nothing was written to the file that was
  // put in its place, nor lost from the one in use.
  auto again = state_on(database());
  ASSERT_NE(again, nullptr);
  CallAnswer read = call_on(*again, "get_businesses", "{}");
  EXPECT_NE(read.json.find("In gebruik"), std::string::npos);
  EXPECT_EQ(read.json.find("Kwijt"), std::string::npos);
}

}  // namespace
}  // namespace brevaan::testing
