// The company profile commands against a real administration: reading the one
// row, overwriting it, the read rules of odd stored values, the refusals, and
// a round trip through the command table.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "commands/company.h"
#include "company_support.h"
#include "database/open.h"
#include "records/record.h"

namespace brevaan::testing {
namespace {

// Every field set, each to a value of its own.
Company full_company() {
  Company c;
  c.id = db::kCompanyId;
  c.name = "De Vries Ontwerp";
  c.trade_name = "DVO";
  c.legal_form = "bv";
  c.address = "Oudegracht 12, 3511 AR Utrecht";
  c.country = "Nederland";
  c.kvk_number = "87654321";
  c.vat_number = "NL123456789B01";
  c.iban = "NL02ABNA0123456789";
  c.bic = "ABNANL2A";
  c.default_payment_term = 14;
  c.is_kor = true;
  c.logo_path = "attachments/9b2d7c1e-0000-4000-8000-000000000001.png";
  c.email = "info@devries.nl";
  c.phone = "030-7654321";
  c.date_format = "YYYY-MM-DD";
  c.currency = "USD";
  c.currency_symbol = "$";
  c.decimal_separator = ".";
  c.thousands_separator = ",";
  c.primary_color = "#112233";
  c.secondary_color = "#445566";
  c.accent_color = "#778899";
  c.invoice_template = "modern";
  c.hide_company_name_in_invoice = true;
  c.invoice_font = "Inter";
  c.logo_size = 48;
  c.logo_alignment = "right";
  // A marker: if a save ever wrote this field, the comparison with the stored creation time would
  // show it.
  c.created_at = "this is never written";
  return c;
}

class CompanyTest : public CompanyDbTest {
 protected:
  Company read() {
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a Company. After a failed read the test goes on with a default Company.
    auto c = get_company(conn());
    EXPECT_TRUE(c.ok()) << c.error();
    return c.ok() ? *c : Company{};
  }
  void save(const Company& c) {
    auto r = update_company(conn(), c);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  std::string stored_created_at() { return scalar("SELECT created_at FROM companies"); }
};

TEST_F(CompanyTest, ReadsTheOnboardedCompanyWithItsDefaults) {
  Company c = read();
  EXPECT_EQ(c.id, db::kCompanyId);
  EXPECT_EQ(c.name, "Jansen Advies");
  EXPECT_EQ(c.kvk_number, "12345678");
  EXPECT_EQ(c.address, "Kerkstraat 1, 3511 AB Utrecht");
  EXPECT_EQ(c.iban, std::nullopt);
  EXPECT_EQ(c.default_payment_term, 30);
  EXPECT_FALSE(c.is_kor);
  EXPECT_EQ(c.date_format, "DD-MM-YYYY");
  EXPECT_EQ(c.currency, "EUR");
  EXPECT_EQ(c.currency_symbol, "€");
  EXPECT_EQ(c.decimal_separator, ",");
  EXPECT_EQ(c.thousands_separator, ".");
  EXPECT_FALSE(c.hide_company_name_in_invoice);
  EXPECT_EQ(c.invoice_font, std::nullopt);
  EXPECT_EQ(c.logo_size, std::nullopt);
  // The fixture's rows carry their stored type, "t:" for text and "i:" for an integer, so the
  // prefix is added before comparing. The same line thus proves that the creation time is stored
  // as text.
  EXPECT_EQ("t:" + c.created_at, stored_created_at());
}

TEST_F(CompanyTest, SaveWritesEveryEditableColumnAndKeepsIdCreatedAtAndQuoteTexts) {
  // full_company() sets neither of these two columns, so they get recognisable values here; a save
  // that overwrote them would lose 'intro' and 'outro'.
  exec("UPDATE companies SET default_offerte_intro = 'intro', default_offerte_outro = 'outro'");
  const std::string created = stored_created_at();

  Company sent = full_company();
  save(sent);

  Company back = read();
  Company expected = sent;
  // The sent record holds the marker text in created_at, so the value read back is copied in. The
  // comparison then covers the other fields, and the line after it checks created_at against the
  // value from before the save.
  expected.created_at = back.created_at;
  EXPECT_EQ(back, expected);
  EXPECT_EQ("t:" + back.created_at, created);
  EXPECT_EQ(rows("SELECT id, is_kor, hide_company_name_in_invoice, default_payment_term, logo_size, "
                 "default_offerte_intro, default_offerte_outro, created_at FROM companies"),
            (std::vector<std::string>{"t:" + std::string(db::kCompanyId) + "|i:1|i:1|i:14|i:48|t:intro|t:outro|" +
                                      created}));

  // And back to false: booleans are written both ways.
  sent.is_kor = false;
  // The first save turned both flags from 0 to 1, so only a second save can show that false is
  // written too and not skipped as an unset value.
  sent.hide_company_name_in_invoice = false;
  save(sent);
  EXPECT_EQ(scalar("SELECT is_kor || '/' || hide_company_name_in_invoice FROM companies"), "t:0/0");
}

TEST_F(CompanyTest, EmptyOptionalTextsAreStoredAsNullButInvoiceFontAsEmptyText) {
  Company c = full_company();
  for (auto* text : {&c.trade_name, &c.kvk_number, &c.vat_number, &c.iban, &c.bic, &c.logo_path, &c.email,
                     &c.phone, &c.primary_color, &c.secondary_color, &c.accent_color, &c.invoice_template,
                     &c.logo_alignment}) {
    *text = "";
  }
  // The separator is a plain text and not an optional one: empty is a value in its own right here,
  // meaning no grouping, and must come back as "" and not as null.
  c.thousands_separator = "";
  // The font is the exception among the optional fields. A missing font is stored as empty text,
  // and an empty text is read as missing, so nullopt survives the round trip although the column
  // never becomes NULL.
  c.invoice_font = std::nullopt;
  c.logo_size = std::nullopt;
  save(c);

  EXPECT_EQ(rows("SELECT trade_name, kvk_number, vat_number, iban, bic, logo_path, email, phone, primary_color, "
                 "secondary_color, accent_color, invoice_template, logo_alignment, logo_size FROM companies"),
            (std::vector<std::string>{"NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}));
  EXPECT_EQ(scalar("SELECT thousands_separator FROM companies"), "t:");
  EXPECT_EQ(scalar("SELECT invoice_font FROM companies"), "t:");

  Company back = read();
  EXPECT_EQ(back.trade_name, std::nullopt);
  EXPECT_EQ(back.logo_alignment, std::nullopt);
  EXPECT_EQ(back.thousands_separator, "");
  EXPECT_EQ(back.invoice_font, std::nullopt);

  // A present empty font stays the empty text as well.
  c.invoice_font = "";
  save(c);
  EXPECT_EQ(scalar("SELECT invoice_font FROM companies"), "t:");
}

TEST_F(CompanyTest, AnUnknownIdSucceedsAndChangesNothing) {
  // The whole row is compared and not one column, so a partial write would be seen as well.
  const auto before = rows("SELECT * FROM companies");
  Company c = full_company();
  c.id = "11111111-1111-4111-8111-111111111111";
  // save() asserts success: an update that matches no row is not an error to this command.
  save(c);
  EXPECT_EQ(rows("SELECT * FROM companies"), before);
}

TEST_F(CompanyTest, WithTwoRowsTheReadTakesTheFirstAndTheWriteTheRecordsOwn) {
  // The new row gets the higher rowid, so the onboarded company stays first. The read takes no id
  // and must go on returning that one, while the write goes by the id in the record.
  exec("INSERT INTO companies (id, name, legal_form, address, country) "
       "VALUES ('second', 'Tweede BV', 'bv', 'Laan 2', 'Nederland')");
  EXPECT_EQ(read().id, db::kCompanyId);

  Company c = full_company();
  c.id = "second";
  c.name = "Tweede, bijgewerkt";
  save(c);
  EXPECT_EQ(rows("SELECT id, name FROM companies ORDER BY rowid"),
            (std::vector<std::string>{"t:" + std::string(db::kCompanyId) + "|t:Jansen Advies",
                                      "t:second|t:Tweede, bijgewerkt"}));
  EXPECT_EQ(read().name, "Jansen Advies");
}

TEST_F(CompanyTest, AFailedWriteAnswersInDutchAndChangesNothing) {
  // Taken before the attempt, since the other fields of the record are valid and differ from the
  // stored ones; if part of them were written, the last comparison would fail.
  const auto before = rows("SELECT * FROM companies");
  Company c = full_company();
  c.legal_form = "gmbh";  // outside the column's check
  auto r = update_company(conn(), c);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Onbekende rechtsvorm.");
  EXPECT_EQ(rows("SELECT * FROM companies"), before);
}

// Separators the settings screen refuses are refused by the core as well,
// before anything is written: equal ones, a digit, no decimal one. No
// thousands separator (1234,56) is a choice of the screen and is kept.
TEST_F(CompanyTest, SeparatorsNoAmountCanBeReadBackWithAreRefusedInDutch) {
  // The rows also fix which refusal wins when more than one applies. Two empty separators are
  // equal, but the answer is the missing decimal one. A digit is refused in either separator and
  // also beside another character, as in "1,".
  struct Case {
    const char* decimal;
    const char* thousands;
    const char* refusal;  // nullptr: stored
  } cases[] = {
      {",", ",", kEqualSeparatorsText},
      {".", ".", kEqualSeparatorsText},
      {"", "", kNoDecimalSeparatorText},
      {"", ".", kNoDecimalSeparatorText},
      {"0", ".", kDigitSeparatorText},
      {",", "5", kDigitSeparatorText},
      {"1,", ".", kDigitSeparatorText},
      {",", ".", nullptr},
      {".", ",", nullptr},
      {",", " ", nullptr},
      {",", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.decimal + "' '" + c.thousands + "'");
    // Taken again for each case, because an accepted case changes the row that the next one starts
    // from.
    const auto before = rows("SELECT * FROM companies");
    Company company = full_company();
    company.decimal_separator = c.decimal;
    company.thousands_separator = c.thousands;
    auto r = update_company(conn(), company);
    if (c.refusal) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.refusal);
      EXPECT_EQ(rows("SELECT * FROM companies"), before);
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(read().decimal_separator, c.decimal);
      EXPECT_EQ(read().thousands_separator, c.thousands);
    }
  }
}

TEST_F(CompanyTest, WithoutARowTheReadFailsAndTheWriteSucceeds) {
  exec("PRAGMA foreign_keys = OFF; DELETE FROM companies;");
  auto c = get_company(conn());
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), kCompanyNotFoundText);
  EXPECT_TRUE(update_company(conn(), full_company()).ok());
  // The write updates and does not insert: with no row to match it succeeds, and the table stays
  // empty.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM companies"), "i:0");
}

// A companies table that takes any value in any column, as an outside edit
// of an old file may leave it, and one valid row to start each case from.
constexpr const char* kLooseCompanies = R"sql(
CREATE TABLE companies (id, name, trade_name, legal_form, address, country, kvk_number, vat_number, iban, bic,
  default_payment_term, is_kor, logo_path, email, phone, date_format, currency, currency_symbol,
  decimal_separator, thousands_separator, primary_color, secondary_color, accent_color, invoice_template,
  hide_company_name_in_invoice, invoice_font, created_at, logo_size, logo_alignment,
  default_offerte_intro, default_offerte_outro);
)sql";
// The values go in by position, so their order must follow the column list above. The flag of
// hide_company_name_in_invoice starts at 1, the font at 'Inter' and the logo size at 12, so a
// lenient read that gives false or null cannot be mistaken for the starting value.
constexpr const char* kLooseRow = R"sql(
INSERT INTO companies VALUES ('00000000-0000-0000-0000-000000000001', 'Jansen', NULL, 'other', 'Straat 1', 'NL',
  NULL, NULL, NULL, NULL, 30, 0, NULL, NULL, NULL, 'DD-MM-YYYY', 'EUR', '€', ',', '.', NULL, NULL, NULL, NULL,
  1, 'Inter', '2025-01-01 10:00:00', 12, 'left', NULL, NULL);
)sql";

