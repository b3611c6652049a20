// The VAT page's read of one period against a real database: which documents
// a period holds at its edges, which lines come with them (those of an
// invoice a credit note credits too, whatever its date), the order of the
// list commands, and the refusal of a period that is no pair of days.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "commands/credit_notes.h"
#include "commands/expenses.h"
#include "commands/invoices.h"
#include "commands/vat_documents.h"
#include "commands_support.h"
#include "database/open.h"
#include "records/json.h"
#include "records/record.h"

namespace brevaan::testing {
namespace {

class VatDocumentsTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    exec(std::string("INSERT INTO businesses (id, company_id, name) VALUES ('b1', '") + db::kCompanyId + "', 'Klant')");
    // Invoices: id, date, stored status, due date.
    const struct {
      const char* id;
      const char* date;
      const char* status;
      const char* due;
    } invoices[] = {
        {"i-dec", "2024-12-31", "paid", "2025-01-30"},           // the day before: another quarter's
        {"i-first", "2025-01-01", "paid", "2025-01-31"},         // first day
        {"i-last", "2025-03-31T23:59:00", "paid", "2025-04-30"}, // last day, with a time
        {"i-apr", "2025-04-01", "paid", "2025-05-01"},           // the day after
        {"i-due", "2025-02-10", "sent", "2025-03-10"},           // sent, long past due: shown as overdue
        {"i-same", "2025-02-10", "paid", "2025-03-10"},          // the same date, stored later
        {"i-draft", "2025-02-11", "draft", "2025-03-11"},
        {"i-cancelled", "2025-02-12", "cancelled", "2025-03-12"},
        {"i-feb30", "2025-02-30", "sent", "2099-01-01"},         // in the range as text, yet no real day
        {"i-text", "31-12-2023", "paid", "2024-01-30"},          // no real day: in every period
        {"i-text-draft", "ooit", "draft", "2024-01-30"},
        {"i-old", "2023-06-01", "paid", "2023-07-01"},           // credited in the period
    };
    for (const auto& i : invoices) {
      exec(std::string("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, "
                       "status, subtotal, vat_total, total) VALUES ('") +
           i.id + "', '" + db::kCompanyId + "', 'b1', 'F-" + i.id + "', '" + i.date + "', '" + i.due + "', '" +
           i.status + "', 1000, 210, 1210)");
    }
    const struct {
      const char* id;
      const char* invoice;
      const char* date;
      const char* status;
    } notes[] = {
        {"c-old", "i-old", "2025-03-31", "sent"},   // last day, crediting an invoice of another year
        {"c-first", "i-first", "2025-01-01", "sent"},
        {"c-draft", "i-first", "2025-02-01", "draft"},
        {"c-apr", "i-last", "2025-04-01", "sent"},
        {"c-dec", "i-dec", "2024-12-31", "sent"},
        {"c-text", "i-dec", "", "sent"},            // no date at all: in every period
    };
    for (const auto& c : notes) {
      exec(std::string("INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, "
                       "credit_note_number, credit_note_date, status, subtotal, vat_total, total) VALUES ('") +
           c.id + "', '" + db::kCompanyId + "', 'b1', '" + c.invoice + "', 'C-" + c.id + "', '" + c.date + "', '" +
           c.status + "', 100, 21, 121)");
    }
    const struct {
      const char* id;
      const char* date;
    } expenses[] = {
        {"e-dec", "2024-12-31"}, {"e-first", "2025-01-01"}, {"e-last", "2025-03-31"},
        {"e-apr", "2025-04-01"}, {"e-leap", "2025-02-29"},  // 2025 is no leap year
    };
    for (const auto& e : expenses) {
      exec(std::string("INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, "
                       "payment_method) VALUES ('") +
           e.id + "', '" + db::kCompanyId + "', '" + e.date + "', 'Uitgave " + e.id +
           "', 1210, 210, 'Kantoor', 'card')");
    }
    // Two lines for every document, the second written first.
    for (const char* kind : {"invoice", "credit_note", "expense"}) {
      const std::string table = std::string(kind) + "s";
      const std::string lines = std::string(kind) + "_lines";
      exec("INSERT INTO " + lines + " (id, " + kind +
           "_id, description, quantity, unit_price, vat_rate, total, created_at) "
           "SELECT id || '-b', id, 'b', 1, 500, 9, 500, '2025-01-01 10:00:01' FROM " + table +
           "; INSERT INTO " + lines + " (id, " + kind +
           "_id, description, quantity, unit_price, vat_rate, total, created_at) "
           "SELECT id || '-a', id, 'a', 1, 500, 21, 500, '2025-01-01 10:00:00' FROM " + table);
    }
  }

