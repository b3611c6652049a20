// Invoices against a real administration: numbering, what is stored and
// read back, the effective status, the guards per status, status stamps,
// all-or-nothing writes and the amount bound.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/businesses.h"
#include "commands/credit_notes.h"
#include "commands/dashboard.h"
#include "commands/document_common.h"
#include "commands/invoice_search.h"
#include "commands/invoices.h"
#include "commands/offertes.h"
#include "commands/vat_documents.h"
#include "database/open.h"
#include "database/rows.h"
#include "dispatch/app.h"
#include "documents_support.h"
#include "main/setup.h"
#include "records/json.h"
#include "shell/headless/scripted.h"

namespace brevaan::document_tests {
namespace {

class InvoicesTest : public DocumentsTest {
 protected:
  std::string number_of(const std::string& id) {
    return scalar("SELECT invoice_number FROM invoices WHERE id = '" + id + "'");
  }
  std::string next_number(std::string_view year) { return next_invoice_number(conn(), year); }
  // Makes the next line insert whose description is 'boom' fail.
  void fail_lines_named_boom() {
    exec("CREATE TEMP TRIGGER boom BEFORE INSERT ON invoice_lines WHEN NEW.description = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
  }
  void add_relation(const char* id, const char* name, int active) {
    exec(std::string("INSERT INTO businesses (id, company_id, name, is_active) VALUES ('") + id + "', '" +
         db::kCompanyId + "', '" + name + "', " + std::to_string(active) + ")");
  }
  // The SQL of every statement the reading connection (the one the calls
  // run on) starts while `run` runs.
  std::vector<std::string> statements_of(const std::function<void()>& run) {
    auto reading = state().lock_read();
    EXPECT_TRUE(reading.ok()) << reading.error();
    if (!reading) return {};
    sqlite3* raw = reading->connection().raw();
    { auto free_again = std::move(reading).value(); }
    return statements_on(raw, run);
  }
  // The SQL of every statement `conn` starts while `run` runs.
  static std::vector<std::string> statements_on(sqlite3* conn, const std::function<void()>& run) {
    std::vector<std::string> statements;
    sqlite3_trace_v2(
        conn, SQLITE_TRACE_STMT,
        [](unsigned, void* out, void* stmt, void*) {
          static_cast<std::vector<std::string>*>(out)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
          return 0;
        },
        &statements);
    run();
    sqlite3_trace_v2(conn, 0, nullptr, nullptr);
    return statements;
  }
  // Adds `count` invoices of the fixture's relation; `id`, `number` and
  // `date` are SQL of i, from 1 to `count`.
  void add_invoices(int count, const std::string& id, const std::string& number, const std::string& date,
                    const std::string& status) {
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
         ") INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
         "subtotal, vat_total, total) SELECT " + id + ", '" + db::kCompanyId + "', '" + kBusiness + "', " + number +
         ", " + date + ", '2026-03-31', '" + status + "', 100, 21, 121 FROM n");
  }
  // The path of the database file the fixture's connections share.
  std::string database_file() {
    auto db = state().lock();
    EXPECT_TRUE(db.ok()) << db.error();
    return db ? sqlite3_db_filename(db->connection().raw(), "main") : "";
  }
  // The detail lines of the query plan of `sql`.
  std::vector<std::string> plan_of(const std::string& sql) {
    std::vector<std::string> details;
    auto reading = state().lock_read();
    EXPECT_TRUE(reading.ok()) << reading.error();
    if (!reading) return details;
    sqlite3* raw = reading->connection().raw();
    sqlite3_stmt* plan = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr), SQLITE_OK) << sql;
    while (plan && sqlite3_step(plan) == SQLITE_ROW) {
      details.push_back(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    }
    sqlite3_finalize(plan);
    return details;
  }
};

// A number a deleted draft gave up (one that never left the program) is the
// next invoice's: the year's series keeps no hole.
TEST_F(InvoicesTest, NumbersCountUpWithinTheYearAndAFreedNumberIsTakenAgain) {
  std::string a = create_invoice(draft_invoice());
  std::string b = create_invoice(draft_invoice());
  std::string c = create_invoice(draft_invoice());
  EXPECT_EQ(number_of(a), "INV-2026-0001");
  EXPECT_EQ(number_of(b), "INV-2026-0002");
  EXPECT_EQ(number_of(c), "INV-2026-0003");

  ASSERT_TRUE(delete_invoice(conn(), c).ok());
  EXPECT_EQ(number_of(create_invoice(draft_invoice())), "INV-2026-0003");  // the top number comes back
  ASSERT_TRUE(delete_invoice(conn(), b).ok());
  EXPECT_EQ(number_of(create_invoice(draft_invoice())), "INV-2026-0002");  // and one below it
  EXPECT_EQ(number_of(create_invoice(draft_invoice())), "INV-2026-0004");
}

TEST_F(InvoicesTest, NumberingTakesOnlyTheDocumentsYearAndReadsTheTailAsAnInteger) {
  struct Case {
    const char* name;
    int whole_to;  // INV-2026-0001 up to this one stored first
    std::vector<const char*> stored;
    const char* next;
  } cases[] = {
      {"nothing yet", 0, {}, "INV-2026-0001"},
      {"other years never count", 0, {"INV-2025-0157", "INV-2027-0003"}, "INV-2026-0001"},
      {"the lowest free number", 0, {"INV-2026-0001", "INV-2026-0003"}, "INV-2026-0002"},
      {"past 9999 a fifth digit", 9999, {}, "INV-2026-10000"},
      {"and on", 10000, {}, "INV-2026-10001"},
      {"leading digits of a tail", 0, {"INV-2026-0001a"}, "INV-2026-0002"},
      {"a tail without digits", 0, {"INV-2026-x"}, "INV-2026-0001"},
      {"the prefix in any case", 0, {"inv-2026-0001", "Inv-2026-0002"}, "INV-2026-0003"},
      {"only the prefix's own year", 0, {"INV-20260-0001", "XINV-2026-0001"}, "INV-2026-0001"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    exec("DELETE FROM invoices");
    exec("WITH RECURSIVE n(i) AS (SELECT 1 WHERE " + std::to_string(k.whole_to) +
         " > 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(k.whole_to) +
         ") INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
         "subtotal, vat_total, total) SELECT 'whole' || i, '" + db::kCompanyId + "', '" + kBusiness +
         "', printf('INV-2026-%04d', i), '2026-01-01', '2026-01-31', 'draft', 0, 0, 0 FROM n");
    int n = 0;
    for (const char* number : k.stored) {
      exec("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
           "subtotal, vat_total, total) VALUES ('seed" + std::to_string(n++) + "', '" + db::kCompanyId + "', '" +
           kBusiness + "', '" + number + "', '2025-01-01', '2025-01-31', 'draft', 0, 0, 0)");
    }
    EXPECT_EQ(next_number("2026"), k.next);
  }
}

// At 00:30 on New Year's Day in Amsterdam the UTC clock still reads the old
// year; the number follows the invoice's own date, as the date does.
TEST_F(InvoicesTest, TheNumberCarriesTheYearOfTheInvoiceDateOnNewYearsNight) {
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 157) "
       "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
       "subtotal, vat_total, total) SELECT 'old' || i, '" + std::string(db::kCompanyId) + "', '" + kBusiness +
       "', printf('INV-2026-%04d', i), '2026-12-31', '2027-01-30', 'draft', 0, 0, 0 FROM n");
  at(utc(2026, 12, 31, 23, 30));
  struct Case {
    const char* date;
    const char* number;
  } cases[] = {{"2027-01-01", "INV-2027-0001"}, {"2026-12-31", "INV-2026-0158"}, {"2027-01-01", "INV-2027-0002"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.date);
    Invoice i = draft_invoice();
    i.invoice_date = k.date;
    i.due_date = "2027-01-31";
    EXPECT_EQ(number_of(create_invoice(i)), k.number);
  }
}

