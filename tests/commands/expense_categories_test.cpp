// The expense-category commands against a real administration: the seeded
// list, creating (new, duplicate, switched on again), renaming, switching
// off, the refusals, and a round trip through the command table.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "commands/expense_categories.h"
#include "company_support.h"
#include "database/open.h"
#include "records/record.h"

namespace brevaan::testing {
namespace {

using namespace std::chrono;

const std::string kCompany = db::kCompanyId;
// The moment of clock_ below as the commands write it, milliseconds and offset included. The two
// must be changed together.
const std::string kNow = "2025-03-01T09:30:00.123+00:00";
const std::string kNewId = "4f1c2b3a-5d6e-4f70-8a9b-0c1d2e3f4a5b";

ExpenseCategory category(std::string name, OptText description = std::nullopt, bool deductible = true,
                         bool active = true) {
  // As the category screen sends a new one: id and created_at empty.
  return ExpenseCategory{"", kCompany, std::move(name), std::move(description), deductible, active, ""};
}

// The tests call the command functions directly or go through a command table, and then read the
// database itself. scalar and rows mark a value with its stored type: "t:" for text, "i:" for an
// integer, and a bare NULL.
class ExpenseCategoriesTest : public CompanyDbTest {
 protected:
  // As a member it pins the clock from before SetUp until the fixture is destroyed, so created_at
  // can be compared exactly.
  clock::ScopedFixedClock clock_{sys_days{2025y / 3 / 1} + 9h + 30min + 123ms};

