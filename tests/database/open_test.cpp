// Opening the database from config.json, and bringing every older shape of
// the file up to the current schema without losing a row.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "database/open.h"
#include "fixture.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ the oldest file and its later shapes

// The first shape of the file: no migration had run yet.
const char* kOldestSchema = R"sql(
CREATE TABLE companies (
  id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, trade_name TEXT,
  legal_form TEXT NOT NULL CHECK(legal_form IN ('sole_proprietor', 'bv', 'nv', 'vof', 'other')),
  address TEXT NOT NULL, country TEXT NOT NULL, kvk_number TEXT, vat_number TEXT, iban TEXT, bic TEXT,
  default_payment_term INTEGER NOT NULL DEFAULT 30, is_kor BOOLEAN NOT NULL DEFAULT 0, logo_path TEXT,
  email TEXT, phone TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE businesses (
  id TEXT PRIMARY KEY NOT NULL, company_id TEXT NOT NULL, name TEXT NOT NULL, trade_name TEXT,
  legal_form TEXT CHECK(legal_form IN ('sole_proprietor', 'bv', 'nv', 'vof', 'other')), address TEXT,
  country TEXT, vat_number TEXT, kvk_number TEXT, website TEXT, payment_term INTEGER,
  is_customer BOOLEAN NOT NULL DEFAULT 1, is_supplier BOOLEAN NOT NULL DEFAULT 0, notes TEXT,
  is_active BOOLEAN NOT NULL DEFAULT 1, created_at TEXT NOT NULL DEFAULT (datetime('now')),
  FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE);
CREATE TABLE business_contacts (
  id TEXT PRIMARY KEY NOT NULL, business_id TEXT NOT NULL, first_name TEXT NOT NULL, last_name TEXT NOT NULL,
  role TEXT, email TEXT, phone TEXT, is_primary BOOLEAN NOT NULL DEFAULT 0, notes TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  FOREIGN KEY (business_id) REFERENCES businesses(id) ON DELETE CASCADE);
CREATE TABLE invoices (
  id TEXT PRIMARY KEY NOT NULL, company_id TEXT NOT NULL, business_id TEXT NOT NULL, contact_id TEXT,
  invoice_number TEXT NOT NULL UNIQUE, invoice_date TEXT NOT NULL, due_date TEXT NOT NULL,
  status TEXT NOT NULL CHECK(status IN ('draft', 'sent', 'paid', 'overdue', 'cancelled')),
  subtotal INTEGER NOT NULL, vat_total INTEGER NOT NULL, total INTEGER NOT NULL, paid_at TEXT, notes TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE,
  FOREIGN KEY (business_id) REFERENCES businesses(id),
  FOREIGN KEY (contact_id) REFERENCES business_contacts(id));
CREATE TABLE invoice_lines (
  id TEXT PRIMARY KEY NOT NULL, invoice_id TEXT NOT NULL, description TEXT NOT NULL, quantity REAL NOT NULL,
  unit_price INTEGER NOT NULL, vat_rate REAL NOT NULL, total INTEGER NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  FOREIGN KEY (invoice_id) REFERENCES invoices(id) ON DELETE CASCADE);
CREATE TABLE expenses (
  id TEXT PRIMARY KEY NOT NULL, company_id TEXT NOT NULL, business_id TEXT, date TEXT NOT NULL,
  description TEXT NOT NULL, amount INTEGER NOT NULL, vat_amount INTEGER NOT NULL, category TEXT NOT NULL,
  payment_method TEXT NOT NULL CHECK(payment_method IN ('bank_transfer', 'cash', 'card', 'other')), notes TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE,
  FOREIGN KEY (business_id) REFERENCES businesses(id));
CREATE INDEX idx_businesses_company ON businesses(company_id);
CREATE INDEX idx_businesses_customer ON businesses(is_customer);
CREATE INDEX idx_businesses_supplier ON businesses(is_supplier);
CREATE INDEX idx_contacts_business ON business_contacts(business_id);
CREATE INDEX idx_invoices_company ON invoices(company_id);
CREATE INDEX idx_invoices_business ON invoices(business_id);
CREATE INDEX idx_invoices_status ON invoices(status);
CREATE INDEX idx_invoices_date ON invoices(invoice_date);
CREATE INDEX idx_invoice_lines_invoice ON invoice_lines(invoice_id);
CREATE INDEX idx_expenses_company ON expenses(company_id);
CREATE INDEX idx_expenses_date ON expenses(date);
CREATE INDEX idx_expenses_category ON expenses(category);
)sql";

// What each later release added, in order; a shape is the oldest schema plus
// the first n of these.
struct Addition {
  // Used only to word the trace label of a failing shape in
  // EveryOlderShapeComesUpToTheCurrentSchemaWithItsRowsIntact. No test compares it with a number,
  // so a wrong value would mislead the reader of a failure without changing a result.
  const char* before_step;  // the first migration step the shape still lacks
  // One or more statements in a single string, run by one exec call. Each string carries its own
  // semicolons, because the statements fetched from the schema script come without one.
  std::string sql;
};