TEST_F(InvoicesTest, CreateStoresTheRequestUnderItsOwnNumberIdentifierAndMoments) {
  at(utc(2026, 3, 10, 9, 30));
  clock::ScopedUuidSequence ids({"11111111-0000-4000-8000-000000000001", "22222222-0000-4000-8000-000000000001",
                                 "22222222-0000-4000-8000-000000000002", "22222222-0000-4000-8000-000000000003"});
  Invoice in = draft_invoice();
  in.id = "chosen-by-caller";
  in.invoice_number = "INV-1999-0042";
  in.contact_id = kContact;
  in.paid_at = "2026-03-09T10:00:00+00:00";
  in.sent_at = "2026-03-08T10:00:00+00:00";
  in.notes = "Met dank";
  in.created_at = "1999-01-01";
  // Three lines written in the same instant: they come back in the order sent.
  std::vector<InvoiceLine> lines = {line<InvoiceLine>("Zeta", 1, 5000, 21, 5000),
                                    line<InvoiceLine>("Alfa", 2, 2000, 21, 1),
                                    line<InvoiceLine>("Midden", 0.5, 2000, 9, 1000)};
  auto made = create_invoice_with_lines(conn(), CreateInvoiceRequest{in, lines});
  ASSERT_TRUE(made.ok()) << made.error();

  Invoice want = in;
  want.id = "11111111-0000-4000-8000-000000000001";
  want.invoice_number = "INV-2026-0001";
  want.sent_at.reset();
  want.created_at = "2026-03-10T09:30:00+00:00";
  // The totals are the lines' own, not the request's 100,00 + 21,00:
  // 50,00 + 10,50, 40,00 + 8,40 and 10,00 + 0,90.
  want.subtotal = 10000;
  want.vat_total = 1980;
  want.total = 11980;
  EXPECT_EQ(*made, want);

  auto listed = get_invoices(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  want.outstanding = 0;  // the list says what it still asks: a draft nothing
  // Its stored moment of payment makes it issued whatever its word: it may be
  // credited up to its total.
  want.standing = "draft";
  want.creditable = 11980;
  want.issued = true;
  EXPECT_EQ(listed->front(), want);

  auto read = get_invoice_lines(conn(), want.id);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->size(), 3u);
  std::vector<std::string> got;
  for (const InvoiceLine& l : *read) {
    got.push_back(*l.id + " " + l.description + " " + std::to_string(l.total) + " " + *l.created_at);
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "22222222-0000-4000-8000-000000000001 Zeta 5000 2026-03-10T09:30:00+00:00",
                     "22222222-0000-4000-8000-000000000002 Alfa 4000 2026-03-10T09:30:00+00:00",
                     "22222222-0000-4000-8000-000000000003 Midden 1000 2026-03-10T09:30:00+00:00"}));
  auto none = get_invoice_lines(conn(), "no-such-invoice");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(InvoicesTest, ListShowsSentInvoicesPastTheirDueDateAsOverdueNewestFirst) {
  at(utc(2026, 3, 9, 23, 30));  // already 10 March in Amsterdam, still 9 March by UTC: the user's own day decides
  struct Seed {
    const char* status;
    const char* date;
    const char* due;
    const char* listed;
  } seeds[] = {
      {"sent", "2026-03-01", "2026-03-09", "overdue"},
      {"sent", "2026-03-01", "2026-03-10", "sent"},  // due today: not yet
      {"draft", "2026-03-02", "2026-03-01", "draft"},
      {"paid", "2026-02-01", "2026-02-15", "paid"},
      {"sent", "2026-03-03", "2026-03-10T08:00", "sent"},  // the date part of a stored text counts
  };
  for (const Seed& s : seeds) {
    Invoice i = draft_invoice();
    i.invoice_date = s.date;
    std::string id = create_invoice(i);
    exec("UPDATE invoices SET due_date = '" + std::string(s.due) + "' WHERE id = '" + id + "'");
    if (std::string(s.status) != "draft") {
      ASSERT_TRUE(update_invoice_status(conn(), id, s.status).ok());
    }
  }
  auto listed = get_invoices(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> got;
  for (const Invoice& i : *listed) got.push_back(i.invoice_number + " " + i.status);
  EXPECT_EQ(got, (std::vector<std::string>{"INV-2026-0005 sent", "INV-2026-0003 draft", "INV-2026-0002 sent",
                                           "INV-2026-0001 overdue", "INV-2026-0004 paid"}));

  // The command answers the same list as JSON, written row by row.
  std::string want = "[";
  for (const Invoice& i : *listed) {
    if (want.size() > 1) want += ',';
    records::write(want, i);
  }
  want += ']';
  auto answer = call("get_invoices", "{}");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, want);

  // With a limit, the start of that same list (the overdue one still reads
  // overdue); a limit past its end gives all of it.
  const auto start_of_list = [&](size_t n) { return testing::first_as_json(*listed, n); };
  struct Limit {
    const char* args;
    size_t rows;
  } limits[] = {{R"({"limit":4})", 4}, {R"({"limit":1})", 1}, {R"({"limit":0})", 0}, {R"({"limit":50})", 5},
                {R"({"limit":null})", 5}};
  for (const Limit& l : limits) {
    auto limited = call("get_invoices", l.args);
    EXPECT_TRUE(limited.ok) << l.args;
    EXPECT_EQ(limited.json, start_of_list(l.rows)) << l.args;
  }
  auto negative = call("get_invoices", R"({"limit":-1})");
  EXPECT_FALSE(negative.ok);
  EXPECT_EQ(negative.json, R"("Het aantal facturen kan niet negatief zijn.")");

  // With the counts, the same start of the list beside the counts of every
  // invoice by effective status, whatever the limit (the overdue one counts
  // only as overdue), the sums of the sent credit notes of the listed
  // invoices (drafts never count) and the number of all credit notes.
  const auto credit_note = [&](int n, const Invoice& of, const char* status, int64_t total) {
    exec("INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number, "
         "credit_note_date, status, subtotal, vat_total, total, created_at) VALUES ('cn" + std::to_string(n) + "', '" +
         db::kCompanyId + "', '" + of.business_id + "', '" + of.id + "', 'CN-" + std::to_string(n) +
         "', '2026-03-01', '" + status + "', " + std::to_string(total) + ", 0, " + std::to_string(total) +
         ", '2026-03-01T00:00:00+00:00')");
  };
  credit_note(1, listed->at(0), "sent", 1000);
  credit_note(2, listed->at(0), "sent", 250);
  credit_note(3, listed->at(0), "draft", 9999);
  credit_note(4, listed->at(3), "sent", 500);
  // Each listed invoice now asks what its sent credit notes leave.
  listed = get_invoices(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  want = "[";
  for (const Invoice& i : *listed) {
    if (want.size() > 1) want += ',';
    records::write(want, i);
  }
  want += ']';
  const std::string first_credited = R"({")" + listed->at(0).id + R"(":1250})";
  std::string all_credited = R"({")" + listed->at(0).id + R"(":1250,")" + listed->at(3).id + R"(":500})";
  if (listed->at(3).id < listed->at(0).id) {
    all_credited = R"({")" + listed->at(3).id + R"(":500,")" + listed->at(0).id + R"(":1250})";
  }
  const std::string counts = R"({"all":5,"draft":1,"sent":2,"paid":1,"overdue":1})";
  const auto counted_answer = [&](const std::string& list, const std::string& credited) {
    return R"({"invoices":)" + list + R"(,"counts":)" + counts + R"(,"credited":)" + credited +
           R"(,"credit_note_count":4})";
  };
  struct Counted {
    const char* args;
    std::string json;
  } counted[] = {
      {R"({"limit":2,"withCounts":true})", counted_answer(start_of_list(2), first_credited)},
      {R"({"limit":0,"withCounts":true})", counted_answer("[]", "{}")},
      {R"({"withCounts":true})", counted_answer(want, all_credited)},
      {R"({"limit":2,"withCounts":false})", start_of_list(2)},
      {R"({"limit":2,"withCounts":null})", start_of_list(2)},
  };
  for (const Counted& c : counted) {
    auto answer = call("get_invoices", c.args);
    EXPECT_TRUE(answer.ok) << c.args;
    EXPECT_EQ(answer.json, c.json) << c.args;
  }
  // With the relations as well, the counts join that object.
  auto both = call("get_invoices", R"({"limit":2,"withBusinesses":true,"withCounts":true})");
  ASSERT_TRUE(both.ok) << both.json;
  auto parsed = json::parse(both.json);
  ASSERT_TRUE(parsed) << both.json;
  EXPECT_EQ(*parsed->find("invoices"), json::parse(start_of_list(2)).value());
  ASSERT_NE(parsed->find("businesses"), nullptr) << both.json;
  EXPECT_EQ(*parsed->find("counts"), json::parse(counts).value());
  auto negative_counted = call("get_invoices", R"({"limit":-1,"withCounts":true})");
  EXPECT_FALSE(negative_counted.ok);
  EXPECT_EQ(negative_counted.json, R"("Het aantal facturen kan niet negatief zijn.")");

  // The guards read the stored word: the overdue one is still "sent".
  auto edit = update_invoice(conn(), listed->at(3));
  EXPECT_EQ(error_of(edit), kInvoiceSentOrPaidText);
}

// What an invoice still asks is its total less its sent credit notes, while
// it is sent: credited in full it asks nothing, is never overdue and stands
// as credited; what may still be credited counts the drafts too; the list,
// its counts and the dashboard's figure say the same.
TEST_F(InvoicesTest, AnInvoiceAsksWhatItsSentCreditNotesLeaveAndCreditedInFullIsNeverOverdue) {
  struct Case {
    const char* name;
    const char* status;
    const char* due;
    std::vector<std::pair<int64_t, bool>> credits;  // total, sent
    const char* shown;
    int64_t outstanding;
    const char* standing;
    int64_t creditable;
    bool issued;
  } cases[] = {
      {"past due, no credit", "sent", "2026-03-09", {}, "overdue", 12100, "overdue", 12100, true},
      {"past due, credited in full", "sent", "2026-03-09", {{10000, true}, {2100, true}}, "sent", 0, "credited", 0,
       true},
      {"past due, partly credited", "sent", "2026-03-09", {{2100, true}, {10000, false}}, "overdue", 10000, "overdue",
       0, true},
      {"not yet due, credited in full", "sent", "2026-03-20", {{12100, true}}, "sent", 0, "credited", 0, true},
      {"not yet due, a draft credit note", "sent", "2026-03-20", {{2100, false}}, "sent", 12100, "sent", 10000, true},
      {"paid", "paid", "2026-03-09", {{2100, true}}, "paid", 0, "paid", 10000, true},
      {"draft", "draft", "2026-03-09", {}, "draft", 0, "draft", 0, false},
  };
  std::map<std::string, const Case*> by_id;
  for (const Case& c : cases) {
    std::string id = invoice_with_status(c.status);
    exec("UPDATE invoices SET due_date = '" + std::string(c.due) + "' WHERE id = '" + id + "'");
    for (const auto& [total, sent] : c.credits) {
      std::string note = credit(id, total);
      if (sent) {
        ASSERT_TRUE(update_credit_note_status(conn(), note, "sent").ok());
      }
    }
    by_id[id] = &c;
  }
  auto listed = get_invoices(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), std::size(cases));
  int64_t open = 0;
  for (const Invoice& i : *listed) {
    const Case& c = *by_id.at(i.id);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(i.status, c.shown);
    EXPECT_EQ(i.outstanding, c.outstanding);
    EXPECT_EQ(i.standing, c.standing);
    EXPECT_EQ(i.creditable, c.creditable);
    EXPECT_EQ(i.issued, c.issued);
    open += c.outstanding;
    // One invoice read as the list reads it says the same.
    auto one = call("get_invoices", R"({"invoiceId":")" + i.id + R"("})");
    EXPECT_EQ(one.json, testing::first_as_json(std::vector<Invoice>{i}, 1));
  }
  auto answer = call("get_invoices", R"({"limit":1,"withCounts":true})");
  ASSERT_TRUE(answer.ok) << answer.json;
  auto parsed = json::parse(answer.json);
  ASSERT_TRUE(parsed) << answer.json;
  EXPECT_EQ(*parsed->find("counts"), json::parse(R"({"all":7,"draft":1,"sent":1,"paid":1,"overdue":2})").value());
  auto stats = get_dashboard_stats(conn(), db::kCompanyId);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(stats->outstanding_invoices, open);
}

