// Relations against a real administration: what create, update, list and
// delete store and answer, their refusals, and the command table's keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "commands/businesses.h"
#include "commands_support.h"

namespace brevaan::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The order of the columns is the order of the fields in the expected text, which joins them with
// a bar. There is no ORDER BY, so compare it only where the table holds one row.
constexpr const char* kAllColumns =
    "SELECT id, company_id, name, trade_name, legal_form, address, country, vat_number, kvk_number, website, "
    "email, phone, payment_term, is_customer, is_supplier, notes, is_active, created_at FROM businesses";

// 2025-03-01T09:30:00.250 UTC.
clock::TimePoint sample_moment() {
  // The 250 milliseconds are there to show that created_at keeps its fraction: it must come out as
  // 09:30:00.250.
  return clock::TimePoint(std::chrono::seconds(1740821400)) + std::chrono::milliseconds(250);
}

// A relation with every field filled, several of them in a form that tempts a command to tidy
// them: a lower-case country, a space before the VAT number, a dash in the KvK number. Only the
// name may come back changed.
Business sample_business() {
  Business b;
  // Create must replace this identifier by one of its own.
  b.id = "door-de-aanroeper";
  b.company_id = kTestCompanyId;
  // The ends are trimmed, but the two spaces inside the name must both survive.
  b.name = "  Klant  BV \t\n";
  b.trade_name = "Klantje";
  b.legal_form = "bv";
  b.address = "Dorpsstraat 1, 1234 AB Ergens";
  b.country = "nl";
  b.vat_number = " NL123456789B01";
  b.kvk_number = "1234-5678";
  b.website = "https://klant.example";
  b.email = "info@klant.example";
  b.phone = "020 123 4567";
  b.payment_term = 14;
  b.is_customer = true;
  b.is_supplier = false;
  b.notes = "Vaste klant";
  b.is_active = true;
  // Likewise replaced by create, with the moment of the clock.
  b.created_at = "1999-01-01T00:00:00+00:00";
  return b;
}

// The least a relation needs: every optional field stays absent, and the empty created_at is
// filled in by create.
Business named(const std::string& name, bool active = true) {
  Business b;
  b.company_id = kTestCompanyId;
  b.name = name;
  b.is_customer = true;
  b.is_active = active;
  b.created_at = "";
  return b;
}

class BusinessesTest : public CommandsDbTest {
 protected:
  // Gives the identifier that create_business chose, which is the only way to address the row
  // later. On a refusal the test is marked failed and goes on with an empty string.
  std::string create(const Business& b) {
    auto r = create_business(state(), b);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r->id : std::string();
  }
  // Names in the order the list gives them, not sorted here, so that a test can check the order
  // itself.
  std::vector<std::string> names() {
    auto list = get_businesses(conn());
    EXPECT_TRUE(list.ok()) << list.error();
    std::vector<std::string> out;
    if (list) for (const auto& b : *list) out.push_back(b.name);
    return out;
  }
};

// White space is judged by whole characters, not bytes. In UTF-8 the last letter of Café is C3 A9,
// so a trim from the end has to step back over both bytes before it decides; the lone FF forms no
// character and must stay.
TEST(TrimWhiteSpaceTest, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Klant", "Klant"},
      {"  Klant  BV \t\n", "Klant  BV"},
      {"\r\n\v\f", ""},
      {"\u00A0\u2003Klant\u3000\u2028", "Klant"},            // no-break, em, ideographic space, line separator
      {"\u0085Klant\u202F", "Klant"},                          // next line, narrow no-break space
      {"\u200BKlant\u200B", "\u200BKlant\u200B"},              // zero-width space is no white space
      {" Caf\u00E9 ", "Caf\u00E9"},                            // a two-byte letter at the end stays
      {" \xFF ", "\xFF"},                                      // broken UTF-8 is kept, not cut
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

// The clock and the identifiers are pinned before the call and freed when the test ends, so the
// whole row can be compared with fixed text. The sequence holds one identifier, for the one
// relation made here.
TEST_F(BusinessesTest, CreateStoresTheTrimmedNameUnderANewIdentifierAndMoment) {
  clock::ScopedFixedClock pin(sample_moment());
  clock::ScopedUuidSequence ids({"4a5b6c7d-0000-4000-8000-000000000001"});

  auto r = create_business(state(), sample_business());
  ASSERT_TRUE(r.ok()) << r.error();

  // Starts from what was sent and changes three fields; the comparison then shows that the answer
  // alters nothing else.
  Business expected = sample_business();
  expected.id = "4a5b6c7d-0000-4000-8000-000000000001";
  expected.name = "Klant  BV";
  expected.created_at = "2025-03-01T09:30:00.250+00:00";
  EXPECT_EQ(*r, expected);

  // Every other field exactly as sent: no normalising of country or numbers.
  EXPECT_THAT(rows(kAllColumns),
              ElementsAre("4a5b6c7d-0000-4000-8000-000000000001|" + std::string(kTestCompanyId) +
                          "|Klant  BV|Klantje|bv|Dorpsstraat 1, 1234 AB Ergens|nl| NL123456789B01|1234-5678|"
                          "https://klant.example|info@klant.example|020 123 4567|14|1|0|Vaste klant|1|"
                          "2025-03-01T09:30:00.250+00:00"));
  // The list must read the stored row back as the same relation that create answered.
  auto listed = get_businesses(conn());
  ASSERT_TRUE(listed.ok());
  EXPECT_THAT(*listed, ElementsAre(expected));
}

// Nothing is pinned here, so the identifiers are freshly drawn.
TEST_F(BusinessesTest, CreateTwiceMakesTwoRelationsWithFreshVersion4Identifiers) {
  auto a = create_business(state(), sample_business());
  auto b = create_business(state(), sample_business());
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->id, b->id);
  // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the variant.
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(a->id, v4)) << a->id;
  EXPECT_TRUE(std::regex_match(b->id, v4)) << b->id;
  // Both rows stand under the trimmed name: equal names do not clash.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM businesses WHERE name = 'Klant  BV'"), "2");
}