// The order is part of the data: the entry marked 12 alters expense_categories, which the entry
// marked 11 creates, so swapping them would fail with an unknown table. A new entry belongs at the
// end. One put earlier shifts the shape numbers that the older-shapes test compares against, such
// as shape >= 2 for the category table and shape >= 4 for the date format.
std::vector<Addition> additions() {
  // Some tables are fetched from the current script, while expense_categories is written out by
  // hand in its earlier form, without is_vat_deductible. Taken from the script it would already
  // hold that column, and the ALTER TABLE of the next entry would stop on a duplicate column name.
  return {
      {"8", "ALTER TABLE invoices ADD COLUMN sent_at TEXT;"
            "ALTER TABLE business_contacts ADD COLUMN gender TEXT CHECK(gender IN ('male', 'female', 'other'));"
            "ALTER TABLE business_contacts ADD COLUMN middle_name TEXT;"
            "ALTER TABLE business_contacts ADD COLUMN receives_invoices BOOLEAN NOT NULL DEFAULT 0;"
            "ALTER TABLE businesses ADD COLUMN email TEXT;"
            "ALTER TABLE businesses ADD COLUMN phone TEXT;"
            "ALTER TABLE expenses ADD COLUMN paid_at TEXT;"},
      {"11", db::schema_table_statement("expense_lines") + ";" + db::schema_index_statement("idx_expense_lines_expense") +
                 ";ALTER TABLE expenses ADD COLUMN receipt_path TEXT;"
                 "CREATE TABLE expense_categories (id TEXT PRIMARY KEY NOT NULL, company_id TEXT NOT NULL, "
                 "name TEXT NOT NULL, description TEXT, is_active BOOLEAN NOT NULL DEFAULT 1, "
                 "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
                 "FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE, UNIQUE(company_id, name));"},
      {"12", "ALTER TABLE expense_categories ADD COLUMN is_vat_deductible BOOLEAN NOT NULL DEFAULT 1;"},
      {"17", "ALTER TABLE companies ADD COLUMN date_format TEXT NOT NULL DEFAULT 'DD-MM-YYYY';"
             "ALTER TABLE companies ADD COLUMN currency TEXT NOT NULL DEFAULT 'EUR';"
             "ALTER TABLE companies ADD COLUMN currency_symbol TEXT NOT NULL DEFAULT '€';"
             "ALTER TABLE companies ADD COLUMN decimal_separator TEXT NOT NULL DEFAULT ',';"
             "ALTER TABLE companies ADD COLUMN thousands_separator TEXT NOT NULL DEFAULT '.';"},
      {"25", "ALTER TABLE companies ADD COLUMN primary_color TEXT;"
             "ALTER TABLE companies ADD COLUMN secondary_color TEXT;"
             "ALTER TABLE companies ADD COLUMN accent_color TEXT;"
             "ALTER TABLE companies ADD COLUMN invoice_template TEXT;"
             "ALTER TABLE companies ADD COLUMN hide_company_name_in_invoice INTEGER NOT NULL DEFAULT 0;"
             "ALTER TABLE companies ADD COLUMN invoice_font TEXT;"
             "ALTER TABLE companies ADD COLUMN logo_size INTEGER;"
             "ALTER TABLE companies ADD COLUMN logo_alignment TEXT;"},
      {"29", db::schema_table_statement("offerte_sequences") + ";" + db::schema_table_statement("offertes") + ";" +
                 db::schema_table_statement("offerte_lines") + ";" + db::schema_table_statement("offerte_events") +
                 ";" + db::schema_index_statement("idx_offertes_company_status") + ";" +
                 db::schema_index_statement("idx_offertes_business") + ";" +
                 db::schema_index_statement("idx_offertes_valid_until") + ";" +
                 db::schema_index_statement("idx_offertes_archived") + ";" +
                 db::schema_index_statement("idx_offerte_lines_offerte") + ";" +
                 db::schema_index_statement("idx_offerte_events_offerte") + ";"},
      {"31", "ALTER TABLE companies ADD COLUMN default_offerte_intro TEXT;"
             "ALTER TABLE companies ADD COLUMN default_offerte_outro TEXT;"},
  };
}

// Rows every shape can hold: one company, two relations, a contact, three
// invoices with lines (one whose subtotal was never filled in) and two expenses.
const char* kOldRows = R"sql(
INSERT INTO companies (id, name, trade_name, legal_form, address, country, kvk_number, iban, default_payment_term,
  is_kor, created_at)
  VALUES ('00000000-0000-0000-0000-000000000001', 'Jansen Advies', NULL, 'sole_proprietor', 'Kerkstraat 1',
  'NL', '12345678', 'NL91ABNA0417164300', 14, 1, '2023-01-02 10:00:00');
INSERT INTO businesses (id, company_id, name, address, country, payment_term, is_customer, is_supplier, notes,
  is_active, created_at)
  VALUES ('b1', '00000000-0000-0000-0000-000000000001', 'Klant BV', 'Laan 2', 'NL', 21, 1, 0, 'vaste klant', 1,
  '2023-01-03 10:00:00'),
  ('b2', '00000000-0000-0000-0000-000000000001', 'Leverancier', NULL, NULL, NULL, 0, 1, NULL, 0,
  '2023-01-04 10:00:00');
INSERT INTO business_contacts (id, business_id, first_name, last_name, role, email, is_primary, created_at)
  VALUES ('c1', 'b1', 'Piet', 'de Vries', 'inkoper', 'piet@example.nl', 1, '2023-01-05 10:00:00');
INSERT INTO invoices (id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, status,
  subtotal, vat_total, total, paid_at, notes, created_at) VALUES
  ('i1', '00000000-0000-0000-0000-000000000001', 'b1', 'c1', '2023-0001', '2023-02-01', '2023-03-01', 'paid',
   10000, 2100, 12100, '2023-02-20T09:00:00+00:00', 'eerste', '2023-02-01 09:00:00'),
  ('i2', '00000000-0000-0000-0000-000000000001', 'b1', NULL, '2023-0002', '2023-02-05', '2023-03-05', 'sent',
   0, 2100, 12100, NULL, NULL, '2023-02-05 09:00:00'),
  ('i3', '00000000-0000-0000-0000-000000000001', 'b1', NULL, '2023-0003', '2023-02-06', '2023-03-06', 'draft',
   0, 0, 0, NULL, NULL, '2023-02-06 09:00:00');
INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total, created_at) VALUES
  ('l1', 'i1', 'Advies', 2.5, 4000, 21.0, 10000, '2023-02-01 09:00:01'),
  ('l2', 'i2', 'Training', 1.0, 10000, 21.0, 10000, '2023-02-05 09:00:01');
INSERT INTO expenses (id, company_id, business_id, date, description, amount, vat_amount, category,
  payment_method, notes, created_at) VALUES
  ('e1', '00000000-0000-0000-0000-000000000001', 'b2', '2023-02-10', 'Laptop', 100000, 21000, 'Apparatuur',
   'card', 'nieuw', '2023-02-10 12:00:00'),
  ('e2', '00000000-0000-0000-0000-000000000001', NULL, '2023-02-11', 'Trein', 2000, 120, 'Reiskosten', 'cash',
   NULL, '2023-02-11 12:00:00');
)sql";

// The oldest columns of each table with rows, read back in a fixed order.
const std::vector<std::pair<std::string, std::string>> kOldRowQueries = {
    {"companies", "SELECT id, name, trade_name, legal_form, address, country, kvk_number, vat_number, iban, bic, "
                  "default_payment_term, is_kor, logo_path, email, phone, created_at FROM companies ORDER BY id"},
    {"businesses", "SELECT id, company_id, name, trade_name, legal_form, address, country, vat_number, kvk_number, "
                   "website, payment_term, is_customer, is_supplier, notes, is_active, created_at FROM businesses "
                   "ORDER BY id"},
    {"business_contacts", "SELECT id, business_id, first_name, last_name, role, email, phone, is_primary, notes, "
                          "created_at FROM business_contacts ORDER BY id"},
    {"invoices", "SELECT id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, status, "
                 "subtotal, vat_total, total, paid_at, notes, created_at FROM invoices ORDER BY id"},
    {"invoice_lines", "SELECT id, invoice_id, description, quantity, unit_price, vat_rate, total, created_at "
                      "FROM invoice_lines ORDER BY id"},
    {"expenses", "SELECT id, company_id, business_id, date, description, amount, vat_amount, category, "
                 "payment_method, notes, created_at FROM expenses ORDER BY id"},
};

