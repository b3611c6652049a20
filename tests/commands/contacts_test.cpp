// Contact persons against a real administration: the primary mark, the
// ordering, trimming, refusals of the database, references that keep a
// contact, and the command table's keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "commands/contacts.h"
#include "commands_support.h"

namespace brevaan::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// rows() joins the columns of a row with '|', so the expected strings in the tests below follow
// this column order, with NULL spelled out and the two flags as 0 or 1. There is no WHERE or ORDER
// BY, so the tests that use it hold a single stored contact at that point.
constexpr const char* kAllColumns =
    "SELECT id, business_id, gender, first_name, middle_name, last_name, role, email, phone, is_primary, "
    "receives_invoices, notes, created_at FROM business_contacts";

// 2025-03-01T09:30:00 UTC.
clock::TimePoint sample_moment() { return clock::TimePoint(std::chrono::seconds(1740821400)); }

// Leaves gender, middle name, role, email, phone, notes and created_at unset, so a test sets just
// the fields it is about. The identifier is empty: create gives its own, but a test that updates
// must fill in c.id first.
BusinessContact person(const std::string& business_id, const std::string& first, const std::string& last,
                       bool primary = false) {
  BusinessContact c;
  c.id = "";
  c.business_id = business_id;
  c.first_name = first;
  c.last_name = last;
  c.is_primary = primary;
  return c;
}

// Each test starts with two relations of the same company, b1 and b2, and no contacts. The second
// relation is there to show that a change to the contacts of one leaves the other alone.
class ContactsTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    // A fatal assertion returns only from the function it stands in, so a failed base SetUp would
    // otherwise run on into this insert.
    if (HasFatalFailure()) return;
    exec("INSERT INTO businesses (id, company_id, name) VALUES "
         "('b1', '" + std::string(kTestCompanyId) + "', 'Klant'), "
         "('b2', '" + std::string(kTestCompanyId) + "', 'Ander')");
  }

  // Answers the identifier the command gave, for a later update or delete. A refusal is recorded
  // as a failure and gives an empty string, so the test goes on without reading a result that is
  // not there.
  std::string create(const BusinessContact& c) {
    auto r = create_business_contact(state(), c);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r->id : std::string();
  }
  // "first last" of the relation's contacts in listing order, "*" before a primary.
  std::vector<std::string> listing(const std::string& business_id) {
    // Goes through the command and not through its own SQL, because the order of the rows is part
    // of what is tested.
    auto list = get_business_contacts(conn(), business_id);
    EXPECT_TRUE(list.ok()) << list.error();
    std::vector<std::string> out;
    if (list) {
      // The middle name is left out of the text: "Vera", "de", "Vos" reads "Vera Vos".
      for (const auto& c : *list) out.push_back((c.is_primary ? "*" : "") + c.first_name + " " + c.last_name);
    }
    return out;
  }
  // Reads the table directly and over all relations, so a mark wrongly cleared or set in another
  // relation shows up too. The entries look like "b1:Eerste" and are sorted, which keeps the
  // comparison free of the order of insertion.
  std::vector<std::string> primaries() {
    return rows("SELECT business_id || ':' || first_name FROM business_contacts WHERE is_primary = 1 "
                "ORDER BY business_id, first_name");
  }
};

TEST_F(ContactsTest, CreateStoresTrimmedNamesUnderANewIdentifierAndMoment) {
  clock::ScopedFixedClock pin(sample_moment());
  // Holds one identifier, which the first create takes. The second create at the end of the test
  // goes beyond the list, so there only the difference between the two identifiers is checked.
  clock::ScopedUuidSequence ids({"c0ffee00-0000-4000-8000-000000000001"});

  BusinessContact c = person("b1", "  Anna ", "\tde Vries-Bakker\n");
  // An identifier from the caller, like the created_at below, must not reach the row: the expected
  // record replaces both.
  c.id = "door-de-aanroeper";
  c.gender = "female";
  c.middle_name = " van der ";  // stored as received
  c.role = "Inkoper";
  c.email = "anna@klant.example";
  c.phone = "06 1234 5678";
  c.receives_invoices = true;
  c.notes = "Liever mail";
  c.created_at = "1999-01-01";

  auto r = create_business_contact(state(), c);
  ASSERT_TRUE(r.ok()) << r.error();
  // Starts as a copy of what was sent, so each field not overwritten here must come back
  // unchanged, the blanks around the middle name included.
  BusinessContact expected = c;
  expected.id = "c0ffee00-0000-4000-8000-000000000001";
  expected.first_name = "Anna";
  expected.last_name = "de Vries-Bakker";
  expected.created_at = "2025-03-01T09:30:00+00:00";
  EXPECT_EQ(*r, expected);

  // The same contact is compared three times: in the command's answer, in the stored row and in
  // the listing. In this row "0|1" is is_primary followed by receives_invoices.
  EXPECT_THAT(rows(kAllColumns),
              ElementsAre("c0ffee00-0000-4000-8000-000000000001|b1|female|Anna| van der |de Vries-Bakker|Inkoper|"
                          "anna@klant.example|06 1234 5678|0|1|Liever mail|2025-03-01T09:30:00+00:00"));
  auto listed = get_business_contacts(conn(), "b1");
  ASSERT_TRUE(listed.ok());
  EXPECT_THAT(*listed, ElementsAre(expected));

  // The same record again: a second contact with its own identifier.
  auto again = create_business_contact(state(), c);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(again->id, r->id);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM business_contacts"), "2");
}