// An absent field must become NULL and not an empty text, or it would read back as present.
TEST_F(BusinessesTest, AbsentOptionalFieldsAreStoredAsNullAndReadBackAbsent) {
  std::string id = create(named("Kaal"));
  EXPECT_THAT(rows("SELECT trade_name, legal_form, address, country, vat_number, kvk_number, website, email, "
                   "phone, payment_term, notes FROM businesses WHERE id = '" + id + "'"),
              ElementsAre("NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"));
  auto listed = get_businesses(conn());
  ASSERT_TRUE(listed.ok());
  // Stops here if the list is empty, as the next lines index its first element.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_FALSE((*listed)[0].kvk_number.has_value());
  EXPECT_FALSE((*listed)[0].payment_term.has_value());
}

TEST_F(BusinessesTest, NameOfWhiteSpaceOnlyIsRefusedBeforeTheDatabaseIsAsked) {
  for (const char* name : {"", "   ", "\t\r\n", "\u00A0\u3000"}) {
    Business b = sample_business();
    b.name = name;
    // The closed database is what proves the order: the answer is still about the name, so the
    // name is checked before the database is looked for.
    for (DatabaseState* s : {&state(), &closed_state()}) {
      auto c = create_business(*s, b);
      ASSERT_FALSE(c.ok());
      EXPECT_EQ(c.error(), kBusinessNameEmptyText);
      auto u = update_business(*s, b);
      ASSERT_FALSE(u.ok());
      EXPECT_EQ(u.error(), kBusinessNameEmptyText);
    }
  }
  // The attempts on the open database stored nothing either.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM businesses"), "0");
}

TEST_F(BusinessesTest, WithoutAnOpenDatabaseEveryCommandSaysSo) {
  Business b = sample_business();
  // List and delete go through the command table, create and update are called directly;
  // expect_no_database takes both kinds of answer. The name in b is a good one, since a blank name
  // would be refused first.
  expect_no_database(
      {call_on(closed_state(), "get_businesses", "{}"), call_on(closed_state(), "delete_business", R"({"id":"x"})")},
      create_business(closed_state(), b), update_business(closed_state(), b));
}

// The table's refusals reach the user as Dutch sentences, never as SQLite's.
TEST_F(BusinessesTest, DatabaseRefusalsComeBackInDutchAndStoreNothing) {
  // Each case spoils one field of a relation that is otherwise accepted, so the refusal can only
  // come from that field.
  struct Case {
    const char* what;
    void (*change)(Business&);
    const char* text;
  } cases[] = {
      {"unknown legal form", [](Business& b) { b.legal_form = "eenmanszaak"; }, "Onbekende rechtsvorm."},
      {"no such company", [](Business& b) { b.company_id = "geen-bedrijf"; },
       "Dit verwijst naar een gegeven dat niet bestaat."},
  };
  for (const auto& c : cases) {
    Business b = sample_business();
    c.change(b);
    auto r = create_business(state(), b);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.text) << c.what;
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM businesses"), "0");

  // The same check guards an update.
  std::string id = create(sample_business());
  // A fresh sample with the stored identifier, so the update reaches the existing row and only the
  // legal form is at fault.
  Business b = sample_business();
  b.id = id;
  b.legal_form = "eenmanszaak";
  auto u = update_business(state(), b);
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error(), "Onbekende rechtsvorm.");
  // The refused update left the old value in place. The query needs no WHERE, as this is the only
  // row.
  EXPECT_EQ(scalar("SELECT legal_form FROM businesses"), "bv");
}