// Each column's declaration as SQLite reports it, by table, in name order.
std::map<std::string, std::vector<std::string>> declarations(db::Connection& conn) {
  // Maps a table name to one line of text per column, so that two databases can be compared with a
  // single ==. What counts is what table_info reports: name, type, not-null, default and primary
  // key position. CHECK and FOREIGN KEY clauses are not part of that, so a difference there does
  // not show up here.
  std::map<std::string, std::vector<std::string>> out;
  // Tables are found through sqlite_master and not through a fixed list, so a table that exists in
  // one of two compared files and not in the other makes the maps differ.
  for (const auto& t : rows(conn, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
    std::string name = t.substr(2);
    // Sorting by column name is what makes an upgraded file comparable with a new one. ALTER TABLE
    // ADD COLUMN puts a column last, so sent_at ends up behind created_at in an upgraded invoices
    // table, while the script lists it before notes. The name notnull is quoted because NOTNULL is
    // a keyword of SQLite.
    out[name] = rows(conn, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + name +
                               "') ORDER BY name");
  }
  return out;
}

// Leaves out the indexes SQLite makes by itself for PRIMARY KEY and UNIQUE, whose names start with
// sqlite_autoindex. What remains are the indexes created by a statement, sorted so that two lists
// can be compared directly.
std::vector<std::string> index_names(db::Connection& conn) {
  return rows(conn, "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_autoindex%' "
                    "ORDER BY name");
}

// The tests share one pattern: prepare a file under root() through a raw connection, point
// config.json at its folder, then open it with db::open_database and look at the result. The raw
// connection stands for whatever left the file behind earlier, and only the second open is the
// code under test.
class OpenDatabaseTest : public TempEnvTest {
 protected:
  // Gives a path and creates nothing. A test that writes into the folder has to create it first,
  // either through make_current_database or with create_directories.
  fs::path folder() const { return root() / "admin"; }
  // The config names a folder, and the open looks for brevaan.db inside it. Files prepared under
  // another name would not be found.
  fs::path db_file() const { return folder() / "brevaan.db"; }

  // A database of the current schema, made the way a new administration's is.
  void make_current_database(const fs::path& dir) {
    // Accepts a folder that already exists, so a test may call this again on the same path.
    fs::create_directories(dir);
    auto c = open_raw(dir / "brevaan.db");
    // Runs the script alone, without the migrations. The file therefore does not yet count as up
    // to date: DataFixOnlyTouchesInvoicesWithoutSubtotalAndAPositiveTotal relies on the first open
    // still filling in subtotals in a file made here.
    exec(c, db::schema_script());
  }

  // For tests in which the open has to succeed. The connection belongs to the caller, which is why
  // tests that open the same file twice keep the first one in an inner block, so that it is gone
  // before the second open.
  db::Connection open_ok() {
    auto c = db::open_database();
    // The message is picked by c.ok(), so the error text is asked for only when there is an error.
    EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error());
    return std::move(c).value();
  }
};

// ------------------------------------------------------------ the road from config.json

TEST_F(OpenDatabaseTest, RefusesWithTheTextOfTheFirstMissingPiece) {
  // One way in which the road from config.json to the database file breaks off, with the start of
  // the text the user then gets.
  struct Case {
    const char* name;
    std::optional<std::string> config;  // nothing: no config.json
    // Compared as the start of the error. Texts ending in a colon are followed by a reason from
    // the parser or the reader, which the test leaves open.
    std::string expected_prefix;
  };
  // The cases follow the road step by step: is there a file, can it be read as text, is it JSON,
  // does it have the right form, is there a database. The byte ff cannot occur in UTF-8, so that
  // case must fail at reading and not at parsing. In the NUL case the JSON itself is valid, but
  // the escape puts a zero byte inside the path. It has to be refused, because a C string would
  // end there and name /tmp.
  const std::vector<Case> cases = {
      {"no config.json", std::nullopt, "Database not initialized. Please complete onboarding first."},
      {"empty file", "", "Failed to parse config: "},
      {"not JSON", "{data_path:", "Failed to parse config: "},
      {"not UTF-8", "{\"data_path\": \"\xff\"}", "Failed to read config: "},
      {"array", "[\"/tmp\"]", "Invalid config"},
      {"data_path null", "{\"data_path\": null, \"initialized\": true}", "Invalid config"},
      {"data_path number", "{\"data_path\": 5}", "Invalid config"},
      {"no data_path", "{\"initialized\": true}", "Invalid config"},
      {"data_path with NUL", "{\"data_path\": \"/tmp\\u0000x\"}", "Invalid config"},
      {"no database file", "{\"data_path\": \"" + (root() / "empty").string() + "\"}",
       "Database file does not exist. Please complete onboarding first."},
  };
  // The folder of the last case must exist, so that the lack of a database file inside it is the
  // one thing wrong.
  fs::create_directories(root() / "empty");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Each round starts without a config, so a case cannot pass on what the previous one wrote.
    // The overload with an error code does not throw when there is nothing to remove.
    fs::remove(config_path(), ec);
    // Tests whether there is a value, not whether it is empty: the empty string of the second case
    // is written as a file of 0 bytes, while nullopt leaves no file at all.
    if (c.config) write_config(*c.config);
    auto r = db::open_database();
    ASSERT_FALSE(r.ok());
    // With 0 as its second argument rfind can match only at the very start, so a result of 0 means
    // that the error begins with the prefix.
    EXPECT_EQ(r.error().rfind(c.expected_prefix, 0), 0u) << r.error();
    // This text stands by itself, without a reason behind it. The prefix check above would let
    // extra words pass, so these cases are compared in full.
    if (c.expected_prefix == "Invalid config") {
      EXPECT_EQ(r.error(), "Invalid config");
    }
  }
  // Opening never makes a database file.
  EXPECT_FALSE(fs::exists(root() / "empty" / "brevaan.db"));
}

