// The onboarding commands against real folders and database files: creating
// a new administration, adopting an existing one, asking whether one is set
// up, and reopening into DatabaseState.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "commands/onboarding.h"
#include "commands/use_existing_database.h"
#include "database/config.h"
#include "database/open.h"
#include "database/readers.h"
#include "database/state.h"
#include "fixture.h"
#include "records/settings.h"
#include "support/companies.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;

// The sample with a name, address, mail and phone of Utrecht: the stored
// row and the log below name them.
OnboardingCompany sample_company(std::string name = "Jansen Advies") {
  OnboardingCompany c = sample_onboarding_company();
  c.name = std::move(name);
  c.address = "Kerkstraat 1, Utrecht";
  c.email = "info@jansen.nl";
  c.phone = "030-1234567";
  return c;
}

class OnboardingTest : public TempEnvTest {
 protected:
  // Just a path. A test makes the folder itself or leaves that to initialize().
  fs::path folder() const { return root() / "Administratie"; }

  // A failed ASSERT leaves this helper but not the calling test, which then runs on. Success is
  // answered with the JSON text "null".
  void initialize(const fs::path& dir, const OnboardingCompany& c = sample_company()) {
    auto r = initialize_onboarding(dir.string(), c);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, "null");
  }

  // Searches the whole log of this test, so lines from earlier calls in the same test count too.
  bool logged(const std::string& text) const {
    for (const auto& l : log_lines()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The messages of the log, without their time stamps.
  std::vector<std::string> log_messages() const {
    std::vector<std::string> out;
    // The level mark, such as "[INFO]", starts after 22 characters. Shorter lines are kept whole,
    // as substr past the end would throw.
    for (const auto& l : log_lines()) out.push_back(l.size() > 22 ? l.substr(22) : l);
    return out;
  }
};

// ------------------------------------------------------------ initialize_onboarding

TEST_F(OnboardingTest, NewAdministrationInAFolderThatDoesNotExistYet) {
  // None of the three levels exists, so the whole chain of folders has to be made, not just the
  // last one.
  const fs::path dir = root() / "nieuw" / "diep" / "Administratie";
  initialize(dir);

  EXPECT_TRUE(fs::is_directory(dir / "attachments"));
  ASSERT_TRUE(fs::exists(dir / "brevaan.db"));
  // Compared byte for byte: two spaces of indent and no line feed at the end.
  EXPECT_EQ(config_bytes(), "{\n  \"data_path\": \"" + dir.string() + "\",\n  \"initialized\": true\n}");

  // The whole log must match in order, so a log line added to onboarding has to be added here as
  // well.
  EXPECT_EQ(log_messages(), (std::vector<std::string>{
                                "[INFO] Starting onboarding: data_path=" + dir.string(),
                                "[INFO] Created directory structure",
                                "[INFO] Creating database schema",
                                "[INFO] Inserting company: Jansen Advies",
                                "[INFO] Seeding default expense categories",
                                "[INFO] Default categories seeded successfully",
                                "[INFO] Onboarding completed successfully",
                            }));

  auto c = open_raw(dir / "brevaan.db");
  // The prefixes check the stored type along with the value: the payment term must be an integer
  // (i:30), and trade name, bic and logo must be NULL, which an empty text (t:) would not satisfy.
  EXPECT_EQ(rows(c, "SELECT id, name, legal_form, address, country, kvk_number, vat_number, iban, email, phone, "
                    "default_payment_term, is_kor, date_format, currency, currency_symbol, decimal_separator, "
                    "thousands_separator, trade_name, bic, logo_path FROM companies"),
            (std::vector<std::string>{
                "t:00000000-0000-0000-0000-000000000001|t:Jansen Advies|t:sole_proprietor|t:Kerkstraat 1, "
                "Utrecht|t:NL|t:12345678|t:NL001234567B01|t:NL91ABNA0417164300|t:info@jansen.nl|t:030-1234567|"
                "i:30|i:0|t:DD-MM-YYYY|t:EUR|t:€|t:,|t:.|NULL|NULL|NULL"}));
  // rowid order is the order in which the categories were inserted, so this fixes their sequence
  // too. Each must carry the id of the company row above.
  EXPECT_EQ(rows(c, "SELECT name, description, is_vat_deductible, is_active, company_id FROM expense_categories "
                    "ORDER BY rowid"),
            (std::vector<std::string>{
                "t:Kantoorbenodigdheden|t:Kantoor- en administratiekosten|i:1|i:1|t:00000000-0000-0000-0000-000000000001",
                "t:Reiskosten|t:Reis en vervoer|i:1|i:1|t:00000000-0000-0000-0000-000000000001",
                "t:Software & Abonnementen|t:Software, apps en online diensten|i:1|i:1|t:00000000-0000-0000-0000-000000000001",
                "t:Marketing & Advertenties|t:Marketing en reclame uitgaven|i:1|i:1|t:00000000-0000-0000-0000-000000000001",
                "t:Apparatuur|t:Computers en randapparatuur|i:1|i:1|t:00000000-0000-0000-0000-000000000001",
                "t:Professionele diensten|t:Consultancy en zakelijke diensten|i:1|i:1|t:00000000-0000-0000-0000-000000000001",
                "t:Overig|t:Overige bedrijfskosten|i:1|i:1|t:00000000-0000-0000-0000-000000000001"}));

  // The administration now counts as set up, and it opens.
  auto check = check_onboarding();
  ASSERT_TRUE(check.ok()) << check.error();
  // The answer is compact JSON while the file is indented, so the two are not equal as text.
  EXPECT_EQ(*check, "{\"data_path\":\"" + dir.string() + "\",\"initialized\":true}");
  EXPECT_TRUE(db::open_database().ok());
}

TEST_F(OnboardingTest, SecondRunKeepsEveryRelationInvoiceAndExpenseAndSevenCategories) {
  initialize(folder());
  {
    // The block closes this connection before onboarding runs on the same file again.
    auto c = open_raw(folder() / "brevaan.db");
    // One row in each table that hangs from the company, plus changes a second run could undo: a
    // category switched off with a description of its own, and a logo path that the onboarding
    // form does not carry.
    exec(c, R"sql(
      INSERT INTO businesses (id, company_id, name) VALUES ('b1', '00000000-0000-0000-0000-000000000001', 'Klant');
      INSERT INTO business_contacts (id, business_id, first_name, last_name) VALUES ('c1', 'b1', 'Piet', 'Jansen');
      INSERT INTO invoices (id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, status,
        subtotal, vat_total, total) VALUES ('i1', '00000000-0000-0000-0000-000000000001', 'b1', 'c1', '2024-0001',
        '2024-01-01', '2024-01-31', 'sent', 1000, 210, 1210);
      INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total)
        VALUES ('l1', 'i1', 'Werk', 1, 1000, 21, 1000);
      INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method)
        VALUES ('e1', '00000000-0000-0000-0000-000000000001', '2024-01-02', 'Trein', 500, 30, 'Reiskosten', 'cash');
      UPDATE expense_categories SET is_active = 0, description = 'eigen' WHERE name = 'Overig';
      UPDATE companies SET logo_path = 'attachments/logo.png';
    )sql");
  }
  // Called on the spot, so the connection is closed before the second run. Each row is tagged by
  // table, and for categories id, name and is_active are joined: a category that was seeded anew
  // or switched on again would show as a difference.
  const auto before = [&] {
    auto c = open_raw(folder() / "brevaan.db");
    return rows(c, "SELECT 'b', id FROM businesses UNION ALL SELECT 'c', id FROM business_contacts UNION ALL "
                   "SELECT 'i', id FROM invoices UNION ALL SELECT 'l', id FROM invoice_lines UNION ALL "
                   "SELECT 'e', id FROM expenses UNION ALL SELECT 'k', id || name || is_active FROM expense_categories");
  }();

  // The second call differs in three ways: another name, an absent address, which is stored as
  // "-", and an empty kvk_number, which is stored as empty text and not as NULL.
  OnboardingCompany again = sample_company("Jansen & Zn");
  again.address.reset();
  again.kvk_number = "";
  initialize(folder(), again);

  EXPECT_TRUE(logged("[INFO] Database schema already exists"));
  // No column was missing, so no "Adding ..." line may appear on a second run.
  EXPECT_FALSE(logged("Adding "));
  auto c = open_raw(folder() / "brevaan.db");
  EXPECT_EQ(rows(c, "SELECT 'b', id FROM businesses UNION ALL SELECT 'c', id FROM business_contacts UNION ALL "
                    "SELECT 'i', id FROM invoices UNION ALL SELECT 'l', id FROM invoice_lines UNION ALL "
                    "SELECT 'e', id FROM expenses UNION ALL SELECT 'k', id || name || is_active FROM expense_categories"),
            before);
  // Seven and not fourteen: the defaults are not seeded twice.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM expense_categories"), 7);
  EXPECT_EQ(scalar(c, "SELECT description FROM expense_categories WHERE name = 'Overig'"), "eigen");
  // The company row holds the second call's values; what it does not name stays.
  EXPECT_EQ(rows(c, "SELECT name, address, kvk_number, logo_path FROM companies"),
            (std::vector<std::string>{"t:Jansen & Zn|t:-|t:|t:attachments/logo.png"}));
}