// The names are checked before the database is looked at. That is why the closed state answers
// with the name text here and not with the message that no database is open.
TEST_F(ContactsTest, EmptyNamesAreRefusedFirstNameFirstWithOrWithoutADatabase) {
  struct Case {
    const char* first;
    const char* last;
    const char* text;
  } cases[] = {
      {"   ", "", kFirstNameEmptyText},          // both empty: the first name is named
      {"", "Jansen", kFirstNameEmptyText},
      {"Jan", " \t\n", kLastNameEmptyText},
      {"Jan", "\u00A0\u2009", kLastNameEmptyText},
  };
  // The last case is a no-break space and a thin space: a name of Unicode blanks alone counts as
  // empty, just like one of ASCII blanks.
  for (const auto& c : cases) {
    BusinessContact p = person("b1", c.first, c.last, true);
    for (DatabaseState* s : {&state(), &closed_state()}) {
      auto made = create_business_contact(*s, p);
      ASSERT_FALSE(made.ok());
      EXPECT_EQ(made.error(), c.text) << c.first << "/" << c.last;
      // The identifier is still empty here. An update of an unknown identifier succeeds when the
      // names are filled in, so this refusal can only come from the name check.
      auto changed = update_business_contact(*s, p);
      ASSERT_FALSE(changed.ok());
      EXPECT_EQ(changed.error(), c.text) << c.first << "/" << c.last;
    }
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM business_contacts"), "0");
}

TEST_F(ContactsTest, WithoutAnOpenDatabaseEveryCommandSaysSo) {
  // Both names are filled in, so the name checks pass and the missing database is what create and
  // update have to report.
  BusinessContact p = person("b1", "Jan", "Jansen");
  expect_no_database({call_on(closed_state(), "get_business_contacts", R"({"businessId":"b1"})"),
                      call_on(closed_state(), "delete_business_contact", R"({"id":"x"})")},
                     create_business_contact(closed_state(), p), update_business_contact(closed_state(), p));
}

// The contacts are created in an order that differs from the expected one, so a listing in order
// of insertion would fail.
TEST_F(ContactsTest, ListPutsThePrimaryFirstThenLastAndFirstNamesInByteOrder) {
  EXPECT_THAT(listing("b1"), IsEmpty());
  BusinessContact v = person("b1", "Vera", "Vos");
  v.middle_name = "de";
  create(v);
  BusinessContact b = person("b1", "Bas", "Bakker");
  // If it counted, "van Bakker" would come after "Zwart", because lower-case letters follow
  // capitals in byte order.
  b.middle_name = "van";  // the middle name plays no part
  create(b);
  // Lower-case on purpose: 'a' comes after 'Z' in byte order, so "achterberg" ends up last, where
  // an order that ignores case would put it before "Bakker".
  create(person("b1", "zoe", "achterberg"));
  create(person("b1", "Ada", "Zwart"));
  create(person("b1", "Piet", "Zwart"));
  create(person("b1", "Anton", "Zwart"));
  // By name "Zuur" belongs just before the three "Zwart" contacts; the mark alone moves it to the
  // top.
  create(person("b1", "Wim", "Zuur", true));
  create(person("b2", "Elders", "Aa", true));
  EXPECT_THAT(listing("b1"), ElementsAre("*Wim Zuur", "Bas Bakker", "Vera Vos", "Ada Zwart", "Anton Zwart",
                                         "Piet Zwart", "zoe achterberg"));
  EXPECT_THAT(listing("geen-relatie"), IsEmpty());
}

TEST_F(ContactsTest, ANewPrimaryContactTakesTheMarkFromTheOthersOfItsRelationOnly) {
  create(person("b1", "Eerste", "A", true));
  create(person("b2", "Elders", "B", true));
  // A contact created without the mark clears nothing, so "Eerste" is still the primary of b1 in
  // the first comparison. Only the marked "Derde" takes it over.
  create(person("b1", "Tweede", "C", false));
  EXPECT_THAT(primaries(), ElementsAre("b1:Eerste", "b2:Elders"));
  create(person("b1", "Derde", "D", true));
  EXPECT_THAT(primaries(), ElementsAre("b1:Derde", "b2:Elders"));
}

TEST_F(ContactsTest, UpdatingAsPrimaryClearsTheOthersAndAsNotPrimaryLeavesNone) {
  create(person("b1", "Eerste", "A", true));
  std::string second = create(person("b1", "Tweede", "B"));
  create(person("b2", "Elders", "C", true));

  BusinessContact c = person("b1", "Tweede", "B", true);
  c.id = second;
  ASSERT_TRUE(update_business_contact(state(), c).ok());
  EXPECT_THAT(primaries(), ElementsAre("b1:Tweede", "b2:Elders"));

  // Taking the mark off does not hand it to another contact: "Eerste" does not get it back, and b1
  // is left with no primary at all.
  c.is_primary = false;
  ASSERT_TRUE(update_business_contact(state(), c).ok());
  EXPECT_THAT(primaries(), ElementsAre("b2:Elders"));
}

TEST_F(ContactsTest, UpdateRewritesTheFieldsButNeverTheRelationOrTheMoment) {
  clock::ScopedFixedClock pin(sample_moment());
  BusinessContact original = person("b1", "Anna", "Vries");
  original.email = "anna@klant.example";
  original.gender = "female";
  original.middle_name = "de";
  std::string id = create(original);

  BusinessContact c = person("b2", " Anne ", " Vries ");  // another relation: not stored
  c.id = id;
  c.gender = "other";
  c.role = "Directeur";
  c.receives_invoices = true;
  c.created_at = "2000-01-01";  // not stored
  auto r = update_business_contact(state(), c);
  ASSERT_TRUE(r.ok()) << r.error();

  // The answer is the received record with the names trimmed.
  BusinessContact expected = c;
  expected.first_name = "Anne";
  expected.last_name = "Vries";
  // The answer echoes the request, with b2 and the year 2000, while the row below keeps b1 and the
  // pinned moment. A caller that needs the stored values has to list the contacts again.
  EXPECT_EQ(*r, expected);

  // email and middle_name were absent: cleared.
  EXPECT_THAT(rows(kAllColumns), ElementsAre(id + "|b1|other|Anne|NULL|Vries|Directeur|NULL|NULL|0|1|NULL|"
                                                  "2025-03-01T09:30:00+00:00"));

  // Without created_at the answer leaves it out too.
  c.created_at.reset();
  auto again = update_business_contact(state(), c);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->created_at.has_value());
}