  VatDocuments read(const std::string& from, const std::string& to) {
    auto r = get_vat_documents(conn(), from, to);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? *r : VatDocuments{};
  }

  template <class Doc>
  static std::vector<std::string> ids(const std::vector<Doc>& docs) {
    std::vector<std::string> out;
    for (const Doc& d : docs) out.push_back(d.id);
    return out;
  }

  // Every line's own id, in order.
  template <class Line>
  static std::vector<std::string> line_ids(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const Line& l : lines) out.push_back(*l.id);
    return out;
  }
};

TEST_F(VatDocumentsTest, AQuarterHoldsItsEdgesAndTheUndatedNotTheDaysAround) {
  VatDocuments d = read("2025-01-01", "2025-03-31");
  // Newest first, one date's invoices newest stored first, as the list commands give them.
  EXPECT_EQ(ids(d.invoices), (std::vector<std::string>{"i-text", "i-last", "i-feb30", "i-same", "i-due", "i-first"}));
  EXPECT_EQ(ids(d.credit_notes), (std::vector<std::string>{"c-old", "c-first", "c-text"}));
  EXPECT_EQ(ids(d.expenses), (std::vector<std::string>{"e-last", "e-leap", "e-first"}));

  // Lines of those documents, and those of the invoices the credit notes credit.
  std::set<std::string> parents;
  for (const InvoiceLine& l : d.invoice_lines) parents.insert(*l.parent_id);
  EXPECT_EQ(parents, (std::set<std::string>{"i-text", "i-last", "i-feb30", "i-same", "i-due", "i-first", "i-old",
                                            "i-dec"}));
  EXPECT_EQ(line_ids(d.credit_note_lines),
            (std::vector<std::string>{"c-first-a", "c-first-b", "c-old-a", "c-old-b", "c-text-a", "c-text-b"}));
  EXPECT_EQ(line_ids(d.expense_lines), (std::vector<std::string>{"e-first-a", "e-first-b", "e-last-a", "e-last-b",
                                                                 "e-leap-a", "e-leap-b"}));
}

// The look for documents without a real date reads only the indexes that
// hold such documents: a period's read costs no pass over every stored date,
// however many years there are. Every statement the read runs is planned
// again here; a scan of anything else (a table, a whole date index) fails.
TEST_F(VatDocumentsTest, APeriodsReadPassesNoStoredDateOutsideThePeriod) {
  // A date text those indexes must not hand to date() as it stands, which
  // would read the clock: stored, changed and read as no real day; and one
  // of a date's shape for which date() knows no day at all.
  for (const char* id : {"e-now", "e-month13"}) {
    exec(std::string("INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, "
                     "payment_method) VALUES ('") +
         id + "', '" + db::kCompanyId + "', 'now', 'Uitgave', 1210, 210, 'Kantoor', 'card')");
  }
  exec("UPDATE expenses SET date = 'NOW' WHERE id = 'e-now'; "
       "UPDATE expenses SET date = '2025-13-01' WHERE id = 'e-month13'");
  LockedConnection locked = conn();
  db::Connection& c = locked;
  std::vector<std::string> statements;
  sqlite3_trace_v2(
      c.raw(), SQLITE_TRACE_STMT,
      [](unsigned, void* out, void* stmt, void*) {
        static_cast<std::vector<std::string>*>(out)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        return 0;
      },
      &statements);
  auto read = get_vat_documents(c, "2025-01-01", "2025-03-31");
  auto for_return = get_vat_return_documents_json(c, "2025-01-01", "2025-03-31");
  sqlite3_trace_v2(c.raw(), 0, nullptr, nullptr);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(for_return.ok()) << for_return.error();
  ASSERT_EQ(read->invoices.size(), 6u);  // the undated ones among them, found through their index
  EXPECT_EQ(ids(read->expenses), (std::vector<std::string>{"e-now", "e-month13", "e-last", "e-leap", "e-first"}));
  std::vector<std::string> scans;
  for (const std::string& sql : statements) {
    sqlite3_stmt* plan = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.raw(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr), SQLITE_OK)
        << sql;
    while (sqlite3_step(plan) == SQLITE_ROW) {
      const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
      const bool scan = detail.rfind("SCAN ", 0) == 0;
      if (scan && detail.find("_undated") == std::string::npos && detail.find("json_each") == std::string::npos) {
        scans.push_back(detail + " in " + sql);
      }
    }
    sqlite3_finalize(plan);
  }
  EXPECT_GE(statements.size(), 6u);
  EXPECT_EQ(scans, std::vector<std::string>{});
}