TEST_F(OnboardingTest, EmptyTextsAreStoredEmptyAndAnAbsentAddressAsADash) {
  struct Case {
    const char* name;
    OnboardingCompany company;
    std::string expected;  // address|kvk|email
  };
  // An empty string is a value that is present, while {} leaves an optional unset. The first is
  // stored as it is; the second becomes "-" for the address and NULL for the other two columns
  // looked at.
  OnboardingCompany all_empty{"", "", "", "", "", "", ""};
  OnboardingCompany all_absent{"Alleen naam", {}, {}, {}, {}, {}, {}};
  const std::vector<Case> cases = {
      {"sent empty", all_empty, "t:|t:|t:"},
      {"left out", all_absent, "t:-|NULL|NULL"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder per case (admin0, admin1), so the second case does not run into the database of the
    // first.
    const fs::path dir = root() / ("admin" + std::to_string(n++));
    initialize(dir, c.company);
    auto conn = open_raw(dir / "brevaan.db");
    EXPECT_EQ(rows(conn, "SELECT address, kvk_number, email FROM companies"), std::vector<std::string>{c.expected});
  }
}

TEST_F(OnboardingTest, FolderNamesWithBackslashesQuotesAndNonAsciiSurviveConfigJson) {
  // After C++ escaping the name holds two plain quotes and one single backslash, all of which JSON
  // has to escape.
  const fs::path dir = root() / "Mijn \"zaak\" \\ café ✓";
  initialize(dir);
  // In the file each quote becomes \" and the one backslash becomes two; the é and the check mark
  // stay as their UTF-8 bytes.
  EXPECT_EQ(config_bytes(), "{\n  \"data_path\": \"" + root().string() +
                                "/Mijn \\\"zaak\\\" \\\\ café ✓\",\n  \"initialized\": true\n}");
  auto check = check_onboarding();
  ASSERT_TRUE(check.ok()) << check.error();
  // Parsing the answer must give the folder's exact name back, so the escaping is checked in both
  // directions.
  auto cfg = read_onboarding_config(*check);
  ASSERT_TRUE(cfg.ok()) << cfg.error();
  EXPECT_EQ(cfg->data_path, dir.string());
}

TEST_F(OnboardingTest, OlderDatabaseGetsTheMissingContactColumnBeforeTheCompanyRow) {
  fs::create_directories(folder());
  {
    auto c = open_raw(folder() / "brevaan.db");
    exec(c, db::schema_script());
    // Dropping one column from the current schema makes a database that lacks just that one.
    exec(c, "ALTER TABLE business_contacts DROP COLUMN receives_invoices");
  }
  initialize(folder());
  EXPECT_TRUE(logged("[INFO] Adding receives_invoices column to business_contacts table"));
  // gender is still there, so just the missing column may be added and logged.
  EXPECT_FALSE(logged("Adding gender"));
  auto c = open_raw(folder() / "brevaan.db");
  // SQLite puts an added column at the end of the table, which is why the last name is looked at.
  EXPECT_EQ(columns(c, "business_contacts").back(), "receives_invoices");
}

TEST_F(OnboardingTest, FailingCompanyRowLeavesDatabaseAndConfigAsTheyWere) {
  // Gives config.json a content that a failed run could overwrite. The folder vorige itself is not
  // made.
  point_config_at(root() / "vorige");
  const auto config_before = config_bytes();
  fs::create_directories(folder());
  {
    auto c = open_raw(folder() / "brevaan.db");
    exec(c, db::schema_script());
    // Two gaps with different ends: middle_name is added on the way, but the missing date_format
    // makes the company insert fail after that. The first change is then what the rollback has to
    // take back.
    exec(c, "ALTER TABLE business_contacts DROP COLUMN middle_name; ALTER TABLE companies DROP COLUMN date_format");
  }
  // Taken through a connection of its own that is closed again before onboarding opens the file.
  const std::string schema_before = [&] {
    auto c = open_raw(folder() / "brevaan.db");
    return dump(c);
  }();

  auto r = initialize_onboarding(folder().string(), sample_company());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("date_format"), std::string::npos) << r.error();
  // The log line is the returned error with a prefix, so the caller gets the bare reason.
  EXPECT_TRUE(logged("[ERROR] Failed to insert company: " + r.error()));
  EXPECT_EQ(config_bytes(), config_before);
  // One transaction: the column added on the way is gone again, and no category was written.
  auto c = open_raw(folder() / "brevaan.db");
  // Schema changes in SQLite are part of the transaction, so the dump must match including the
  // table definitions, where an added middle_name would show.
  EXPECT_EQ(dump(c), schema_before);
}