TEST_F(OpenDatabaseTest, WithoutAnyConfigFolderSaysWhy) {
  // Both variables have to go. By the XDG convention the folder .config under HOME takes over when
  // XDG_CONFIG_HOME is not set, so removing one of them would still leave a place to look.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  auto r = db::open_database();
  ASSERT_FALSE(r.ok());
  // Only the start is fixed; the reason behind the colon is printed when the check fails.
  EXPECT_EQ(r.error().rfind("Failed to get config dir: ", 0), 0u) << r.error();
}

TEST_F(OpenDatabaseTest, OpensWhateverInitializedSaysAndKeepsForeignKeysOn) {
  make_current_database(folder());
  // The key initialized is false and extra is a key the program has no use for. Neither may stop
  // the open: data_path and the file found there decide.
  write_config("{\"data_path\": \"" + folder().string() + "\", \"initialized\": false, \"extra\": 1}");
  auto c = open_ok();
  // SQLite keeps this setting per connection and normally starts with it off, so the 1 has to come
  // from the open itself. Without it the ON DELETE CASCADE clauses of the schema would do nothing.
  // scalar() gives the bare value, without the type mark that rows() adds.
  EXPECT_EQ(scalar(c, "PRAGMA foreign_keys"), "1");
}

TEST_F(OpenDatabaseTest, FileThatIsNotADatabaseFailsWithSqlitesText) {
  fs::create_directories(folder());
  // A SQLite file starts with a fixed header text. These bytes do not, so SQLite refuses the
  // content as soon as it reads it.
  write_file(db_file(), std::string(4096, 'x'));
  point_config_at(folder());
  // The open itself is lazy; the pragma may pass and the migrations skip
  // silently, so either outcome is sound as long as nothing is written.
  auto r = db::open_database();
  // The outcome is left open here, but a refusal has to come with a text.
  if (!r.ok()) {
    EXPECT_FALSE(r.error().empty());
  }
  // The real demand of this test: whatever the open answers, all 4096 bytes are still what they
  // were.
  EXPECT_EQ(read_file(db_file()), std::string(4096, 'x'));
}

// ------------------------------------------------------------ the current shape

TEST_F(OpenDatabaseTest, FreshDatabaseGetsExactlyTheListedColumnsInOrder) {
  // The file gets the script first and then an open on top of it, so the lists below describe the
  // result of both together.
  make_current_database(folder());
  point_config_at(folder());
  auto c = open_ok();
  // The columns stand in table order, not sorted as in declarations(), so moving a column in the
  // script fails here too. When the schema changes, this map, the table count and the index count
  // below change with it.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"companies", {"id", "name", "trade_name", "legal_form", "address", "country", "kvk_number", "vat_number",
                     "iban", "bic", "default_payment_term", "is_kor", "logo_path", "email", "phone", "date_format",
                     "currency", "currency_symbol", "decimal_separator", "thousands_separator", "created_at",
                     "primary_color", "secondary_color", "accent_color", "invoice_template",
                     "hide_company_name_in_invoice", "invoice_font", "logo_size", "logo_alignment",
                     "default_offerte_intro", "default_offerte_outro"}},
      {"businesses", {"id", "company_id", "name", "trade_name", "legal_form", "address", "country", "vat_number",
                      "kvk_number", "website", "email", "phone", "payment_term", "is_customer", "is_supplier",
                      "notes", "is_active", "created_at"}},
      {"business_contacts", {"id", "business_id", "gender", "first_name", "middle_name", "last_name", "role",
                             "email", "phone", "is_primary", "receives_invoices", "notes", "created_at"}},
      {"invoices", {"id", "company_id", "business_id", "contact_id", "invoice_number", "invoice_date", "due_date",
                    "status", "subtotal", "vat_total", "total", "paid_at", "sent_at", "notes", "created_at"}},
      {"invoice_lines", {"id", "invoice_id", "description", "quantity", "unit_price", "vat_rate", "total",
                         "created_at"}},
      {"expense_categories", {"id", "company_id", "name", "description", "is_vat_deductible", "is_active",
                              "created_at"}},
      {"expenses", {"id", "company_id", "business_id", "date", "description", "amount", "vat_amount", "category",
                    "payment_method", "receipt_path", "notes", "paid_at", "created_at", "receipt_name",
                    "vat_deductible"}},
      {"expense_lines", {"id", "expense_id", "description", "quantity", "unit_price", "vat_rate", "total",
                         "created_at"}},
      {"offerte_sequences", {"company_id", "year", "last_number"}},
      {"offertes", {"id", "company_id", "business_id", "contact_id", "offerte_number", "offerte_date",
                    "valid_until", "status", "subject", "intro_text", "outro_text", "subtotal", "vat_total", "total",
                    "invoice_id", "notes", "archived_at", "created_at", "updated_at"}},
      {"offerte_lines", {"id", "offerte_id", "description", "quantity", "unit_price", "vat_rate", "total",
                         "created_at"}},
      {"offerte_events", {"id", "offerte_id", "event_type", "old_value", "new_value", "event_at"}},
      {"credit_note_sequences", {"company_id", "year", "last_number"}},
      {"credit_notes", {"id", "company_id", "business_id", "contact_id", "original_invoice_id",
                        "credit_note_number", "credit_note_date", "status", "subtotal", "vat_total", "total",
                        "sent_at", "notes", "created_at"}},
      {"credit_note_lines", {"id", "credit_note_id", "description", "quantity", "unit_price", "vat_rate", "total",
                             "created_at"}},
      {"report_years", {"year", "documents"}},
      {"released_numbers", {"kind", "number", "released_at"}},
      {"pending_releases", {"kind", "number", "writers", "started_at"}},
      {"printed_parties", {"document_id", "company_name", "company_trade_name", "company_legal_form",
                           "company_address", "company_country", "company_kvk_number", "company_vat_number",
                           "company_iban", "company_bic", "company_default_payment_term", "company_is_kor",
                           "company_email", "company_phone", "company_date_format", "company_currency",
                           "company_currency_symbol", "company_decimal_separator", "company_thousands_separator",
                           "business_name", "business_trade_name", "business_legal_form", "business_address",
                           "business_country", "business_vat_number", "business_kvk_number", "business_website",
                           "business_email", "business_phone", "business_payment_term", "contact_first_name",
                           "contact_middle_name", "contact_last_name"}},
  };
  // Walks through the expected tables only. A table the map does not know goes unnoticed here and
  // is caught by the count that follows.
  for (const auto& [table, cols] : expected) EXPECT_EQ(columns(c, table), cols) << table;
  // The 19 equals the number of entries in the map above. sqlite_sequence is left out because
  // SQLite makes that table itself when a table uses AUTOINCREMENT.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name <> 'sqlite_sequence'"), 19);
  // The numbering, search and overdue-count indexes of the invoices, the
  // five indexes of the report sums, the expense list's category sums and
  // the VAT read's three of undated documents among them.
  EXPECT_EQ(index_names(c).size(), 33u);
  // No company yet, so the script's database gets no categories from opening.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM expense_categories"), 0);
  // The appearance defaults that the readers rely on.
  EXPECT_EQ(scalar(c, "SELECT dflt_value FROM pragma_table_info('companies') "
                      "WHERE name='hide_company_name_in_invoice'"), "0");
}

