// End-to-end runs of brevaan-invoke against a home folder of its own: the
// start-up's log lines, onboarding a new administration, reopening it,
// adopting an existing one, and the answers to bad requests.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "database/data_folder.h"
#include "invoke/runner.h"
#include "records/json.h"
#include "support/other_program_lock.h"

namespace brevaan {
namespace {

using testing::InvokeHome;
namespace fs = std::filesystem;

// The log's messages without their time prefix.
std::vector<std::string> log_messages(const InvokeHome& h) {
  std::vector<std::string> out;
  std::istringstream in(testing::read_file(h.log_file()));
  for (std::string l; std::getline(in, l);) {
    auto p = l.find("] [");
    out.push_back(p == std::string::npos ? l : l.substr(p + 2));
  }
  return out;
}

int count_rows(const fs::path& db, const char* sql) {
  sqlite3* c = nullptr;
  int n = -1;
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(c);
  return n;
}

std::string onboard_line(int id, const fs::path& data, const std::string& name) {
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"" +
         data.string() + "\",\"company\":{\"name\":\"" + name + "\",\"address\":\"\"}}}";
}

// The runner starts with the libraries its start needs only: no GUI
// toolkit, and neither the HTTPS client nor the font instancer (with the
// thirty-odd libraries they bring), which the core loads when a network
// service or a font first needs them. The dynamic loader lists what the
// program starts with and runs nothing.
TEST(InvokeTest, StartsWithoutTheGuiNetworkAndFontLibraries) {
  const std::string program = std::string(BREVAAN_BINARY_DIR) + "/brevaan-invoke";
  const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" + program + "'";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string listed;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) listed.append(buf, n);
  EXPECT_EQ(::pclose(p), 0);
  ASSERT_NE(listed.find("libsqlite3"), std::string::npos) << listed;
  for (const char* lib : {"libcurl", "libharfbuzz", "libssl", "libgnutls", "libgtk", "libwebkit", "libsoup", "libglib"}) {
    EXPECT_EQ(listed.find(lib), std::string::npos) << lib << " in:\n" << listed;
  }
}

TEST(InvokeTest, FreshHomeAnswersNullAndLogsTheSetupStep) {
  InvokeHome h("fresh");
  auto r = h.run("{\"id\":1,\"cmd\":\"check_onboarding\",\"args\":{}}\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(r.lines, std::vector<std::string>{"{\"id\":1,\"ok\":null}"});
  EXPECT_EQ(log_messages(h),
            (std::vector<std::string>{"[INFO] Application started",
                                      "[INFO] Database not initialized - onboarding required"}));
}

TEST(InvokeTest, OnboardingThenReopeningTheAdministration) {
  InvokeHome h("onboard");
  const fs::path data = h.root() / "Administratie" / "2025";  // parents made too
  {
    InvokeHome::Session s(h);
    EXPECT_EQ(s.ask("{\"id\":1,\"cmd\":\"check_onboarding\",\"args\":{}}"), "{\"id\":1,\"ok\":null}");
    // No database yet: the state answers for the database commands.
    EXPECT_EQ(s.ask("{\"id\":2,\"cmd\":\"reinitialize_database\",\"args\":{}}"),
              "{\"id\":2,\"err\":\"Database not initialized. Please complete onboarding first.\"}");
    EXPECT_EQ(s.ask(onboard_line(3, data, "Tarvik Advies")), "{\"id\":3,\"ok\":null}");
    EXPECT_EQ(s.ask("{\"id\":4,\"cmd\":\"check_onboarding\",\"args\":{}}"),
              "{\"id\":4,\"ok\":{\"data_path\":\"" + data.string() + "\",\"initialized\":true}}");
    EXPECT_EQ(s.ask("{\"id\":5,\"cmd\":\"reinitialize_database\",\"args\":{}}"), "{\"id\":5,\"ok\":null}");
    EXPECT_EQ(s.finish(), 0);
  }
  EXPECT_EQ(count_rows(data / "brevaan.db", "SELECT COUNT(*) FROM companies"), 1);
  EXPECT_EQ(count_rows(data / "brevaan.db", "SELECT COUNT(*) FROM expense_categories"), 7);
  EXPECT_TRUE(fs::is_directory(data / "attachments"));

  // The next start opens the recorded database itself.
  auto again = h.run("{\"id\":\"a\",\"cmd\":\"check_onboarding\"}\n{\"id\":\"b\",\"cmd\":\"reinitialize_database\"}\n");
  EXPECT_EQ(again.exit_code, 0);
  std::sort(again.lines.begin(), again.lines.end());
  EXPECT_EQ(again.lines, (std::vector<std::string>{
                             "{\"id\":\"a\",\"ok\":{\"data_path\":\"" + data.string() + "\",\"initialized\":true}}",
                             "{\"id\":\"b\",\"ok\":null}"}));
  auto log = log_messages(h);
  auto second_start = std::find(log.begin() + 1, log.end(), "[INFO] Application started");
  ASSERT_NE(second_start, log.end());
  EXPECT_EQ(*(second_start + 1), "[INFO] Database initialized");
  EXPECT_NE(std::find(log.begin(), log.end(), "[INFO] Onboarding completed successfully"), log.end());

  // config.json still points at the folder, but its database is gone: the
  // program starts as on the first day.
  fs::remove(data / "brevaan.db");
  auto gone = h.run("{\"id\":1,\"cmd\":\"check_onboarding\"}\n");
  EXPECT_EQ(gone.exit_code, 0);
  EXPECT_EQ(gone.lines, std::vector<std::string>{"{\"id\":1,\"ok\":null}"});
  log = log_messages(h);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "[INFO] Application started");
  EXPECT_EQ(log.back(), "[INFO] Database not initialized - onboarding required");
}

TEST(InvokeTest, AdoptingAnExistingAdministration) {
  InvokeHome first("adopt-first");
  const fs::path data = first.root() / "shared-admin";
  ASSERT_EQ(first.run(onboard_line(1, data, "Acme") + "\n").lines,
            std::vector<std::string>{"{\"id\":1,\"ok\":null}"});

  InvokeHome h("adopt");
  fs::create_directories(h.root() / "empty");
  struct Case {
    fs::path folder;
    std::string answer;
  };
  const std::vector<Case> refusals = {
      {h.root() / "missing", "{\"id\":1,\"err\":\"Gekozen map bestaat niet\"}"},
      {h.root() / "empty", "{\"id\":1,\"err\":\"Geen brevaan.db gevonden in deze map\"}"},
  };
  for (const auto& c : refusals) {
    auto r = h.run("{\"id\":1,\"cmd\":\"use_existing_database\",\"args\":{\"dataPath\":\"" + c.folder.string() +
                   "\"}}\n{\"id\":2,\"cmd\":\"check_onboarding\"}\n");
    std::sort(r.lines.begin(), r.lines.end());
    EXPECT_EQ(r.lines, (std::vector<std::string>{c.answer, "{\"id\":2,\"ok\":null}"})) << c.folder;
  }
  EXPECT_FALSE(fs::exists(h.root() / "empty" / "attachments"));

  InvokeHome::Session s(h);
  EXPECT_EQ(s.ask("{\"id\":1,\"cmd\":\"use_existing_database\",\"args\":{\"dataPath\":\"" + data.string() + "\"}}"),
            "{\"id\":1,\"ok\":null}");
  EXPECT_EQ(s.ask("{\"id\":2,\"cmd\":\"reinitialize_database\"}"), "{\"id\":2,\"ok\":null}");
  EXPECT_EQ(s.ask("{\"id\":3,\"cmd\":\"check_onboarding\"}"),
            "{\"id\":3,\"ok\":{\"data_path\":\"" + data.string() + "\",\"initialized\":true}}");
  EXPECT_EQ(s.finish(), 0);
}

// A home whose files are not what they should be: a config.json that is a
// named pipe, a brevaan.db of 0 bytes (a synchronisation's placeholder), a
// link to an endless device, a pipe. Each is answered at once, in Dutch for
// the database, and nothing is written into the file or over it; a new
// administration is not made in its place either.
TEST(InvokeTest, FilesThatHoldNoAdministrationAreSaidAtOnceAndLeftAsTheyAre) {
  struct Case {
    const char* what;
    bool config_fifo;  // config.json itself; else brevaan.db as `make_db` leaves it
    std::function<void(const fs::path&)> make_db;
  };
  const std::vector<Case> cases = {
      {"config.json a named pipe", true, nullptr},
      {"brevaan.db of 0 bytes", false, [](const fs::path& db) { testing::write_file(db, ""); }},
      {"brevaan.db a link to /dev/zero", false, [](const fs::path& db) { fs::create_symlink("/dev/zero", db); }},
      {"brevaan.db a named pipe", false, [](const fs::path& db) { ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0); }},
      {"brevaan.db another program's database", false,
       [](const fs::path& db) {
         sqlite3* c = nullptr;
         ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(c, "CREATE TABLE notes (t TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(c);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InvokeHome h("no-admin-" + std::to_string(n++));
    const fs::path data = h.root() / "Administratie";
    ASSERT_EQ(h.run(onboard_line(1, data, "Tarvik") + "\n").lines, std::vector<std::string>{"{\"id\":1,\"ok\":null}"});
    const fs::path db = data / "brevaan.db";
    const fs::path config = h.config_dir() / "config.json";
    if (c.config_fifo) {
      fs::remove(config);
      ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
    } else {
      fs::remove(db);
      c.make_db(db);
    }
    const auto db_kind = fs::symlink_status(db).type();
    const std::string db_bytes = db_kind == fs::file_type::regular ? testing::read_file(db) : std::string();

    InvokeHome::Session s(h);
    const std::string check = s.ask("{\"id\":1,\"cmd\":\"check_onboarding\"}");
    if (check.empty()) {
      s.kill_now();
      FAIL() << "no answer to check_onboarding";
    }
    const std::string reopen = s.ask("{\"id\":2,\"cmd\":\"reinitialize_database\"}");
    const std::string company = s.ask("{\"id\":3,\"cmd\":\"get_company\"}");
    const std::string again = s.ask(onboard_line(4, data, "Nieuw"));
    if (again.empty()) s.kill_now();
    EXPECT_EQ(s.finish(), c.config_fifo || !again.empty() ? 0 : 128 + SIGKILL);
    if (c.config_fifo) {
      EXPECT_EQ(check, "{\"id\":1,\"err\":\"it is not a regular file\"}");
      EXPECT_EQ(reopen, "{\"id\":2,\"err\":\"Failed to read config: it is not a regular file\"}");
      EXPECT_EQ(company, "{\"id\":3,\"err\":\"Database niet beschikbaar. Herstart de app.\"}");
      // Choosing the folder again writes a new config.json in the pipe's place.
      EXPECT_EQ(again, "{\"id\":4,\"ok\":null}");
      EXPECT_EQ(fs::symlink_status(config).type(), fs::file_type::regular);
      continue;
    }
    const std::string refusal = "Het bestand brevaan.db in de map " + data.string() + " is leeg of geen administratie.";
    for (const std::string& answer : {check, reopen, again}) {
      EXPECT_NE(answer.find("\"err\":\"" + refusal), std::string::npos) << answer;
    }
    EXPECT_EQ(company, "{\"id\":3,\"err\":\"Database niet beschikbaar. Herstart de app.\"}");
    EXPECT_EQ(fs::symlink_status(db).type(), db_kind) << "the file was replaced";
    if (db_kind == fs::file_type::regular) {
      EXPECT_EQ(testing::read_file(db), db_bytes) << "the file was written";
    }
  }
}

// A folder the start reads from that never answers (a network share gone
// away; here a FUSE mount whose server never answers): the runner still
// starts, and check_onboarding and the reopen answer within seconds with a
// Dutch sentence that names the folder, whether it is config.json's folder
// or the data folder config.json names. Before, the start's first look at
// config.json held the runner for good.
TEST(InvokeTest, AFolderThatNeverAnswersIsSaidWithinSecondsAndNamed) {
  enum class Hung { Settings, Data, Home };
  struct Case {
    const char* name;
    Hung hung;
  };
  for (const Case& c : {Case{"the settings folder", Hung::Settings}, Case{"the data folder", Hung::Data},
                        Case{"the whole home, its log folder too", Hung::Home}}) {
    SCOPED_TRACE(c.name);
    InvokeHome h(std::string("unanswering-") + std::to_string(static_cast<int>(c.hung)));
    const bool data_folder = c.hung == Hung::Data;
    const fs::path data = h.root() / "admin";
    fs::create_directories(data);
    fs::create_directories(h.config_dir());
    if (data_folder) {
      std::ofstream(h.config_dir() / "config.json")
          << "{\n  \"data_path\": \"" << data.string() << "\",\n  \"initialized\": true\n}";
    }
    // The folder named is the first the start finds without an answer.
    const fs::path hung = data_folder ? data : h.config_dir();
    const fs::path mount = c.hung == Hung::Home ? h.root() : hung;
    std::vector<std::string> args{"mount", mount.string(), "--", std::string(BREVAAN_BINARY_DIR) + "/brevaan-invoke"};
    for (const auto& f : testing::with_loopback_defaults({})) args.push_back(f);
    // The reads still held in the kernel when the runner ends cannot be
    // stopped for LeakSanitizer's look at the threads (it waits for them to
    // stop, for good): under AddressSanitizer the runner goes without it.
    std::vector<std::string> env = h.env();
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    InvokeHome::Session s(std::string(BREVAAN_BINARY_DIR) + "/brevaan-unanswering", args, env);

    const std::string said = json::to_string(json::Value(db::folder_not_answering_text(hung.string())));
    const auto t0 = std::chrono::steady_clock::now();
    const std::string check = s.ask(R"({"id":1,"cmd":"check_onboarding","args":{}})");
    if (check.rfind("brevaan-unanswering: no namespace", 0) == 0) GTEST_SKIP() << check;
    EXPECT_EQ(check, "{\"id\":1,\"err\":" + said + "}");
    // The start's own reads and the check's, each within its bound.
    EXPECT_LT(std::chrono::steady_clock::now() - t0,
              2 * db::kFolderAnswerBound + testing::patience(std::chrono::seconds(3)));
    EXPECT_EQ(s.ask(R"({"id":2,"cmd":"reinitialize_database","args":{}})"), "{\"id\":2,\"err\":" + said + "}");
    if (data_folder) {
      EXPECT_EQ(s.ask(R"({"id":4,"cmd":"check_data_folder","args":{}})"),
                "{\"id\":4,\"ok\":{\"folder\":" + json::to_string(json::Value(hung.string())) +
                    ",\"kind\":\"not_answering\"}}");
    }
    EXPECT_EQ(s.ask(R"({"id":3,"cmd":"get_company","args":{}})"),
              R"({"id":3,"err":"Database niet beschikbaar. Herstart de app."})");
    // The reads still held in the kernel do not keep the runner at its end.
    EXPECT_EQ(s.finish(), 0);
  }
}

// A data folder as deep as the administration's files can be in is taken;
// one byte deeper, or far deeper, is refused in Dutch as too long before
// anything is made: no folder, no attachments folder, no config.json.
TEST(InvokeTest, ADataFolderTooDeepIsRefusedAsTooLongAndLeavesNothing) {
  InvokeHome h("deep");
  // A path of exactly `bytes` bytes under a folder of its own, in parts of
  // at most 200 bytes.
  auto deep = [&](const std::string& top, size_t bytes) {
    std::string path = (h.root() / top).string();
    while (path.size() < bytes) {
      const size_t part = std::min<size_t>(200, bytes - path.size() - 1);
      path += "/" + std::string(std::max<size_t>(part, 1), 'd');
    }
    return fs::path(path);
  };
  struct Case {
    const char* top;
    size_t bytes;
    bool taken;
  } cases[] = {{"past", 493, false}, {"far", 4200, false}, {"fits", 492, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const fs::path data = deep(c.top, c.bytes);
    ASSERT_EQ(data.string().size(), c.bytes);
    InvokeHome::Session s(h);
    const std::string onboarded = s.ask(onboard_line(1, data, "Diep"));
    const std::string checked = s.ask("{\"id\":2,\"cmd\":\"check_onboarding\"}");
    EXPECT_EQ(s.finish(), 0);
    if (c.taken) {
      EXPECT_EQ(onboarded, "{\"id\":1,\"ok\":null}");
      EXPECT_EQ(checked, "{\"id\":2,\"ok\":{\"data_path\":\"" + data.string() + "\",\"initialized\":true}}");
      EXPECT_TRUE(fs::is_regular_file(data / "brevaan.db"));
      continue;
    }
    EXPECT_NE(onboarded.find("\"err\":\"Het pad van de gekozen map is te lang (" + std::to_string(c.bytes) +
                             " tekens; ten hoogste 492"),
              std::string::npos)
        << onboarded;
    EXPECT_EQ(checked, "{\"id\":2,\"ok\":null}");
    EXPECT_FALSE(fs::exists(h.root() / c.top)) << "a refused onboarding left a folder behind";
    EXPECT_FALSE(fs::exists(h.config_dir() / "config.json"));
  }
}

// Answers of over 64 KiB leave the runner beside the small ones without
// being copied (one writev of the pieces); several in one batch of input
// must still come out as whole lines, each once, none mixed into another.
TEST(InvokeTest, BigAnswersBetweenSmallOnesComeOutWhole) {
  InvokeHome h("big");
  const fs::path data = h.root() / "adm";
  ASSERT_EQ(h.run(onboard_line(1, data, "Studio Groot") + "\n").exit_code, 0);
  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open((data / "brevaan.db").c_str(), &c), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(c,
                         "INSERT INTO businesses (id, company_id, name) SELECT 'b1', id, 'Klant' FROM companies;"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                         "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, "
                         "status, subtotal, vat_total, total, notes) SELECT printf('i%03d', i), company_id, 'b1', "
                         "printf('INV-2026-%04d', i), '2026-03-01', '2026-03-15', 'paid', 100, 21, 121, "
                         "'Bedankt voor de opdracht' FROM n, businesses",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(c);

  std::string input;
  for (int id = 1; id <= 6; ++id) {
    input += "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + (id % 2 ? "check_onboarding" : "get_invoices") +
             "\",\"args\":{}}\n";
  }
  auto r = h.run(input);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 6u) << r.out.substr(0, 300);
  std::string list;
  std::vector<int> ids;
  for (const auto& line : r.lines) {
    auto parsed = json::parse(line);
    ASSERT_TRUE(parsed) << line.substr(0, 200);
    const json::Value* id = parsed->find("id");
    ASSERT_TRUE(id && id->kind() == json::Kind::UInt) << line.substr(0, 200);
    ids.push_back(static_cast<int>(id->as_uint()));
    const json::Value* ok = parsed->find("ok");
    ASSERT_NE(ok, nullptr) << line.substr(0, 200);
    if (ids.back() % 2) continue;
    ASSERT_TRUE(ok->is_array());
    EXPECT_EQ(ok->as_array().size(), 400u);
    EXPECT_GT(line.size(), 64u * 1024);
    if (list.empty()) list = line.substr(line.find(",\"ok\":"));
    EXPECT_EQ(line.substr(line.find(",\"ok\":")), list);  // every list the same text
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(InvokeTest, BadRequestsAreAnsweredAndTheRunnerGoesOn) {
  InvokeHome h("bad");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "{\"id\":null,\"err\":\"expected ident at line 1 column 2\"}"},
      {"", "{\"id\":null,\"err\":\"EOF while parsing a value at line 1 column 0\"}"},
      {"[1,2]", "{\"id\":null,\"err\":\"request has no string `cmd`\"}"},
      {"{\"id\":7}", "{\"id\":7,\"err\":\"request has no string `cmd`\"}"},
      {"{\"id\":{\"k\":[1]},\"cmd\":5}", "{\"id\":{\"k\":[1]},\"err\":\"request has no string `cmd`\"}"},
      {"{\"id\":8,\"cmd\":\"get_everything_now\"}", "{\"id\":8,\"err\":\"command get_everything_now not found\"}"},
      {"{\"id\":9,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"/tmp/x\"}}",
       "{\"id\":9,\"err\":\"invalid args `company` for command `initialize_onboarding`: command "
       "initialize_onboarding missing required key company\"}"},
      {"{\"id\":10,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":3,\"company\":{}}}",
       "{\"id\":10,\"err\":\"invalid args `dataPath` for command `initialize_onboarding`: invalid type: integer "
       "`3`, expected a string\"}"},
      {"{\"id\":11,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"/tmp/x\",\"company\":{\"email\":\"a\"}}}",
       "{\"id\":11,\"err\":\"invalid args `company` for command `initialize_onboarding`: missing field `name`\"}"},
      {"{\"id\":12,\"cmd\":\"use_existing_database\",\"args\":[\"/tmp\"]}",
       "{\"id\":12,\"err\":\"invalid args `dataPath` for command `use_existing_database`: command "
       "use_existing_database missing required key dataPath\"}"},
      {"{\"id\":13,\"cmd\":\"check_onboarding\",\"args\":\"anything\"}", "{\"id\":13,\"ok\":null}"},
      // A line cut short still answers under its id when the line starts with it.
      {"{\"id\":15,\"cmd\":\"check_onboarding\",\"args\":{",
       "{\"id\":15,\"err\":\"EOF while parsing a value at line 1 column 42\"}"},
      {" { \"id\" : \"vijf\" , \"cmd\": }", "{\"id\":\"vijf\",\"err\":\"expected value at line 1 column 27\"}"},
      {"{\"id\":{\"k\":[1]}}}", "{\"id\":{\"k\":[1]},\"err\":\"trailing characters at line 1 column 17\"}"},
      {"{\"id\":16", "{\"id\":null,\"err\":\"EOF while parsing an object at line 1 column 8\"}"},
      {"{\"cmd\":\"x\",\"id\":17,", "{\"id\":null,\"err\":\"EOF while parsing a value at line 1 column 19\"}"},
      {"{\"id\":tru,\"cmd\":\"x\"}", "{\"id\":null,\"err\":\"expected ident at line 1 column 10\"}"},
  };
  std::string input;
  std::vector<std::string> expected;
  for (const auto& [line, answer] : cases) {
    input += line + "\n";
    expected.push_back(answer);
  }
  // A last line without its line feed is served too.
  input += "{\"id\":14,\"cmd\":\"check_onboarding\"}";
  expected.push_back("{\"id\":14,\"ok\":null}");
  auto r = h.run(input);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto got = r.lines;
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST(InvokeTest, NetworkFlagsAreAcceptedAndOthersRefused) {
  InvokeHome h("flags");
  auto ok = h.run("{\"id\":1,\"cmd\":\"check_onboarding\"}\n",
                  {"--vendor-url", "http://127.0.0.1:1", "--font-repository-url=http://127.0.0.1:2", "--ca-file",
                   "/dev/null"});
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.lines, std::vector<std::string>{"{\"id\":1,\"ok\":null}"});
  auto bad = h.run("", {"--verbose"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_TRUE(bad.lines.empty());
  EXPECT_NE(bad.err.find("unknown argument --verbose"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("Usage: brevaan-invoke"), std::string::npos) << bad.err;
}

// The usage names every flag the runner takes, and asking for it starts nothing.
TEST(InvokeTest, HelpPrintsTheUsageWithEveryFlag) {
  for (const char* ask : {"--help", "-h"}) {
    SCOPED_TRACE(ask);
    InvokeHome h("help");
    auto r = h.run("", {ask});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Usage: brevaan-invoke", 0), 0u) << r.out;
    for (const char* flag : {"--vendor-url URL", "--font-repository-url URL", "--ca-file PATH", "--list-commands",
                             "--list-records", "--help"}) {
      EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
    }
    EXPECT_FALSE(fs::exists(h.log_file()));
    EXPECT_FALSE(fs::exists(h.config_dir()));
  }
}

// The command table as the UI's contract test reads it.
TEST(InvokeTest, ListCommandsPrintsTheTableSortedWithModesAndKeys) {
  InvokeHome h("list");
  auto r = h.run("", {"--list-commands"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 1u) << r.out;
  const std::string& list = r.lines[0];
  ASSERT_TRUE(list.size() > 2 && list.front() == '[' && list.back() == ']') << list;
  for (const char* entry : {R"({"name":"delete_expense","mode":"async","keys":["id"]})",
                            R"({"name":"get_expenses","mode":"sync","keys":["limit","byCategory","expenseId"]})",
                            R"({"name":"update_expense_lines","mode":"sync","keys":["expenseId","lines"]})",
                            R"({"name":"use_existing_database","mode":"async","keys":["dataPath"]})"}) {
    EXPECT_NE(list.find(entry), std::string::npos) << entry;
  }
  // Sorted by name.
  std::vector<std::string> names;
  for (size_t at = 0; (at = list.find("{\"name\":\"", at)) != std::string::npos;) {
    at += 9;
    names.push_back(list.substr(at, list.find('"', at) - at));
  }
  EXPECT_GT(names.size(), 20u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_TRUE(std::adjacent_find(names.begin(), names.end()) == names.end());
  // Nothing was started: no log, no config.
  EXPECT_FALSE(fs::exists(h.log_file()));
}

// The records' JSON shapes as the UI's contract test reads them.
TEST(InvokeTest, ListRecordsPrintsEveryRecordsKeysAndTypesInOrder) {
  InvokeHome h("records");
  auto r = h.run("", {"--list-records"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 1u) << r.out;
  const std::string& list = r.lines[0];
  for (const char* entry :
       {R"({"name":"CreateInvoiceRequest","fields":[{"key":"invoice","type":"Invoice"},)"
        R"({"key":"lines","type":"list of InvoiceLine"}]})",
        R"({"name":"ExpenseLine","fields":[{"key":"id","type":"optional text"},)"
        R"({"key":"expense_id","type":"optional text"},{"key":"description","type":"text"},)"
        R"({"key":"quantity","type":"f64"},{"key":"unit_price","type":"i64"},{"key":"vat_rate","type":"f64"},)"
        R"({"key":"total","type":"i64"},{"key":"created_at","type":"optional text"}]})",
        R"({"key":"vat_number","type":"optional text"},{"key":"kvk_number","type":"optional text"},)",
        R"({"key":"payment_term","type":"optional i32"},{"key":"is_customer","type":"boolean"},)",
        R"({"key":"windows","type":"optional PlatformAsset"})"}) {
    EXPECT_NE(list.find(entry), std::string::npos) << entry;
  }
  std::vector<std::string> names;
  for (size_t at = 0; (at = list.find("{\"name\":\"", at)) != std::string::npos;) {
    at += 9;
    names.push_back(list.substr(at, list.find('"', at) - at));
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_TRUE(std::adjacent_find(names.begin(), names.end()) == names.end());
  EXPECT_FALSE(fs::exists(h.log_file()));
}

}  // namespace
}  // namespace brevaan

namespace brevaan {
namespace {

// Another program holds the administration (its exclusive lock, so not even
// a read gets in) when the runner starts: the start gives up opening within
// seconds, every command that needs the administration says it is busy,
// the onboarding check still knows it is set up, and once the other
// program lets go the next command opens it.
TEST(InvokeTest, StartedBehindAnotherProgramsLockItSaysBusyAndOpensWhenFree) {
  InvokeHome h("held");
  const fs::path data = h.root() / "administratie";
  {
    InvokeHome::Session s(h);
    ASSERT_EQ(s.ask(onboard_line(1, data, "Eigen")), "{\"id\":1,\"ok\":null}");
    ASSERT_EQ(s.finish(), 0);
  }
  testing::OtherProgramLock other;
  other.hold(data / "brevaan.db", "BEGIN EXCLUSIVE");
  InvokeHome::Session s(h);
  const std::string busy = "\"err\":\"De administratie is bezet; probeer het opnieuw.\"}";
  // The previous runner waited out the whole lock at start: no answer came.
  const std::string first = s.ask("{\"id\":1,\"cmd\":\"get_company\",\"args\":{}}");
  if (first.empty()) s.kill_now();
  ASSERT_EQ(first, "{\"id\":1," + busy);
  EXPECT_EQ(s.ask("{\"id\":2,\"cmd\":\"get_invoices\",\"args\":{}}"), "{\"id\":2," + busy);
  EXPECT_EQ(s.ask("{\"id\":3,\"cmd\":\"check_onboarding\",\"args\":{}}"),
            "{\"id\":3,\"ok\":{\"data_path\":\"" + data.string() + "\",\"initialized\":true}}");
  EXPECT_EQ(s.ask("{\"id\":4,\"cmd\":\"reinitialize_database\",\"args\":{}}"), "{\"id\":4," + busy);

  other.release();
  const std::string company = s.ask("{\"id\":5,\"cmd\":\"get_company\",\"args\":{}}");
  EXPECT_NE(company.find("\"name\":\"Eigen\""), std::string::npos) << company;
  EXPECT_EQ(s.finish(), 0);
  auto log = log_messages(h);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "[INFO] Database not opened - another program holds it; it is opened at the next command"),
            log.end());
}

}  // namespace
}  // namespace brevaan