TEST_F(OnboardingTest, UnwritableDataFolderFailsWithTheFileSystemsText) {
  // A plain file in the path stops the folder from being made whatever rights the test runs with;
  // taking away write permission would not stop root.
  write_file(root() / "bestand", "x");
  auto r = initialize_onboarding((root() / "bestand" / "admin").string(), sample_company());
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  EXPECT_TRUE(logged("[ERROR] Failed to create data directory: " + r.error()));
  // The failure comes before config.json is written, so there is still none.
  EXPECT_FALSE(config_bytes().has_value());

  // A NUL in the path would cut it short at the system calls: refused before any folder is made.
  auto nul = initialize_onboarding((root() / "a").string() + std::string(1, '\0') + "b", sample_company());
  // Asserted before the folder is looked at: had the path been cut at the NUL, root()/a would have
  // been made and the call could have succeeded.
  ASSERT_FALSE(nul.ok());
  EXPECT_FALSE(fs::exists(root() / "a"));
}

// The wizard's folder dialog always gives a whole path; anything else would
// be resolved against whatever the current folder is.
TEST_F(OnboardingTest, RelativeOrBlankFolderIsRefusedBeforeAnythingIsMade) {
  point_config_at(root() / "vorige");
  const auto config_before = config_bytes();
  // Blanks, a line feed inside the name and an empty path all get the same text as a relative
  // path, since none of them begins at the root.
  for (const std::string path : {"rel", "   ", "a\nb", "rel/admin", ""}) {
    SCOPED_TRACE(path);
    auto r = initialize_onboarding(path, sample_company());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Kies een volledige map (absoluut pad).");
    if (!path.empty()) {
      // The path is relative, so this looks in the current folder of the test process, which is
      // where a resolved path would have ended up.
      EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_EQ(config_bytes(), config_before);
  }
}

// A write killed halfway leaves its temporary file; the next write in that
// folder clears those that are clearly abandoned, whichever file they were
// for, and nothing else.
TEST_F(OnboardingTest, WritingConfigRemovesAbandonedTemporaryFilesOfItsOwn) {
  const fs::path dir = config_path().parent_path();
  fs::create_directories(dir);
  // Two hours is old enough to count as abandoned; a file just written is not.
  const auto hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  struct Case {
    std::string name;
    bool old;
    bool kept;
  };
  // A file goes when both its name and its age fit: a dot, a file name, ".tmp-" and a lower-case
  // UUID, and two hours old. The telemetry file goes although config.json is being written; the
  // fresh one, the one with a free text and the one in capitals stay.
  const std::vector<Case> cases = {
      {".config.json.tmp-0a1b2c3d-0000-4000-8000-00000000abcd", true, false},
      {".config.json.tmp-ffffffff-1111-4222-8333-444444444444", true, false},
      {".config.json.tmp-0a1b2c3d-0000-4000-8000-000000000001", false, true},  // a write going on now
      {".config.json.tmp-van-iemand-anders", true, true},
      {".telemetry.json.tmp-0a1b2c3d-0000-4000-8000-00000000abcd", true, false},
      {".config.json.tmp-0A1B2C3D-0000-4000-8000-00000000ABCD", true, true},  // not a name we make
      {"config.json.bak", true, true},
  };
  for (const auto& c : cases) {
    write_file(dir / c.name, "{");
    // Set after the write, because writing would bring the time back to now.
    if (c.old) fs::last_write_time(dir / c.name, hours_ago);
  }
  // Onboarding writes config.json into this folder, and that write does the clearing.
  initialize(folder());
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;
  EXPECT_TRUE(config_bytes().has_value());
}

TEST_F(OnboardingTest, UnwritableConfigFolderFailsAfterTheDatabaseWasMade) {
  // The roaming folder's parent is a file, so the config folder cannot be made.
  write_file(root() / "config", "x");
  // The data folder itself is fine, so the run gets as far as recording it in config.json.
  auto r = initialize_onboarding(folder().string(), sample_company());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(logged("[ERROR] Failed to create config directory: " + r.error()));
  EXPECT_FALSE(logged("Onboarding completed successfully"));
  auto c = open_raw(folder() / "brevaan.db");
  // The database is not undone when config.json cannot be written: the company row is committed by
  // then. Another attempt would therefore meet an existing database.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM companies"), 1);
}

// ------------------------------------------------------------ check_onboarding

TEST_F(OnboardingTest, CheckAnswersNullForEveryShortfallAndFailsOnlyOnABrokenFile) {
  // Two administrations serve the table: folder() is complete, while leeg has all tables but no
  // company.
  initialize(folder());
  const fs::path empty_db_dir = root() / "leeg";
  fs::create_directories(empty_db_dir);
  {
    auto c = open_raw(empty_db_dir / "brevaan.db");
    exec(c, db::schema_script());
  }
  struct Case {
    const char* name;
    std::optional<std::string> config;
    std::string answer;  // "null", "config", or "error"
  };
  const std::string good = "{\"data_path\": \"" + folder().string() + "\", \"initialized\": true}";
  // A config.json that can be read but leads to no set-up administration gives "null"; one that
  // does not parse, lacks its keys or has the wrong type gives an error. In the case with the
  // extra key, "x" does not come back in the answer.
  const std::vector<Case> cases = {
      {"no config.json", std::nullopt, "null"},
      {"not initialized", "{\"data_path\": \"" + folder().string() + "\", \"initialized\": false}", "null"},
      {"folder without database", "{\"data_path\": \"" + root().string() + "\", \"initialized\": true}", "null"},
      {"no company", "{\"data_path\": \"" + empty_db_dir.string() + "\", \"initialized\": true}", "null"},
      {"set up, extra key", "{\"data_path\": \"" + folder().string() + "\", \"initialized\": true, \"x\": 1}",
       "config"},
      {"empty object", "{}", "error"},
      {"not JSON", "nee", "error"},
      {"initialized as text", "{\"data_path\": \"/x\", \"initialized\": \"ja\"}", "error"},
  };
  // The same answers whichever database is open: the open connection counts
  // only for its own file.
  DatabaseState open_good(db::Connection::open((folder() / "brevaan.db").string()).value());
  // This state holds a database without a company. Taking its content for that of the recorded
  // folder would turn the "config" answer into "null", and open_good could do the reverse.
  DatabaseState open_empty(db::Connection::open((empty_db_dir / "brevaan.db").string()).value());
  // Runs the whole table with no open database, the complete one and the empty one, expecting
  // equal answers.
  for (const auto& [open_name, open] : std::vector<std::pair<const char*, DatabaseState*>>{
           {"none open", nullptr}, {"the set-up database open", &open_good}, {"the empty one open", &open_empty}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(open_name) + ", " + c.name);
      std::error_code ec;
      // Removed before each case, so that the case without a config does not find the file of the
      // one before it.
      fs::remove(config_path(), ec);
      if (c.config) write_config(*c.config);
      auto r = check_onboarding(open);
      if (c.answer == "error") {
        ASSERT_FALSE(r.ok());
        EXPECT_FALSE(r.error().empty());
      } else {
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, c.answer == "null" ? "null" : "{\"data_path\":\"" + folder().string() + "\",\"initialized\":true}");
      }
    }
  }
  // Asking never makes a database file.
  EXPECT_FALSE(fs::exists(root() / "brevaan.db"));
}