  // Leaves out the argument for switched-off categories, so it gives the active ones. A failed
  // call is reported and then looks like an empty list.
  std::vector<std::string> names(const std::string& company_id = kCompany) {
    auto list = get_expense_categories(conn(), company_id);
    EXPECT_TRUE(list.ok()) << list.error();
    std::vector<std::string> out;
    if (list) {
      for (const auto& c : *list) out.push_back(c.name);
    }
    return out;
  }
  // For creations that should succeed. After a failure the test goes on with a blank record, so
  // the comparisons that follow may fail as well.
  ExpenseCategory create(const ExpenseCategory& c) {
    auto r = create_expense_category(conn(), c);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : ExpenseCategory{};
  }
  // Cuts off the "t:" mark, so "t:abc" gives "abc". The search looks at neither company nor
  // is_active: it finds switched-off categories too, and is only clear while one company has the
  // name.
  std::string id_of(const std::string& name) {
    auto v = scalar("SELECT id FROM expense_categories WHERE name = '" + name + "'");
    return v.substr(2);
  }
  // An expense holds the name of its category as text, not the id. The tests on renaming and
  // switching off build on that.
  void add_expense(const std::string& id, const std::string& category_name) {
    exec("INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method) "
         "VALUES ('" + id + "', '" + kCompany + "', '2025-02-03', 'Treinkaart', 1000, 210, '" + category_name +
         "', 'card')");
  }
  // The company has to exist before categories can point to it. It starts without any, since the
  // seeded list belongs to kCompany.
  void add_second_company() {
    exec("INSERT INTO companies (id, name, legal_form, address, country) "
         "VALUES ('other-company', 'Ander BV', 'bv', 'Laan 2', 'Nederland')");
  }
};

TEST_F(ExpenseCategoriesTest, AFreshAdministrationListsItsSeededCategoriesInByteOrder) {
  const std::vector<std::string> seeded = {"Apparatuur",   "Kantoorbenodigdheden",   "Marketing & Advertenties",
                                           "Overig",       "Professionele diensten", "Reiskosten",
                                           "Software & Abonnementen"};
  EXPECT_EQ(names(), seeded);

  auto list = get_expense_categories(conn(), kCompany);
  ASSERT_TRUE(list.ok());
  const ExpenseCategory& first = (*list)[0];
  EXPECT_EQ(first.company_id, kCompany);
  EXPECT_EQ(first.description, "Computers en randapparatuur");
  EXPECT_TRUE(first.is_vat_deductible);
  EXPECT_TRUE(first.is_active);
  EXPECT_EQ("t:" + first.created_at, scalar("SELECT created_at FROM expense_categories WHERE name = 'Apparatuur'"));

  // A small first letter sorts after every capital; other companies' and
  // switched-off categories stay out.
  create(category("abonnementen"));
  add_second_company();
  // is_active is left out here, and the category is still listed below: the column's default is
  // switched on.
  exec("INSERT INTO expense_categories (id, company_id, name) VALUES ('c-other', 'other-company', 'Aaa')");
  exec("UPDATE expense_categories SET is_active = 0 WHERE name = 'Overig'");
  std::vector<std::string> expected = seeded;
  // Index 3 is "Overig", the category switched off just above.
  expected.erase(expected.begin() + 3);
  expected.push_back("abonnementen");
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(names("other-company"), std::vector<std::string>{"Aaa"});
  // An unknown company gives an empty list and not an error, as names() also checks that the call
  // succeeded.
  EXPECT_EQ(names("no-such-company"), std::vector<std::string>{});
}

TEST_F(ExpenseCategoriesTest, CreateMakesItsOwnIdAndMomentAndStoresTheRest) {
  // Handed out in order: the first id goes to "Opleidingen", the second to "Archief" further down.
  clock::ScopedUuidSequence ids({kNewId, "ffffffff-ffff-4fff-8fff-ffffffffffff"});
  ExpenseCategory sent = category("Opleidingen", "Cursussen en boeken", false);
  // An id and a moment sent by the caller must both be replaced, so they are filled with values
  // that would stand out in the result.
  sent.id = "chosen-by-the-caller";
  sent.created_at = "2000-01-01";

  ExpenseCategory made = create(sent);
  ExpenseCategory expected = sent;
  expected.id = kNewId;
  expected.created_at = kNow;
  EXPECT_EQ(made, expected);
  EXPECT_EQ(rows("SELECT id, company_id, name, description, is_vat_deductible, is_active, created_at "
                 "FROM expense_categories WHERE name = 'Opleidingen'"),
            (std::vector<std::string>{"t:" + kNewId + "|t:" + kCompany +
                                      "|t:Opleidingen|t:Cursussen en boeken|i:0|i:1|t:" + kNow}));

  // Made switched off when sent so: stored, not listed.
  ExpenseCategory off = create(category("Archief", std::nullopt, true, false));
  EXPECT_FALSE(off.is_active);
  EXPECT_EQ(rows("SELECT description, is_active FROM expense_categories WHERE name = 'Archief'"),
            std::vector<std::string>{"NULL|i:0"});
  // Seven seeded categories and "Opleidingen" make eight. "Archief" is stored but switched off, so
  // it does not count.
  EXPECT_EQ(names().size(), 8u);
}

TEST_F(ExpenseCategoriesTest, ANameAnActiveCategoryHasIsRefusedExactlyAsTyped) {
  const std::string before = scalar("SELECT COUNT(*) FROM expense_categories");
  auto dup = create_expense_category(conn(), category("Reiskosten", "anders"));
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(), "Een categorie met de naam 'Reiskosten' bestaat al.");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM expense_categories"), before);
  // The refused request carried the description "anders". The seeded text must still be there, so
  // the refusal may not have updated the existing row on its way.
  EXPECT_EQ(scalar("SELECT description FROM expense_categories WHERE name = 'Reiskosten'"), "t:Reis en vervoer");