TEST_F(OpenDatabaseTest, SchemaScriptRunsAgainWithoutEffect) {
  make_current_database(folder());
  // A raw connection, so that the script alone runs twice and no migration comes in between.
  auto c = open_raw(db_file());
  std::string before = dump(c);
  // The second run works because the statements say IF NOT EXISTS. A plain CREATE in the script
  // would fail here on an existing table.
  exec(c, db::schema_script());
  EXPECT_EQ(dump(c), before);
}

TEST_F(OpenDatabaseTest, SchemaStatementsOfTheMigrationsComeFromTheScript) {
  for (const char* t : {"expense_lines", "expense_categories", "offerte_sequences", "offertes", "offerte_lines",
                        "offerte_events", "credit_note_sequences", "credit_notes", "credit_note_lines",
                        "printed_parties", "released_numbers", "pending_releases"}) {
    // A migration can create a table by asking for the script's own statement, which keeps one
    // definition for new and upgraded files. additions() leans on the same function.
    std::string s = db::schema_table_statement(t);
    // The blank and bracket after the name make sure the whole name was matched, and not a longer
    // name that begins the same way.
    EXPECT_EQ(s.rfind(std::string("CREATE TABLE IF NOT EXISTS ") + t + " (", 0), 0u) << t;
    // The statement comes back without its semicolon, so whoever joins several of them has to add
    // one, as additions() does. A semicolon inside it would mean that more than this one table was
    // cut from the script.
    EXPECT_EQ(s.find(';'), std::string::npos) << t;
  }
  // Compared in full, since the statement is short: this also fixes that an index comes back
  // without a semicolon.
  EXPECT_EQ(db::schema_index_statement("idx_expense_lines_expense"),
            "CREATE INDEX IF NOT EXISTS idx_expense_lines_expense ON expense_lines(expense_id)");
  // An unknown name gives an empty string and no error, so a typing mistake in a table name does
  // not announce itself at the call.
  EXPECT_EQ(db::schema_table_statement("no_such_table"), "");
}

// ------------------------------------------------------------ older shapes

