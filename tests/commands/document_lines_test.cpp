// The lines of many documents in one call, through the program's command
// table: the same lines, in the same order per document, as the documents'
// own line commands give, and the refusals of what it cannot read.
#include <gtest/gtest.h>

#include <string>
#include <algorithm>
#include <vector>

#include "commands_support.h"
#include "database/open.h"

namespace brevaan::testing {
namespace {

// The rows go in with plain SQL instead of through the commands, so each test knows the ids, the
// stored order and the created_at values it compares against.
class DocumentLinesTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    const std::string company = db::kCompanyId;
    exec("INSERT INTO businesses (id, company_id, name) VALUES ('b1', '" + company + "', 'Klant')");
    // i3 gets no lines further down, so a request that names it has to pass over an invoice with
    // nothing to give.
    for (const char* id : {"i1", "i2", "i3"}) {
      exec(std::string("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, "
                       "status, subtotal, vat_total, total) VALUES ('") +
           id + "', '" + company + "', 'b1', 'F-" + id + "', '2025-01-10', '2025-02-10', 'sent', 0, 0, 0)");
    }
    exec("INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number, "
         "credit_note_date, status, subtotal, vat_total, total) VALUES ('c1', '" + company +
         "', 'b1', 'i1', 'C-1', '2025-01-20', 'sent', 0, 0, 0)");
    exec("INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method) "
         "VALUES ('e1', '" + company + "', '2025-01-05', 'Laptop', 0, 0, 'Kantoor', 'card')");
    // Lines out of id order, two with one moment (the row order decides).
    const struct {
      const char* table;
      const char* parent_key;
      const char* parent;
      const char* id;
      const char* created_at;
      // Written into the SQL through std::to_string, which prints six decimals: 20.6 becomes
      // 20.600000.
      double rate;
    } lines[] = {
        {"invoice_lines", "invoice_id", "i2", "l-z", "2025-01-10 10:00:00", 21},
        {"invoice_lines", "invoice_id", "i1", "l-y", "2025-01-10 10:00:02", 9},
        {"invoice_lines", "invoice_id", "i1", "l-x", "2025-01-10 10:00:01", 21},
        {"invoice_lines", "invoice_id", "i2", "l-b", "2025-01-10 10:00:00", 0},
        {"credit_note_lines", "credit_note_id", "c1", "cl-2", "2025-01-20 09:00:00", 21},
        {"credit_note_lines", "credit_note_id", "c1", "cl-1", "2025-01-20 09:00:00", 9},
        {"expense_lines", "expense_id", "e1", "el-1", "2025-01-05 12:00:00", 20.6},
    };
    // The column that points to the parent differs per table, so its name is put together with the
    // rest of the statement. The values are pasted in unescaped and must stay free of single
    // quotes.
    for (const auto& l : lines) {
      exec(std::string("INSERT INTO ") + l.table + " (id, " + l.parent_key +
           ", description, quantity, unit_price, vat_rate, total, created_at) VALUES ('" + l.id + "', '" + l.parent +
           "', 'Regel " + l.id + "', 1.5, 1000, " + std::to_string(l.rate) + ", 1500, '" + l.created_at + "')");
    }
  }

  // The lines of each id through the documents' own command, in id order, as one JSON list.
  std::string one_by_one(const std::string& command, const std::string& key, std::vector<std::string> ids) {
    // The command under test groups its answer by ascending id, not in the order asked: i2, i1, i3
    // must come back as i1, i2, i3. The vector is a by-value copy, so the caller's order is
    // untouched.
    std::sort(ids.begin(), ids.end());
    std::string out = "[";
    for (const auto& id : ids) {
      CallAnswer a = call(command, "{\"" + key + "\":\"" + id + "\"}");
      EXPECT_TRUE(a.ok) << a.json;
      // A document without lines answers "[]", two characters. Without this skip it would leave a
      // stray comma in the joined list.
      if (a.json.size() <= 2) continue;
      if (out.size() > 1) out += ',';
      // Takes off the outer brackets, so that "[{..},{..}]" joins the list as "{..},{..}".
      out += a.json.substr(1, a.json.size() - 2);
    }
    return out + "]";
  }
};

TEST_F(DocumentLinesTest, EachKindGivesWhatItsOwnLineCommandGives) {
  struct Case {
    const char* kind;
    const char* own_command;
    const char* own_key;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"invoice", "get_invoice_lines", "invoiceId", {"i2", "i1", "i3"}},
      {"invoice", "get_invoice_lines", "invoiceId", {"i1"}},
      {"credit_note", "get_credit_note_lines", "creditNoteId", {"c1"}},
      {"expense", "get_expense_lines", "expenseId", {"e1"}},
  };
  for (const Case& c : cases) {
    std::string ids_json = "[";
    // The comma depends on whether anything follows the opening bracket: the first id gives ["i2"
    // and the next one ["i2","i1".
    for (const auto& id : c.ids) ids_json += (ids_json.size() > 1 ? ",\"" : "\"") + id + "\"";
    // Every request also names an id that no document has. The expected list is built from c.ids
    // without it, so an unknown id must add neither lines nor an error.
    ids_json += ",\"onbekend\"]";
    SCOPED_TRACE(std::string(c.kind) + " " + ids_json);
    CallAnswer a = call("get_document_lines", "{\"kind\":\"" + std::string(c.kind) + "\",\"ids\":" + ids_json + "}");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, one_by_one(c.own_command, c.own_key, c.ids));
    // Two empty lists would also be equal. This makes sure that lines were really compared.
    EXPECT_GT(a.json.size(), 2u);
  }
  // Lines of one document together, oldest first; rows of one moment in their stored order.
  CallAnswer i2 = call("get_document_lines", R"({"kind":"invoice","ids":["i2"]})");
  ASSERT_TRUE(i2.ok);
  // l-z was inserted before l-b with the same created_at, so breaking the tie by id would turn
  // them round.
  EXPECT_LT(i2.json.find("\"l-z\""), i2.json.find("\"l-b\""));
}

TEST_F(DocumentLinesTest, RefusesWhatItCannotRead) {
  struct Case {
    const char* args;
    bool ok;
    // The raw JSON answer, which is why the expected error texts carry their own quotes.
    std::string answer;
  };
  // An empty list of ids is a valid question with an empty answer. So are e1 and c1 asked for as
  // invoices: they exist, but as an expense and a credit note, and the kind decides where is
  // looked.
  const Case cases[] = {
      {R"({"kind":"invoice","ids":[]})", true, "[]"},
      {R"({"kind":"invoice","ids":["e1","c1"]})", true, "[]"},
      {R"({"kind":"offerte","ids":["i1"]})", false, "\"Onbekende documentsoort: offerte\""},
      {R"({"kind":"invoice","ids":"i1"})", false, "\"De documenten moeten als lijst van id's komen.\""},
      {R"({"kind":"invoice","ids":[1]})", false, "\"De documenten moeten als lijst van id's komen.\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CallAnswer a = call("get_document_lines", c.args);
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.json, c.answer);
  }
  // A missing argument never reaches the body.
  CallAnswer missing = call("get_document_lines", R"({"kind":"invoice"})");
  EXPECT_FALSE(missing.ok);
  // Only the name of the absent key is checked here, not the whole wording.
  EXPECT_NE(missing.json.find("ids"), std::string::npos) << missing.json;
}

}  // namespace
}  // namespace brevaan::testing
