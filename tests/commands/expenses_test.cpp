// Expenses against a real administration: what is stored and read back,
// the paid lock, the refusals, all-or-nothing writes, and the receipt file
// that goes with a deleted expense.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "commands/document_common.h"
#include "commands/expenses.h"
#include "commands/vat_documents.h"
#include "database/open.h"
#include "expenses_support.h"
#include "records/line_totals.h"

namespace brevaan::expense_tests {
namespace {

namespace fs = std::filesystem;

// Reads the tables with plain SQL, so that a check on what a command stored does not lean on the
// commands being tested.
class ExpensesTest : public AdministrationTest {
 protected:
  // The stored expense row, columns in table order.
  std::string row(const std::string& id) {
    // Tests compare this text whole or cut amounts out of it, so the column order is part of what
    // they expect. The deductibility mark is not among the columns and is checked apart.
    auto r = rows(
        "SELECT id, company_id, business_id, date, description, amount, vat_amount, category, payment_method, "
        "receipt_path, notes, paid_at, created_at, receipt_name FROM expenses WHERE id = '" + id + "'");
    return r.empty() ? "<no row>" : r[0];
  }
  // Includes identifiers and moments, so equal results before and after a command mean that the
  // lines were left alone, not written again with the same content.
  std::vector<std::string> stored_lines(const std::string& id) {
    return rows("SELECT id, description, quantity, unit_price, vat_rate, total, created_at FROM expense_lines "
                "WHERE expense_id = '" + id + "' ORDER BY created_at");
  }
  // The count comes back as text, hence the conversion. The table name goes into the SQL as it
  // stands, so pass a fixed name.
  int64_t count(const std::string& table) { return std::stoll(scalar("SELECT COUNT(*) FROM " + table)); }
};

// Identifiers and clock readings are handed out in the order in which the command asks for them:
// first the expense, then its lines in the order sent. Extra readings of the clock during the
// create would shift the moments expected below.
TEST_F(ExpensesTest, CreateStoresWhatWasSentUnderNewIdentifiersAndMoments) {
  SteppingClock pinned;
  clock::ScopedUuidSequence ids({"e0000000-0000-4000-8000-000000000001", "10000000-0000-4000-8000-000000000001",
                                 "10000000-0000-4000-8000-000000000002"});
  // The supplier has to exist before the expense names it, because an unknown one is refused.
  exec("INSERT INTO businesses (id, company_id, name) VALUES ('b1', '" + std::string(db::kCompanyId) +
       "', 'Computerwinkel')");

  Expense e = new_expense();
  e.id = "chosen-by-caller";
  e.created_at = "2020-01-01T00:00:00+00:00";
  e.paid_at = "2025-03-15T10:00:00+00:00";  // a new expense is stored unpaid all the same
  e.business_id = "b1";
  e.receipt_path = "attachments/bon.pdf";
  e.receipt_name = "Bon oktober.pdf";  // the name the user chose the file by
  e.notes = "Zakelijk gebruik";
  // The identifier, parent and moment set on this line are all values that the command must
  // replace with its own.
  ExpenseLine first = line("Laptop", 1, 120000, 21, 120000);
  first.id = "line-id-of-caller";
  first.parent_id = "someone-else";
  first.created_at = "1999-01-01";
  // The line total is the line's own: two pieces of 25,00 are 50,00, not
  // the 0 sent; the amounts sent (1250,00 + 262,50) are what the lines add up to.
  ExpenseLine second = line("Muis", 2, 2500, 21, 0);

  auto made = create_expense_with_lines(conn(), CreateExpenseRequest{e, {first, second}});
  ASSERT_TRUE(made.ok()) << made.error();

  // Starts from what was sent, so every field not changed here must come back as it was. The
  // amounts stay equal because the lines give the same: 120000 + 5000 = 125000, and VAT of 25200 +
  // 1050 = 26250.
  Expense expected = e;
  expected.id = "e0000000-0000-4000-8000-000000000001";
  expected.created_at = SteppingClock::moment(0);
  expected.paid_at.reset();
  expected.vat_deductible = true;  // as its category (none of that name) says
  EXPECT_EQ(*made, expected);

  // The record returned by the create and the one read back are held to the same expectation, so
  // the answer cannot differ from what was stored.
  auto listed = get_expenses(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front(), expected);

  auto lines = get_expense_lines(conn(), expected.id);
  ASSERT_TRUE(lines.ok()) << lines.error();
  ASSERT_EQ(lines->size(), 2u);
  ExpenseLine want_first = line("Laptop", 1, 120000, 21, 120000);
  want_first.id = "10000000-0000-4000-8000-000000000001";
  want_first.parent_id = expected.id;
  want_first.created_at = SteppingClock::moment(1);
  // The total expected is 2 x 2500 = 5000, where the line was sent with 0.
  ExpenseLine want_second = line("Muis", 2, 2500, 21, 5000);
  want_second.id = "10000000-0000-4000-8000-000000000002";
  want_second.parent_id = expected.id;
  want_second.created_at = SteppingClock::moment(2);
  EXPECT_EQ((*lines)[0], want_first);
  EXPECT_EQ((*lines)[1], want_second);
}

// An expense without lines is valid: its row is there, and asking for its lines gives an empty
// list and no error.
TEST_F(ExpensesTest, CreateWithoutLinesStoresTheExpenseAlone) {
  std::string id = create(new_expense());
  EXPECT_NE(row(id), "<no row>");
  EXPECT_EQ(count("expense_lines"), 0);
  auto lines = get_expense_lines(conn(), id);
  ASSERT_TRUE(lines.ok()) << lines.error();
  EXPECT_TRUE(lines->empty());
}

TEST_F(ExpensesTest, RefusedCreateStoresNothing) {
  // Each case spoils one thing in a request that is otherwise valid, so the error can be pinned to
  // that one change.
  struct Case {
    const char* name;
    std::function<void(Expense&, std::vector<ExpenseLine>&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"payment method outside the four words", [](Expense& e, auto&) { e.payment_method = "crypto"; },
       "Onbekende betaalwijze: crypto."},
      {"unknown company", [](Expense& e, auto&) { e.company_id = "no-such-company"; }, "Onbekend bedrijf."},
      {"unknown supplier", [](Expense& e, auto&) { e.business_id = "no-such-business"; }, "Onbekende relatie."},
      // A quantity that is not a number is refused before anything is
      // stored: the expense and the line before it as well.
      {"second line refused",
       [](Expense&, std::vector<ExpenseLine>& lines) { lines[1].quantity = std::nan(""); },
       kLineQuantityText},
  };
  // All cases run against the same database without cleaning up in between. A row left behind by
  // one case would make the counts of zero fail there and in the cases after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Expense e = new_expense();
    std::vector<ExpenseLine> lines = {line("Laptop", 1, 120000, 21, 120000), line("Muis", 1, 2500, 21, 2500)};
    c.change(e, lines);
    auto r = create_expense_with_lines(conn(), CreateExpenseRequest{e, lines});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    // Both tables are checked, since a refused line must take back the expense it belongs to as
    // well.
    EXPECT_EQ(count("expenses"), 0);
    EXPECT_EQ(count("expense_lines"), 0);
  }
}

TEST_F(ExpensesTest, ListHoldsEveryCompanyNewestDateFirst) {
  // The second company has to be there before an expense can name it.
  exec("INSERT INTO companies (id, name, legal_form, address, country) VALUES ('c2', 'Ander', 'bv', 'Weg 1', 'NL')");
  Expense a = new_expense();
  a.date = "2025-01-31";
  Expense b = new_expense();
  b.date = "2025-11-02";
  b.company_id = "c2";
  // The dates are stored in the order January, November, June. Neither that order nor its reverse
  // is the one expected, so only sorting by date passes.
  Expense c = new_expense();
  c.date = "2025-06-15";
  create(a);
  create(b);
  create(c);

  auto listed = get_expenses(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> dates;
  // The company goes beside the date to show that the list is not limited to one administration's
  // company.
  for (const auto& e : *listed) dates.push_back(e.date + " " + e.company_id);
  EXPECT_EQ(dates, (std::vector<std::string>{"2025-11-02 c2", "2025-06-15 " + std::string(db::kCompanyId),
                                             "2025-01-31 " + std::string(db::kCompanyId)}));

  // The command answers the same list as JSON, written row by row.
  std::string want = "[";
  // Text longer than the opening bracket means that a row was already written, so the comma comes
  // before every row but the first.
  for (const Expense& e : *listed) {
    if (want.size() > 1) want += ',';
    records::write(want, e);
  }
  want += ']';
  auto answer = call("get_expenses", "{}");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, want);

  // One expense by its id is that row of the list alone; a gone one is [].
  for (const Expense& e : *listed) {
    std::string row = "[";
    records::write(row, e);
    auto one = call("get_expenses", R"({"expenseId":")" + e.id + R"("})");
    EXPECT_TRUE(one.ok) << e.id;
    EXPECT_EQ(one.json, row + "]");
  }
  EXPECT_EQ(call("get_expenses", R"({"expenseId":"gone"})").json, "[]");
  // Asking for one expense excludes the list options: an identifier together with a limit or the
  // categories is refused, not partly ignored.
  for (const char* args : {R"({"expenseId":"x","limit":1})", R"({"expenseId":"x","byCategory":true})"}) {
    auto refused = call("get_expenses", args);
    EXPECT_FALSE(refused.ok) << args;
    // A refusal is answered as a JSON string, so the plain text is put between quotes before
    // comparing.
    EXPECT_EQ(refused.json, std::string("\"") + kOneExpenseAloneText + "\"") << args;
  }
}

// The newest few with the figures of all of them: the sums and numbers per
// category over every expense, whatever the limit; expenses of one date come
// last stored first, in the limited list as in the whole one.
TEST_F(ExpensesTest, NewestFewComeWithTheCategoriesOfAll) {
  struct Seed {
    const char* date;
    const char* category;
    int64_t amount, vat;
  } seeds[] = {{"2025-03-01", "Reizen", 1000, 0},
               {"2025-05-01", "Apparatuur", 20000, 4200},
               {"2025-05-01", "Reizen", 300, 18},
               {"2024-12-31", "Apparatuur", 5000, 1050}};
  // The amounts are set afterwards on the row found by date and category, so no two seeds may
  // share both. Two of them share a date on purpose, to test the order within one day.
  for (const Seed& s : seeds) {
    Expense e = new_expense();
    e.date = s.date;
    e.category = s.category;
    create(e);
    // The amounts are the lines' own; these rows have none, so they are set here.
    exec("UPDATE expenses SET amount = " + std::to_string(s.amount) + ", vat_amount = " + std::to_string(s.vat) +
         " WHERE date = '" + s.date + "' AND category = '" + s.category + "'");
  }
  auto listed = get_expenses(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> order;
  for (const Expense& e : *listed) order.push_back(e.date + " " + e.category);
  // Both expenses of 2025-05-01 were stored with Apparatuur first and Reizen second, so Reizen,
  // the later one, leads.
  EXPECT_EQ(order, (std::vector<std::string>{"2025-05-01 Reizen", "2025-05-01 Apparatuur", "2025-03-01 Reizen",
                                             "2024-12-31 Apparatuur"}));
  // Expected answers are cut from the whole list checked above, so a limited answer must be its
  // beginning, in the same order.
  const auto start_of_list = [&](size_t n) { return testing::first_as_json(*listed, n); };
  // Sums over all four seeds: Apparatuur is 20000 + 5000 = 25000 with 4200 + 1050 = 5250 of VAT,
  // Reizen is 1000 + 300 = 1300 with 0 + 18 = 18.
  const std::string categories =
      R"([{"category":"Apparatuur","count":2,"amount":25000,"vat_amount":5250,"deductible_vat_amount":5250},)"
      R"({"category":"Reizen","count":2,"amount":1300,"vat_amount":18,"deductible_vat_amount":18}])";
  // The shape of the answer depends on byCategory: a bare array when it is absent or false, an
  // object with expenses and categories when it is true. A limit above the four stored rows simply
  // gives them all, and 0 gives none.
  struct Case {
    const char* args;
    std::string json;
  } cases[] = {
      {R"({"limit":1})", start_of_list(1)},
      {R"({"limit":0})", "[]"},
      {R"({"limit":9})", start_of_list(4)},
      {R"({"limit":1,"byCategory":true})", R"({"expenses":)" + start_of_list(1) + R"(,"categories":)" + categories + "}"},
      {R"({"byCategory":true})", R"({"expenses":)" + start_of_list(4) + R"(,"categories":)" + categories + "}"},
      {R"({"limit":2,"byCategory":false})", start_of_list(2)},
  };
  for (const Case& c : cases) {
    auto answer = call("get_expenses", c.args);
    EXPECT_TRUE(answer.ok) << c.args;
    EXPECT_EQ(answer.json, c.json) << c.args;
  }
  // A negative limit is refused even when the categories, which no limit touches, are asked for
  // too.
  auto negative = call("get_expenses", R"({"limit":-1,"byCategory":true})");
  EXPECT_FALSE(negative.ok);
  EXPECT_EQ(negative.json, R"("Het aantal uitgaven kan niet negatief zijn.")");

  // Nothing stored: an empty list and no categories.
  exec("DELETE FROM expenses");
  // With no rows the object keeps both keys, each with an empty array.
  auto empty = call("get_expenses", R"({"limit":10,"byCategory":true})");
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.json, R"({"expenses":[],"categories":[]})");
}

TEST_F(ExpensesTest, ListWithAnUnreadableRowFailsWhole) {
  create(new_expense());
  // Plain SQL puts a word where the amount should be, which the create command has no way to do.
  // The good expense stored before it shows that one bad row spoils the whole answer.
  exec("INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method) "
       "VALUES ('bad', '" + std::string(db::kCompanyId) + "', '2024-01-01', 'x', 'veel', 0, 'Overig', 'cash')");
  auto listed = get_expenses(conn());
  ASSERT_FALSE(listed.ok());
  // The error has to name the column that could not be read, so that the bad row can be traced.
  EXPECT_NE(listed.error().find("amount"), std::string::npos) << listed.error();
  // The answer written row by row fails whole too: no half-written list.
  auto answer = call("get_expenses", "{}");
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.json.find("amount"), std::string::npos) << answer.json;
}