// Plain byte order puts capitals before small letters: B is 42, Z is 5A, a is 61, and É starts
// with C3. An order that ignores case would put alpha first.
TEST_F(BusinessesTest, ListShowsOnlyActiveRelationsInByteOrderOfTheirNames) {
  // An empty table gives an empty list, not an error.
  EXPECT_THAT(names(), IsEmpty());
  create(named("alpha"));
  create(named("Zeta"));
  create(named("Aaa slapend", false));
  create(named("Beta"));
  create(named("\u00C9cole"));  // beyond ASCII: after every small letter
  EXPECT_THAT(names(), ElementsAre("Beta", "Zeta", "alpha", "\u00C9cole"));
  // The inactive one is stored all the same.
  EXPECT_EQ(scalar("SELECT is_active FROM businesses WHERE name = 'Aaa slapend'"), "0");
}

// The row goes in by SQL because create_business takes a bool and could not store the text 'ja' as
// a flag. One such row fails the whole list; the good relation is not returned without it.
TEST_F(BusinessesTest, ListFailsWholeOnARowItCannotRead) {
  create(named("Goed"));
  exec("INSERT INTO businesses (id, company_id, name, is_active, created_at, is_customer) "
       "VALUES ('kapot', '" + std::string(kTestCompanyId) + "', 'Kapot', 1, '2024-01-01', 'ja')");
  auto list = get_businesses(conn());
  ASSERT_FALSE(list.ok());
  // Only that there is a message is checked, not its wording.
  EXPECT_FALSE(list.error().empty());
}

TEST_F(BusinessesTest, UpdateRewritesTheEditableFieldsAndKeepsTheRest) {
  // Pins the moment of creation, so that the update can be seen to leave created_at alone.
  clock::ScopedFixedClock pin(sample_moment());
  std::string id = create(sample_business());

  // Carries the stored identifier, which alone decides the row that is rewritten.
  Business b = sample_business();
  b.id = id;
  b.name = "\tNieuwe Naam ";
  // An update replaces the editable fields as a whole: an absent field is not a request to keep
  // the old value. A caller that means to change one field must send the others along.
  b.kvk_number.reset();  // absent: clears the stored number
  b.payment_term.reset();
  b.is_customer = false;
  b.is_supplier = true;
  b.notes = "Nu leverancier";
  b.company_id = "ander-bedrijf";                  // never written
  b.is_active = false;                             // never written
  b.created_at = "2000-01-01T00:00:00+00:00";      // never written
  auto r = update_business(state(), b);
  ASSERT_TRUE(r.ok()) << r.error();

  // The company, the active flag and the moment are still those of creation, although other values
  // were sent. The VAT number keeps its leading space here too.
  EXPECT_THAT(rows("SELECT company_id, name, kvk_number, payment_term, is_customer, is_supplier, notes, "
                   "is_active, created_at, vat_number FROM businesses"),
              ElementsAre(std::string(kTestCompanyId) +
                          "|Nieuwe Naam|NULL|NULL|0|1|Nu leverancier|1|2025-03-01T09:30:00.250+00:00| "
                          "NL123456789B01"));
}

// Zero rows touched counts as success, so a caller cannot tell from the answer whether the
// relation existed.
TEST_F(BusinessesTest, UpdateAndDeleteOfAnUnknownIdentifierSucceedAndChangeNothing) {
  create(sample_business());
  const auto before = rows(kAllColumns);
  Business b = sample_business();
  b.id = "bestaat-niet";
  EXPECT_TRUE(update_business(state(), b).ok());
  EXPECT_TRUE(delete_business(conn(), "bestaat-niet").ok());
  EXPECT_EQ(rows(kAllColumns), before);
}