  // Names are compared byte for byte; the same name elsewhere is another category.
  add_second_company();
  // Another case, a space behind and a space in front each make a new category, and the name comes
  // back untouched: nothing is trimmed or folded.
  for (const std::string name : {"reiskosten", "Reiskosten ", " Reiskosten"}) {
    SCOPED_TRACE("[" + name + "]");
    EXPECT_EQ(create(category(name)).name, name);
  }
  ExpenseCategory elsewhere = category("Reiskosten");
  elsewhere.company_id = "other-company";
  EXPECT_EQ(create(elsewhere).company_id, "other-company");
  EXPECT_EQ(names("other-company"), std::vector<std::string>{"Reiskosten"});
}

TEST_F(ExpenseCategoriesTest, CreatingASwitchedOffNameSwitchesThatCategoryOnAgain) {
  const std::string id = id_of("Reiskosten");
  const std::string stored_created = scalar("SELECT created_at FROM expense_categories WHERE id = '" + id + "'");
  // Deleting only switches the category off. The row stays, and with it the id that the next
  // create has to find again.
  ASSERT_TRUE(delete_expense_category(conn(), id).ok());
  const std::string before = scalar("SELECT COUNT(*) FROM expense_categories");

  // The sent is_active plays no part in switching on.
  ExpenseCategory back = create(category("Reiskosten", "Trein en taxi", false, false));
  // The answer carries the id of the old row and the present moment as created_at, while the row
  // keeps the moment it was first stored with, as the query below shows.
  EXPECT_EQ(back, (ExpenseCategory{id, kCompany, "Reiskosten", "Trein en taxi", false, true, kNow}));
  // The same number of rows as before: the old one was used again and no second one was added.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM expense_categories"), before);
  EXPECT_EQ(rows("SELECT description, is_vat_deductible, is_active, created_at FROM expense_categories "
                 "WHERE id = '" + id + "'"),
            std::vector<std::string>{"t:Trein en taxi|i:0|i:1|" + stored_created});
  EXPECT_EQ(names().size(), 7u);

  // Switched on again without a description: the old one goes.
  ASSERT_TRUE(delete_expense_category(conn(), id).ok());
  // No description is written as NULL; it does not mean that the old text should be kept.
  EXPECT_EQ(create(category("Reiskosten")).id, id);
  EXPECT_EQ(scalar("SELECT description FROM expense_categories WHERE id = '" + id + "'"), "NULL");
}

TEST_F(ExpenseCategoriesTest, CreateFailuresAnswerInDutch) {
  // A company that does not exist: the foreign key refuses the insert.
  ExpenseCategory stray = category("Zwerver");
  stray.company_id = "no-such-company";
  auto r = create_expense_category(conn(), stray);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Dit verwijst naar een gegeven dat niet bestaat.");

  // A switched-off namesake whose id does not read as text: the lookup fails,
  // counts as none, and the insert meets the unique constraint.
  exec("UPDATE expense_categories SET is_active = 0, id = x'0102' WHERE name = 'Overig'");
  auto again = create_expense_category(conn(), category("Overig"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Een categorie met de naam 'Overig' bestaat al.");
  // The one row is the switched-off "Overig" that was already there. Neither refused create left
  // anything behind.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM expense_categories WHERE name IN ('Zwerver', 'Overig')"), "i:1");
}

TEST_F(ExpenseCategoriesTest, UpdateWritesFourColumnsAndReturnsTheRecordAsSent) {
  const std::string id = id_of("Apparatuur");
  const std::string stored_created = scalar("SELECT created_at FROM expense_categories WHERE id = '" + id + "'");
  add_expense("e1", "Apparatuur");

  // company_id and created_at differ from the stored row on purpose. The answer repeats them as
  // sent, but the row must keep its own, since only name, description, is_vat_deductible and
  // is_active are written.
  ExpenseCategory sent{id, "other-company", "Hardware", std::nullopt, false, true, "1999-12-31"};
  auto r = update_expense_category(conn(), sent);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, sent);
  EXPECT_EQ(rows("SELECT company_id, name, description, is_vat_deductible, is_active, created_at "
                 "FROM expense_categories WHERE id = '" + id + "'"),
            std::vector<std::string>{"t:" + kCompany + "|t:Hardware|NULL|i:0|i:1|" + stored_created});
  // Expenses keep the name they were saved with.
  EXPECT_EQ(scalar("SELECT category FROM expenses WHERE id = 'e1'"), "t:Apparatuur");

  // Its own name again is fine; switching off through an update too.
  sent.company_id = kCompany;
  sent.is_active = false;
  EXPECT_TRUE(update_expense_category(conn(), sent).ok());
  // Seven seeded categories less the one just switched off.
  EXPECT_EQ(names().size(), 6u);
}

TEST_F(ExpenseCategoriesTest, UpdateToATakenNameOrAnUnknownIdChangesNothing) {
  exec("UPDATE expense_categories SET is_active = 0 WHERE name = 'Overig'");
  const auto before = rows("SELECT * FROM expense_categories ORDER BY id");

  // A switched-off name counts as taken here. Creating would switch that category on again, but an
  // update would then need two rows with one name, so it is refused.
  for (const std::string taken : {"Overig", "Reiskosten"}) {  // switched off, active
    SCOPED_TRACE(taken);
    ExpenseCategory c{id_of("Marketing & Advertenties"), kCompany, taken, std::nullopt, true, true, ""};
    auto r = update_expense_category(conn(), c);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Een categorie met de naam '" + taken + "' bestaat al.");
  }
  // An id that matches no row is not an error: the call succeeds and gives the record back as
  // sent, without adding it.
  ExpenseCategory unknown{"no-such-id", kCompany, "Iets", std::nullopt, true, true, ""};
  auto r = update_expense_category(conn(), unknown);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, unknown);
  // Compares the whole table at once, which covers both refused renames and the unknown id.
  EXPECT_EQ(rows("SELECT * FROM expense_categories ORDER BY id"), before);
}

TEST_F(ExpenseCategoriesTest, DeleteSwitchesOffAndLeavesExpensesAlone) {
  const std::string id = id_of("Software & Abonnementen");
  add_expense("e1", "Software & Abonnementen");
  // The second round deletes a category that is already off and must succeed just the same.
  for (int i = 0; i < 2; ++i) {
    auto r = delete_expense_category(conn(), id);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  EXPECT_TRUE(delete_expense_category(conn(), "no-such-id").ok());
  EXPECT_EQ(scalar("SELECT is_active FROM expense_categories WHERE id = '" + id + "'"), "i:0");
  // All seven rows are still there; only the active list gets shorter.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM expense_categories"), "i:7");
  EXPECT_EQ(names().size(), 6u);
  EXPECT_EQ(scalar("SELECT category FROM expenses WHERE id = 'e1'"), "t:Software & Abonnementen");
}

TEST_F(ExpenseCategoriesTest, SwitchedOffCategoriesAreListedOnlyWhenAskedFor) {
  ASSERT_TRUE(delete_expense_category(conn(), id_of("Reiskosten")).ok());
  shell::CommandTable table;
  register_expense_categories_commands(table);
  // The extra text is pasted in behind the companyId value, so it is either empty or starts with a
  // comma. The result tells whether the switched-off "Reiskosten" is in the answer.
  auto listed_names = [&](const std::string& extra) {
    auto a = call(table, "get_expense_categories", R"({"companyId":")" + kCompany + "\"" + extra + "}");
    EXPECT_TRUE(a.ok) << a.json;
    return a.json.find(R"("name":"Reiskosten")") != std::string::npos;
  };
  // Leaving the argument out, sending null and sending false all mean the same: active categories
  // only.
  EXPECT_FALSE(listed_names(""));
  EXPECT_FALSE(listed_names(R"(,"includeInactive":null)"));
  EXPECT_FALSE(listed_names(R"(,"includeInactive":false)"));
  EXPECT_TRUE(listed_names(R"(,"includeInactive":true)"));
  auto all = get_expense_categories(conn(), kCompany, true);
  ASSERT_TRUE(all.ok()) << all.error();
  // Six active categories and the switched-off one.
  EXPECT_EQ(all->size(), 7u);
  add_second_company();
  EXPECT_TRUE(get_expense_categories(conn(), "other-company", true)->empty());
}

// The list only reads: it is answered from a read connection while a write
// of this program holds the administration, as the other lists are, instead
// of waiting for the write to end.
TEST_F(ExpenseCategoriesTest, TheListIsAnsweredWhileAWriteHoldsTheAdministration) {
  shell::CommandTable table;
  register_expense_categories_commands(table);
  // Declared outside the block that holds the lock, because the future of std::async waits for its
  // task when destroyed. Inside, it would be destroyed before the lock, and a list that waits for
  // that lock would hang the test for good.
  std::future<CallAnswer> listed;
  bool answered = false;
  {
    auto writing = state().lock();
    ASSERT_TRUE(writing.ok()) << writing.error();
    // The async policy forces a thread of its own. A deferred task would not start until get(),
    // and the wait below would never see it ready.
    listed = std::async(std::launch::async, [&] {
      return call_table(table, &state(), "get_expense_categories", R"({"companyId":")" + kCompany + "\"}");
    });
    // Twenty seconds is only the upper limit; the wait ends as soon as the list is there.
    answered = listed.wait_for(seconds(20)) == std::future_status::ready;
  }
  // Checked after the lock is released, so that a list that did wait can still finish and get()
  // returns.
  EXPECT_TRUE(answered) << "the list waited for the write";
  const CallAnswer a = listed.get();
  EXPECT_TRUE(a.ok) << a.json;
  EXPECT_NE(a.json.find(R"("name":"Reiskosten")"), std::string::npos) << a.json;
}