TEST_F(ExpensesTest, UpdateRewritesTheEditableFieldsOnly) {
  Expense e = new_expense();
  e.receipt_path = "attachments/oud.pdf";
  e.receipt_name = "oude bon.pdf";
  e.notes = "eerste versie";
  std::string id = create(e, {line("Laptop", 1, 120000, 21, 120000)});
  // Kept as text, with identifiers and moments, to show later that a change of the expense does
  // not rewrite its lines.
  std::string before_lines = ::testing::PrintToString(stored_lines(id));
  std::string created_at = scalar("SELECT created_at FROM expenses WHERE id = '" + id + "'");

  // The identifier picks the row. The company, creation moment and payment moment are given values
  // that must not be stored, the fields after them values that must, except for the amounts: the
  // row keeps 120000 and its 21 percent, 25200, not the 30000 and 6300 sent.
  Expense changed = new_expense();
  changed.id = id;
  changed.company_id = "ignored-company";
  changed.created_at = "2000-01-01T00:00:00+00:00";
  changed.paid_at = "2025-04-01T00:00:00+00:00";
  changed.date = "2025-04-02";
  changed.description = "Monitor";
  changed.amount = 30000;
  changed.vat_amount = 6300;
  changed.category = "other";
  changed.payment_method = "bank_transfer";
  // receipt_path, its name and notes absent: all three are cleared.
  auto r = update_expense(conn(), changed);
  ASSERT_TRUE(r.ok()) << r.error();

  // The amounts sent are not stored: they stay those of the line.
  EXPECT_EQ(row(id), id + "|" + db::kCompanyId + "|NULL|2025-04-02|Monitor|120000|25200|other|bank_transfer|NULL|NULL|NULL|" +
                         created_at + "|NULL");
  EXPECT_EQ(::testing::PrintToString(stored_lines(id)), before_lines);
}