TEST_F(ContactsTest, GenderIsOneOfThreeWordsOrAbsent) {
  for (const char* g : {"male", "female", "other"}) {
    BusinessContact c = person("b1", g, "Persoon");
    c.gender = g;
    EXPECT_TRUE(create_business_contact(state(), c).ok()) << g;
  }
  EXPECT_TRUE(create_business_contact(state(), person("b1", "Geen", "Persoon")).ok());
  // An empty string is not the same as an absent gender, and the words are compared with their
  // case, so "Male" is refused where "male" passes.
  for (const char* g : {"", "man", "Male"}) {
    BusinessContact c = person("b1", "Fout", "Persoon");
    c.gender = g;
    auto r = create_business_contact(state(), c);
    ASSERT_FALSE(r.ok()) << g;
    EXPECT_EQ(r.error(), "Onbekend geslacht.") << g;
  }
  // Three words and one absent gender were stored; the three refused ones left no row.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM business_contacts"), "4");
}

TEST_F(ContactsTest, UnknownRelationIsRefusedByTheForeignKeyAndTouchesNoOtherRow) {
  create(person("b1", "Eerste", "A", true));
  // The empty string is a value and not NULL, so the foreign key checks it as well and refuses it
  // like any unknown relation.
  for (const char* business : {"geen-relatie", ""}) {
    auto r = create_business_contact(state(), person(business, "Los", "Persoon", true));
    ASSERT_FALSE(r.ok()) << business;
    EXPECT_EQ(r.error(), "Dit verwijst naar een gegeven dat niet bestaat.") << business;
  }
  EXPECT_THAT(primaries(), ElementsAre("b1:Eerste"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM business_contacts"), "1");
}

// The clearing of the other primaries and the write are one unit: when the
// write fails, the relation keeps its primary contact.
TEST_F(ContactsTest, FailingPrimaryWriteLeavesTheOtherMarksAsTheyWere) {
  create(person("b1", "Huidig", "A", true));
  std::string other = create(person("b1", "Ander", "B"));

  // The names are valid, so the create gets past the name checks and is stopped by the gender. If
  // the mark of "Huidig" had been cleared separately beforehand, b1 would now have no primary.
  BusinessContact bad = person("b1", "Nieuw", "C", true);
  bad.gender = "onbekend";
  auto made = create_business_contact(state(), bad);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "Onbekend geslacht.");
  EXPECT_THAT(primaries(), ElementsAre("b1:Huidig"));

  // The same through update, where the contact that should take the mark already exists.
  BusinessContact edit = person("b1", "Ander", "B", true);
  edit.id = other;
  edit.gender = "onbekend";
  auto changed = update_business_contact(state(), edit);
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error(), "Onbekend geslacht.");
  EXPECT_THAT(primaries(), ElementsAre("b1:Huidig"));

  // No transaction is left open behind: the next write goes through.
  edit.gender.reset();
  ASSERT_TRUE(update_business_contact(state(), edit).ok());
  EXPECT_THAT(primaries(), ElementsAre("b1:Ander"));
}