// Even a draft invoice or an archived quote holds on to its relation: the state of the document
// makes no difference.
TEST_F(BusinessesTest, RelationThatADocumentOrExpenseNamesIsKept) {
  const std::string company = kTestCompanyId;
  struct Case {
    const char* what;
    std::string sql;  // ?B stands for the relation
  } cases[] = {
      {"draft invoice",
       "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
       "subtotal, vat_total, total) VALUES ('i1', '" + company + "', '?B', '2025-0001', '2025-01-01', "
       "'2025-01-31', 'draft', 0, 0, 0)"},
      {"archived quote",
       "INSERT INTO offertes (id, company_id, business_id, offerte_number, offerte_date, valid_until, status, "
       "archived_at) VALUES ('o1', '" + company + "', '?B', 'OFF-2025-0001', '2025-01-01', '2025-01-31', "
       "'afgewezen', '2025-02-01T00:00:00+00:00')"},
      {"expense",
       "INSERT INTO expenses (id, company_id, business_id, date, description, amount, vat_amount, category, "
       "payment_method) VALUES ('e1', '" + company + "', '?B', '2025-01-01', 'Papier', 100, 21, 'Overig', "
       "'cash')"},
  };
  for (const auto& c : cases) {
    // A new relation for each case, so that one document alone can be the cause of the refusal.
    std::string id = create(named(std::string("Relatie met ") + c.what));
    std::string sql = c.sql;
    // Replaces the first ?B only, so each statement must hold it exactly once; without it, find
    // gives npos and replace throws.
    sql.replace(sql.find("?B"), 2, id);
    exec(sql);
    auto r = delete_business(conn(), id);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), kBusinessInUseText) << c.what;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM businesses WHERE id = '" + id + "'"), "1") << c.what;
    // Clears the documents, so that the next case has only its own.
    exec("DELETE FROM invoices; DELETE FROM offertes; DELETE FROM expenses;");
  }
}

// Contacts do not hold a relation back as documents do: they are deleted along with it. The third
// contact belongs to the other relation and shows that the delete takes no more than its own.
TEST_F(BusinessesTest, RelationWithOnlyContactsGoesWithItsContacts) {
  std::string keep = create(named("Blijft"));
  std::string id = create(named("Weg"));
  exec("INSERT INTO business_contacts (id, business_id, first_name, last_name) VALUES "
       "('c1', '" + id + "', 'An', 'Bos'), ('c2', '" + id + "', 'Bo', 'Dam'), ('c3', '" + keep + "', 'Cor', 'Eik')");
  ASSERT_TRUE(delete_business(conn(), id).ok());
  EXPECT_THAT(names(), ElementsAre("Blijft"));
  EXPECT_THAT(rows("SELECT id FROM business_contacts"), ElementsAre("c3"));
}

// Two relations are needed, because a credit note hangs on an invoice and that invoice names a
// relation as well. With a single relation the invoice alone would already cause the refusal.
TEST_F(BusinessesTest, ARelationThatOnlyACreditNoteNamesIsKeptWithTheDutchRefusal) {
  std::string other = create(named("Andere"));
  std::string id = create(named("Gecrediteerd"));
  // The credit note's invoice belongs to the other relation: only the credit note names this one.
  exec_credit_note_of_invoice(other, id);
  auto r = delete_business(conn(), id);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kBusinessInUseText);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM businesses WHERE id = '" + id + "'"), "1");
}