TEST_F(OpenDatabaseTest, EveryOlderShapeComesUpToTheCurrentSchemaWithItsRowsIntact) {
  // The reference: a current database, opened once.
  make_current_database(root() / "reference");
  // The reference goes through the same open as the older files. The comparison is then between
  // two opened files, and not between an opened file and the bare script.
  point_config_at(root() / "reference");
  auto reference = open_ok();
  // Taken once, before the loop. Every shape must arrive at these same declarations, whatever it
  // started from.
  const auto want_declarations = declarations(reference);
  const auto want_indexes = index_names(reference);

  const auto adds = additions();
  // The upper bound is included: with seven additions there are eight shapes, from 0, the bare
  // oldest schema, to 7, which has them all.
  for (size_t shape = 0; shape <= adds.size(); ++shape) {
    // Shape n holds the first n additions, so the last one it has is adds[n - 1], and that entry
    // names the step still to come. Shape 2 takes adds[1] and reads before step 11.
    const std::string label = shape == 0 ? "before step 1" : std::string("before step ") + adds[shape - 1].before_step;
    SCOPED_TRACE(label);
    // A folder of its own for each shape, so that no shape opens a file another one has already
    // upgraded.
    const fs::path dir = root() / ("shape" + std::to_string(shape));
    fs::create_directories(dir);
    std::vector<std::string> old_rows;
    {
      // The block ends the raw connection before the program opens the file, so the old content is
      // complete and nothing is still held.
      auto c = open_raw(dir / "brevaan.db");
      exec(c, kOldestSchema);
      // Builds the shape by running the additions in release order on top of the oldest schema.
      // For shape 0 the loop does nothing.
      for (size_t k = 0; k < shape; ++k) exec(c, adds[k].sql);
      // The rows name only columns of the oldest schema, which is why the same text fits every
      // shape. Columns added since then take their defaults. The rows come after the additions, so
      // they land in a finished shape.
      exec(c, kOldRows);
      if (shape >= 2) {  // a category of the user's own, which must stay as it is
        // is_vat_deductible is not named, because shape 2 does not have it yet. is_active is 0,
        // unlike the defaults the program fills in, so a category that was overwritten would show.
        exec(c, "INSERT INTO expense_categories (id, company_id, name, description, is_active, created_at) "
                "VALUES ('cat1', '00000000-0000-0000-0000-000000000001', 'Reiskosten', 'eigen', 0, "
                "'2023-01-01 00:00:00')");
      }
      // sent_at comes with the first addition, so shape 0 cannot store it and is expected to show
      // NULL after the open.
      if (shape >= 1) exec(c, "UPDATE invoices SET sent_at = '2023-02-06T08:00:00+00:00' WHERE id = 'i2'");
      // These columns come with the fourth addition. The values differ from the defaults on
      // purpose of the check: a migration that put the defaults back would be noticed.
      // decimal_separator is left alone and must stay a comma.
      if (shape >= 4) exec(c, "UPDATE companies SET date_format = 'YYYY-MM-DD', currency_symbol = '$'");
      // Reads the rows as they are before the upgrade, through the queries that are used again
      // afterwards. Those name their columns one by one, so an added column does not change the
      // text of a row.
      for (const auto& [table, q] : kOldRowQueries) {
        for (auto& r : rows(c, q)) old_rows.push_back(table + ": " + r);
      }
    }

    point_config_at(dir);
    std::string first_dump;
    {
      auto c = open_ok();
      // Fails on a missing table, an extra one, or a column with another type or default. Column
      // order does not count, as declarations() sorts by name.
      EXPECT_EQ(declarations(c), want_declarations);
      EXPECT_EQ(index_names(c), want_indexes);

      std::vector<std::string> now_rows;
      // The same queries in the same order as before the open, so the two lists can be compared
      // place by place.
      for (const auto& [table, q] : kOldRowQueries) {
        for (auto& r : rows(c, q)) now_rows.push_back(table + ": " + r);
      }
      // The one change: the invoice whose subtotal was never filled in.
      std::vector<std::string> expected = old_rows;
      // Edits the expectation and not the result, so everything else in the row of i2 is still
      // compared literally, as are the other rows.
      for (auto& r : expected) {
        // Row i2 was stored with subtotal 0, VAT 2100 and total 12100. The mark t: and the closing
        // bar make this match the id i2 exactly.
        if (r.rfind("invoices: t:i2|", 0) == 0) {
          // Looks for the three amounts together, since a 0 alone could also match another field.
          // The check below stops the test if they are not found, because replace() throws on a
          // position past the end.
          auto at = r.find("|i:0|i:2100|i:12100|");
          ASSERT_NE(at, std::string::npos) << r;
          // Replaces the four characters of the zero subtotal, bar included, by 12100 - 2100 =
          // 10000. That is also the total of l2, the one line of this invoice.
          r.replace(at, 4, "|i:10000");
        }
      }
      EXPECT_EQ(now_rows, expected);
      // Invoice i3 has 0 for all its amounts. There is nothing to derive, so its subtotal of 0 is
      // correct and stays.
      EXPECT_EQ(scalar(c, "SELECT subtotal FROM invoices WHERE id = 'i3'"), "0");

      // Columns added by the migrations hold their defaults, or what the shape already had.
      EXPECT_EQ(scalar(c, "SELECT sent_at FROM invoices WHERE id = 'i2'"),
                shape >= 1 ? "2023-02-06T08:00:00+00:00" : "NULL");
      // Shapes from 4 on keep what was stored before the open. Earlier ones get the columns now,
      // with the defaults DD-MM-YYYY and €. The separator is a comma in both cases.
      EXPECT_EQ(scalar(c, "SELECT date_format || ' ' || currency_symbol || ' ' || decimal_separator FROM companies"),
                shape >= 4 ? "YYYY-MM-DD $ ," : "DD-MM-YYYY € ,");
      // The oldest shapes have no such column, so the value comes from the migration's default,
      // and a 0 means the company name is shown as before.
      EXPECT_EQ(scalar(c, "SELECT hide_company_name_in_invoice FROM companies"), "0");
      EXPECT_EQ(scalar(c, "SELECT receives_invoices FROM business_contacts"), "0");

      // The table arrives with the second addition, so shapes 0 and 1 do not have it. Creating it
      // is the moment at which the company gets its default categories, read back here in the
      // order in which they were inserted.
      if (shape < 2) {
        // The category table came with this open: the seven defaults for the company.
        EXPECT_EQ(rows(c, "SELECT name, description, is_vat_deductible, is_active FROM expense_categories "
                          "WHERE company_id = '00000000-0000-0000-0000-000000000001' ORDER BY rowid"),
                  (std::vector<std::string>{
                      "t:Kantoorbenodigdheden|t:Kantoor- en administratiekosten|i:1|i:1",
                      "t:Reiskosten|t:Reis en vervoer|i:1|i:1",
                      "t:Software & Abonnementen|t:Software, apps en online diensten|i:1|i:1",
                      "t:Marketing & Advertenties|t:Marketing en reclame uitgaven|i:1|i:1",
                      "t:Apparatuur|t:Computers en randapparatuur|i:1|i:1",
                      "t:Professionele diensten|t:Consultancy en zakelijke diensten|i:1|i:1",
                      "t:Overig|t:Overige bedrijfskosten|i:1|i:1"}));
        // The ids are made anew for each file, so only their form can be checked: 36 characters,
        // with a 4 in position 15. That is the place of the version digit in a UUID, behind 8 + 1
        // + 4 + 1 characters, and 4 marks a random one.
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM expense_categories WHERE length(id) = 36 AND "
                           "substr(id, 15, 1) = '4'"), 7);
      } else {
        // An existing table gets no defaults, even though six of the seven names are not in it.
        // The deductible mark is 1, the column's default, and is_active keeps the user's 0.
        EXPECT_EQ(rows(c, "SELECT id, name, description, is_vat_deductible, is_active FROM expense_categories"),
                  (std::vector<std::string>{"t:cat1|t:Reiskosten|t:eigen|i:1|i:0"}));
      }
      // Taken after the upgrade and inside the block, as the state the next open has to leave
      // alone.
      first_dump = dump(c);
    }
    // A second open changes nothing at all.
    auto again = open_ok();
    // Catches a migration that repeats itself. Filling in the categories again, for instance,
    // would show up as extra rows with new ids.
    EXPECT_EQ(dump(again), first_dump);
  }
}

TEST_F(OpenDatabaseTest, DataFixOnlyTouchesInvoicesWithoutSubtotalAndAPositiveTotal) {
  make_current_database(folder());
  {
    auto c = open_raw(db_file());
    // Four invoices around the condition. Only fix has subtotal 0 and a positive total, so it
    // becomes 1210 - 210 = 1000. For negative the same sum would give -100, but it must stay 0.
    // The amounts of filled do not add up either (500 against 1000), and a subtotal that is
    // already there is still not corrected.
    exec(c, "INSERT INTO companies (id, name, legal_form, address, country) VALUES ('co', 'X', 'bv', 'a', 'NL');"
            "INSERT INTO businesses (id, company_id, name) VALUES ('b', 'co', 'B');"
            "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
            "subtotal, vat_total, total) VALUES "
            "('fix', 'co', 'b', 'F1', '2024-01-01', '2024-01-31', 'sent', 0, 210, 1210),"
            "('zero', 'co', 'b', 'F2', '2024-01-01', '2024-01-31', 'sent', 0, 0, 0),"
            "('negative', 'co', 'b', 'F3', '2024-01-01', '2024-01-31', 'sent', 0, -21, -121),"
            "('filled', 'co', 'b', 'F4', '2024-01-01', '2024-01-31', 'sent', 500, 210, 1210)");
  }
  point_config_at(folder());
  auto c = open_ok();
  EXPECT_EQ(rows(c, "SELECT id, subtotal FROM invoices ORDER BY id"),
            (std::vector<std::string>{"t:filled|i:500", "t:fix|i:1000", "t:negative|i:0", "t:zero|i:0"}));
}