// A search keeps what the list's own search keeps: a number or an active
// customer's name that holds the term, in any case, the blanks around it
// left out; its wildcard characters are plain characters.
TEST_F(InvoicesTest, SearchKeepsTheNumbersAndActiveCustomersThatHoldTheTerm) {
  add_relation("r-elan", "ÉLAN Ateliers", 1);
  add_relation("r-zoe", "Zoë 100% Design", 1);
  add_relation("r-oud", "Oud Bedrijf", 0);
  // Newest invoice date first: the list's order.
  const char* const seeds[][3] = {
      {"i6", "INV-2026-0006", kBusiness}, {"i5", "INV-2026-0005", "r-elan"}, {"i4", "INV-2026-0004", "r-zoe"},
      {"i3", "INV-2026-0003", "r-oud"},   {"i2", "INV-2026-0002", "r-elan"}, {"i1", "INV_2025_0001", kBusiness},
  };
  int day = 7;
  for (const auto& [id, number, business] : seeds) {
    exec(std::string("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, "
                     "status, subtotal, vat_total, total) VALUES ('") +
         id + "', '" + db::kCompanyId + "', '" + business + "', '" + number + "', '2026-03-0" +
         std::to_string(--day) + "', '2026-04-01', 'sent', 100, 21, 121)");
  }
  exec("INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number, "
       "credit_note_date, status, subtotal, vat_total, total, created_at) VALUES ('cn1', '" +
       std::string(db::kCompanyId) + "', 'r-elan', 'i5', 'CN-1', '2026-03-09', 'sent', 50, 0, 50, '2026-03-09')");
  const auto ids = [&](const std::string& args) {
    auto answer = call("get_invoices", args);
    EXPECT_TRUE(answer.ok) << args << " " << answer.json;
    auto parsed = json::parse(answer.json);
    std::string out;
    if (!parsed) return out;
    const json::Value* list = parsed->is_array() ? &*parsed : parsed->find("invoices");
    for (const json::Value& row : list->as_array()) out += (out.empty() ? "" : " ") + row.find("id")->as_string();
    return out;
  };
  struct Case {
    const char* search;
    const char* kept;
  } cases[] = {
      {"inv-2026-000", "i6 i5 i4 i3 i2"},
      {"  0002\t", "i2"},
      {"élan", "i5 i2"},        // the customer's capital É folds as the list folds it
      {"ateliers 0", ""},       // a number and a name are never read as one text
      {"100%", "i4"},           // not "anything"
      {"_", "i1"},              // only the number that holds one
      {"oud", ""},              // an inactive relation names no customer in the list
      {"klant", "i6 i1"},
  };
  for (const Case& c : cases) {
    std::string args = "{\"search\":";
    json::write_string(args, c.search);
    EXPECT_EQ(ids(args + "}"), c.kept) << c.search;
  }
  // With a limit and the counts: the first of what it keeps, how many it
  // keeps, the counts of every invoice and the credited sums of the listed.
  auto answer = call("get_invoices", R"({"search":"ÉLAN","limit":1,"withCounts":true})");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, R"({"invoices":)" + get_one_invoice_json(conn(), "i5")->text +
                             R"(,"counts":{"all":6,"draft":0,"sent":6,"paid":0,"overdue":0},"credited":{"i5":50},)"
                             R"("credit_note_count":1,"found":2})");
  EXPECT_EQ(ids(R"({"search":"inv","limit":2})"), "i6 i5");

  struct Refusal {
    std::string args;
    const char* text;
  } refusals[] = {
      {R"({"search":"  "})", kSearchEmptyText},
      {R"({"search":""})", kSearchEmptyText},
      {"{\"search\":\"" + std::string(201, 'x') + "\"}", kSearchTooLongText},
      {R"({"search":"inv","invoiceId":"i1"})", kSearchOfWholeListText},
      {R"({"search":"inv","businessId":"r-elan"})", kSearchOfWholeListText},
      {R"({"search":"inv","limit":-1})", "Het aantal facturen kan niet negatief zijn."},
  };
  for (const Refusal& r : refusals) {
    auto refused = call("get_invoices", r.args);
    EXPECT_FALSE(refused.ok) << r.args;
    EXPECT_EQ(refused.json, "\"" + std::string(r.text) + "\"") << r.args;
  }
  // 200 characters is still a term (ü is one of them).
  EXPECT_EQ(ids("{\"search\":\"" + std::string(199, 'x') + "ü\"}"), "");
}