// A check on an administration whose files have stood still for a while
// reuses what it read before; every change of either file after that is
// still seen by the very next check.
TEST_F(OnboardingTest, CheckSeesEachChangeOfAnAdministrationThatStoodStill) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir, DatabaseState& open)> change;
  };
  // Five ways to end the set-up state: the company row goes through the open connection or another
  // one, config.json changes while its path stays the same, or one of the two files disappears.
  // Each must turn the answer into "null".
  const Case cases[] = {
      {"company deleted through the open connection",
       [](const fs::path&, DatabaseState& open) {
         // The lock ends with the lambda, before the same state is handed to the next check. An
         // ASSERT here leaves the lambda and not the test.
         auto db = open.lock();
         ASSERT_TRUE(db);
         ASSERT_TRUE(db::execute(db->connection(), "DELETE FROM companies").ok());
       }},
      {"company deleted by another connection",
       [](const fs::path& dir, DatabaseState&) {
         auto c = open_raw(dir / "brevaan.db");
         exec(c, "PRAGMA foreign_keys = ON; DELETE FROM companies");
       }},
      {"config.json rewritten in place",
       [this](const fs::path& dir, DatabaseState&) {
         write_config("{\"data_path\": \"" + dir.string() + "\", \"initialized\": false}");
       }},
      {"database file removed", [](const fs::path& dir, DatabaseState&) { fs::remove(dir / "brevaan.db"); }},
      {"config.json removed", [this](const fs::path&, DatabaseState&) { fs::remove(config_path()); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = root() / ("adm" + std::to_string(n++));
    initialize(dir);
    DatabaseState open(db::Connection::open((dir / "brevaan.db").string()).value());
    const std::string set_up = "{\"data_path\":\"" + dir.string() + "\",\"initialized\":true}";
    // Lets both files stand still long enough for a check to reuse its earlier reading; without
    // the wait the reuse might not be exercised.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The first check reads the files, the second one can answer from what was kept. Both must
    // give the set-up answer.
    for (int i = 0; i < 2; ++i) {
      auto before = check_onboarding(&open);
      ASSERT_TRUE(before.ok()) << before.error();
      EXPECT_EQ(*before, set_up);
    }
    c.change(dir, open);
    // No wait after the change: an answer kept from the loop above would still say set up.
    auto after = check_onboarding(&open);
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(*after, "null");
  }
}

// ------------------------------------------------------------ use_existing_database

TEST_F(OnboardingTest, UseExistingRefusesEachUnfitFolderAndLeavesConfigJsonAlone) {
  // A recorded folder that no case uses, so that any write to config.json would show in the bytes.
  const std::string earlier = "{\n  \"data_path\": \"/elders\",\n  \"initialized\": true\n}";
  write_config(earlier);

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // builds the folder; null: none
    std::string error;                          // the answer, or its prefix when it ends in ": "
    bool attachments_made;
    std::string path = {};  // the dataPath sent; empty: a fresh folder under the test's root
  };
  // attachments_made shows how far each case gets. A bad path, a missing folder or a missing
  // brevaan.db is refused before anything is made; once the file is there, the attachments folder
  // is made first and the content is judged after that.
  const std::vector<Case> cases = {
      {"missing folder", nullptr, "Gekozen map bestaat niet", false},
      {"no database file", [](const fs::path& d) { fs::create_directories(d); },
       "Geen brevaan.db gevonden in deze map", false},
      {"not a database",
       [](const fs::path& d) {
         fs::create_directories(d);
         // 2048 letters without the SQLite header: the file opens, but the first read of it fails.
         write_file(d / "brevaan.db", std::string(2048, 'z'));
       },
       "Kan database niet valideren: ", true},
      {"zero bytes",
       [](const fs::path& d) {
         fs::create_directories(d);
         // SQLite takes a file of zero bytes for an empty database, so this one is refused for its
         // missing table and not as unreadable.
         write_file(d / "brevaan.db", "");
       },
       "Database mist de tabel 'companies'", true},
      {"no companies table",
       [](const fs::path& d) {
         fs::create_directories(d);
         auto c = open_raw(d / "brevaan.db");
         exec(c, "CREATE TABLE iets (x)");
       },
       "Database mist de tabel 'companies'", true},
      {"no company",
       [](const fs::path& d) {
         fs::create_directories(d);
         auto c = open_raw(d / "brevaan.db");
         // The full schema without a row: the table is found, so the refusal is about the company.
         exec(c, db::schema_script());
       },
       "Geen bedrijf gevonden in deze database", true},
      {"companies unreadable",
       [](const fs::path& d) {
         fs::create_directories(d);
         {
           auto c = open_raw(d / "brevaan.db");
           // The page size has to be set before the first table, as it is fixed once the file has
           // content. The damage below counts on 4096.
           exec(c, "PRAGMA page_size = 4096; CREATE TABLE companies (id TEXT); INSERT INTO companies VALUES ('x')");
         }
         // Damage the table's own page (page 2); the catalogue on page 1 stays readable.
         std::string bytes = read_file(d / "brevaan.db");
         // Two pages of 4096 bytes make 8192. Were the file shorter, the fill below would run past
         // its end.
         ASSERT_GE(bytes.size(), 8192u);
         std::fill(bytes.begin() + 4096, bytes.begin() + 8192, '\xAB');
         write_file(d / "brevaan.db", bytes);
       },
       "Kan bedrijven niet lezen: ", true},
      {"relative folder", nullptr, config::kRelativeDataPathText, false, "rel"},
      {"blank folder", nullptr, config::kRelativeDataPathText, false, "   "},
      {"line feed", nullptr, config::kRelativeDataPathText, false, "a\nb"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases without a path of their own get a numbered folder under root(). The others are sent as
    // they stand and are relative to the current folder.
    const fs::path dir = c.path.empty() ? root() / ("kandidaat" + std::to_string(n++)) : fs::path(c.path);
    if (c.make) c.make(dir);
    auto r = use_existing_database(dir.string());
    ASSERT_FALSE(r.ok());
    if (!c.error.empty()) {
      // An expected text ending in ": " is a prefix that the database's own message follows. rfind
      // with position 0 tests for a start, and the length check demands that something comes after
      // it.
      if (c.error.size() > 2 && c.error.substr(c.error.size() - 2) == ": ") {
        EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
        EXPECT_GT(r.error().size(), c.error.size());
      } else {
        EXPECT_EQ(r.error(), c.error);
      }
    }
    EXPECT_EQ(fs::exists(dir / "attachments"), c.attachments_made);
    EXPECT_EQ(config_bytes(), earlier);
    EXPECT_FALSE(logged(r.error()) && !r.error().empty()) << "refusals are not logged";
  }
}

TEST_F(OnboardingTest, UseExistingAdoptsAnOlderDatabaseWithoutTouchingIt) {
  fs::create_directories(folder());
  {
    auto c = open_raw(folder() / "brevaan.db");
    // A companies table without date_format and the other later columns. The connection is closed
    // at the end of this block, before the bytes of the file are read.
    exec(c, "CREATE TABLE companies (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, legal_form TEXT NOT NULL, "
            "address TEXT NOT NULL, country TEXT NOT NULL, default_payment_term INTEGER NOT NULL DEFAULT 30, "
            "is_kor BOOLEAN NOT NULL DEFAULT 0, trade_name TEXT, kvk_number TEXT, vat_number TEXT, iban TEXT, "
            "bic TEXT, logo_path TEXT, email TEXT, phone TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')));"
            "INSERT INTO companies (id, name, legal_form, address, country) "
            "VALUES ('00000000-0000-0000-0000-000000000001', 'Oud', 'bv', 'a', 'NL')");
  }
  const std::string bytes_before = read_file(folder() / "brevaan.db");
  auto r = use_existing_database(folder().string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "null");
  // Adopting only reads the database: no column is added and no byte changes until the reopen
  // below.
  EXPECT_EQ(read_file(folder() / "brevaan.db"), bytes_before);
  EXPECT_TRUE(fs::is_directory(folder() / "attachments"));
  EXPECT_EQ(config_bytes(), "{\n  \"data_path\": \"" + folder().string() + "\",\n  \"initialized\": true\n}");
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"[INFO] Using existing database: data_path=" + folder().string(),
                                                      "[INFO] Existing database linked successfully"}));

  // Reopening brings it up to date.
  DatabaseState state;
  // The state starts without a database; the reopen takes the folder from config.json, which
  // adopting has just written.
  auto re = reinitialize_database(state);
  ASSERT_TRUE(re.ok()) << re.error();
  auto db = state.lock();
  ASSERT_TRUE(db.ok());
  // created_at was the last column of the old table, so a new last name shows that the missing
  // ones were added.
  EXPECT_EQ(columns(db->connection(), "companies").back(), "default_offerte_outro");
  auto company = db::query_company_row(db->connection());
  ASSERT_TRUE(company.ok()) << company.error();
  EXPECT_EQ(company->name, "Oud");
  // The old row had no date format; the value comes from the default of the added column.
  EXPECT_EQ(company->date_format, "DD-MM-YYYY");
}