TEST_F(VatDocumentsTest, TheDocumentsAreTheListCommandsOwnRecords) {
  VatDocuments d = read("2025-01-01", "2025-03-31");
  auto keep = [](auto all, const auto& wanted) {
    const std::vector<std::string> want = ids(wanted);
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const auto& doc) { return std::find(want.begin(), want.end(), doc.id) == want.end(); }),
              all.end());
    return all;
  };
  auto invoices = get_invoices(conn());
  ASSERT_TRUE(invoices.ok());
  EXPECT_EQ(keep(*invoices, d.invoices), d.invoices);
  auto notes = get_credit_notes(conn());
  ASSERT_TRUE(notes.ok());
  EXPECT_EQ(keep(*notes, d.credit_notes), d.credit_notes);
  auto expenses = get_expenses(conn());
  ASSERT_TRUE(expenses.ok());
  EXPECT_EQ(keep(*expenses, d.expenses), d.expenses);
  // The invoice past its due date reads as overdue, as in the invoice list.
  auto due = std::find_if(d.invoices.begin(), d.invoices.end(), [](const Invoice& i) { return i.id == "i-due"; });
  ASSERT_NE(due, d.invoices.end());
  EXPECT_EQ(due->status, "overdue");
  // Each document's lines as its own line command gives them.
  auto first = get_invoice_lines(conn(), "i-first");
  ASSERT_TRUE(first.ok());
  std::vector<InvoiceLine> of_first;
  for (const InvoiceLine& l : d.invoice_lines) {
    if (l.parent_id == "i-first") of_first.push_back(l);
  }
  EXPECT_EQ(of_first, *first);
}