// An expense counts its VAT as its category said when it was stored or last
// changed: a later edit of the category moves no expense already recorded
// (so no quarter already filed), neither in the list nor in what the VAT
// return reads; a change of the expense takes the category's mark of then.
TEST_F(ExpensesTest, AnExpenseKeepsTheDeductibilityItWasRecordedWith) {
  // One category of the test's own and one built-in are made non-deductible before anything is
  // recorded, so both kinds are covered.
  exec(std::string("INSERT INTO expense_categories (id, company_id, name, is_vat_deductible, is_active) VALUES "
                   "('rep', '") + db::kCompanyId + "', 'Representatie', 0, 1)");
  exec("UPDATE expense_categories SET is_vat_deductible = 0 WHERE name = 'Overig'");
  struct Case {
    const char* category;
    bool deductible;  // as recorded, before the categories change
  } cases[] = {
      {"Representatie", false},
      {"other", false},  // the built-in key of Overig
      {"Reiskosten", true},
      {"Onbekend", true},  // no such category
  };
  std::vector<std::string> ids;
  for (const Case& c : cases) {
    Expense e = new_expense();
    // The date lies in the third quarter of 2026, the period that is read for the VAT return
    // further down.
    e.date = "2026-08-15";
    e.category = c.category;
    auto made = create_expense_with_lines(conn(), CreateExpenseRequest{e, {line("Lunch", 1, 6000, 21, 6000)}});
    ASSERT_TRUE(made.ok()) << made.error();
    // The mark is already in the record that the create returns. A category that does not exist
    // counts as deductible.
    EXPECT_EQ(made->vat_deductible, c.deductible) << c.category;
    ids.push_back(made->id);
  }
  // Every category's mark turned over afterwards.
  exec("UPDATE expense_categories SET is_vat_deductible = 1 - is_vat_deductible");
  // Goes through the expenses in the order they were created, whatever order the list has, so one
  // expectation serves both the list and the VAT documents. An absent mark reads as deductible.
  auto marks = [&](const std::vector<Expense>& listed) {
    std::vector<std::string> out;
    for (const std::string& id : ids)
      for (const Expense& e : listed)
        if (e.id == id) out.push_back(e.category + ": " + (e.vat_deductible.value_or(true) ? "ja" : "nee"));
    return out;
  };
  // These are the marks from before the categories were turned over. Looking them up afresh would
  // give the opposite for Representatie: "ja" where "nee" was recorded.
  const std::vector<std::string> recorded{"Representatie: nee", "other: nee", "Reiskosten: ja", "Onbekend: ja"};
  auto listed = get_expenses(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(marks(*listed), recorded);
  auto filed = get_vat_documents(conn(), "2026-07-01", "2026-09-30");
  ASSERT_TRUE(filed.ok()) << filed.error();
  EXPECT_EQ(marks(filed->expenses), recorded);
  // The list's sums by category count each expense as it was marked.
  auto sums = call("get_expenses", R"({"limit":0,"byCategory":true})");
  // The line of 6000 at 21 percent gives 1260 of VAT. None of it is deductible, although the
  // category itself is marked deductible by now.
  EXPECT_NE(sums.json.find(R"({"category":"Representatie","count":1,"amount":6000,"vat_amount":1260,"deductible_vat_amount":0})"),
            std::string::npos)
      << sums.json;

  // Changed now, the lunch takes the category's mark of now; so do its new lines.
  auto stored = get_expenses(conn());
  ASSERT_TRUE(stored.ok());
  // The stored record is taken as the start for the change because an update writes all editable
  // fields: what is left empty would be cleared.
  Expense lunch;
  for (const Expense& e : *stored)
    if (e.id == ids[0]) lunch = e;
  lunch.description = "Lunch met klant";
  ASSERT_TRUE(update_expense(conn(), lunch).ok());
  // Recorded as 0, the mark becomes 1 through a change of the description alone; the category's
  // name did not change.
  EXPECT_EQ(scalar("SELECT vat_deductible FROM expenses WHERE id = '" + ids[0] + "'"), "1");
  exec("UPDATE expense_categories SET is_vat_deductible = 0 WHERE name = 'Reiskosten'");
  // This is the Reiskosten expense, recorded as deductible. Replacing its lines, without touching
  // the expense itself, is enough to take over the category's present mark, 0.
  ASSERT_TRUE(update_expense_lines(conn(), ids[2], {line("Trein", 1, 2000, 9, 2000)}).ok());
  EXPECT_EQ(scalar("SELECT vat_deductible FROM expenses WHERE id = '" + ids[2] + "'"), "0");
}

TEST_F(ExpensesTest, PaidOrMissingExpensesAreNotEdited) {
  create(new_expense(), {line("Laptop", 1, 120000, 21, 120000)});  // an unpaid one beside it stays too
  std::string paid = create(new_expense(), {line("Muis", 1, 2500, 21, 2500)});
  ASSERT_TRUE(mark_expense_as_paid(conn(), paid).ok());
  // Whole tables are kept, not just the paid expense, so that a refused change that hits the
  // unpaid neighbour shows up as well.
  auto before = rows("SELECT * FROM expenses ORDER BY id");
  auto before_lines = rows("SELECT * FROM expense_lines ORDER BY id");

  struct Case {
    std::string id;
    std::string error;
  };
  // The expense and its lines are changed by separate commands, and each has to look up the stored
  // state itself. Both must refuse with the same text.
  for (const Case& c : {Case{paid, kPaidExpenseText}, Case{"no-such-expense", kExpenseNotFoundText}}) {
    SCOPED_TRACE(c.id);
    Expense e = new_expense();
    e.id = c.id;  // paid_at absent in the argument: the stored one counts
    e.description = "Gewijzigd";
    auto header = update_expense(conn(), e);
    ASSERT_FALSE(header.ok());
    EXPECT_EQ(header.error(), c.error);
    auto lines = update_expense_lines(conn(), c.id, {line("Nieuw", 1, 1, 0, 1)});
    ASSERT_FALSE(lines.ok());
    EXPECT_EQ(lines.error(), c.error);
  }
  EXPECT_EQ(rows("SELECT * FROM expenses ORDER BY id"), before);
  EXPECT_EQ(rows("SELECT * FROM expense_lines ORDER BY id"), before_lines);
}

TEST_F(ExpensesTest, ReplacingLinesGivesNewIdentifiersAndTheExpenseTheirAmounts) {
  std::string id = create(new_expense(), {line("Laptop", 1, 120000, 21, 120000)});
  // Holds the amounts 120000 and 25200, which are swapped for the new ones in the comparisons
  // below while the rest must stay as it is.
  auto expense_before = row(id);
  const std::vector<ExpenseLine> lines = {line("Scherm", 1, 30000, 21, 30000), line("Kabel", 3, 500, 9, 1500)};

  // The same lines are sent twice, so that a difference between the two readings can only come
  // from the replacing itself.
  ASSERT_TRUE(update_expense_lines(conn(), id, lines).ok());
  auto first = get_expense_lines(conn(), id);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(update_expense_lines(conn(), id, lines).ok());
  auto second = get_expense_lines(conn(), id);
  ASSERT_TRUE(second.ok()) << second.error();

  ASSERT_EQ(first->size(), 2u);
  ASSERT_EQ(second->size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*second)[i].description, lines[i].description);
    EXPECT_EQ((*second)[i].parent_id, id);
    EXPECT_NE((*second)[i].id, (*first)[i].id);
  }
  // Two, not four or five: the old lines are gone after each replacement.
  EXPECT_EQ(count("expense_lines"), 2);
  // Only the amount and VAT follow the lines: 300,00 + 63,00 and 15,00 + 1,35.
  auto with_amounts = [&](const std::string& amounts) {
    // The searched text is 14 characters long, so exactly both amounts and their bars are
    // replaced. If it is not found, replace throws and the test fails.
    std::string r = expense_before;
    return r.replace(r.find("|120000|25200|"), 14, amounts);
  };
  // Line by line, 30000 + 1500 = 31500 and 6300 + 135 = 6435.
  EXPECT_EQ(row(id), with_amounts("|31500|6435|"));

  // An empty list is a valid replacement: it removes the lines and brings both amounts to zero.
  ASSERT_TRUE(update_expense_lines(conn(), id, {}).ok());
  EXPECT_EQ(count("expense_lines"), 0);
  EXPECT_EQ(row(id), with_amounts("|0|0|"));
}