TEST_F(OnboardingTest, FailedReopenAfterAdoptingPutsTheEarlierConfigBack) {
  initialize(root() / "A");
  const auto config_a = config_bytes();
  DatabaseState state;
  ASSERT_TRUE(reinitialize_database(state).ok());

  initialize(root() / "B");  // a second administration to adopt
  // Setting up B has recorded B, so A's config is put back first. Adopting B then starts from A,
  // and A is what a failed reopen has to restore.
  write_file(config_path(), *config_a);
  ASSERT_TRUE(use_existing_database((root() / "B").string()).ok());
  // Makes sure that adopting did change the file; otherwise the comparison after the failed reopen
  // would prove nothing.
  ASSERT_NE(config_bytes(), config_a);
  // B becomes unusable before the reopen.
  fs::remove(root() / "B" / "brevaan.db");

  auto re = reinitialize_database(state);
  ASSERT_FALSE(re.ok());
  EXPECT_EQ(re.error(), "Database file does not exist. Please complete onboarding first.");
  // Both halves go back together: config.json names A again, and the state keeps its working
  // connection.
  EXPECT_EQ(config_bytes(), config_a);
  // The connection in use stays in use.
  auto db = state.lock();
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(count(db->connection(), "SELECT COUNT(*) FROM companies"), 1);
}