TEST_F(CompanyTest, StrictColumnsFailTheReadAndTheAppearanceColumnsReadLeniently) {
  // The columns of this table have no declared type, so SQLite stores each value as it is given:
  // '30' stays text and 1.0 stays a real number. With a declared integer column both would be
  // turned into integers and the cases would test nothing.
  use_database("loose.db", std::string(kLooseCompanies) + kLooseRow);

  struct Case {
    std::string assignment;  // applied to the one row
    std::string error;       // empty: the read succeeds
    std::string field;       // the field then checked
    std::string expected;    // that field's JSON form
  };
  // An index in an error counts columns from 0, so is_kor, the twelfth, is 11. 2147483648 is one
  // more than a signed 32-bit integer holds: default_payment_term fails on it, while logo_size
  // reads as null. For the flags a stored integer other than 0 is true, as 2 and -1 show; a real
  // 1.0 is not an integer, so the lenient flag reads it as false.
  const std::vector<Case> cases = {
      {"is_kor = NULL", "wrong column type NULL at index 11 (is_kor)", "", ""},
      {"is_kor = 'ja'", "wrong column type TEXT at index 11 (is_kor)", "", ""},
      {"is_kor = 2", "", "is_kor", "true"},
      {"name = NULL", "wrong column type NULL at index 1 (name)", "", ""},
      {"trade_name = 5", "wrong column type INTEGER at index 2 (trade_name)", "", ""},
      {"trade_name = ''", "", "trade_name", "\"\""},
      {"default_payment_term = '30'", "wrong column type TEXT at index 10 (default_payment_term)", "", ""},
      {"default_payment_term = 2147483648", "integer 2147483648 out of range at index 10", "", ""},
      {"thousands_separator = ''", "", "thousands_separator", "\"\""},
      {"created_at = NULL", "wrong column type NULL at index 26 (created_at)", "", ""},
      {"hide_company_name_in_invoice = NULL", "", "hide_company_name_in_invoice", "false"},
      {"hide_company_name_in_invoice = 'ja'", "", "hide_company_name_in_invoice", "false"},
      {"hide_company_name_in_invoice = 1.0", "", "hide_company_name_in_invoice", "false"},
      {"hide_company_name_in_invoice = -1", "", "hide_company_name_in_invoice", "true"},
      {"invoice_font = NULL", "", "invoice_font", "null"},
      {"invoice_font = ''", "", "invoice_font", "null"},
      {"invoice_font = 7", "", "invoice_font", "null"},
      {"logo_size = NULL", "", "logo_size", "null"},
      {"logo_size = 'groot'", "", "logo_size", "null"},
      {"logo_size = 2147483648", "", "logo_size", "null"},
      {"logo_size = 12.5", "", "logo_size", "null"},
      {"logo_size = -3", "", "logo_size", "-3"},
      {"logo_alignment = ''", "", "logo_alignment", "null"},
      {"logo_alignment = 1", "", "logo_alignment", "null"},
      {"logo_alignment = x'6c656674'", "", "logo_alignment", "null"},
  };
  // The untouched row, read once before the loop, to compare each fresh start with.
  const auto original = rows("SELECT * FROM companies");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assignment);
    // The row is put back for each case, so one bad value cannot decide the outcome of the next; a
    // column that fails the read would otherwise hide the later ones.
    exec(std::string("DELETE FROM companies;") + kLooseRow);
    ASSERT_EQ(rows("SELECT * FROM companies"), original);
    exec("UPDATE companies SET " + c.assignment);
    auto r = get_company(conn());
    if (!c.error.empty()) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    // Going through the record's JSON lets one text comparison serve booleans, numbers, texts and
    // null alike, with the field looked up by name.
    auto value = json::parse(records::to_json(*r));
    ASSERT_TRUE(value.ok());
    const json::Value* field = value->find(c.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(json::to_string(*field), c.expected);
  }
}