TEST_F(VatDocumentsTest, AMonthAndAPeriodWithoutDocuments) {
  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> invoices;
    std::vector<std::string> expenses;
  };
  const Case cases[] = {
      {"2025-04-01", "2025-04-30", {"i-text", "i-apr", "i-feb30"}, {"e-apr", "e-leap"}},
      {"2024-12-01", "2024-12-31", {"i-text", "i-feb30", "i-dec"}, {"e-leap", "e-dec"}},
      {"2030-01-01", "2030-03-31", {"i-text", "i-feb30"}, {"e-leap"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    VatDocuments d = read(c.from, c.to);
    EXPECT_EQ(ids(d.invoices), c.invoices);
    EXPECT_EQ(ids(d.expenses), c.expenses);
  }
}

TEST_F(VatDocumentsTest, ThroughTheCommandTableAndItsRefusals) {
  CallAnswer a = call("get_vat_documents", R"({"from":"2030-01-01","to":"2030-03-31"})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json.find("{\"invoices\":[{\"id\":\"i-text\""), 0u) << a.json;
  for (const char* key : {"\"invoice_lines\":[", "\"credit_notes\":[", "\"credit_note_lines\":[", "\"expenses\":[",
                          "\"expense_lines\":["}) {
    EXPECT_NE(a.json.find(key), std::string::npos) << key;
  }

  const char* refused[] = {
      R"({"from":"2025-02-30","to":"2025-03-31"})",
      R"({"from":"2025-01-01","to":"2025-3-31"})",
      R"({"from":"","to":"2025-03-31"})",
      R"({"from":"2025-01-01","to":"2025-03-31T00:00"})",
  };
  for (const char* args : refused) {
    SCOPED_TRACE(args);
    CallAnswer r = call("get_vat_documents", args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, std::string("\"") + kVatPeriodInvalidText + "\"");
  }
  CallAnswer missing = call("get_vat_documents", R"({"from":"2025-01-01"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.json.find("to"), std::string::npos) << missing.json;
}

// What the VAT page reads: the same documents in the same order with only
// the fields the return reads, each document's lines under its id, and the
// documents whose stored amounts are not those of their lines, with the
// lines' figures as the line rule gives them.
TEST_F(VatDocumentsTest, ThePagesFormHoldsWhatTheReturnReadsAndWhichAmountsDiffer) {
  // Two lines of 500 at 21 % and 9 %: 1000 and 150 VAT. Stored 1000 and 210 unless set here.
  exec(
      "UPDATE invoices SET vat_total = 150 WHERE id = 'i-first'; "
      "UPDATE expenses SET amount = 1000, vat_amount = 150 WHERE id = 'e-first'; "
      "UPDATE credit_notes SET subtotal = 1000, vat_total = 149 WHERE id = 'c-old'; "
      "UPDATE credit_note_lines SET unit_price = 9007199254740991, total = 9007199254740991 "
      "WHERE id = 'c-first-a'");
  CallAnswer a = call("get_vat_documents", R"({"from":"2025-01-01","to":"2025-03-31","forReturn":true})");
  ASSERT_TRUE(a.ok) << a.json;
  auto parsed = json::parse(a.json);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const json::Value& v = *parsed;
  VatDocuments full = read("2025-01-01", "2025-03-31");

  auto names = [](const json::Value& object) {
    std::vector<std::string> out;
    for (const auto& [name, value] : object.as_object()) out.push_back(name);
    return out;
  };
  auto ids_in = [](const json::Value* list) {
    std::vector<std::string> out;
    for (const json::Value& d : list->as_array()) out.push_back(d.find("id")->as_string());
    return out;
  };
  EXPECT_EQ(ids_in(v.find("invoices")), ids(full.invoices));
  EXPECT_EQ(ids_in(v.find("credit_notes")), ids(full.credit_notes));
  EXPECT_EQ(ids_in(v.find("expenses")), ids(full.expenses));
  const struct {
    const char* list;
    std::vector<std::string> fields;
  } shapes[] = {
      {"invoices",
       {"business_id", "id", "invoice_date", "invoice_number", "issued", "status", "subtotal", "vat_total"}},
      {"credit_notes",
       {"business_id", "credit_note_date", "credit_note_number", "id", "original_invoice_id", "status", "subtotal",
        "vat_total"}},
      {"expenses", {"amount", "business_id", "category", "date", "description", "id", "vat_amount", "vat_deductible"}},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.list);
    for (const json::Value& d : v.find(shape.list)->as_array()) EXPECT_EQ(names(d), shape.fields);
  }
  // The status as the invoice list shows it.
  for (const json::Value& i : v.find("invoices")->as_array()) {
    if (i.find("id")->as_string() == "i-due") {
      EXPECT_EQ(i.find("status")->as_string(), "overdue");
    }
  }

  // Lines under their document, oldest first; those of the credited invoices too.
  const json::Value* by_invoice = v.find("invoice_lines_by_invoice_id");
  ASSERT_NE(by_invoice, nullptr);
  std::set<std::string> parents;
  for (const InvoiceLine& l : full.invoice_lines) parents.insert(*l.parent_id);
  const std::vector<std::string> listed = names(*by_invoice);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), parents);
  EXPECT_EQ(json::to_string(*by_invoice->find("i-first")),
            R"([{"description":"a","total":500,"vat_rate":21.0},{"description":"b","total":500,"vat_rate":9.0}])");
  EXPECT_EQ(names(*v.find("credit_note_lines_by_credit_note_id")),
            (std::vector<std::string>{"c-first", "c-old", "c-text"}));
  EXPECT_EQ(json::to_string(*v.find("expense_lines_by_expense_id")->find("e-last")),
            R"([{"description":"a","total":500,"vat_rate":21.0},{"description":"b","total":500,"vat_rate":9.0}])");

  // Every listed document but the two whose amounts are their lines'; one
  // too large to compute; one a cent off.
  std::vector<std::string> differing;
  for (const json::Value& d : v.find("differing_totals")->as_array()) {
    differing.push_back(d.find("source_type")->as_string() + " " + d.find("document_id")->as_string() + " " +
                        json::to_string(*d.find("subtotal")) + " " + json::to_string(*d.find("vat_total")));
  }
  std::sort(differing.begin(), differing.end());
  EXPECT_EQ(differing, (std::vector<std::string>{"credit_note c-first null null", "credit_note c-old 1000 150",
                                                 "credit_note c-text 1000 150", "expense e-last 1000 150",
                                                 "expense e-leap 1000 150", "invoice i-due 1000 150",
                                                 "invoice i-feb30 1000 150", "invoice i-last 1000 150",
                                                 "invoice i-same 1000 150", "invoice i-text 1000 150"}));
  EXPECT_EQ(v.find("printed_parties")->as_array().size(), full.printed_parties.size());

  // Without the argument, and with it false, the whole records as before.
  for (const char* args :
       {R"({"from":"2025-01-01","to":"2025-03-31"})", R"({"from":"2025-01-01","to":"2025-03-31","forReturn":false})"}) {
    CallAnswer whole = call("get_vat_documents", args);
    ASSERT_TRUE(whole.ok) << whole.json;
    std::string expected;
    records::write(expected, full);
    EXPECT_EQ(whole.json, expected);
  }
}

}  // namespace
}  // namespace brevaan::testing