TEST_F(ContactsTest, UpdateOfAnUnknownIdentifierSucceedsAndTakesNoMarkAway) {
  create(person("b1", "Eerste", "A", true));
  // The ghost names b1 and asks for the mark. Clearing the marks of b1 without first finding the
  // contact would leave the relation without a primary, although the command answers success.
  BusinessContact ghost = person("b1", "Spook", "Z", true);
  ghost.id = "bestaat-niet";
  auto r = update_business_contact(state(), ghost);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_THAT(primaries(), ElementsAre("b1:Eerste"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM business_contacts"), "1");
}

TEST_F(ContactsTest, APrimaryMarkIsTakenFromTheStoredRelationNotTheOneNamed) {
  create(person("b1", "Eerste", "A", true));
  std::string second = create(person("b1", "Tweede", "B"));
  create(person("b2", "Elders", "C", true));
  BusinessContact c = person("b2", "Tweede", "B", true);  // names the other relation
  c.id = second;
  // The contact is stored under b1. Going by the relation in the request would clear the mark of
  // "Elders" in b2 and leave b1 with two primaries.
  ASSERT_TRUE(update_business_contact(state(), c).ok());
  EXPECT_THAT(primaries(), ElementsAre("b1:Tweede", "b2:Elders"));
}

TEST_F(ContactsTest, ContactThatAnInvoiceOrQuoteNamesIsKept) {
  const std::string company = kTestCompanyId;
  struct Case {
    const char* what;
    std::string sql;  // ?C stands for the contact
  } cases[] = {
      {"paid invoice",
       "INSERT INTO invoices (id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, "
       "status, subtotal, vat_total, total) VALUES ('i1', '" + company + "', 'b1', '?C', '2025-0001', "
       "'2025-01-01', '2025-01-31', 'paid', 0, 0, 0)"},
      {"archived quote",
       "INSERT INTO offertes (id, company_id, business_id, contact_id, offerte_number, offerte_date, valid_until, "
       "archived_at) VALUES ('o1', '" + company + "', 'b1', '?C', 'OFF-2025-0001', '2025-01-01', '2025-01-31', "
       "'2025-02-01T00:00:00+00:00')"},
  };
  for (const auto& c : cases) {
    std::string id = create(person("b1", c.what, "Genoemd"));
    std::string sql = c.sql;
    // Puts the identifier of the contact made in this round in place of the two characters "?C".
    // Only the first occurrence is replaced, so a statement may hold the marker once.
    sql.replace(sql.find("?C"), 2, id);
    exec(sql);
    auto r = delete_business_contact(conn(), id);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), kContactInUseText) << c.what;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM business_contacts WHERE id = '" + id + "'"), "1") << c.what;
    // Clears both tables, so the contact of the next case is held by its own document alone.
    exec("DELETE FROM invoices; DELETE FROM offertes;");
  }

  // The counterpart: a contact that no document names does go, and deleting an identifier that
  // does not exist counts as success.
  std::string free = create(person("b1", "Vrij", "Persoon"));
  EXPECT_TRUE(delete_business_contact(conn(), free).ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM business_contacts WHERE id = '" + free + "'"), "0");
  EXPECT_TRUE(delete_business_contact(conn(), "bestaat-niet").ok());
}

TEST_F(ContactsTest, AContactThatOnlyACreditNoteNamesIsKeptWithTheDutchRefusal) {
  std::string id = create(person("b1", "Alleen", "Creditnota"));
  // Here the contact has to be held by the credit note, and the answer must be the same text as
  // for an invoice or a quote, not a raw message of the database.
  exec_credit_note_of_invoice("b1", "b1", id);
  auto r = delete_business_contact(conn(), id);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kContactInUseText);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM business_contacts WHERE id = '" + id + "'"), "1");
}