TEST_F(ExpensesTest, RefusedLineKeepsTheOldLines) {
  std::string id = create(new_expense(), {line("Laptop", 1, 120000, 21, 120000)});
  auto before = stored_lines(id);
  // The first new line is valid and only the second is refused, so this fails if the old lines are
  // removed, or the first new one is stored, before the second is checked.
  auto r = update_expense_lines(conn(), id,
                                {line("Scherm", 1, 30000, 21, 30000), line("Kapot", std::nan(""), 1, 21, 1)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kLineQuantityText);
  EXPECT_EQ(stored_lines(id), before);
}

TEST_F(ExpensesTest, MarkingPaidStampsTheLatestMoment) {
  SteppingClock pinned;
  std::string id = create(new_expense());  // reading 0
  ASSERT_TRUE(mark_expense_as_paid(conn(), id).ok());
  EXPECT_EQ(scalar("SELECT paid_at FROM expenses WHERE id = '" + id + "'"), SteppingClock::moment(1));
  // Marking an expense that is already paid succeeds and moves the payment to the new moment; the
  // paid lock does not cover this command.
  ASSERT_TRUE(mark_expense_as_paid(conn(), id).ok());
  EXPECT_EQ(scalar("SELECT paid_at FROM expenses WHERE id = '" + id + "'"), SteppingClock::moment(2));

  auto before = rows("SELECT * FROM expenses");
  // Without a payment date an unknown identifier counts as success and changes nothing. With a
  // date it is an error, as the next test shows.
  ASSERT_TRUE(mark_expense_as_paid(conn(), "no-such-expense").ok());
  EXPECT_EQ(rows("SELECT * FROM expenses"), before);
}

TEST_F(ExpensesTest, APaymentDateIsStoredAsThatDayWithinTheExpenseDateAndToday) {
  // Today is pinned at noon on 20 March 2026, so the day after it is the first one that lies in
  // the future.
  clock::ScopedFixedClock pinned(std::chrono::sys_days{std::chrono::year{2026} / 3 / 20} + std::chrono::hours(12));
  std::string id = create(new_expense());
  const std::string date = scalar("SELECT date FROM expenses WHERE id = '" + id + "'");
  const std::string paid_at = "SELECT paid_at FROM expenses WHERE id = '" + id + "'";
  // The test needs an expense dated no later than the pinned day; otherwise the payment on its own
  // date below would be refused as well.
  ASSERT_LE(date, std::string("2026-03-20"));
  EXPECT_EQ(error_of(mark_expense_as_paid(conn(), id, std::string("2026-03-21"))), kPaymentDateInFutureText);
  EXPECT_EQ(error_of(mark_expense_as_paid(conn(), id, std::string("2026-13-01"))), kPaymentDateInvalidText);
  EXPECT_EQ(error_of(mark_expense_as_paid(conn(), id, std::string("1999-12-31"))), kPaymentDateBeforeExpenseText);
  // None of the three refused dates may leave the expense marked as paid.
  EXPECT_EQ(scalar(paid_at), "NULL");
  // The expense's own date is the earliest day accepted. It is stored as noon UTC of that day.
  ASSERT_TRUE(mark_expense_as_paid(conn(), id, date).ok());
  EXPECT_EQ(scalar(paid_at), date + "T12:00:00+00:00");
  EXPECT_EQ(error_of(mark_expense_as_paid(conn(), "no-such-expense", date)), kExpenseNotFoundText);
}

TEST_F(ExpensesTest, WithoutADatabaseEveryCommandSaysSo) {
  // A state on which no database was opened, next to the fixture's own open one, which these calls
  // must not reach.
  DatabaseState closed;
  const std::string expense = records::to_json(new_expense());
  // The arguments are complete for each command, so that the refusal is about the database and not
  // about something left out.
  const std::vector<std::pair<const char*, std::string>> calls = {
      {"get_expenses", "{}"},
      {"get_expense_lines", R"({"expenseId":"x"})"},
      {"create_expense_with_lines", R"({"request":{"expense":)" + expense + R"(,"lines":[]}})"},
      {"update_expense", R"({"expense":)" + expense + "}"},
      {"update_expense_lines", R"({"expenseId":"x","lines":[]})"},
      {"mark_expense_as_paid", R"({"expenseId":"x"})"},
      {"delete_expense", R"({"id":"x"})"},
  };
  for (const auto& [name, args] : calls) {
    auto answer = call_on(closed, name, args);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.json, "\"" + std::string(kNoDatabaseText) + "\"") << name;
  }
  // Deleting takes the whole database state instead of a connection, so the function has to handle
  // a closed one itself.
  EXPECT_EQ(error_of(delete_expense(closed, "x")), kNoDatabaseText);
}