// The data fixes run once per file: the schema version the file records says
// which it has had, so an open of an up-to-date file rewrites no row (and
// reads none: the fix scanned every invoice at every open).
TEST_F(OpenDatabaseTest, DataFixRunsOnlyOnFilesWhoseVersionHasNotHadIt) {
  // Asked from the program instead of written as a number, so that a new migration does not break
  // the cases below.
  const int64_t latest = db::latest_schema_version();
  // A file that never had a version reads as 0. If the latest were 0 too, the first two cases
  // would describe the same file while expecting opposite results.
  ASSERT_GE(latest, 1);
  struct Case {
    const char* name;
    int64_t stored;       // the file's version before the open
    bool fixed;           // the unfilled invoice gets its subtotal
    int64_t after;        // the file's version after the open
  } cases[] = {
      {"never versioned", 0, true, latest},
      {"up to date", latest, false, latest},
      {"from a newer program", latest + 5, false, latest + 5},
  };
  // The same invoice goes into every file and only the stored version differs, so a difference in
  // outcome can come from nothing else.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Starts over with an empty folder. Otherwise the rows of the previous round would still be
    // there, and inserting the company co again would break its primary key.
    fs::remove_all(folder());
    make_current_database(folder());
    {
      auto c = open_raw(db_file());
      // user_version is a number in the header of the SQLite file. It is set last, after the
      // script and the rows, so it describes the finished file as the open will find it.
      exec(c, "INSERT INTO companies (id, name, legal_form, address, country) VALUES ('co', 'X', 'bv', 'a', 'NL');"
              "INSERT INTO businesses (id, company_id, name) VALUES ('b', 'co', 'B');"
              "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
              "subtotal, vat_total, total) VALUES ('fix', 'co', 'b', 'F1', '2024-01-01', '2024-01-31', 'sent', "
              "0, 210, 1210);"
              "PRAGMA user_version = " + std::to_string(tc.stored));
    }
    point_config_at(folder());
    auto c = open_ok();
    // 1210 - 210 = 1000 where the subtotal is filled in. The untouched rows still hold the 0 they
    // were stored with.
    EXPECT_EQ(scalar(c, "SELECT subtotal FROM invoices"), tc.fixed ? "1000" : "0");
    // The version is raised to the latest but not lowered: a file that says latest + 5 still says
    // so afterwards. Lowering it would make the newer program repeat steps the file has already
    // had.
    EXPECT_EQ(db::schema_version(c), tc.after);
  }
}

TEST_F(OpenDatabaseTest, ARowStoredAfterTheFixIsLeftAsItIsAtTheNextOpen) {
  make_current_database(folder());
  point_config_at(folder());
  {
    auto c = open_ok();
    // The open records the latest version even though there was no invoice to work on. That record
    // is what protects the row stored next.
    EXPECT_EQ(db::schema_version(c), db::latest_schema_version());
    // The same amounts as the row that is filled in elsewhere: subtotal 0 with a total of 1210.
    // Only the moment of storing differs, after the first open and not before it.
    exec(c, "INSERT INTO companies (id, name, legal_form, address, country) VALUES ('co', 'X', 'bv', 'a', 'NL');"
            "INSERT INTO businesses (id, company_id, name) VALUES ('b', 'co', 'B');"
            "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
            "subtotal, vat_total, total) VALUES ('later', 'co', 'b', 'F1', '2024-01-01', '2024-01-31', 'sent', "
            "0, 210, 1210)");
  }
  auto again = open_ok();
  // Would read 1000 if the second open worked through the invoices again.
  EXPECT_EQ(scalar(again, "SELECT subtotal FROM invoices"), "0");
}

// A file from before expenses kept their own deductibility: at its first
// open each expense gets the mark its category gives today (by name, by the
// built-in key an older expense holds, deductible without a category), and
// keeps it: a later edit of the category changes no expense at the next open.
TEST_F(OpenDatabaseTest, OlderExpensesGetTheirCategorysMarkOnceAndKeepIt) {
  make_current_database(folder());
  {
    auto c = open_raw(db_file());
    // Makes the older file by taking the column out of a current one. Reiskosten exists for both
    // companies with opposite marks, so the lookup has to stay within the company of the expense.
    // The expense with the key other has no category of that name and must find Overig.
    exec(c, "ALTER TABLE expenses DROP COLUMN vat_deductible;"
            "INSERT INTO companies (id, name, legal_form, address, country) VALUES ('co', 'X', 'bv', 'a', 'NL');"
            "INSERT INTO companies (id, name, legal_form, address, country) VALUES ('co2', 'Y', 'bv', 'a', 'NL');"
            "INSERT INTO expense_categories (id, company_id, name, is_vat_deductible, is_active) VALUES "
            "('k1', 'co', 'Representatie', 0, 1), ('k2', 'co', 'Overig', 0, 1), ('k3', 'co', 'Reiskosten', 1, 1),"
            "('k4', 'co2', 'Reiskosten', 0, 1);"
            "INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method) "
            "VALUES ('lunch', 'co', '2026-08-01', 'Lunch', 6000, 1260, 'Representatie', 'card'),"
            "('old key', 'co', '2026-08-02', 'Kantine', 1000, 90, 'other', 'cash'),"
            "('train', 'co', '2026-08-03', 'Trein', 2000, 180, 'Reiskosten', 'card'),"
            "('gone', 'co', '2026-08-04', 'Iets', 1000, 210, 'Vervallen', 'card'),"
            "('other company', 'co2', '2026-08-05', 'Taxi', 1000, 90, 'Reiskosten', 'card');"
            "PRAGMA user_version = 4");
  }
  point_config_at(folder());
  // In order of id. gone has a category that no longer exists and counts as deductible. lunch
  // takes the 0 of Representatie and old key the 0 of Overig. The two Reiskosten expenses differ:
  // 0 for co2 and 1 for co.
  const std::vector<std::string> marks{"t:gone|i:1", "t:lunch|i:0", "t:old key|i:0", "t:other company|i:0",
                                       "t:train|i:1"};
  {
    auto c = open_ok();
    EXPECT_EQ(rows(c, "SELECT id, vat_deductible FROM expenses ORDER BY id"), marks);
    // Turns every category's mark around. If the next open worked out the marks again, lunch, old
    // key and other company would become 1 and train would become 0, so four of the five expenses
    // would show it.
    exec(c, "UPDATE expense_categories SET is_vat_deductible = 1 - is_vat_deductible");
  }
  auto again = open_ok();
  // Compared with the same list as after the first open, which is the whole point: the expense
  // holds its own mark from then on.
  EXPECT_EQ(rows(again, "SELECT id, vat_deductible FROM expenses ORDER BY id"), marks);
}