TEST_F(ContactsTest, CommandTableTakesTheKeysAndRefusesMalformedArguments) {
  clock::ScopedFixedClock pin(sample_moment());
  clock::ScopedUuidSequence ids({"c0ffee00-0000-4000-8000-000000000002"});

  auto made = call("create_business_contact",
                   R"({"contact": {"id": "", "business_id": "b1", "first_name": " Jan ", "last_name": "Smit",
                       "email": "jan@klant.example", "is_primary": true, "receives_invoices": false}})");
  ASSERT_TRUE(made.ok) << made.json;
  // Compared as text, so the order of the keys counts, and so does writing absent fields as null
  // instead of leaving them out.
  EXPECT_EQ(made.json,
            R"({"id":"c0ffee00-0000-4000-8000-000000000002","business_id":"b1","gender":null,"first_name":"Jan",)"
            R"("middle_name":null,"last_name":"Smit","role":null,"email":"jan@klant.example","phone":null,)"
            R"("is_primary":true,"receives_invoices":false,"notes":null,"created_at":"2025-03-01T09:30:00+00:00"})");

  auto listed = call("get_business_contacts", R"({"businessId": "b1"})");
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_EQ(listed.json, "[" + made.json + "]");

  auto changed = call("update_business_contact",
                      R"({"contact": {"id": "c0ffee00-0000-4000-8000-000000000002", "business_id": "b1",
                          "first_name": "Jan", "last_name": " Smits ", "is_primary": false,
                          "receives_invoices": true}})");
  ASSERT_TRUE(changed.ok) << changed.json;
  // The request left out the email, which clears the stored address. created_at is null because
  // the answer repeats the request, not because the stored moment is gone.
  EXPECT_EQ(changed.json,
            R"({"id":"c0ffee00-0000-4000-8000-000000000002","business_id":"b1","gender":null,"first_name":"Jan",)"
            R"("middle_name":null,"last_name":"Smits","role":null,"email":null,"phone":null,)"
            R"("is_primary":false,"receives_invoices":true,"notes":null,"created_at":null})");

  // Only the start of the message is compared. An empty object is refused under the key that is
  // missing, while a misspelt key is refused under the name that was sent.
  struct Refusal {
    const char* command;
    const char* args;
    const char* prefix;
  } refusals[] = {
      {"get_business_contacts", "{}", "\"invalid args `businessId` for command `get_business_contacts`: "},
      {"get_business_contacts", R"({"business_id": "b1"})",
       "\"invalid args `business_id` for command `get_business_contacts`: "},
      {"create_business_contact", R"({"contact": {"business_id": "b1", "first_name": "Zonder", "last_name": "Id",
                                    "is_primary": false, "receives_invoices": false}})",
       "\"invalid args `contact` for command `create_business_contact`: "},
      {"update_business_contact", R"({"contact": "Jan"})",
       "\"invalid args `contact` for command `update_business_contact`: "},
      {"delete_business_contact", R"({"id": null})", "\"invalid args `id` for command `delete_business_contact`: "},
  };
  for (const auto& r : refusals) {
    auto a = call(r.command, r.args);
    EXPECT_FALSE(a.ok) << r.command << " " << r.args;
    EXPECT_THAT(a.json, StartsWith(r.prefix)) << r.args;
  }
  // Still the one contact from above: none of the refused calls added or removed a row.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM business_contacts"), "1");

  // These arguments are well formed, so the refusal comes from the name check itself: its bare
  // text as a JSON string, without the "invalid args" prefix.
  auto blank = call("create_business_contact",
                    R"({"contact": {"id": "", "business_id": "b1", "first_name": "Jan", "last_name": "",
                        "is_primary": false, "receives_invoices": false}})");
  EXPECT_FALSE(blank.ok);
  EXPECT_EQ(blank.json, "\"Achternaam mag niet leeg zijn.\"");

  auto gone = call("delete_business_contact", R"({"id": "c0ffee00-0000-4000-8000-000000000002"})");
  EXPECT_TRUE(gone.ok) << gone.json;
  EXPECT_EQ(gone.json, "null");
  EXPECT_EQ(call("get_business_contacts", R"({"businessId": "b1"})").json, "[]");
}

}  // namespace
}  // namespace brevaan::testing