// ---------------------------------------------------------------- delete

class DeleteExpenseTest : public ExpensesTest {
 protected:
  // The path is stored as given, whether or not a file is there. The tests below use this to store
  // paths that no chosen file would have.
  std::string with_receipt(const std::string& receipt_path) {
    Expense e = new_expense();
    e.receipt_path = receipt_path;
    return create(e, {line("Laptop", 1, 120000, 21, 120000)});
  }
  void expect_gone(const std::string& id) {
    EXPECT_EQ(row(id), "<no row>");
    EXPECT_EQ(stored_lines(id).size(), 0u);
  }
};

// A second expense with its own file stands beside the deleted one and must keep both. The deleted
// one is paid first, because the lock on changes does not stop a delete.
TEST_F(DeleteExpenseTest, DeletesAPaidExpenseWithItsLinesAndReceipt) {
  write_file(attachments() / "bon.pdf", "%PDF");
  write_file(attachments() / "ander.pdf", "%PDF");
  std::string id = with_receipt("attachments/bon.pdf");
  std::string other = with_receipt("attachments/ander.pdf");
  ASSERT_TRUE(mark_expense_as_paid(conn(), id).ok());

  auto r = delete_expense(state(), id);
  ASSERT_TRUE(r.ok()) << r.error();
  expect_gone(id);
  EXPECT_FALSE(fs::exists(attachments() / "bon.pdf"));
  EXPECT_TRUE(fs::exists(attachments() / "ander.pdf"));
  EXPECT_NE(row(other), "<no row>");
}