TEST_F(OnboardingTest, FailedReopenWithoutAdoptingLeavesConfigAlone) {
  // The folder weg is not made and nothing was adopted before, so the failed reopen has no earlier
  // config to put back and must leave this one, even though it leads nowhere.
  write_config("{\"data_path\": \"" + (root() / "weg").string() + "\", \"initialized\": true}");
  const auto before = config_bytes();
  DatabaseState state;
  auto re = reinitialize_database(state);
  ASSERT_FALSE(re.ok());
  EXPECT_EQ(config_bytes(), before);
}

// ------------------------------------------------------------ reinitialize_database

TEST_F(OnboardingTest, ReinitializeWithoutConfigKeepsTheConnectionInUse) {
  initialize(folder());
  DatabaseState state;
  ASSERT_TRUE(reinitialize_database(state).ok());
  // The file goes while the database is open, so the reopen fails before it has a new connection
  // to swap in.
  fs::remove(config_path());

  auto re = reinitialize_database(state);
  ASSERT_FALSE(re.ok());
  EXPECT_EQ(re.error(), "Database not initialized. Please complete onboarding first.");
  EXPECT_TRUE(logged("[ERROR] Failed to reinitialize database: Database not initialized. Please complete onboarding first."));
  auto db = state.lock();
  ASSERT_TRUE(db.ok());
  // A query must still run on the old connection; a state emptied ahead of the failure would give
  // no lock here.
  EXPECT_EQ(count(db->connection(), "SELECT COUNT(*) FROM companies"), 1);
}