TEST_F(ExpenseCategoriesTest, WithoutADatabaseOrWithABrokenStateNothingRuns) {
  const auto before = rows("SELECT * FROM expense_categories ORDER BY id");
  // Uses the id of a real category, so the update and the delete would change a row if either of
  // them ran.
  ExpenseCategory c{id_of("Overig"), kCompany, "Nieuw", std::nullopt, true, true, ""};
  shell::CommandTable table;
  register_expense_categories_commands(table);
  // Sends one valid request per command to the given state and collects the raw answers. With
  // valid arguments, the state is the only reason left to refuse.
  auto all_four = [&](DatabaseState& s) {
    return std::vector<std::string>{
        call_table(table, &s, "get_expense_categories", R"({"companyId":")" + kCompany + "\"}").json,
        call_table(table, &s, "create_expense_category", R"({"category":)" + records::to_json(category("Nieuw")) + "}")
            .json,
        call_table(table, &s, "update_expense_category", R"({"category":)" + records::to_json(c) + "}").json,
        call_table(table, &s, "delete_expense_category", R"({"id":")" + c.id + "\"}").json};
  };
  // A state made this way has no database opened in it, which the commands must report instead of
  // failing on it.
  DatabaseState none;
  EXPECT_EQ(all_four(none), std::vector<std::string>(4, "\"Database niet beschikbaar. Herstart de app.\""));
  // The guard is destroyed while the exception passes through, and that marks the state as broken.
  // The empty catch lets the test go on with it.
  try {
    auto guard = state().lock();
    throw std::runtime_error("failure inside a body");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(all_four(state()), std::vector<std::string>(4, "\"poisoned lock: another task failed inside\""));
  // Read through the fixture and not through the commands, which refuse everything by now.
  EXPECT_EQ(rows("SELECT * FROM expense_categories ORDER BY id"), before);
}