// A search reads the invoices through idx_invoices_search (number, customer
// and date) and the table only for the rows it keeps, and answers as the
// same search over the table does: the same rows in the same order, the same
// counts, sums and number found, whatever the term's case, accents or
// wildcard characters. Every statement it runs is planned here; a pass over
// the table's rows fails.
TEST_F(InvoicesTest, ASearchReadsTheSearchIndexAndAnswersAsTheTableDoes) {
  add_relation("r-elan", "ÉLAN Ateliers", 1);
  add_relation("r-zoe", "Zoë 100% Design", 1);
  add_relation("r-oud", "Oud Bedrijf 9", 0);
  const char* const relations[] = {kBusiness, "r-elan", "r-zoe", "r-oud"};
  // Numbers of every shape the search must read as the table does: lower
  // and upper case, accented capitals (which LIKE does not fold), its
  // wildcards and escape as plain characters; many on the same date, so
  // the order within a date counts.
  const char* const shapes[] = {"INV-%04d-%04d", "inv-%04d-%04d", "FACT-É-%d/%d", "Ä%d_%d", "K%d%%%d", "Z\\%d-%d"};
  exec("BEGIN");
  for (int i = 0; i < 300; ++i) {
    char number[64];
    std::snprintf(number, sizeof number, shapes[i % 6], 2020 + i % 7, i);
    const std::string status = i % 3 == 0 ? "paid" : i % 3 == 1 ? "sent" : "draft";
    exec(std::string("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, "
                     "status, subtotal, vat_total, total) VALUES ('s") +
         std::to_string(i) + "', '" + db::kCompanyId + "', '" + relations[i % 4] + "', '" + number + "', '2026-0" +
         std::to_string(1 + i % 9) + "-1" + std::to_string(i % 3) + "', '2026-12-01', '" + status +
         "', 100, 21, 121)");
    if (i % 7 == 0) {
      exec("INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number, "
           "credit_note_date, status, subtotal, vat_total, total, created_at) VALUES ('cs" +
           std::to_string(i) + "', '" + db::kCompanyId + "', 'r-elan', 's" + std::to_string(i) + "', 'CN-s" +
           std::to_string(i) + "', '2026-03-09', 'sent', 50, 0, 50, '2026-03-09')");
    }
  }
  exec("COMMIT");
  // Terms that keep much of the list (read by walking the date index from
  // the newest invoice, when a limit is asked) and terms that keep few.
  const std::vector<const char*> many = {"9", "inv", "É", "é", "élan", "ÉLAN ", "zoë", "100%", "k2", "_", "%", "\\", "z\\2"};
  const std::vector<const char*> few = {"99", "INV-2026", "fact-é", "ä", "2024-0042", "xyz", "z\\2025-29", "oud 9"};
  const char* const limits[] = {"", ",\"limit\":1", ",\"limit\":10", ",\"limit\":1000"};
  const auto answers = [&](const std::vector<const char*>& terms) {
    std::vector<std::string> out;
    for (const char* term : terms) {
      for (const char* limit : limits) {
        for (const char* counts : {"", ",\"withCounts\":true"}) {
          std::string args = "{\"search\":";
          json::write_string(args, term);
          args += std::string(limit) + counts + "}";
          auto answer = call("get_invoices", args);
          EXPECT_TRUE(answer.ok) << args << " " << answer.json;
          out.push_back(args + " " + answer.json);
        }
      }
    }
    return out;
  };
  const auto ids = [&](const char* term, const char* limit) {
    std::string args = "{\"search\":";
    json::write_string(args, term);
    auto answer = call("get_invoices", args + limit + "}");
    std::vector<std::string> out;
    if (auto parsed = json::parse(answer.json); parsed && parsed->is_array()) {
      for (const json::Value& row : parsed->as_array()) out.push_back(row.find("id")->as_string());
    }
    return out;
  };
  ASSERT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_invoices_search'"), "1");

  // Both ways give the same order: the first of a limit are the first of all.
  for (const auto* terms : {&many, &few}) {
    for (const char* term : *terms) {
      const auto all = ids(term, "");
      for (size_t n : {1, 10}) {
        const auto end = all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size()));
        EXPECT_EQ(ids(term, (",\"limit\":" + std::to_string(n)).c_str()), std::vector<std::string>(all.begin(), end))
            << term;
      }
      if (terms == &many) {
        EXPECT_GE(all.size(), 40u) << term;
      }
    }
  }

  // The statements of the searches that keep few invoices.
  const auto with_index = answers(many);
  std::vector<std::string> few_with_index;
  const auto statements = statements_of([&] { few_with_index = answers(few); });
  std::vector<std::string> scans;
  for (const std::string& sql : statements) {
    for (const std::string& detail : plan_of(sql)) {
      // The table itself, or an index walked with a lookup of every row it passes.
      if (detail == "SCAN invoices" || detail.rfind("SCAN invoices USING INDEX ", 0) == 0)
        scans.push_back(detail + " in " + sql);
    }
  }
  EXPECT_FALSE(statements.empty());
  EXPECT_EQ(scans, std::vector<std::string>{});

  // The same searches counted from the list each read connection keeps (as
  // the invoice list's newest page has them kept): the same answers, and a
  // search with a limit runs no count of its own through SQLite.
  {
    auto one = state().lock_read();
    auto two = state().lock_read();
    ASSERT_TRUE(one.ok() && two.ok());
    ASSERT_TRUE(keep_invoice_search_list(one->connection()));
    ASSERT_TRUE(keep_invoice_search_list(two->connection()));
  }
  EXPECT_EQ(answers(many), with_index);
  EXPECT_EQ(answers(few), few_with_index);
  for (const std::string& sql : statements_of([&] {
         EXPECT_TRUE(call("get_invoices", R"({"search":"9","limit":10,"withCounts":true})").ok);
       })) {
    EXPECT_EQ(sql.find("LIKE"), std::string::npos) << sql;
  }

  // The same searches with the table read row by row.
  exec("DROP INDEX idx_invoices_search");
  EXPECT_EQ(answers(many), with_index);
  EXPECT_EQ(answers(few), few_with_index);
}