// A receipt file that another record still names (another expense, the
// company's logo) stays when one expense lets go of it, whether the expense
// is deleted or the editor removes its receipt; a file nothing names goes.
TEST_F(DeleteExpenseTest, AFileAnotherRecordStillNamesStays) {
  // The two ways in which an expense can let go of its file. Both are run against the same three
  // situations and must decide alike.
  enum class Way { DeleteExpense, DeleteAttachment };
  struct Case {
    const char* name;
    Way way;
    const char* also_named_by;  // "expense", "logo" or nothing
  } cases[] = {
      {"expense deleted, another expense names the file", Way::DeleteExpense, "expense"},
      {"expense deleted, the file is the logo", Way::DeleteExpense, "logo"},
      {"expense deleted, nothing else names the file", Way::DeleteExpense, nullptr},
      {"receipt removed, another expense names the file", Way::DeleteAttachment, "expense"},
      {"receipt removed, the file is the logo", Way::DeleteAttachment, "logo"},
      {"receipt removed, nothing else names the file", Way::DeleteAttachment, nullptr},
  };
  const std::string shared = "attachments/gedeeld.pdf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts without expenses and without a logo. A name left from the round before
    // would keep the file and hide a failure to remove it.
    exec("DELETE FROM expenses; UPDATE companies SET logo_path = NULL");
    // Written anew every round, since the rounds in which nothing else names the file remove it.
    write_file(attachments() / "gedeeld.pdf", "%PDF");
    std::string id = with_receipt(shared);
    std::string other;
    // A string_view may not be built from a null pointer, so nothing becomes the empty text, which
    // matches neither word below.
    const std::string_view also = c.also_named_by ? c.also_named_by : "";
    if (also == "expense") other = with_receipt(shared);
    if (also == "logo") exec("UPDATE companies SET logo_path = '" + shared + "'");
    if (c.way == Way::DeleteExpense) {
      ASSERT_TRUE(delete_expense(state(), id).ok());
      expect_gone(id);
    } else {
      // As the editor does it: the expense saved without its receipt, then the file let go.
      exec("UPDATE expenses SET receipt_path = NULL WHERE id = '" + id + "'");
      // The command gets only the path, not the expense, so the row has to drop its name first;
      // otherwise it would itself count as a record that still names the file.
      testing::CallAnswer a = call("delete_attachment", "{\"relativePath\": \"" + shared + "\"}");
      EXPECT_TRUE(a.ok) << a.json;
    }
    // The file has to be there exactly when something else names it, so both a wrong removal and a
    // file left behind fail.
    EXPECT_EQ(fs::exists(attachments() / "gedeeld.pdf"), c.also_named_by != nullptr);
    if (!other.empty()) {
      EXPECT_NE(row(other), "<no row>");
    }
  }
}