// One relation goes through the command table from creation to deletion, and each step relies on
// the row the step before left behind.
TEST_F(BusinessesTest, CommandTableTakesTheKeysAndRefusesMalformedArguments) {
  clock::ScopedFixedClock pin(sample_moment());
  // One identifier is enough: the other calls to create_business in this test are all refused.
  clock::ScopedUuidSequence ids({"4a5b6c7d-0000-4000-8000-000000000009"});

  // The optional keys that are left out here must still appear in the answer, as null.
  auto made = call("create_business",
                   R"({"business": {"id": "", "company_id": "00000000-0000-0000-0000-000000000001",
                       "name": " Via Tabel ", "kvk_number": "87654321", "payment_term": 30,
                       "is_customer": true, "is_supplier": true, "is_active": true, "created_at": ""}})");
  ASSERT_TRUE(made.ok) << made.json;
  EXPECT_EQ(made.json,
            R"({"id":"4a5b6c7d-0000-4000-8000-000000000009","company_id":"00000000-0000-0000-0000-000000000001",)"
            R"("name":"Via Tabel","trade_name":null,"legal_form":null,"address":null,"country":null,)"
            R"("vat_number":null,"kvk_number":"87654321","website":null,"email":null,"phone":null,)"
            R"("payment_term":30,"is_customer":true,"is_supplier":true,"notes":null,"is_active":true,)"
            R"("created_at":"2025-03-01T09:30:00.250+00:00"})");

  auto listed = call("get_businesses", "{}");
  ASSERT_TRUE(listed.ok);
  // The list gives the same object as create did, down to the order of the keys.
  EXPECT_EQ(listed.json, "[" + made.json + "]");

  // The company "x" does not exist, yet the call succeeds, as an update never writes that field.
  auto changed = call("update_business",
                      R"({"business": {"id": "4a5b6c7d-0000-4000-8000-000000000009", "company_id": "x",
                          "name": "Hernoemd", "is_customer": false, "is_supplier": true, "is_active": true,
                          "created_at": ""}})");
  EXPECT_TRUE(changed.ok) << changed.json;
  // A command without a result answers null on success.
  EXPECT_EQ(changed.json, "null");
  EXPECT_EQ(scalar("SELECT name FROM businesses"), "Hernoemd");

  // Only the start of each message is compared, up to the argument and the command; the reason
  // after it is left open.
  struct Refusal {
    const char* command;
    const char* args;
    const char* prefix;
  } refusals[] = {
      {"create_business", "{}", "\"invalid args `business` for command `create_business`: "},
      {"create_business", R"({"business": {"id": "", "company_id": "c", "name": "Zonder vlaggen", "created_at": ""}})",
       "\"invalid args `business` for command `create_business`: "},
      // A key the command does not take is named first.
      {"update_business", R"({"zaak": {}})", "\"invalid args `zaak` for command `update_business`: "},
      {"delete_business", R"({"id": 7})", "\"invalid args `id` for command `delete_business`: "},
      {"delete_business", R"({"businessId": "4a5b6c7d-0000-4000-8000-000000000009"})",
       "\"invalid args `businessId` for command `delete_business`: "},
  };
  for (const auto& r : refusals) {
    auto a = call(r.command, r.args);
    EXPECT_FALSE(a.ok) << r.command << " " << r.args;
    EXPECT_THAT(a.json, StartsWith(r.prefix)) << r.args;
  }
  // Count and name glued into one value: one row, still called Hernoemd, so the refused calls
  // neither added, renamed nor deleted anything.
  EXPECT_EQ(scalar("SELECT COUNT(*) || name FROM businesses"), "1Hernoemd");

  auto gone = call("delete_business", R"({"id": "4a5b6c7d-0000-4000-8000-000000000009"})");
  EXPECT_TRUE(gone.ok) << gone.json;
  EXPECT_EQ(gone.json, "null");
  // The relation is gone, and the empty list is written as [] and not null.
  EXPECT_EQ(call("get_businesses", "{}").json, "[]");

  // A body's own refusal comes back unchanged as the error string.
  auto blank = call("create_business",
                    R"({"business": {"id": "", "company_id": "c", "name": "  ", "is_customer": true,
                        "is_supplier": false, "is_active": true, "created_at": ""}})");
  EXPECT_FALSE(blank.ok);
  // The error is a JSON string, quotes included. The company "c" is unknown too, but the name is
  // checked first, so that is the refusal the user sees.
  EXPECT_EQ(blank.json, "\"Bedrijfsnaam mag niet leeg zijn.\"");

  // Here the command has no database state at all, which is not the same as a closed database and
  // has its own message, naming the field `db`.
  auto unmanaged = call("get_businesses", "{}", /*with_state=*/false);
  EXPECT_FALSE(unmanaged.ok);
  EXPECT_THAT(unmanaged.json, StartsWith("\"state not managed for field `db` on command `get_businesses`"));
}


TEST_F(BusinessesTest, SwitchedOffRelationsAreListedOnlyWhenAskedFor) {
  // Put in by SQL to give both rows known identifiers, and one of them the inactive flag from the
  // start.
  exec("INSERT INTO businesses (id, company_id, name, is_active) VALUES "
       "('b-on', '" + std::string(kTestCompanyId) + "', 'Actief', 1), "
       "('b-off', '" + std::string(kTestCompanyId) + "', 'Uitgeschakeld', 0)");
  // Tells which of the two relations are in the answer, always with b-on first whatever the order
  // of the list. It checks presence, not order.
  auto ids = [&](const std::string& args) {
    auto a = call("get_businesses", args);
    EXPECT_TRUE(a.ok) << a.json;
    std::string out;
    for (const char* id : {"b-on", "b-off"}) {
      // The quotes around id keep company_id from matching, and those around the value demand the
      // whole identifier.
      if (a.json.find(std::string("\"id\":\"") + id + "\"") != std::string::npos) out += std::string(id) + " ";
    }
    return out;
  };
  EXPECT_EQ(ids("{}"), "b-on ");
  // Null counts as absent, so the inactive relation stays out.
  EXPECT_EQ(ids(R"({"includeInactive":null})"), "b-on ");
  EXPECT_EQ(ids(R"({"includeInactive":true})"), "b-on b-off ");
  // A text is refused and not taken for true.
  EXPECT_FALSE(call("get_businesses", R"({"includeInactive":"ja"})").ok);
}

}  // namespace
}  // namespace brevaan::testing
