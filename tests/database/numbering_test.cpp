// The numbers of invoices, credit notes and quotes against a real, current
// database: the lowest free number of the document's year, the numbers that
// left the program kept out, each kind's reach (all companies or one), and
// the companies' counters that follow the credit notes and quotes up.
#include "database/numbering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/open.h"
#include "fixture.h"

namespace brevaan::testing {
namespace {

// Two companies, each with a customer of its own. The invoice 'base' is what every stored credit
// note refers to; its number BASE-1 lies outside the INV-year-number form, so it takes no place in
// a series that is tested.
constexpr const char* kParties = R"sql(
INSERT INTO companies (id, name, legal_form, address, country) VALUES
  ('c1', 'Jansen Advies', 'sole_proprietor', 'Kerkstraat 1', 'NL'),
  ('c2', 'De Vries Bouw', 'bv', 'Markt 2', 'NL');
INSERT INTO businesses (id, company_id, name, is_customer, is_supplier, is_active) VALUES
  ('b1', 'c1', 'Klant BV', 1, 0, 1),
  ('b2', 'c2', 'Klant NV', 1, 0, 1);
INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, subtotal,
  vat_total, total) VALUES ('base', 'c1', 'b1', 'BASE-1', '2020-01-01', '2020-01-31', 'sent', 0, 0, 0);
)sql";

enum class Kind { Invoice, CreditNote, Offerte };

// What a case stores before the draw: documents holding numbers (of
// company c1 unless `company` says c2), numbers that left the program
// (released, or a writing under way), a counter of the year.
struct Held {
  Kind kind;
  std::string number;
  std::string company = "c1";
};

// The two counters come last and have defaults, so the invoice cases can leave them out; for a
// credit note or quote, counter is what must stand in the table after the draw.
struct Case {
  const char* name;
  std::vector<Held> held;
  std::vector<std::string> released;  // "kind number", as released_numbers words the kind
  std::vector<std::string> pending;   // the same, a writing still under way
  Kind draw;
  std::string year;
  std::string expected;
  int64_t counter = 0;  // the company's counter of the year after the draw (credit notes, quotes)
  int64_t counter_before = 0;
};

class NumberingTest : public TempEnvTest {
 protected:
  // The base SetUp runs first because root() is empty until then. The tables must exist before the
  // parties are inserted, and those before any document that store() adds.
  void SetUp() override {
    TempEnvTest::SetUp();
    conn_ = open_raw(root() / "brevaan.db");
    exec(conn_, db::schema_script());
    db::run_migrations(conn_);
    exec(conn_, kParties);
  }

  // Stores one document as d0, d1 and so on, by its place in the case. Values are pasted between
  // single quotes, so a number must not contain one. The business follows the company: c1 goes
  // with b1, c2 with b2.
  void store(const Held& h, int i) {
    const std::string id = "'d" + std::to_string(i) + "'";
    const std::string company = "'" + h.company + "'";
    const std::string business = h.company == "c1" ? "'b1'" : "'b2'";
    const std::string number = "'" + h.number + "'";
    switch (h.kind) {
      // The date is fixed in 2026 whatever year the number names. INV-2025-0001 is thus stored
      // with a 2026 date and still must not count for 2026: the year is taken from the number, not
      // from the date.
      case Kind::Invoice:
        exec(conn_, "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, "
                    "status, subtotal, vat_total, total) VALUES (" + id + ", " + company + ", " + business + ", " +
                        number + ", '2026-03-01', '2026-03-31', 'draft', 0, 0, 0)");
        break;
      case Kind::CreditNote:
        exec(conn_, "INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, "
                    "credit_note_number, credit_note_date) VALUES (" + id + ", " + company + ", " + business +
                        ", 'base', " + number + ", '2026-03-02')");
        break;
      case Kind::Offerte:
        exec(conn_, "INSERT INTO offertes (id, company_id, business_id, offerte_number, offerte_date, valid_until) "
                    "VALUES (" + id + ", " + company + ", " + business + ", " + number +
                        ", '2026-03-03', '2026-04-03')");
        break;
    }
  }

  // Draws for company c1, except that an invoice number takes no company at all. A failed credit
  // note or quote draw comes back as "fail: " and its error, so a comparison with the expected
  // number shows the reason.
  std::string draw(Kind kind, const std::string& year) {
    switch (kind) {
      case Kind::Invoice:
        return db::next_invoice_number(conn_, year);
      case Kind::CreditNote: {
        auto n = db::next_credit_note_number(conn_, "c1", year);
        return n ? *n : "fail: " + n.error();
      }
      case Kind::Offerte: {
        auto n = db::next_offerte_number(conn_, "c1", "OFF", year);
        return n ? *n : "fail: " + n.error();
      }
    }
    return "";
  }