// Deleting is about the end state: an identifier that is not there, or a receipt file that has
// already vanished, gives success.
TEST_F(DeleteExpenseTest, MissingExpenseOrFileIsNoFailure) {
  EXPECT_TRUE(delete_expense(state(), "no-such-expense").ok());
  std::string id = with_receipt("attachments/al-weg.pdf");
  EXPECT_TRUE(delete_expense(state(), id).ok());
  expect_gone(id);
}

// A receipt path from the database reaches no file outside attachments/:
// the expense goes, the file stays, and the command succeeds.
TEST_F(DeleteExpenseTest, ReceiptPathsOutsideAttachmentsRemoveNoFile) {
  const fs::path outside = root() / "buiten.txt";
  write_file(outside, "niet van ons");
  write_file(attachments() / "echt.pdf", "%PDF");
  fs::create_directories(attachments() / "map");
  write_file(attachments() / "map" / "diep.pdf", "%PDF");
  // The link sits directly in attachments/ under a plain name, so its path looks like that of a
  // real receipt. Only looking at the file itself tells them apart.
  fs::create_symlink(outside, attachments() / "link.txt");
  const fs::path database = data() / "brevaan.db";

  // Most of these point at a file that exists, so a wrong removal would be noticed. From the data
  // folder, "../buiten.txt" leads to the outside file and "attachments/../brevaan.db" to the open
  // database.
  const std::vector<std::string> paths = {
      outside.string(),                  // absolute
      "../buiten.txt",                   // climbs out
      "attachments/../brevaan.db",       // the database file
      "attachments/..\\brevaan.db",      // backslash as a separator
      "attachments\\echt.pdf",           // not the stored form
      "attachments/map/diep.pdf",        // a folder below attachments/
      "attachments/",                    // no file name
      "attachments/link.txt",            // a link to a file elsewhere
      "brevaan.db",
  };
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    std::string id = with_receipt(p);
    auto r = delete_expense(state(), id);
    // An unusable path does not make the command fail, since the user could then never get rid of
    // the expense.
    ASSERT_TRUE(r.ok()) << r.error();
    expect_gone(id);
  }
  // Comparing the content also catches a file that was emptied or written over, not just one
  // removed.
  EXPECT_EQ(read_file(outside), "niet van ons");
  EXPECT_TRUE(fs::exists(database));
  EXPECT_TRUE(fs::exists(attachments() / "echt.pdf"));
  EXPECT_TRUE(fs::exists(attachments() / "map" / "diep.pdf"));
  // Asks about the link itself; exists would follow it and answer for the file it points to.
  EXPECT_TRUE(fs::is_symlink(attachments() / "link.txt"));
}