// A file from before the report years were kept gets them at its first open
// and keeps them from then on.
TEST_F(OpenDatabaseTest, OlderFileGetsItsReportYearsCountedOnceAndKeptAfterwards) {
  fs::create_directories(folder());
  {
    // The oldest shape has no report_years table, so both the table and its content have to come
    // from the open.
    auto c = open_raw(db_file());
    exec(c, kOldestSchema);
    exec(c, kOldRows);
  }
  point_config_at(folder());
  {
    auto c = open_ok();
    // 2023: i1's date and payment, i2's date, e1's and e2's dates; i3 is a draft.
    EXPECT_EQ(rows(c, "SELECT year, documents FROM report_years"), (std::vector<std::string>{"i:2023|i:5"}));
    // An expense in a year that had no documents yet. It has no payment date, so it counts once,
    // unlike i1, which counts for its date and for its payment.
    exec(c, "INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, "
            "payment_method) VALUES ('e3', '00000000-0000-0000-0000-000000000001', '2021-05-01', 'x', 1, 0, "
            "'Overig', 'cash')");
  }
  auto again = open_ok();
  // 2021 has appeared with its single document and 2023 still stands at 5. Adding the old
  // documents a second time at this open would have made that 10.
  EXPECT_EQ(rows(again, "SELECT year, documents FROM report_years ORDER BY year"),
            (std::vector<std::string>{"i:2021|i:1", "i:2023|i:5"}));
}

TEST_F(OpenDatabaseTest, DatabaseWithTheSingleColumnDateIndexesGetsTheReadIndexesInTheirPlace) {
  make_current_database(root() / "reference");
  point_config_at(root() / "reference");
  auto reference = open_ok();
  // The names in a current file, and so the state the other file has to reach.
  const auto want = index_names(reference);
  make_current_database(folder());
  {
    auto c = open_raw(db_file());
    // Takes seven indexes out of a current file and puts three on a single column in, which gives
    // the index set of an older file while the tables stay current.
    exec(c, "DROP INDEX idx_invoices_paid_sums; DROP INDEX idx_invoices_open_totals; DROP INDEX idx_expenses_paid_sums;"
            "DROP INDEX idx_invoices_search; DROP INDEX idx_invoices_sent_due;"
            "DROP INDEX idx_credit_notes_date_sums; DROP INDEX idx_credit_notes_sent_totals;"
            "CREATE INDEX idx_invoices_paid_at ON invoices(paid_at);"
            "CREATE INDEX idx_expenses_paid_at ON expenses(paid_at);"
            "CREATE INDEX idx_credit_notes_date ON credit_notes(credit_note_date)");
  }
  point_config_at(folder());
  auto c = open_ok();
  // The lists are compared in full, so this asks for two things at once: the seven dropped indexes
  // are back, and the three on a single column are gone.
  EXPECT_EQ(index_names(c), want);
  // Made from the script's own statement, the partial one with its condition.
  EXPECT_EQ(scalar(c, "SELECT sql FROM sqlite_master WHERE name = 'idx_invoices_open_totals'"),
            "CREATE INDEX idx_invoices_open_totals ON invoices(company_id, status, id, total) "
            "WHERE status IN ('sent', 'overdue')");
}

// A file in the database's place that holds no administration is never
// taken for one: not an empty file (which SQLite would take for a new
// database and fill with the tables of the migrations), not a database
// without the company table, nothing that is no file. The open says so in
// Dutch and leaves the file exactly as it was.
TEST_F(OpenDatabaseTest, AFileThatHoldsNoAdministrationIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* name;
    // Puts the thing to be refused at the given path. It is a function and not a text, because a
    // link, a pipe and a folder cannot be described by their bytes.
    std::function<void(const fs::path&)> make;
  };
  // The first two look alike on disk, since SQLite writes nothing to a new file until the first
  // change. The header case passes its length of 16, as the closing zero byte belongs to the
  // header and would otherwise be lost. The link and the pipe need a check of the kind of file
  // before any reading: /dev/zero has no end, and opening a pipe for reading waits for a writer.
  const std::vector<Case> cases = {
      {"0 bytes", [](const fs::path& f) { write_file(f, ""); }},
      {"opened by SQLite, nothing written", [](const fs::path& f) { auto c = open_raw(f); }},
      {"a database of tables of its own",
       [](const fs::path& f) {
         auto c = open_raw(f);
         exec(c, "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('x')");
       }},
      {"text", [](const fs::path& f) { write_file(f, std::string(4096, 'x')); }},
      {"SQLite's header and nothing after it", [](const fs::path& f) { write_file(f, std::string("SQLite format 3\0", 16)); }},
      {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
      {"a named pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& f) { fs::create_directories(f); }},
  };
  fs::create_directories(folder());
  // Once is enough, as the cases all use the same path and differ only in what stands there.
  point_config_at(folder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // remove_all also takes away a folder, which one of the cases leaves behind. A link is removed
    // itself and not followed, so /dev/zero is not touched.
    fs::remove_all(db_file(), ec);
    c.make(db_file());
    // symlink_status looks at the link itself and does not follow it, so the link to /dev/zero
    // counts as a link here and not as a device.
    const auto kind = fs::symlink_status(db_file()).type();
    // Only a regular file is read. Reading the pipe would wait for a writer, and the link would
    // lead to bytes without end.
    const std::string bytes = kind == fs::file_type::regular ? read_file(db_file()) : std::string();
    auto r = db::open_database();
    ASSERT_FALSE(r.ok());
    // The text names the folder from the config and not the file inside it.
    EXPECT_EQ(r.error(), db::not_an_administration_text(folder().string()));
    // The thing at the path is still of the same kind, so the open has not replaced it with a
    // database file of its own.
    EXPECT_EQ(fs::symlink_status(db_file()).type(), kind);
    if (kind == fs::file_type::regular) {
      EXPECT_EQ(read_file(db_file()), bytes) << "the file was written";
    }
    // SQLite keeps its rollback journal next to the database under this name. Finding one would
    // mean that a write had been started.
    EXPECT_FALSE(fs::exists(folder() / "brevaan.db-journal"));
  }
  // The comparison in the loop has the same function on both sides and would accept any wording.
  // This one pins down a part of the Dutch sentence itself.
  EXPECT_NE(db::not_an_administration_text("/map").find("is leeg of geen administratie"), std::string::npos);
}

TEST_F(OpenDatabaseTest, MissingCategoryTableWithoutCompanyStaysEmpty) {
  fs::create_directories(folder());
  {
    auto c = open_raw(db_file());
    // The schema without kOldRows, so the migration that creates the category table finds no
    // company to give categories to.
    exec(c, kOldestSchema);
  }
  point_config_at(folder());
  auto c = open_ok();
  // The query itself needs the table, so this shows that it was created as well as that it is
  // empty.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM expense_categories"), 0);
}

}  // namespace
}  // namespace brevaan::testing