TEST_F(ExpenseCategoriesTest, CommandTableRoundTrip) {
  clock::ScopedUuidSequence ids({kNewId});
  shell::CommandTable table;
  register_expense_categories_commands(table);
  for (const char* name :
       {"get_expense_categories", "create_expense_category", "update_expense_category", "delete_expense_category"}) {
    ASSERT_NE(table.find(name), nullptr) << name;
    // Registration also fixes how a command is run, so the mode is checked along with the name.
    EXPECT_EQ(table.find(name)->mode, shell::Mode::Sync) << name;
  }

  auto list = call(table, "get_expense_categories", R"({"companyId":")" + kCompany + "\"}");
  ASSERT_TRUE(list.ok) << list.json;
  // The answer through the table must be exactly the JSON of what the function gives when called
  // directly.
  EXPECT_EQ(list.json, records::list_to_json(*get_expense_categories(conn(), kCompany)));

  auto made = call(table, "create_expense_category",
                   R"({"category":{"id":"","company_id":")" + kCompany +
                       R"(","name":"Opleidingen","description":null,"is_vat_deductible":true,"is_active":true,"created_at":""}})");
  ASSERT_TRUE(made.ok) << made.json;
  EXPECT_EQ(made.json, R"({"id":")" + kNewId + R"(","company_id":")" + kCompany +
                           R"(","name":"Opleidingen","description":null,"is_vat_deductible":true,"is_active":true,"created_at":")" +
                           kNow + "\"}");

  // The description is left out instead of sent as null. That is accepted, and the answer shows it
  // as null; created_at comes back as the "x" that was sent.
  auto renamed = call(table, "update_expense_category",
                      R"({"category":{"id":")" + kNewId + R"(","company_id":")" + kCompany +
                          R"(","name":"Scholing","is_vat_deductible":false,"is_active":true,"created_at":"x"}})");
  ASSERT_TRUE(renamed.ok) << renamed.json;
  EXPECT_EQ(renamed.json, R"({"id":")" + kNewId + R"(","company_id":")" + kCompany +
                              R"(","name":"Scholing","description":null,"is_vat_deductible":false,"is_active":true,"created_at":"x"})");

  // "Scholing" is in use only because of the rename just before, so this also shows that the new
  // name was stored.
  auto dup = call(table, "create_expense_category",
                  R"({"category":{"id":"","company_id":")" + kCompany +
                      R"(","name":"Scholing","is_vat_deductible":true,"is_active":true,"created_at":""}})");
  EXPECT_FALSE(dup.ok);
  EXPECT_EQ(dup.json, "\"Een categorie met de naam 'Scholing' bestaat al.\"");

  auto gone = call(table, "delete_expense_category", R"({"id":")" + kNewId + "\"}");
  ASSERT_TRUE(gone.ok) << gone.json;
  // A command without a result answers with the JSON null.
  EXPECT_EQ(gone.json, "null");
  EXPECT_EQ(scalar("SELECT is_active FROM expense_categories WHERE id = '" + kNewId + "'"), "i:0");

  // Taken after the steps above, so the comparison at the end sees only what the refused calls
  // would have changed.
  const auto before = rows("SELECT * FROM expense_categories ORDER BY id");
  struct Refusal {
    std::string command;
    std::string args;
    std::string answer;
  };
  // Builds the full answer as a JSON string, quotes included. An absent key gets its reason from
  // missing(), which names the command a second time.
  auto invalid = [](const std::string& key, const std::string& cmd, const std::string& reason) {
    return "\"invalid args `" + key + "` for command `" + cmd + "`: " + reason + "\"";
  };
  auto missing = [&](const std::string& key, const std::string& cmd) {
    return invalid(key, cmd, "command " + cmd + " missing required key " + key);
  };
  // These calls fail while their arguments are being read, before a command does any work. For an
  // incomplete record the answer names the field: with only an id sent, that is company_id.
  const std::vector<Refusal> refusals = {
      {"get_expense_categories", "{}", missing("companyId", "get_expense_categories")},
      // A key the command does not take is named first.
      {"get_expense_categories", R"({"company_id":"x"})",
       invalid("company_id", "get_expense_categories", "the command takes no argument of that name")},
      {"get_expense_categories", R"({"companyId":1})",
       invalid("companyId", "get_expense_categories", "invalid type: integer `1`, expected a string")},
      {"create_expense_category", "{}", missing("category", "create_expense_category")},
      {"create_expense_category",
       R"({"category":{"id":"","company_id":"c","name":"N","is_vat_deductible":true,"is_active":true}})",
       invalid("category", "create_expense_category", "missing field `created_at`")},
      {"update_expense_category", R"({"category":{"id":"x"}})",
       invalid("category", "update_expense_category", "missing field `company_id`")},
      {"delete_expense_category", "{}", missing("id", "delete_expense_category")},
      {"delete_expense_category", R"({"id":null})",
       invalid("id", "delete_expense_category", "invalid type: null, expected a string")},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.command + " " + r.args);
    auto a = call(table, r.command, r.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, r.answer);
  }
  EXPECT_EQ(rows("SELECT * FROM expense_categories ORDER BY id"), before);
}

}  // namespace
}  // namespace brevaan::testing