TEST_F(DeleteExpenseTest, WithoutAUsableConfigTheFileStays) {
  write_file(attachments() / "bon.pdf", "%PDF");
  // In turn an object without the setting, text that is not JSON, a number where a path belongs,
  // and an array where an object belongs. The same file serves every round, as none may remove it.
  for (const char* config : {"{}", "geen json", "{\"data_path\": 12}", "[]"}) {
    SCOPED_TRACE(config);
    std::string id = with_receipt("attachments/bon.pdf");
    // The config is broken only after the expense is stored, just before the delete that needs it
    // to find the data folder.
    write_config(config);
    auto r = delete_expense(state(), id);
    ASSERT_TRUE(r.ok()) << r.error();
    expect_gone(id);
  }
  // The last case has no config at all, which is treated like an unusable one: the delete succeeds
  // and the file stays.
  fs::remove(config_path());
  std::string id = with_receipt("attachments/bon.pdf");
  ASSERT_TRUE(delete_expense(state(), id).ok());
  expect_gone(id);
  EXPECT_TRUE(fs::exists(attachments() / "bon.pdf"));
}

TEST_F(DeleteExpenseTest, UnnamedRoamingFolderFailsAfterTheDelete) {
  write_file(attachments() / "bon.pdf", "%PDF");
  std::string id = with_receipt("attachments/bon.pdf");
  // Both variables go, because the config folder falls back on HOME when XDG_CONFIG_HOME is not
  // set. This waits until the expense is stored, so only the delete meets it.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  auto r = delete_expense(state(), id);
  // Unlike an unusable config, a config folder that cannot be named is reported as an error. The
  // expense is already gone by then: the error speaks of the file, and the delete is not undone.
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  expect_gone(id);
  EXPECT_TRUE(fs::exists(attachments() / "bon.pdf"));
}

}  // namespace
}  // namespace brevaan::expense_tests