  // Invoices have no counter table, so for them the name is empty and must not be put into SQL.
  static const char* counter_table(Kind kind) {
    return kind == Kind::CreditNote ? "credit_note_sequences" : kind == Kind::Offerte ? "offerte_sequences" : "";
  }

  db::Connection conn_;
};

// Splits an entry at its first space: "credit_note CN-2026-0002" becomes kind credit_note and
// number CN-2026-0002. The kind is stored as written, so it must be spelled as the numbering code
// looks it up.
void mark(db::Connection& conn, const std::string& entry, bool pending) {
  const size_t space = entry.find(' ');
  const std::string kind = "'" + entry.substr(0, space) + "'";
  const std::string number = "'" + entry.substr(space + 1) + "'";
  exec(conn, pending ? "INSERT INTO pending_releases (kind, number, started_at) VALUES (" + kind + ", " + number +
                           ", '2026-03-01T10:00:00Z')"
                     : "INSERT INTO released_numbers (kind, number, released_at) VALUES (" + kind + ", " + number +
                           ", '2026-03-01T10:00:00Z')");
}

TEST_F(NumberingTest, EachKindDrawsTheLowestFreeNumberOfItsYear) {
  using K = Kind;
  // With 0001 and 0003 held, 0002 is drawn; once 0002 is released it stays unused and 0004
  // follows. A pending number blocks in the same way. The counter ends at the number drawn, 3 for
  // OFF-2026-003, unless it already stood higher: at 7 it stays 7 although CN-2026-0001 is drawn.
  const std::vector<Case> cases = {
      // Invoices: four digits, over all companies, no counter.
      {"first invoice of the year", {}, {}, {}, K::Invoice, "2026", "INV-2026-0001"},
      {"whole series", {{K::Invoice, "INV-2026-0001"}, {K::Invoice, "INV-2026-0002"}}, {}, {}, K::Invoice, "2026",
       "INV-2026-0003"},
      {"a draft's number given up is taken again",
       {{K::Invoice, "INV-2026-0001"}, {K::Invoice, "INV-2026-0003"}}, {}, {}, K::Invoice, "2026", "INV-2026-0002"},
      {"a hole that left the program stays one",
       {{K::Invoice, "INV-2026-0001"}, {K::Invoice, "INV-2026-0003"}}, {"invoice INV-2026-0002"}, {}, K::Invoice,
       "2026", "INV-2026-0004"},
      {"a number being written out is taken", {{K::Invoice, "INV-2026-0001"}}, {}, {"invoice INV-2026-0002"},
       K::Invoice, "2026", "INV-2026-0003"},
      {"a released number above the series is passed", {{K::Invoice, "INV-2026-0001"}},
       {"invoice INV-2026-0002", "invoice INV-2026-0003"}, {}, K::Invoice, "2026", "INV-2026-0004"},
      {"another year's invoices do not count", {{K::Invoice, "INV-2025-0001"}, {K::Invoice, "INV-2027-0001"}}, {},
       {}, K::Invoice, "2026", "INV-2026-0001"},
      {"another company's invoice counts", {{K::Invoice, "INV-2026-0001", "c2"}}, {}, {}, K::Invoice, "2026",
       "INV-2026-0002"},
      {"a number typed in lower case counts", {{K::Invoice, "inv-2026-0001"}}, {}, {}, K::Invoice, "2026",
       "INV-2026-0002"},
      {"a high number alone leaves the numbers below it free", {{K::Invoice, "INV-2026-9999"}}, {}, {}, K::Invoice, "2026", "INV-2026-0001"},
      {"a year of another width", {{K::Invoice, "INV-12026-0001"}, {K::Invoice, "INV-2026-0001"}}, {}, {},
       K::Invoice, "12026", "INV-12026-0002"},

      // Credit notes: four digits, over all companies, the company's counter follows.
      {"first credit note of the year", {}, {}, {}, K::CreditNote, "2026", "CN-2026-0001", 1},
      {"whole credit note series", {{K::CreditNote, "CN-2026-0001"}, {K::CreditNote, "CN-2026-0002"}}, {}, {},
       K::CreditNote, "2026", "CN-2026-0003", 3},
      {"another company's credit note counts", {{K::CreditNote, "CN-2026-0001", "c2"}}, {}, {}, K::CreditNote,
       "2026", "CN-2026-0002", 2},
      {"a credit note hole that left the program",
       {{K::CreditNote, "CN-2026-0001"}, {K::CreditNote, "CN-2026-0003"}}, {"credit_note CN-2026-0002"}, {},
       K::CreditNote, "2026", "CN-2026-0004", 4},
      {"another year's credit notes do not count",
       {{K::CreditNote, "CN-2025-0001"}, {K::CreditNote, "CN-2027-0001"}}, {}, {}, K::CreditNote, "2026",
       "CN-2026-0001", 1},
      {"an invoice's released number is not a credit note's", {}, {"invoice CN-2026-0001"}, {}, K::CreditNote,
       "2026", "CN-2026-0001", 1},
      {"the counter never goes down", {{K::CreditNote, "CN-2026-0002"}}, {}, {}, K::CreditNote, "2026",
       "CN-2026-0001", 7, 7},

      // Quotes: three digits, per company, the company's counter follows.
      {"first quote of the year", {}, {}, {}, K::Offerte, "2026", "OFF-2026-001", 1},
      {"whole quote series", {{K::Offerte, "OFF-2026-001"}, {K::Offerte, "OFF-2026-002"}}, {}, {}, K::Offerte,
       "2026", "OFF-2026-003", 3},
      {"another company's quote does not count", {{K::Offerte, "OFF-2026-001", "c2"}}, {}, {}, K::Offerte, "2026",
       "OFF-2026-001", 1},
      {"a quote hole that left the program", {{K::Offerte, "OFF-2026-001"}, {K::Offerte, "OFF-2026-003"}},
       {"offerte OFF-2026-002"}, {}, K::Offerte, "2026", "OFF-2026-004", 4},
      {"another year's quotes do not count", {{K::Offerte, "OFF-2025-001"}, {K::Offerte, "OFF-2027-001"}}, {}, {},
       K::Offerte, "2026", "OFF-2026-001", 1},
      {"the quote counter never goes down", {}, {}, {}, K::Offerte, "2026", "OFF-2026-001", 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database and their ids start at d0 again, so what the previous case left
    // has to go first. 'base' stays, as the credit notes to come refer to it.
    exec(conn_, "DELETE FROM credit_notes; DELETE FROM offertes; DELETE FROM invoices WHERE id <> 'base'; "
                "DELETE FROM released_numbers; DELETE FROM pending_releases; DELETE FROM credit_note_sequences; "
                "DELETE FROM offerte_sequences");
    for (size_t i = 0; i < c.held.size(); ++i) store(c.held[i], static_cast<int>(i));
    for (const std::string& r : c.released) mark(conn_, r, false);
    for (const std::string& p : c.pending) mark(conn_, p, true);
    // Without a counter_before there is no row at all, so those cases also show that the draw
    // makes the row itself.
    if (c.counter_before > 0) {
      exec(conn_, std::string("INSERT INTO ") + counter_table(c.draw) + " (company_id, year, last_number) VALUES "
                  "('c1', " + c.year + ", " + std::to_string(c.counter_before) + ")");
    }

    EXPECT_EQ(draw(c.draw, c.year), c.expected);
    // Must come before counter_table is used in SQL: for an invoice it gives an empty name.
    if (c.draw == Kind::Invoice) continue;
    const std::string table = counter_table(c.draw);
    // Exactly one row may exist, for c1. Where a credit note of c2 pushed the number up to
    // CN-2026-0002, the counter of c1 becomes 2 and c2 still gets no row.
    EXPECT_EQ(rows(conn_, "SELECT company_id, year, last_number FROM " + table + " ORDER BY company_id"),
              std::vector<std::string>{"t:c1|i:" + c.year + "|i:" + std::to_string(c.counter)});
  }
}

// A draw inside a write transaction that is rolled back leaves no counter
// behind, and the next draw gives the same number: nothing was drawn.
TEST_F(NumberingTest, DrawInsideARolledBackTransactionLeavesNothingDrawn) {
  for (Kind kind : {Kind::CreditNote, Kind::Offerte}) {
    {
      // tx is not committed, so leaving this block rolls back what the draw wrote.
      auto tx = db::Transaction::begin(conn_);
      ASSERT_TRUE(tx.ok());
      // This asks just for a number of the year, to tell a draw from a "fail: " text; the exact
      // numbers are checked after the loop.
      EXPECT_NE(draw(kind, "2026").find("-2026-"), std::string::npos);
    }
    // The table must be empty, not merely hold a lower number: the counter row itself was made
    // inside the transaction.
    EXPECT_EQ(count(conn_, std::string("SELECT COUNT(*) FROM ") + counter_table(kind)), 0);
  }
  EXPECT_EQ(draw(Kind::CreditNote, "2026"), "CN-2026-0001");
  EXPECT_EQ(draw(Kind::Offerte, "2026"), "OFF-2026-001");
}

}  // namespace
}  // namespace brevaan::testing