TEST_F(OnboardingTest, SecondReinitializeSwitchesToTheNewlyRecordedDatabase) {
  initialize(root() / "A", sample_company("Eerste"));
  DatabaseState state;
  // Before the first reopen the state has no connection, and lock() answers with a text instead of
  // a handle.
  EXPECT_EQ(state.lock().error(), kNoDatabaseText);
  ASSERT_TRUE(reinitialize_database(state).ok());
  initialize(root() / "B", sample_company("Tweede"));
  ASSERT_TRUE(reinitialize_database(state).ok());
  auto db = state.lock();
  ASSERT_TRUE(db.ok());
  // Both files have a company under the same fixed id, so the name is what tells B from A.
  EXPECT_EQ(scalar(db->connection(), "SELECT name FROM companies"), "Tweede");
  // SQLite keeps this setting per connection, so the new connection must have it switched on
  // again.
  EXPECT_EQ(scalar(db->connection(), "PRAGMA foreign_keys"), "1");
  EXPECT_TRUE(logged("[INFO] Database reinitialized successfully - new database is now active"));
}

TEST_F(OnboardingTest, ReinitializeOnABrokenStateAnswersPoisonedAfterItsFirstLine) {
  initialize(folder());
  DatabaseState state;
  ASSERT_TRUE(reinitialize_database(state).ok());
  // The exception leaves the block while the lock is held. Unwinding then destroys the lock, and
  // from there on the state counts as poisoned.
  try {
    auto db = state.lock();
    throw std::runtime_error("body failed");
  } catch (const std::runtime_error&) {
  }
  auto re = reinitialize_database(state);
  ASSERT_FALSE(re.ok());
  EXPECT_EQ(re.error(), kPoisonedText);
  const auto msgs = log_messages();
  // Needed before the index below: with fewer than two lines, size() - 2 would wrap around.
  ASSERT_GE(msgs.size(), 2u);
  // The opening line is logged before the lock is tried, so it stands just ahead of the error.
  EXPECT_EQ(msgs[msgs.size() - 2], "[INFO] Reinitializing database after onboarding");
  EXPECT_EQ(msgs.back(), "[ERROR] Failed to lock database state: poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace brevaan::testing