TEST_F(InvoicesTest, CountsOfEveryStatusAgreeWithTheStatusesTheListShows) {
  at(utc(2026, 3, 10, 12, 0));
  // Every stored status, a sent one on either side of its due date and a
  // due date whose text is no date at all (never overdue, as listed).
  const char* const seeds[][2] = {
      {"draft", "2026-03-20"},   {"draft", "2026-03-01"},     {"sent", "2026-03-09"}, {"sent", "2026-03-10"},
      {"sent", "2026-03-11"},    {"sent", "niet een datum"},  {"paid", "2026-01-01"}, {"paid", "2026-04-01"},
      {"overdue", "2026-04-01"}, {"cancelled", "2026-01-01"}, {"cancelled", "2026-05-01"},
  };
  for (const auto& [status, due] : seeds) {
    std::string id = create_invoice(draft_invoice());
    exec(std::string("UPDATE invoices SET status = '") + status + "', due_date = '" + due + "' WHERE id = '" + id +
         "'");
  }
  auto listed = get_invoices(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::map<std::string, int> shown;
  for (const Invoice& i : *listed) ++shown[i.status];
  EXPECT_EQ(shown["overdue"], 2);  // the stored one and the one due yesterday
  EXPECT_EQ(shown["cancelled"], 2);
  const std::string want = R"({"all":11,"draft":)" + std::to_string(shown["draft"]) + R"(,"sent":)" +
                           std::to_string(shown["sent"]) + R"(,"paid":)" + std::to_string(shown["paid"]) +
                           R"(,"overdue":)" + std::to_string(shown["overdue"]) + "}";
  auto answer = call("get_invoices", R"({"limit":1,"withCounts":true})");
  ASSERT_TRUE(answer.ok) << answer.json;
  auto parsed = json::parse(answer.json);
  ASSERT_TRUE(parsed) << answer.json;
  EXPECT_EQ(*parsed->find("counts"), json::parse(want).value());
}

// The overdue count reads the sent invoices' due dates and totals from
// idx_invoices_sent_due, not their rows, and counts as the rows say: a sent
// invoice past its due date is overdue unless its sent credit notes cover
// its total (one of nothing or less is overdue however credited).
TEST_F(InvoicesTest, TheOverdueCountReadsTheSentInvoicesIndexAndCountsAsTheRowsSay) {
  at(utc(2026, 3, 10, 12, 0));
  struct Seed {
    const char* due;
    int64_t total;
    std::vector<std::pair<const char*, int64_t>> credit_notes;  // status, total
  } seeds[] = {
      {"2026-03-09", 121, {}},                           // overdue
      {"2026-03-10", 121, {}},                           // due today: sent
      {"2026-03-01", 121, {{"sent", 121}}},              // fully credited: credited, in neither count
      {"2026-03-01", 121, {{"sent", 100}, {"sent", 30}}},  // more than covered: credited, in neither count
      {"2026-03-01", 121, {{"sent", 60}}},               // partly credited: overdue
      {"2026-03-01", 121, {{"draft", 121}}},             // a draft credit note counts for nothing
      {"2026-03-01", 0, {}},                             // nothing to pay: overdue
      {"2026-03-01", -50, {{"sent", -50}}},              // a negative total: overdue
      {"niet een datum", 121, {}},                       // never overdue
      {"2026-03-09T23:00:00", 121, {}},                  // a date with a time: overdue
  };
  int n = 0;
  for (const Seed& seed : seeds) {
    std::string id = create_invoice(draft_invoice());
    exec("UPDATE invoices SET status = 'sent', due_date = '" + std::string(seed.due) +
         "', total = " + std::to_string(seed.total) + " WHERE id = '" + id + "'");
    for (const auto& [status, total] : seed.credit_notes) {
      const std::string cn = "cn-" + std::to_string(++n);
      exec("INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number, "
           "credit_note_date, status, subtotal, vat_total, total, created_at) VALUES ('" + cn + "', '" +
           db::kCompanyId + "', '" + kBusiness + "', '" + id + "', '" + cn + "', '2026-03-02', '" + status +
           "', 0, 0, " + std::to_string(total) + ", '2026-03-02')");
    }
  }
  const auto counts = [&] {
    auto answer = call("get_invoices", R"({"limit":1,"withCounts":true})");
    EXPECT_TRUE(answer.ok) << answer.json;
    auto parsed = json::parse(answer.json);
    return parsed && parsed->find("counts") ? json::to_string(*parsed->find("counts")) : answer.json;
  };
  auto listed = get_invoices(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::map<std::string, int> shown;
  for (const Invoice& i : *listed) ++shown[i.status];
  EXPECT_EQ(shown["overdue"], 6);
  EXPECT_EQ(shown["sent"], 4);

  std::string with_index;
  const auto statements = statements_of([&] { with_index = counts(); });
  // The two credited in full stand as credited: the card "Verzonden" counts
  // the two still asking to be paid.
  EXPECT_EQ(with_index, R"({"all":10,"draft":0,"overdue":6,"paid":0,"sent":2})");
  std::vector<std::string> plans;
  for (const std::string& sql : statements) {
    if (sql.find("'overdue'") == std::string::npos) continue;
    for (const std::string& detail : plan_of(sql)) {
      if (detail.find("invoices") != std::string::npos && detail.find("status=?") != std::string::npos)
        plans.push_back(detail);
    }
  }
  EXPECT_NE(std::find(plans.begin(), plans.end(), "SEARCH invoices USING COVERING INDEX idx_invoices_sent_due (status=?)"),
            plans.end())
      << ::testing::PrintToString(plans);

  exec("DROP INDEX idx_invoices_sent_due");
  EXPECT_EQ(counts(), with_index);
}

// Asked without the status counts, a search (or the newest page) answers
// as with them, "counts" left out.
TEST_F(InvoicesTest, WithoutStatusCountsTheAnswerLeavesOnlyThemOut) {
  for (int i = 0; i < 4; ++i) create_invoice(draft_invoice());
  const auto members = [&](const std::string& args) {
    auto answer = call("get_invoices", args);
    EXPECT_TRUE(answer.ok) << args << " " << answer.json;
    std::map<std::string, std::string> out;
    if (auto parsed = json::parse(answer.json); parsed && parsed->is_object()) {
      for (const auto& [key, value] : parsed->as_object()) out[key] = json::to_string(value);
    }
    return out;
  };
  for (const char* args : {R"({"limit":2,"withCounts":true,"search":"inv")", R"({"limit":2,"withCounts":true)"}) {
    auto with = members(std::string(args) + "}");
    ASSERT_EQ(with.count("counts"), 1u) << args;
    with.erase("counts");
    EXPECT_EQ(members(std::string(args) + R"(,"withStatusCounts":false})"), with) << args;
    with = members(std::string(args) + "}");
    EXPECT_EQ(members(std::string(args) + R"(,"withStatusCounts":true})"), with) << args;
  }
}

TEST_F(InvoicesTest, WithBusinessesTheListComesWithTheActiveRelationsItNames) {
  const std::string company = scalar("SELECT company_id FROM businesses WHERE id = '" + std::string(kBusiness) + "'");
  for (const char* row : {"('rb-2', 'Aardappel BV', 1)", "('rb-3', 'Oud BV', 0)", "('rb-4', 'Nergens BV', 1)"}) {
    exec("INSERT INTO businesses (id, name, is_active, company_id, country, is_customer, is_supplier, created_at) "
         "SELECT column1, column2, column3, '" + company + "', 'NL', 1, 0, '2026-01-01T00:00:00+00:00' FROM (VALUES " +
         row + ")");
  }
  // Newest first: the relation, the switched-off one, the second one, the relation again.
  for (auto [business, date] : {std::pair{kBusiness, "2026-03-01"}, std::pair{"rb-2", "2026-03-05"},
                                std::pair{"rb-3", "2026-03-10"}, std::pair{kBusiness, "2026-03-12"}}) {
    Invoice i = draft_invoice();
    i.business_id = business;
    i.invoice_date = date;
    create_invoice(i);
  }
  auto active = get_businesses(conn());
  ASSERT_TRUE(active.ok()) << active.error();
  const auto relations = [&](std::vector<std::string> ids) {
    std::vector<Business> kept;
    for (const Business& b : *active) {
      if (std::find(ids.begin(), ids.end(), b.id) != ids.end()) kept.push_back(b);
    }
    std::string out;
    records::write_list(out, kept);
    return out;
  };
  struct Case {
    const char* args;
    const char* plain;
    std::vector<std::string> named;
  } cases[] = {
      {R"({"limit":1,"withBusinesses":true})", R"({"limit":1})", {kBusiness}},
      {R"({"limit":2,"withBusinesses":true})", R"({"limit":2})", {kBusiness}},  // the switched-off one is unknown
      {R"({"limit":5,"withBusinesses":true})", R"({"limit":5})", {kBusiness, "rb-2"}},
      {R"({"limit":0,"withBusinesses":true})", R"({"limit":0})", {}},
      {R"({"withBusinesses":true})", "{}", {kBusiness, "rb-2"}},
  };
  for (const Case& c : cases) {
    auto plain = call("get_invoices", c.plain);
    auto answer = call("get_invoices", c.args);
    ASSERT_TRUE(plain.ok && answer.ok) << c.args << answer.json;
    EXPECT_EQ(answer.json, R"({"invoices":)" + plain.json + R"(,"businesses":)" + relations(c.named) + "}") << c.args;
  }
  // Without it, or with false, the list as before; a negative limit is refused either way.
  EXPECT_EQ(call("get_invoices", R"({"limit":3,"withBusinesses":false})").json, call("get_invoices", R"({"limit":3})").json);
  auto negative = call("get_invoices", R"({"limit":-1,"withBusinesses":true})");
  EXPECT_FALSE(negative.ok);
  EXPECT_EQ(negative.json, R"("Het aantal facturen kan niet negatief zijn.")");
}

TEST_F(InvoicesTest, EditAndDeleteGuardsFollowTheStoredStatus) {
  struct Case {
    const char* status;
    const char* edit;
    const char* lines;
    const char* remove;
  } cases[] = {
      {"draft", "<ok>", "<ok>", "<ok>"},
      {"sent", kInvoiceSentOrPaidText, kInvoiceLinesSentOrPaidText, kInvoiceDeleteRefusedText},
      {"paid", kInvoiceSentOrPaidText, kInvoiceLinesSentOrPaidText, kInvoiceDeleteRefusedText},
      {"overdue", "<ok>", "<ok>", kInvoiceDeleteRefusedText},
      {"cancelled", "<ok>", "<ok>", "<ok>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.status);
    // Stored as that word without ever having been sent or paid.
    std::string id = create_invoice(draft_invoice());
    exec("UPDATE invoices SET status = '" + std::string(k.status) + "' WHERE id = '" + id + "'");
    Invoice changed = draft_invoice();
    changed.id = id;
    changed.total = 500;
    EXPECT_EQ(error_of(update_invoice(conn(), changed)), k.edit);
    EXPECT_EQ(error_of(update_invoice_lines(conn(), id, {line<InvoiceLine>("Nieuw", 1, 100, 21, 100)})), k.lines);
    EXPECT_EQ(error_of(delete_invoice(conn(), id)), k.remove);
  }
  Invoice missing = draft_invoice();
  missing.id = "no-such-invoice";
  EXPECT_EQ(error_of(update_invoice(conn(), missing)), kInvoiceNotFoundText);
  EXPECT_EQ(error_of(update_invoice_lines(conn(), "no-such-invoice", {})), kInvoiceNotFoundText);
  EXPECT_EQ(error_of(delete_invoice(conn(), "no-such-invoice")), kInvoiceNotFoundText);
}

// Once sent or paid, an invoice keeps its content whatever its status says
// afterwards: a later step, or a word stored by an older version of the
// program that still let a sent invoice go back to draft or cancelled.
TEST_F(InvoicesTest, ASentOrPaidInvoiceKeepsItsContentOnEveryLaterStatus) {
  struct Case {
    const char* created;
    std::vector<const char*> path;
    const char* stored_later;  // written straight into the row, or nullptr
  } cases[] = {
      {"draft", {"sent"}, "draft"},        {"draft", {"paid"}, "draft"},
      {"draft", {"sent"}, "cancelled"},    {"draft", {"sent", "paid"}, "draft"},
      {"draft", {"paid"}, "cancelled"},    {"draft", {"sent", "overdue"}, nullptr},
      {"sent", {}, "draft"},               {"paid", {}, "cancelled"},
  };
  for (const Case& k : cases) {
    std::string trace = k.created;
    for (const char* step : k.path) trace += std::string(" -> ") + step;
    if (k.stored_later) trace += std::string(" -> stored ") + k.stored_later;
    SCOPED_TRACE(trace);
    Invoice in = draft_invoice();
    in.status = k.created;
    std::string id = create_invoice(in, {line<InvoiceLine>("Uren", 1, 10000, 21, 10000)});
    for (const char* step : k.path) ASSERT_TRUE(update_invoice_status(conn(), id, step).ok());
    if (k.stored_later) exec("UPDATE invoices SET status = '" + std::string(k.stored_later) + "' WHERE id = '" + id + "'");
    const auto before = rows("SELECT * FROM invoices WHERE id = '" + id + "'");
    const auto before_lines = rows("SELECT * FROM invoice_lines WHERE invoice_id = '" + id + "'");

    Invoice changed = draft_invoice();
    changed.id = id;
    changed.invoice_date = "2026-03-09";
    changed.total = 1;
    EXPECT_EQ(error_of(update_invoice(conn(), changed, std::vector<InvoiceLine>{})), kInvoiceSentOrPaidText);
    EXPECT_EQ(error_of(update_invoice_lines(conn(), id, {})), kInvoiceLinesSentOrPaidText);
    EXPECT_EQ(error_of(delete_invoice(conn(), id)), kInvoiceDeleteRefusedText);
    EXPECT_EQ(rows("SELECT * FROM invoices WHERE id = '" + id + "'"), before);
    EXPECT_EQ(rows("SELECT * FROM invoice_lines WHERE invoice_id = '" + id + "'"), before_lines);
  }
}

// A sent or paid invoice only moves on, so it never drops out of the VAT
// return of its period (nor out of the outstanding amount): every word
// that would take it back is refused and leaves the row as it was.
TEST_F(InvoicesTest, ASentOrPaidInvoiceOnlyMovesOnAndStaysInItsVatReturn) {
  struct Case {
    const char* from;
    const char* to;
    const char* answer;
    const char* stored;  // the status afterwards
  } cases[] = {
      {"sent", "draft", kInvoiceStatusBackText, "sent"},
      {"sent", "cancelled", kInvoiceStatusBackText, "sent"},
      {"sent", "sent", "<ok>", "sent"},
      {"sent", "overdue", "<ok>", "overdue"},
      {"sent", "paid", "<ok>", "paid"},
      {"overdue", "sent", kInvoiceStatusBackText, "overdue"},
      {"overdue", "draft", kInvoiceStatusBackText, "overdue"},
      {"overdue", "paid", "<ok>", "paid"},
      {"paid", "draft", kInvoiceStatusBackText, "paid"},
      {"paid", "cancelled", kInvoiceStatusBackText, "paid"},
      {"paid", "sent", kInvoiceStatusBackText, "paid"},
      {"paid", "overdue", kInvoiceStatusBackText, "paid"},
      {"paid", "paid", "<ok>", "paid"},
  };
  auto vat_invoices = [&] {
    auto docs = get_vat_documents(conn(), "2026-01-01", "2026-03-31");
    EXPECT_TRUE(docs.ok()) << docs.error();
    std::vector<std::string> ids;
    if (docs) {
      for (const Invoice& i : docs->invoices) ids.push_back(i.id);
    }
    return ids;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.from) + " -> " + k.to);
    exec("DELETE FROM invoices");
    std::string id = invoice_with_status(k.from == std::string("overdue") ? "sent" : k.from);
    if (k.from == std::string("overdue")) {
      ASSERT_TRUE(update_invoice_status(conn(), id, "overdue").ok());
    }
    const auto before = rows("SELECT sent_at, paid_at FROM invoices");
    ASSERT_EQ(vat_invoices(), std::vector<std::string>{id});

    EXPECT_EQ(error_of(update_invoice_status(conn(), id, k.to)), k.answer);
    EXPECT_EQ(scalar("SELECT status FROM invoices"), k.stored);
    EXPECT_EQ(vat_invoices(), std::vector<std::string>{id});
    if (std::string(k.to) != "paid") {
      EXPECT_EQ(rows("SELECT sent_at, paid_at FROM invoices"), before);
    }
  }
}

// Before it is sent or paid, an invoice takes any of the five words.
TEST_F(InvoicesTest, ADraftTakesAnyStatusWord) {
  for (const char* word : {"draft", "cancelled", "overdue", "sent", "paid"}) {
    SCOPED_TRACE(word);
    std::string id = create_invoice(draft_invoice());
    EXPECT_EQ(error_of(update_invoice_status(conn(), id, word)), "<ok>");
    EXPECT_EQ(scalar("SELECT status FROM invoices WHERE id = '" + id + "'"), word);
  }
  std::string id = create_invoice(draft_invoice());
  ASSERT_TRUE(update_invoice_status(conn(), id, "cancelled").ok());
  EXPECT_EQ(error_of(update_invoice_status(conn(), id, "draft")), "<ok>");
}

TEST_F(InvoicesTest, CreatedSentOrPaidItIsStampedAsTheStatusChangeWould) {
  at(utc(2026, 3, 10, 9, 30));
  const std::string now = "2026-03-10T09:30:00+00:00";
  struct Case {
    const char* status;
    std::optional<std::string> paid_at;
    const char* stored;
  } cases[] = {
      {"draft", std::nullopt, "draft|NULL|NULL"},
      {"sent", std::nullopt, "sent|2026-03-10T09:30:00+00:00|NULL"},
      {"paid", std::nullopt, "paid|NULL|2026-03-10T09:30:00+00:00"},
      {"paid", "2026-03-01T08:00:00+00:00", "paid|NULL|2026-03-01T08:00:00+00:00"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    Invoice in = draft_invoice();
    in.status = k.status;
    in.paid_at = k.paid_at;
    in.sent_at = "1999-01-01T00:00:00+00:00";  // never taken from the caller
    auto made = create_invoice_with_lines(conn(), CreateInvoiceRequest{in, {}});
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(rows("SELECT status, sent_at, paid_at FROM invoices WHERE id = '" + made->id + "'"),
              std::vector<std::string>{k.stored});
    EXPECT_EQ(made->sent_at, std::string(k.status) == "sent" ? std::optional<std::string>(now) : std::nullopt);
  }
  Invoice odd = draft_invoice();
  odd.status = "betaald";
  EXPECT_EQ(error_of(create_invoice_with_lines(conn(), CreateInvoiceRequest{odd, {}})), "Onbekende status: betaald.");
}

TEST_F(InvoicesTest, EditWritesTheHeaderFieldsOnlyAndWithLinesReplacesThemInTheSameTransaction) {
  std::string id = create_invoice(draft_invoice(), {line<InvoiceLine>("Oud", 1, 10000, 21, 10000)});
  exec(std::string("INSERT INTO businesses (id, company_id, name) VALUES ('b2', '") + db::kCompanyId + "', 'Ander')");
  Invoice changed = draft_invoice();
  changed.id = id;
  changed.business_id = "b2";
  changed.invoice_number = "INV-1999-0001";
  changed.status = "paid";
  changed.invoice_date = "2026-03-05";
  changed.due_date = "2026-04-04";
  changed.subtotal = 20000;
  changed.vat_total = 4200;
  changed.total = 24200;
  ASSERT_TRUE(update_invoice(conn(), changed).ok());
  // The totals sent are not stored: they stay those of the line.
  EXPECT_EQ(rows("SELECT business_id, invoice_number, invoice_date, due_date, status, subtotal, vat_total, total, "
                 "notes FROM invoices WHERE id = '" + id + "'"),
            std::vector<std::string>{"b2|INV-2026-0001|2026-03-05|2026-04-04|draft|10000|2100|12100|NULL"});
  EXPECT_EQ(count("invoice_lines"), 1);  // without `lines` they stay

  // With lines: a failing line leaves header and lines as they were.
  fail_lines_named_boom();
  Invoice again = changed;
  again.total = 1;
  auto failed = update_invoice(conn(), again, std::vector<InvoiceLine>{line<InvoiceLine>("Goed", 1, 1, 0, 1),
                                                                       line<InvoiceLine>("boom", 1, 1, 0, 1)});
  EXPECT_EQ(error_of(failed), "boom");
  EXPECT_EQ(scalar("SELECT total FROM invoices WHERE id = '" + id + "'"), "12100");
  EXPECT_EQ(rows("SELECT description FROM invoice_lines"), std::vector<std::string>{"Oud"});

  auto saved = update_invoice(conn(), again, std::vector<InvoiceLine>{line<InvoiceLine>("Nieuw", 2, 50, 0, 100)});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(scalar("SELECT total FROM invoices WHERE id = '" + id + "'"), "100");  // the new line's, not the 1 sent
  EXPECT_EQ(rows("SELECT description, total FROM invoice_lines"), std::vector<std::string>{"Nieuw|100"});

  // Through the channel, with and without the key.
  auto answer = call("update_invoice", "{\"invoice\": " + std::string("{\"id\":\"") + id +
                                           "\",\"company_id\":\"x\",\"business_id\":\"b2\",\"invoice_number\":\"\","
                                           "\"invoice_date\":\"2026-03-06\",\"due_date\":\"2026-04-05\","
                                           "\"status\":\"draft\",\"subtotal\":1,\"vat_total\":0,\"total\":1,"
                                           "\"created_at\":\"\"}, \"lines\": null}");
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(count("invoice_lines"), 1);
}

TEST_F(InvoicesTest, MultiStatementWritesLeaveNothingHalfDone) {
  std::string kept = create_invoice(draft_invoice(), {line<InvoiceLine>("Blijft", 1, 100, 21, 100)});
  fail_lines_named_boom();

  // Create: no invoice without its lines.
  auto made = create_invoice_with_lines(
      conn(), CreateInvoiceRequest{draft_invoice(), {line<InvoiceLine>("Goed", 1, 1, 0, 1), line<InvoiceLine>("boom", 1, 1, 0, 1)}});
  EXPECT_EQ(error_of(made), "boom");
  EXPECT_EQ(count("invoices"), 1);
  EXPECT_EQ(count("invoice_lines"), 1);

  // Line replacement: the old lines stay.
  EXPECT_EQ(error_of(update_invoice_lines(conn(), kept, {line<InvoiceLine>("boom", 1, 1, 0, 1)})), "boom");
  EXPECT_EQ(rows("SELECT description FROM invoice_lines"), std::vector<std::string>{"Blijft"});

  // Delete refused by a credit note (of an invoice stored as cancelled
  // without a moment of sending): the quote keeps its link.
  std::string sent = invoice_with_status("sent");
  credit(sent, 100);
  exec("UPDATE invoices SET status = 'cancelled', sent_at = NULL WHERE id = '" + sent + "'");
  std::string quote = create_offerte();
  exec("UPDATE offertes SET invoice_id = '" + sent + "' WHERE id = '" + quote + "'");
  EXPECT_EQ(error_of(delete_invoice(conn(), sent)), kInvoiceHasCreditNotesText);
  EXPECT_EQ(scalar("SELECT invoice_id FROM offertes WHERE id = '" + quote + "'"), sent);
}

TEST_F(InvoicesTest, DeletingADraftTakesItsLinesAndUnlinksItsQuote) {
  std::string id = create_invoice(draft_invoice(), {line<InvoiceLine>("Regel", 1, 100, 21, 100)});
  std::string quote = create_offerte();
  exec("UPDATE offertes SET status = 'geaccepteerd', invoice_id = '" + id + "' WHERE id = '" + quote + "'");
  ASSERT_TRUE(delete_invoice(conn(), id).ok());
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(count("invoice_lines"), 0);
  EXPECT_EQ(rows("SELECT status, invoice_id FROM offertes"), std::vector<std::string>{"geaccepteerd|NULL"});
}

TEST_F(InvoicesTest, StatusChangesStampTheFirstMomentAndRefuseUnknownIdentifiers) {
  std::string id = create_invoice(draft_invoice());
  at(utc(2026, 3, 11, 8));
  ASSERT_TRUE(update_invoice_status(conn(), id, "sent").ok());
  at(utc(2026, 3, 12, 8));
  ASSERT_TRUE(update_invoice_status(conn(), id, "paid").ok());
  at(utc(2026, 3, 13, 8));
  ASSERT_TRUE(update_invoice_status(conn(), id, "paid").ok());
  EXPECT_EQ(rows("SELECT status, sent_at, paid_at FROM invoices"),
            std::vector<std::string>{"paid|2026-03-11T08:00:00+00:00|2026-03-12T08:00:00+00:00"});

  EXPECT_EQ(error_of(update_invoice_status(conn(), id, "betaald")), "Onbekende status: betaald.");
  for (const char* status : {"paid", "sent", "cancelled"}) {
    SCOPED_TRACE(status);
    EXPECT_EQ(error_of(update_invoice_status(conn(), "no-such-invoice", status)), kInvoiceNotFoundText);
  }
}

TEST_F(InvoicesTest, APaymentDateIsThePaymentsOwnDayWithinTheInvoiceDateAndToday) {
  // The draft is dated 2026-03-02; today is 2026-03-20 (noon UTC, the same day locally).
  at(utc(2026, 3, 20));
  // A paid invoice's payment day is corrected the same way, under the same
  // checks; a refused correction keeps the day it had.
  struct Case {
    const char* date;
    const char* status;
    const char* refusal;  // nullptr: stored as that day at noon UTC
    bool paid_before = false;  // paid on 2026-03-05 first
  } cases[] = {
      {"2026-03-02", "paid", nullptr},
      {"2026-03-20", "paid", nullptr},
      {"2026-03-01", "paid", kPaymentDateBeforeInvoiceText},
      {"2026-03-21", "paid", kPaymentDateInFutureText},
      {"2026-02-30", "paid", kPaymentDateInvalidText},
      {"20-03-2026", "paid", kPaymentDateInvalidText},
      {"", "paid", kPaymentDateInvalidText},
      {"2026-03-10", "sent", kPaymentDateNotPaidText},
      {"2026-03-12", "paid", nullptr, true},
      {"2026-03-02", "paid", nullptr, true},
      {"2026-03-01", "paid", kPaymentDateBeforeInvoiceText, true},
      {"2026-03-21", "paid", kPaymentDateInFutureText, true},
      {"2026-03-32", "paid", kPaymentDateInvalidText, true},
      {"2026-03-12", "sent", kPaymentDateNotPaidText, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.status + (c.paid_before ? " after a payment" : ""));
    std::string id = create_invoice(draft_invoice());
    ASSERT_TRUE(update_invoice_status(conn(), id, "sent").ok());
    if (c.paid_before) {
      ASSERT_TRUE(update_invoice_status(conn(), id, "paid", std::string("2026-03-05")).ok());
    }
    auto r = update_invoice_status(conn(), id, c.status, std::string(c.date));
    std::string stored = rows("SELECT status, paid_at FROM invoices WHERE id = '" + id + "'").at(0);
    if (c.refusal) {
      EXPECT_EQ(error_of(r), c.refusal);
      EXPECT_EQ(stored, c.paid_before ? "paid|2026-03-05T12:00:00+00:00" : "sent|NULL");
    } else {
      EXPECT_EQ(error_of(r), "<ok>");
      EXPECT_EQ(stored, "paid|" + std::string(c.date) + "T12:00:00+00:00");
    }
  }
  // Without a date the moment of the call, as before, and marking it paid
  // again without one keeps it; with one, an unknown invoice is refused.
  std::string id = create_invoice(draft_invoice());
  ASSERT_TRUE(update_invoice_status(conn(), id, "paid").ok());
  EXPECT_EQ(scalar("SELECT paid_at FROM invoices WHERE id = '" + id + "'"), "2026-03-20T12:00:00+00:00");
  at(utc(2026, 3, 21));
  ASSERT_TRUE(update_invoice_status(conn(), id, "paid").ok());
  EXPECT_EQ(scalar("SELECT paid_at FROM invoices WHERE id = '" + id + "'"), "2026-03-20T12:00:00+00:00");
  EXPECT_EQ(error_of(update_invoice_status(conn(), "no-such-invoice", "paid", std::string("2026-03-10"))),
            kInvoiceNotFoundText);
}

// Marked paid without a day, an invoice is paid today: the same checks as a
// day given, today by the user's own calendar. Before its own date it is
// refused in Dutch and stays as it was; from the first local minute of its
// date on it is paid.
TEST_F(InvoicesTest, PaidWithoutADayIsPaidTodayUnderTheSameChecks) {
  struct Case {
    const char* name;
    clock::TimePoint now;  // the draft is dated 2026-03-02 (Amsterdam: UTC+1)
    bool refused;
  } cases[] = {
      {"the day before", utc(2026, 3, 1, 12), true},
      {"22:59 UTC, 23:59 locally the day before", utc(2026, 3, 1, 22, 59), true},
      {"23:30 UTC, already its day locally", utc(2026, 3, 1, 23, 30), false},
      {"its own day", utc(2026, 3, 2, 9), false},
      {"later", utc(2026, 4, 1, 9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    at(utc(2026, 2, 20));
    std::string id = create_invoice(draft_invoice());
    ASSERT_TRUE(update_invoice_status(conn(), id, "sent").ok());
    at(c.now);
    auto r = update_invoice_status(conn(), id, "paid");
    const std::string stored = rows("SELECT status, paid_at IS NULL FROM invoices WHERE id = '" + id + "'").at(0);
    if (c.refused) {
      EXPECT_EQ(error_of(r), kPaidTodayBeforeInvoiceText);
      EXPECT_EQ(stored, "sent|1");
    } else {
      EXPECT_EQ(error_of(r), "<ok>");
      EXPECT_EQ(stored, "paid|0");
    }
  }
}

TEST_F(InvoicesTest, AmountsBeyondTheBoundAreRefusedBeforeANumberIsDrawn) {
  const int64_t too_big = (int64_t{1} << 53);
  struct Case {
    const char* name;
    Invoice invoice;
    std::vector<InvoiceLine> lines;
  };
  Invoice big_total = draft_invoice();
  big_total.total = too_big;
  Invoice negative_subtotal = draft_invoice();
  negative_subtotal.subtotal = -too_big;
  Case cases[] = {
      {"total", big_total, {}},
      {"subtotal below the bound", negative_subtotal, {}},
      {"unit price", draft_invoice(), {line<InvoiceLine>("Duur", 1, INT64_MAX, 21, 1)}},
      {"line total", draft_invoice(), {line<InvoiceLine>("Duur", 1, 1, 21, too_big)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(error_of(create_invoice_with_lines(conn(), CreateInvoiceRequest{k.invoice, k.lines})),
              "Het bedrag is te groot.");
  }
  EXPECT_EQ(count("invoices"), 0);
  Invoice at_bound = draft_invoice();
  at_bound.total = too_big - 1;
  EXPECT_EQ(number_of(create_invoice(at_bound)), "INV-2026-0001");

  std::string id = create_invoice(draft_invoice());
  Invoice edit = big_total;
  edit.id = id;
  EXPECT_EQ(error_of(update_invoice(conn(), edit)), "Het bedrag is te groot.");
  EXPECT_EQ(error_of(update_invoice_lines(conn(), id, {line<InvoiceLine>("Duur", 1, too_big, 21, 1)})),
            "Het bedrag is te groot.");
}

// An editor reads back the one invoice it holds, and what is credited on it,
// by the invoice's id: the list's own rows (an overdue invoice as overdue),
// nothing of another invoice, [] for one that is gone.
TEST_F(InvoicesTest, OneInvoiceAndItsCreditNotesAreReadByItsId) {
  const std::string first = invoice_with_status("sent");
  const std::string other = invoice_with_status("paid");
  const std::string bare = invoice_with_status("paid");
  exec("UPDATE invoices SET due_date = '2020-01-31' WHERE id = '" + first + "'");
  for (const std::string& invoice : {first, other, first}) credit(invoice, 100);
  auto invoices = get_invoices(conn());
  auto notes = get_credit_notes(conn());
  ASSERT_TRUE(invoices.ok() && notes.ok());
  const auto where = [](const auto& list, auto keep) { return testing::those_as_json(list, keep); };
  for (const std::string& id : {first, other, bare, std::string("gone")}) {
    SCOPED_TRACE(id);
    const std::string args = R"({"invoiceId":")" + id + R"("})";
    auto one = call("get_invoices", args);
    EXPECT_TRUE(one.ok) << one.json;
    EXPECT_EQ(one.json, where(*invoices, [&](const Invoice& i) { return i.id == id; }));
    auto credited = call("get_credit_notes", args);
    EXPECT_TRUE(credited.ok) << credited.json;
    EXPECT_EQ(credited.json, where(*notes, [&](const CreditNote& n) { return n.original_invoice_id == id; }));
  }
  EXPECT_NE(call("get_invoices", R"({"invoiceId":")" + first + R"("})").json.find(R"("status":"overdue")"),
            std::string::npos);
  EXPECT_EQ(call("get_credit_notes", R"({"invoiceId":")" + bare + R"("})").json, "[]");
  // Asked together with what belongs to a list, the answer says so.
  for (const char* args : {R"({"invoiceId":"x","limit":1})", R"({"invoiceId":"x","withCounts":true})",
                           R"({"invoiceId":"x","withBusinesses":true})", R"({"invoiceId":"x","businessId":"b"})"}) {
    auto refused = call("get_invoices", args);
    EXPECT_FALSE(refused.ok) << args;
    EXPECT_EQ(refused.json, std::string("\"") + kOneInvoiceAloneText + "\"") << args;
  }
  for (const char* args : {R"({"invoiceId":"x","limit":1})", R"({"invoiceId":"x","withInvoiceNumbers":true})",
                           R"({"invoiceId":"x","businessId":"b"})"}) {
    auto refused = call("get_credit_notes", args);
    EXPECT_FALSE(refused.ok) << args;
    EXPECT_EQ(refused.json, std::string("\"") + kInvoiceCreditNotesAloneText + "\"") << args;
  }
}

// In a program whose reads run beside its other work, the list's newest page
// with its counts has both read connections keep the search's list
// meanwhile, read once: the first reads the search's index (its pages then
// in that connection's cache), the second takes the same list. The other
// reads of the list (the dashboard's newest few, a search) leave the
// connections as they were.
TEST_F(InvoicesTest, TheNewestPageWithItsCountsHasBothReadConnectionsKeepTheSearchList) {
  add_invoices(6000, "printf('w-%05d', i)", "printf('INV-2026-%05d', i)", "'2026-01-01'", "paid");
  const std::string file = database_file();
  // The pages of the search's index (read as a search's count reads it)
  // that one connection had to fetch from the file.
  const auto search_misses = [](db::Connection& conn) {
    int now = 0, highest = 0;
    sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_MISS, &now, &highest, 1);
    auto kept = db::query_count(
        conn, "SELECT count(*) FROM invoices INDEXED BY idx_invoices_search WHERE invoice_number LIKE '%7%'");
    EXPECT_TRUE(kept.ok()) << kept.error();
    sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_MISS, &now, &highest, 0);
    return now;
  };
  const struct {
    const char* args;
    bool warms;
  } cases[] = {
      {R"({"limit":5})", false},
      {R"({"limit":10,"withCounts":true,"search":"9","withStatusCounts":false})", false},
      {R"({"limit":10,"withCounts":true})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto reopened = db::Connection::open_existing(file);  // cold read connections
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    ASSERT_TRUE(state().replace(std::move(reopened).value()).ok());
    shell::ScriptedBackend backend;
    shell::App app(backend, 1);
    app.states().manage(std::shared_ptr<DatabaseState>(&state(), [](DatabaseState*) {}));
    app.run_sync_commands_apart();
    auto answer = testing::send_call(app, dispatch_command, "get_invoices", c.args);
    ASSERT_TRUE(answer.ok) << answer.json;
    app.read_thread()->wait_idle();
    auto one = state().lock_read();
    auto two = state().lock_read();
    ASSERT_TRUE(one.ok() && two.ok());
    const bool first_keeps = search_invoice_list(one->connection(), "7", {}, 1).has_value();
    const bool second_keeps = search_invoice_list(two->connection(), "7", {}, 1).has_value();
    EXPECT_EQ(first_keeps, c.warms);
    EXPECT_EQ(second_keeps, c.warms);
    const int first = search_misses(one->connection());
    const int second = search_misses(two->connection());
    if (c.warms) {
      // The one that read the list finds every page of the index in its cache.
      EXPECT_EQ(std::min(first, second), 0);
    } else {
      EXPECT_GT(first + second, 0);
    }
  }
}

// A connection takes the list another one keeps only when nothing was
// committed since that list was read; else it reads its own.
TEST_F(InvoicesTest, AReadConnectionTakesAnotherOnesSearchListOnlyWhileNothingChanged) {
  add_invoices(30, "printf('t-%02d', i)", "printf('INV-2026-%04d', i)", "'2026-02-01'", "sent");
  const std::string file = database_file();
  auto other = db::Connection::open_existing(file);  // another program's connection
  ASSERT_TRUE(other.ok()) << other.error();
  const struct {
    const char* change;  // by the other program, between the two connections' turns
    bool taken;
  } cases[] = {
      {"", true},
      {"UPDATE invoices SET invoice_number = 'NIEUW-1' WHERE id = 't-03'", false},
      {"DELETE FROM invoices WHERE id = 't-04'", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    {
      // Fresh connections: neither keeps a list yet.
      auto reopened = db::Connection::open_existing(file);
      ASSERT_TRUE(reopened.ok()) << reopened.error();
      ASSERT_TRUE(state().replace(std::move(reopened).value()).ok());
    }
    auto one = state().lock_read();
    auto two = state().lock_read();
    ASSERT_TRUE(one.ok() && two.ok());
    ASSERT_TRUE(keep_invoice_search_list(one->connection()));
    if (*c.change) {
      ASSERT_TRUE(db::execute_batch(*other, c.change).ok());
    }
    std::string ran;
    for (const std::string& sql : statements_on(two->connection().raw(), [&] {
           ASSERT_TRUE(keep_invoice_search_list(two->connection(), &one->connection()));
         })) {
      ran += sql + "\n";
    }
    EXPECT_EQ(ran.find("FROM invoices") == std::string::npos, c.taken) << ran;
    // Either way the second connection's list is what the file holds now.
    const auto listed = search_invoice_list(two->connection(), "inv", {}, 100);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(std::to_string(listed->kept), scalar("SELECT count(*) FROM invoices WHERE invoice_number LIKE '%inv%'"));
  }
  // A connection's own commit leaves its data version as it was; its list
  // must give way all the same (the runner reads and writes on one).
  ASSERT_TRUE(keep_invoice_search_list(*other));
  ASSERT_TRUE(invoice_search_list_holds(*other));
  ASSERT_TRUE(db::execute_batch(*other, "UPDATE invoices SET invoice_number = 'EIGEN-1' WHERE id = 't-05'").ok());
  EXPECT_FALSE(invoice_search_list_holds(*other));
  EXPECT_FALSE(search_invoice_list(*other, "eigen", {}, 10).has_value());
}

// The list a read connection keeps for the search holds only as long as no
// connection changes the file: a number, customer, date or invoice changed
// by the program or by another program is found at once, and the next
// newest page keeps a list on both read connections again.
TEST_F(InvoicesTest, ASearchFindsEveryChangeOfTheInvoicesWhateverTheReadConnectionsKept) {
  add_relation("r-zoek", "Zoeknaam BV", 1);
  add_invoices(40, "printf('c-%02d', i)", "printf('INV-2026-%04d', i)", "printf('2026-02-%02d', 1 + i % 20)", "sent");
  const std::string file = database_file();
  auto other = db::Connection::open_existing(file);  // another program's connection
  ASSERT_TRUE(other.ok()) << other.error();
  shell::ScriptedBackend backend;
  shell::App app(backend, 1);
  app.states().manage(std::shared_ptr<DatabaseState>(&state(), [](DatabaseState*) {}));
  app.run_sync_commands_apart();
  // The newest page has both read connections keep a list that holds.
  const auto newest_page = [&] {
    auto answer = testing::send_call(app, dispatch_command, "get_invoices", R"({"limit":10,"withCounts":true})");
    ASSERT_TRUE(answer.ok) << answer.json;
    app.read_thread()->wait_idle();
    auto one = state().lock_read();
    auto two = state().lock_read();
    ASSERT_TRUE(one.ok() && two.ok());
    EXPECT_TRUE(search_invoice_list(one->connection(), "inv", {}, 1).has_value());
    EXPECT_TRUE(search_invoice_list(two->connection(), "inv", {}, 1).has_value());
  };
  const struct {
    const char* change;
    const char* search;
    bool by_other;
  } cases[] = {
      {"UPDATE invoices SET invoice_number = 'NIEUW-1' WHERE id = 'c-07'", "nieuw", false},
      {"UPDATE invoices SET invoice_number = 'NIEUW-2' WHERE id = 'c-08'", "nieuw", true},
      {"UPDATE invoices SET business_id = 'r-zoek' WHERE id = 'c-09'", "zoeknaam", false},
      {"UPDATE invoices SET invoice_date = '2026-12-01' WHERE id = 'c-30'", "inv-2026-00", true},
      {"DELETE FROM invoices WHERE id = 'c-07'", "nieuw", false},
      {"INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, subtotal, "
       "vat_total, total) SELECT 'c-99', company_id, business_id, 'NIEUW-3', '2026-02-02', due_date, 'draft', 100, 21, "
       "121 FROM invoices WHERE id = 'c-10'",
       "nieuw", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    newest_page();
    if (c.by_other) {
      ASSERT_TRUE(db::execute_batch(*other, c.change).ok());
    } else {
      exec(c.change);
    }
    // What SQLite itself counts on the program's own connection.
    auto expected = get_invoices_json(conn(), 3, false, true, std::string(c.search), true);
    ASSERT_TRUE(expected.ok()) << expected.error();
    std::string args = R"({"limit":3,"withCounts":true,"search":)";
    json::write_string(args, c.search);
    auto answer = testing::send_call(app, dispatch_command, "get_invoices", args + "}");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, expected->text);
  }
  newest_page();
}

}  // namespace
}  // namespace brevaan::document_tests