TEST_F(CompanyTest, WithoutADatabaseOrWithABrokenStateNothingRuns) {
  shell::CommandTable table;
  register_company_commands(table);
  const std::string update_args = R"({"company":)" + records::to_json(full_company()) + "}";
  // Uses call_table and not the fixture's call(), because the fixture's App is bound to its own
  // state, while this must run against whichever state it is given.
  auto both = [&](DatabaseState& s) {
    return std::vector<std::string>{call_table(table, &s, "get_company", "{}").json,
                                    call_table(table, &s, "update_company", update_args).json};
  };
  DatabaseState none;
  EXPECT_EQ(both(none), std::vector<std::string>(2, "\"Database niet beschikbaar. Herstart de app.\""));

  const auto before = rows("SELECT * FROM companies");
  // The exception leaves the block while the guard is held, and the guard's release during
  // unwinding marks the state as poisoned. From then on both commands are refused, the read as
  // well as the write.
  try {
    auto guard = state().lock();
    throw std::runtime_error("failure inside a body");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(both(state()), std::vector<std::string>(2, "\"poisoned lock: another task failed inside\""));
  // The raw connection does not pass through the state's lock, so the rows can still be read after
  // the state is poisoned.
  EXPECT_EQ(rows("SELECT * FROM companies"), before);
}

TEST_F(CompanyTest, CommandTableRoundTrip) {
  shell::CommandTable table;
  register_company_commands(table);
  ASSERT_NE(table.find("get_company"), nullptr);
  EXPECT_EQ(table.find("get_company")->mode, shell::Mode::Sync);
  EXPECT_EQ(table.find("update_company")->mode, shell::Mode::Sync);

  auto got = call(table, "get_company", "{}");
  ASSERT_TRUE(got.ok) << got.json;
  // Both sides are serialised by records::to_json, so this compares what the table answers with
  // what the function gives when called directly.
  EXPECT_EQ(got.json, records::to_json(read()));

  Company sent = full_company();
  auto saved = call(table, "update_company", "{\"company\":" + records::to_json(sent) + "}");
  ASSERT_TRUE(saved.ok) << saved.json;
  // A command without a result answers the JSON text null.
  EXPECT_EQ(saved.json, "null");
  EXPECT_EQ(read().name, "De Vries Ontwerp");

  // Taken after the successful save, so the comparison at the end shows that the refused calls
  // left that saved record as it was.
  const auto before = rows("SELECT * FROM companies");
  struct Refusal {
    std::string args;
    std::string answer;
  };
  // An error comes back as a JSON string, quotes included. The prefix holds the opening quote and
  // each answer below closes it.
  const std::string prefix = "\"invalid args `company` for command `update_company`: ";
  const std::vector<Refusal> refusals = {
      {"{}", prefix + "command update_company missing required key company\""},
      // A key the command does not take is named first.
      {R"({"Company":{}})", "\"invalid args `Company` for command `update_company`: the command takes no argument of that name\""},
      {R"({"company":null})", prefix + "invalid type: null, expected struct Company\""},
      {R"({"company":{"id":"x","name":"Naamloos"}})", prefix + "missing field `legal_form`\""},
  };
  // One App serves all these calls, so each refusal also shows that the one before it did not stop
  // the App from answering.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.args);
    auto a = call(table, "update_company", r.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, r.answer);
  }
  EXPECT_EQ(rows("SELECT * FROM companies"), before);
}

}  // namespace
}  // namespace brevaan::testing
