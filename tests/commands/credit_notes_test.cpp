// Credit notes against a real administration: recomputed totals, the line,
// date and status checks, the credit limit with its message, numbering per
// company and year, the amount bound and all-or-nothing writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/credit_notes.h"
#include "commands/document_common.h"
#include "commands/invoices.h"
#include "commands/vat_documents.h"
#include "database/open.h"
#include "documents_support.h"
#include "records/json.h"

namespace brevaan::document_tests {
namespace {

// Helpers that turn a whole create into one text. error_of gives "<ok>" for a success, so the
// tables of cases below can hold accepted and refused input in the same field.
class CreditNotesTest : public DocumentsTest {
 protected:
  // The default date lies after 2026-03-02, the date of the invoices that invoice_with_status
  // makes, so a test that is not about dates passes the date check.
  static CreateCreditNoteRequest request(const std::string& invoice_id, std::vector<CreditNoteLine> lines,
                                         std::string date = "2026-03-05") {
    CreateCreditNoteRequest r;
    r.original_invoice_id = invoice_id;
    r.credit_note_date = std::move(date);
    r.lines = std::move(lines);
    return r;
  }
  // Runs the real create. When it answers "<ok>" a credit note has been stored, and its amount
  // counts against the credit limit of that invoice in everything the test does afterwards.
  std::string create_error(const std::string& invoice_id, std::vector<CreditNoteLine> lines,
                           std::string date = "2026-03-05") {
    return error_of(create_credit_note_with_lines(conn(), request(invoice_id, std::move(lines), std::move(date))));
  }
  // Makes the database abort while lines are being written, after the command's own checks have
  // passed, which is how the tests reach the rollback. The trigger stays for the rest of the
  // connection, but lines with another description are not affected.
  void fail_lines_named_boom() {
    exec("CREATE TEMP TRIGGER boom BEFORE INSERT ON credit_note_lines WHEN NEW.description = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
  }
  // Quantity one and no VAT, so the total of the credit note is exactly the given cents and the
  // limits below can be added up by hand.
  static CreditNoteLine one(int64_t cents) { return line<CreditNoteLine>("Correctie", 1, cents, 0); }
};

TEST_F(CreditNotesTest, CreateRecomputesTheLinesAndCopiesThePartiesOfTheInvoice) {
  at(utc(2026, 3, 10, 9, 30));
  Invoice i = draft_invoice();
  i.contact_id = kContact;
  std::string invoice = create_invoice(i, {line<InvoiceLine>("Werk", 1, 10000, 21)});
  // A draft invoice cannot be credited, so it has to be sent first.
  ASSERT_TRUE(update_invoice_status(conn(), invoice, "sent").ok());

  // Set up only after the invoice exists. Earlier, the invoice would have taken the one identifier
  // that the credit note is expected to get.
  clock::ScopedUuidSequence ids({"cccccccc-0000-4000-8000-000000000001"});
  // The amounts are worked out from quantity and price: 2 × 500 = 1000, and 1.5 × 999 = 1498.5,
  // which rounds to 1499. VAT is 21 % of 1000 = 210 and 9 % of 1499 = 134.91, so 135. Together
  // that makes 2844.
  CreateCreditNoteRequest r = request(invoice,
                                      {line<CreditNoteLine>("  Uren  ", 2, 500, 21, 1),  // total 1 is ignored
                                       line<CreditNoteLine>("Reiskosten", 1.5, 999, 9)},
                                      "2026-03-05");
  r.notes = "Korting";
  auto made = create_credit_note_with_lines(conn(), r);
  ASSERT_TRUE(made.ok()) << made.error();

  CreditNote want;
  want.id = "cccccccc-0000-4000-8000-000000000001";
  want.company_id = db::kCompanyId;
  want.business_id = kBusiness;
  want.contact_id = kContact;
  want.original_invoice_id = invoice;
  want.credit_note_number = "CN-2026-0001";
  want.credit_note_date = "2026-03-05";
  want.status = "draft";
  want.subtotal = 1000 + 1499;
  want.vat_total = 210 + 135;  // 134,91 rounds to 135
  want.total = 2844;
  want.notes = "Korting";
  // The moment comes from the clock set at the top, the credit note date from the request; the two
  // are independent.
  want.created_at = "2026-03-10T09:30:00+00:00";
  EXPECT_EQ(*made, want);

  auto listed = get_credit_notes(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front(), want);
  auto lines = get_credit_note_lines(conn(), want.id);
  ASSERT_TRUE(lines.ok()) << lines.error();
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ(lines->at(0).description, "  Uren  ");  // stored untrimmed
  EXPECT_EQ(lines->at(0).total, 1000);
  EXPECT_EQ(lines->at(1).total, 1499);
  // An unknown credit note has no lines; that is an empty list and not an error.
  auto none = get_credit_note_lines(conn(), "no-such-credit-note");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

// The list command answers the list as it always did; asked with the
// numbers, it brings the number of every invoice a credit note credits, each
// once, and no other invoice's.
TEST_F(CreditNotesTest, TheListComesWithTheNumbersOfTheCreditedInvoicesWhenAsked) {
  const std::string twice = invoice_with_status("sent");
  const std::string once = invoice_with_status("paid");
  const std::string uncredited = invoice_with_status("sent");
  // Three credit notes on two invoices, one of them credited twice, so a number that is repeated
  // per credit note would show.
  for (const std::string& invoice : {twice, once, twice}) credit(invoice, 100);
  auto listed = get_credit_notes(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 3u);
  std::string list = "[";
  for (const CreditNote& c : *listed) {
    if (list.size() > 1) list += ',';
    records::write(list, c);
  }
  list += ']';
  // A missing key, false and null mean the same: the answer stays the plain array.
  for (const char* args : {"{}", R"({"withInvoiceNumbers":false})", R"({"withInvoiceNumbers":null})"}) {
    auto plain = call("get_credit_notes", args);
    EXPECT_TRUE(plain.ok) << args;
    EXPECT_EQ(plain.json, list) << args;
  }
  auto number = [&](const std::string& id) {
    return scalar("SELECT invoice_number FROM invoices WHERE id = '" + id + "'");
  };
  // With the flag the answer changes shape, from an array to an object that holds the list under
  // credit_notes and the numbers, keyed by invoice identifier, under invoice_numbers.
  auto answer = call("get_credit_notes", R"({"withInvoiceNumbers":true})");
  ASSERT_TRUE(answer.ok) << answer.json;
  auto parsed = json::parse(answer.json);
  ASSERT_TRUE(parsed) << answer.json;
  EXPECT_EQ(*parsed->find("credit_notes"), json::parse(list).value());
  std::string numbers = "{";
  // The identifiers are not known beforehand, so the two are compared to write the expected keys
  // in ascending order.
  for (const std::string& id : twice < once ? std::vector{twice, once} : std::vector{once, twice}) {
    if (numbers.size() > 1) numbers += ',';
    numbers += "\"" + id + "\":\"" + number(id) + "\"";
  }
  numbers += "}";
  EXPECT_EQ(*parsed->find("invoice_numbers"), json::parse(numbers).value());
  // This invoice was sent but has no credit note, so its number must be absent.
  EXPECT_EQ(parsed->find("invoice_numbers")->find(uncredited), nullptr);

  // With a limit, the start of that list and the numbers of its own invoices only.
  const auto first = [&](size_t n) { return testing::first_as_json(*listed, n); };
  // Builds the expected numbers from the first n credit notes of the full list. With n = 0 the
  // result is "{}", and an n beyond the end of the list stops at its last entry.
  const auto numbers_of = [&](size_t n) {
    std::vector<std::string> ids;
    for (size_t k = 0; k < n && k < listed->size(); ++k) ids.push_back(listed->at(k).original_invoice_id);
    // std::unique drops only equal neighbours, so the sort has to come first. It also puts the
    // keys in ascending order.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string out = "{";
    for (const std::string& id : ids) out += (out.size() > 1 ? ",\"" : "\"") + id + "\":\"" + number(id) + "\"";
    return out + "}";
  };
  // A limit of 0 is a real limit and gives an empty list with no numbers; a limit of 9 on three
  // credit notes gives all three.
  struct Limited {
    const char* args;
    size_t rows;
  } limits[] = {{R"({"limit":1,"withInvoiceNumbers":true})", 1}, {R"({"limit":2,"withInvoiceNumbers":true})", 2},
                {R"({"limit":0,"withInvoiceNumbers":true})", 0}, {R"({"limit":9,"withInvoiceNumbers":true})", 3}};
  for (const Limited& l : limits) {
    auto limited = call("get_credit_notes", l.args);
    ASSERT_TRUE(limited.ok) << l.args << limited.json;
    auto got = json::parse(limited.json);
    ASSERT_TRUE(got) << limited.json;
    EXPECT_EQ(*got->find("credit_notes"), json::parse(first(l.rows)).value()) << l.args;
    EXPECT_EQ(*got->find("invoice_numbers"), json::parse(numbers_of(l.rows)).value()) << l.args;
  }
  auto plain_first = call("get_credit_notes", R"({"limit":1})");
  EXPECT_EQ(plain_first.json, first(1));
  // A negative limit is refused with its own text and not taken as "no limit".
  auto negative = call("get_credit_notes", R"({"limit":-1,"withInvoiceNumbers":true})");
  EXPECT_FALSE(negative.ok);
  EXPECT_EQ(negative.json, std::string("\"") + kNegativeCreditNoteLimitText + "\"");

  auto refused = call("get_credit_notes", R"({"withInvoiceNumbers":"ja"})");
  EXPECT_FALSE(refused.ok);
}

// A relation's page asks for that relation's invoices and credit notes
// only: the list commands' own rows and order, nothing of another relation.
TEST_F(CreditNotesTest, TheListsOfOneRelationHoldItsOwnDocumentsOnly) {
  const std::string company = scalar("SELECT company_id FROM businesses WHERE id = '" + std::string(kBusiness) + "'");
  // "rb-3" gets no documents, so its answers must be empty lists.
  exec("INSERT INTO businesses (id, company_id, name) VALUES ('rb-2', '" + company + "', 'Ander BV'), ('rb-3', '" +
       company + "', 'Leeg BV')");
  const std::string mine = invoice_with_status("sent");
  const std::string other = invoice_with_status("paid");
  const std::string mine_too = invoice_with_status("sent");
  // The invoice moves to the other relation before it is credited. A credit note copies the
  // relation of its invoice when it is made, so moving the invoice afterwards would leave the
  // credit note with the first relation.
  exec("UPDATE invoices SET business_id = 'rb-2' WHERE id = '" + other + "'");
  for (const std::string& invoice : {mine, other, mine_too, other}) credit(invoice, 100);
  auto invoices = get_invoices(conn());
  auto notes = get_credit_notes(conn());
  ASSERT_TRUE(invoices.ok() && notes.ok());
  // Filters the full list without reordering it, so the comparisons below also require that a
  // relation's list keeps the order of the whole list.
  const auto of = [](const auto& list, const std::string& relation) {
    return testing::those_as_json(list, [&](const auto& d) { return d.business_id == relation; });
  };
  for (const std::string& relation : {std::string(kBusiness), std::string("rb-2"), std::string("rb-3")}) {
    SCOPED_TRACE(relation);
    const std::string args = R"({"businessId":")" + relation + R"("})";
    auto listed = call("get_invoices", args);
    EXPECT_TRUE(listed.ok) << listed.json;
    EXPECT_EQ(listed.json, of(*invoices, relation));
    auto credited = call("get_credit_notes", args);
    EXPECT_TRUE(credited.ok) << credited.json;
    EXPECT_EQ(credited.json, of(*notes, relation));
  }
  // Looks for the identifier in the raw answer, apart from the business_id field that the expected
  // lists were filtered on.
  EXPECT_EQ(call("get_invoices", R"({"businessId":"rb-2"})").json.find(mine), std::string::npos);
  // Asked together with what belongs to the whole list, the answer says so.
  for (const char* args : {R"({"businessId":"rb-2","limit":1})", R"({"businessId":"rb-2","withCounts":true})",
                           R"({"businessId":"rb-2","withBusinesses":true})"}) {
    auto refused = call("get_invoices", args);
    EXPECT_FALSE(refused.ok) << args;
    EXPECT_EQ(refused.json, std::string("\"") + kRelationInvoicesAloneText + "\"") << args;
  }
  for (const char* args : {R"({"businessId":"rb-2","limit":1})", R"({"businessId":"rb-2","withInvoiceNumbers":true})"}) {
    auto refused = call("get_credit_notes", args);
    EXPECT_FALSE(refused.ok) << args;
    EXPECT_EQ(refused.json, std::string("\"") + kRelationCreditNotesAloneText + "\"") << args;
  }
}

TEST_F(CreditNotesTest, LineChecksAnswerTheFirstFaultInOrder) {
  std::string invoice = invoice_with_status("sent");
  // The cases fix two orders. Within a line the description is checked before the price; between
  // lines the first faulty one answers, even when a later line has a fault that would be checked
  // earlier. In "comes to nothing", 0.004 × 100 is 0.4 cent, which rounds to zero, and the message
  // shows the description trimmed.
  struct Case {
    const char* name;
    std::vector<CreditNoteLine> lines;
    std::string text;
  } cases[] = {
      {"no lines", {}, kNoCreditNoteLinesText},
      {"blank description", {line<CreditNoteLine>(" \xC2\xA0\t", 1, 100)}, kLineWithoutDescriptionText},
      {"blank description before a zero price", {line<CreditNoteLine>("", 1, 0)}, kLineWithoutDescriptionText},
      {"zero quantity", {line<CreditNoteLine>("Uren", 0, 100)}, kLineQuantityText},
      {"negative quantity", {line<CreditNoteLine>("Uren", -2, 100)}, kLineQuantityText},
      {"zero price", {line<CreditNoteLine>("Uren", 1, 0)}, kLinePriceText},
      {"comes to nothing",
       {line<CreditNoteLine>("Uren", 1, 100), line<CreditNoteLine>(" Kleinigheid ", 0.004, 100)},
       "De regel \"Kleinigheid\" komt uit op € 0,00. Verhoog het aantal of de prijs."},
      {"the first faulty line answers", {line<CreditNoteLine>("Uren", 0, 100), line<CreditNoteLine>("", 1, 100)},
       kLineQuantityText},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(create_error(invoice, k.lines), k.text);
  }
  // The refusals come before anything is written: no credit note, and no counter row that could
  // use up a number.
  EXPECT_EQ(count("credit_notes"), 0);
  EXPECT_EQ(count("credit_note_sequences"), 0);
}

TEST_F(CreditNotesTest, OnlyASentPaidOrOverdueInvoiceCanBeCredited) {
  struct Case {
    const char* status;
    std::string text;
  } cases[] = {
      {"draft", kInvoiceNotCreditableText},
      {"cancelled", kInvoiceNotCreditableText},
      {"sent", "<ok>"},
      {"paid", "<ok>"},
      {"overdue", "<ok>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.status);
    // Each case gets an invoice of its own, so a credit note stored by an accepted case takes no
    // room from the next.
    EXPECT_EQ(create_error(invoice_with_status(k.status), {one(100)}), k.text);
  }
  EXPECT_EQ(create_error("no-such-invoice", {one(100)}), kOriginalInvoiceNotFoundText);
}

TEST_F(CreditNotesTest, TheDateIsNeverBeforeTheInvoiceDate) {
  std::string invoice = invoice_with_status("sent");  // dated 2026-03-02
  // The same day is allowed; only an earlier date is refused.
  EXPECT_EQ(create_error(invoice, {one(100)}, "2026-03-02"), "<ok>");
  EXPECT_EQ(create_error(invoice, {one(100)}, "2026-03-01"),
            "De creditnotadatum (2026-03-01) ligt vóór de factuurdatum (2026-03-02). Een creditnota kan niet eerder "
            "zijn dan de factuur die hij corrigeert.");

  std::string note = credit(invoice, 100);
  // Changing the date of a stored credit note goes through the same check, with the same text. The
  // refused date is not kept: the row is read back below with the later one.
  UpdateCreditNoteRequest u{note, "2026-02-28", std::nullopt};
  EXPECT_EQ(error_of(update_credit_note(conn(), u)),
            "De creditnotadatum (2026-02-28) ligt vóór de factuurdatum (2026-03-02). Een creditnota kan niet eerder "
            "zijn dan de factuur die hij corrigeert.");
  u.credit_note_date = "2026-03-20";
  ASSERT_TRUE(update_credit_note(conn(), u).ok());
  // The request carried no notes, and the row holds NULL for them.
  EXPECT_EQ(rows("SELECT credit_note_date, notes FROM credit_notes WHERE id = '" + note + "'"),
            std::vector<std::string>{"2026-03-20|NULL"});
}

TEST_F(CreditNotesTest, TheCreditLimitCountsDraftsAndNamesTheThreeAmounts) {
  std::string invoice = invoice_with_status("sent", 12100);
  credit(invoice, 2000);
  const std::string refusal =
      "Je kunt niet meer crediteren dan het factuurbedrag van € 121,00. Al gecrediteerd (inclusief concepten): "
      "€ 20,00. Nog te crediteren: € 101,00.";
  // 12100 − 2000 leaves 10100, so this is one cent too many. The refusal stores nothing, which is
  // why the full 10100 still fits in the next step.
  EXPECT_EQ(create_error(invoice, {one(10101)}), refusal);
  EXPECT_EQ(create_error(invoice, {one(10100)}), "<ok>");  // exactly the rest
  // The accepted 10100 is now counted too: 2000 + 10100 = 12100, so even one cent is refused.
  EXPECT_EQ(create_error(invoice, {one(1)}),
            "Je kunt niet meer crediteren dan het factuurbedrag van € 121,00. Al gecrediteerd (inclusief concepten): "
            "€ 121,00. Nog te crediteren: € 0,00.");

  // Replacing lines leaves the credit note's own old total out.
  std::string full = invoice_with_status("sent", 5000);
  std::string note = credit(full, 5000);
  // The credit note already takes up the whole invoice. If its old 5000 were counted next to the
  // new 5000, saving it unchanged would be refused.
  EXPECT_EQ(error_of(update_credit_note_lines(conn(), note, {one(5000)})), "<ok>");
  // The message leaves the note's own amount out as well: € 0,00 credited, although 5000 is
  // stored.
  EXPECT_EQ(error_of(update_credit_note_lines(conn(), note, {one(5001)})),
            "Je kunt niet meer crediteren dan het factuurbedrag van € 50,00. Al gecrediteerd (inclusief concepten): "
            "€ 0,00. Nog te crediteren: € 50,00.");

  // An invoice already over-credited (stored that way) shows nothing left, not a negative rest.
  exec("UPDATE invoices SET total = 4000 WHERE id = '" + full + "'");
  // The invoice total is now below what has been credited: 4000 − 5000 = −1000, which the message
  // shows as € 0,00.
  EXPECT_EQ(create_error(full, {one(1)}),
            "Je kunt niet meer crediteren dan het factuurbedrag van € 40,00. Al gecrediteerd (inclusief concepten): "
            "€ 50,00. Nog te crediteren: € 0,00.");
}

// The editor's room is the list's `creditable` (its own stored amount added
// back while it edits a draft): the limit lets exactly that much through.
TEST_F(CreditNotesTest, WhatTheListSaysMayBeCreditedIsWhatTheLimitLetsThrough) {
  struct Case {
    const char* name;
    const char* status;
    // A draft has to be the last entry of its case, because the own amount is read from the back
    // of this list further down.
    std::vector<std::pair<int64_t, bool>> credits;  // total, sent
  } cases[] = {
      {"nothing credited yet", "sent", {}},
      {"a sent and a draft credit note", "sent", {{2100, true}, {3000, false}}},
      {"paid, partly credited", "paid", {{100, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string invoice = invoice_with_status(c.status, 12100);
    std::string draft;
    for (const auto& [total, sent] : c.credits) {
      std::string note = credit(invoice, total);
      if (sent) {
        ASSERT_TRUE(update_credit_note_status(conn(), note, "sent").ok());
      } else {
        draft = note;
      }
    }
    // Read after all credits of the case are stored. With 2100 sent and 3000 in draft on 12100,
    // the room is 12100 − 5100 = 7000.
    auto listed = get_invoices(conn());
    ASSERT_TRUE(listed.ok()) << listed.error();
    auto it = std::find_if(listed->begin(), listed->end(), [&](const Invoice& i) { return i.id == invoice; });
    ASSERT_NE(it, listed->end());
    ASSERT_TRUE(it->creditable.has_value());
    const int64_t room = *it->creditable;
    ASSERT_GT(room, 0);

    // A draft being edited may take the room and its own stored amount.
    if (!draft.empty()) {
      // The draft's stored amount is added back to the room: in the case with 3000 in draft, 7000
      // + 3000 = 10000 passes and 10001 does not.
      const int64_t own = c.credits.back().first;
      EXPECT_NE(error_of(update_credit_note_lines(conn(), draft, {one(room + own + 1)})), "<ok>");
      EXPECT_EQ(error_of(update_credit_note_lines(conn(), draft, {one(room + own)})), "<ok>");
      // Puts the draft back to its own amount. Without this the draft would hold all the room, and
      // the new credit note below would be refused.
      ASSERT_EQ(error_of(update_credit_note_lines(conn(), draft, {one(own)})), "<ok>");
    }
    // rfind with position 0 matches only at the very start, so this checks how the refusal begins
    // without repeating its amounts.
    EXPECT_EQ(create_error(invoice, {one(room + 1)}).rfind("Je kunt niet meer crediteren", 0), 0u);
    EXPECT_EQ(create_error(invoice, {one(room)}), "<ok>");
  }
}

TEST_F(CreditNotesTest, AFullCreditOfAnInvoiceMadeByTheSameRuleNeverExceedsIt) {
  // 1,5 × € 10,03 at 21 %: the editor stores 1505 + 316 = 1821 by the one line rule.
  Invoice i = draft_invoice();
  i.subtotal = 1505;
  i.vat_total = 316;
  i.total = 1821;
  std::string invoice = create_invoice(i, {line<InvoiceLine>("Uren", 1.5, 1003, 21, 1505)});
  ASSERT_TRUE(update_invoice_status(conn(), invoice, "sent").ok());
  // No line total is given here, so the command has to reach the invoice's amount itself: 1.5 ×
  // 1003 = 1504.5 rounds to 1505, and 21 % of that is 316.05, so 316. One cent more in either step
  // would go over the limit and be refused.
  auto made = create_credit_note_with_lines(conn(), request(invoice, {line<CreditNoteLine>("Uren", 1.5, 1003, 21)}));
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made->total, 1821);
}

TEST_F(CreditNotesTest, AmountsThatDoNotFitAreRefusedBeforeANumberIsDrawn) {
  // An invoice of 12100 could not carry these amounts anyway. That they get the "te groot" text
  // and not the credit limit's shows that the size is checked first.
  std::string invoice = invoice_with_status("sent", 12100);
  const std::string too_big = "Het bedrag is te groot.";
  // The cases go over the bound in different places. 2^53 − 1 gets there once VAT is added, and
  // two lines of 2^52 each get there only as a sum, so checking single lines would not be enough.
  struct Case {
    const char* name;
    std::vector<CreditNoteLine> lines;
  } cases[] = {
      {"huge quantity", {line<CreditNoteLine>("Uren", 1e300, 100)}},
      {"largest price", {line<CreditNoteLine>("Uren", 1, INT64_MAX)}},
      {"price plus VAT beyond the bound", {line<CreditNoteLine>("Uren", 1, (int64_t{1} << 53) - 1, 21)}},
      {"a sum beyond the bound", {line<CreditNoteLine>("A", 1, int64_t{1} << 52, 0), line<CreditNoteLine>("B", 1, int64_t{1} << 52, 0)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(create_error(invoice, k.lines), too_big);
  }
  // No counter row exists yet, and the credit note made next is indeed number 0001.
  EXPECT_EQ(count("credit_note_sequences"), 0);
  std::string note = credit(invoice, 100);
  EXPECT_EQ(error_of(update_credit_note_lines(conn(), note, {line<CreditNoteLine>("Uren", 1e300, 100)})), too_big);
  EXPECT_EQ(scalar("SELECT credit_note_number FROM credit_notes"), "CN-2026-0001");
}

TEST_F(CreditNotesTest, NumbersRunPerCompanyAndYearOfTheirDateWithoutGaps) {
  Invoice dated = draft_invoice();
  // Dated in 2025 and for a large amount, so that credit notes dated in three different years pass
  // the date check and stay under the limit.
  dated.invoice_date = "2025-12-01";
  std::string invoice = create_invoice(dated, {line<InvoiceLine>("Werk", 1, 1000000, 0)});
  ASSERT_TRUE(update_invoice_status(conn(), invoice, "sent").ok());
  auto number = [&](const std::string& id) {
    return scalar("SELECT credit_note_number FROM credit_notes WHERE id = '" + id + "'");
  };
  auto credit_dated = [&](const std::string& date) {
    auto made = create_credit_note_with_lines(conn(), request(invoice, {one(100)}, date));
    EXPECT_TRUE(made.ok()) << made.error();
    return made ? made->id : std::string();
  };
  // A counter an earlier release left (157 drawn in 2025, none of them
  // there) holds no number; it only goes up, so that release, counting on
  // from it, never draws one given here.
  exec(std::string("INSERT INTO credit_note_sequences (company_id, year, last_number) VALUES ('") + db::kCompanyId +
       "', 2025, 157)");
  // The first credit note of 2026 starts at 0001; the 157 stored for 2025 plays no part in another
  // year.
  EXPECT_EQ(number(credit(invoice, 100)), "CN-2026-0001");
  std::string second = credit(invoice, 100);
  EXPECT_EQ(number(second), "CN-2026-0002");
  std::string third = credit(invoice, 100);
  // Deletes the middle one of three, so the next credit note has to fill the gap at 0002 and not
  // go on to 0004. The third keeps the number it has.
  ASSERT_TRUE(delete_credit_note(conn(), second).ok());
  // The number of a deleted draft that never left the program is the next one's.
  EXPECT_EQ(number(credit(invoice, 100)), "CN-2026-0002");
  EXPECT_EQ(number(third), "CN-2026-0003");

  // A failed insert or a refusal draws no number: the next one follows on.
  fail_lines_named_boom();
  // Three ways to fail after 0003: the database aborts on a line, the date lies before the
  // invoice, and the amount is above the limit. The 0004 further down shows that none of them used
  // up a number.
  EXPECT_EQ(create_error(invoice, {line<CreditNoteLine>("boom", 1, 100)}), "boom");
  EXPECT_EQ(create_error(invoice, {one(100)}, "2025-11-30"),
            "De creditnotadatum (2025-11-30) ligt vóór de factuurdatum (2025-12-01). Een creditnota kan niet eerder "
            "zijn dan de factuur die hij corrigeert.");
  EXPECT_EQ(create_error(invoice, {one(2000000)}).substr(0, 17), "Je kunt niet meer");
  // Four were made and one was deleted, each with a single line; the failed attempts left nothing
  // in either table.
  EXPECT_EQ(count("credit_notes"), 3);
  EXPECT_EQ(count("credit_note_lines"), 3);
  EXPECT_EQ(number(credit(invoice, 100)), "CN-2026-0004");

  // At 00:30 on 1 January in Amsterdam (23:30 UTC on 31 December) the
  // number takes the year of the credit note's own date.
  at(utc(2026, 12, 31, 23, 30));
  EXPECT_EQ(number(credit_dated("2027-01-01")), "CN-2027-0001");
  // 0001 and not 0158: the number follows from the credit notes that exist in that year, not from
  // the stored counter.
  EXPECT_EQ(number(credit_dated("2025-12-31")), "CN-2025-0001");
  EXPECT_EQ(number(credit_dated("2026-12-31")), "CN-2026-0005");
  // The counter of 2025 stays at 157 although 0001 was just given, because it is not lowered. The
  // other years stand at their highest number, 5 and 1.
  EXPECT_EQ(rows("SELECT year, last_number FROM credit_note_sequences ORDER BY year"),
            (std::vector<std::string>{"2025|157", "2026|5", "2027|1"}));
}

TEST_F(CreditNotesTest, ASentCreditNoteIsNeitherEditedNorDeleted) {
  std::string invoice = invoice_with_status("sent");
  std::string note = credit(invoice, 100);
  at(utc(2026, 3, 11, 8));
  ASSERT_TRUE(update_credit_note_status(conn(), note, "sent").ok());
  // Marking it sent again a day later is accepted but changes nothing: sent_at keeps the first
  // moment.
  at(utc(2026, 3, 12, 8));
  ASSERT_TRUE(update_credit_note_status(conn(), note, "sent").ok());
  EXPECT_EQ(scalar("SELECT sent_at FROM credit_notes"), "2026-03-11T08:00:00+00:00");

  EXPECT_EQ(error_of(update_credit_note(conn(), {note, "2026-03-06", std::nullopt})), kSentCreditNoteText);
  EXPECT_EQ(error_of(update_credit_note_lines(conn(), note, {one(50)})), kSentCreditNoteLinesText);
  EXPECT_EQ(error_of(delete_credit_note(conn(), note)), kCreditNoteDeleteRefusedText);

  // A word that is not a status is refused by name, whereas an unknown credit note gets the
  // not-found text for either valid status.
  EXPECT_EQ(error_of(update_credit_note_status(conn(), note, "verzonden")), "Onbekende status: verzonden.");
  for (const char* status : {"sent", "draft"}) {
    SCOPED_TRACE(status);
    EXPECT_EQ(error_of(update_credit_note_status(conn(), "no-such-credit-note", status)), kCreditNoteNotFoundText);
  }
  EXPECT_EQ(error_of(update_credit_note(conn(), {"no-such-credit-note", "2026-03-06", std::nullopt})),
            kCreditNoteNotFoundText);
  EXPECT_EQ(error_of(update_credit_note_lines(conn(), "no-such-credit-note", {one(1)})), kCreditNoteNotFoundText);
  EXPECT_EQ(error_of(delete_credit_note(conn(), "no-such-credit-note")), kCreditNoteNotFoundText);

  // Back to draft is refused; stored as draft all the same (by an older
  // version of the program), its content is still final: once sent, its
  // sent_at keeps it from being changed or deleted.
  const auto before = rows("SELECT * FROM credit_notes");
  const auto before_lines = rows("SELECT * FROM credit_note_lines");
  EXPECT_EQ(error_of(update_credit_note_status(conn(), note, "draft")), kCreditNoteStatusBackText);
  EXPECT_EQ(rows("SELECT * FROM credit_notes"), before);
  // Sets the status behind the command's back and leaves sent_at filled, so the refusals that
  // follow can rest only on sent_at and no longer on the status.
  exec("UPDATE credit_notes SET status = 'draft'");
  EXPECT_EQ(error_of(update_credit_note(conn(), {note, "2026-03-06", std::nullopt})), kSentCreditNoteText);
  EXPECT_EQ(error_of(update_credit_note_lines(conn(), note, {one(50)})), kSentCreditNoteLinesText);
  EXPECT_EQ(error_of(delete_credit_note(conn(), note)), kCreditNoteDeleteRefusedText);
  EXPECT_EQ(rows("SELECT status FROM credit_notes"), std::vector<std::string>{"draft"});
  // Undoes the direct change, so that the rows can be compared in full with those from before the
  // refused attempts.
  exec("UPDATE credit_notes SET status = 'sent'");
  EXPECT_EQ(rows("SELECT * FROM credit_notes"), before);
  EXPECT_EQ(rows("SELECT * FROM credit_note_lines"), before_lines);
}

// A sent credit note stays sent, and so in the VAT return of its period.
TEST_F(CreditNotesTest, ASentCreditNoteStaysSentAndInItsVatReturn) {
  std::string invoice = invoice_with_status("sent");
  std::string note = credit(invoice, 100);
  // Asks for the first quarter of 2026, in which the credit note's date falls, and answers the
  // identifiers of the credit notes in the return.
  auto vat_notes = [&] {
    auto docs = get_vat_documents(conn(), "2026-01-01", "2026-03-31");
    EXPECT_TRUE(docs.ok()) << docs.error();
    std::vector<std::string> ids;
    if (docs) {
      for (const CreditNote& c : docs->credit_notes) ids.push_back(c.id);
    }
    return ids;
  };
  // As a draft the credit note is not part of the return, even though its date lies in the period.
  EXPECT_EQ(vat_notes(), std::vector<std::string>{});
  ASSERT_TRUE(update_credit_note_status(conn(), note, "sent").ok());
  ASSERT_EQ(vat_notes(), std::vector<std::string>{note});
  const auto before = rows("SELECT * FROM credit_notes");
  struct Case {
    const char* word;
    const char* answer;
  } cases[] = {{"draft", kCreditNoteStatusBackText}, {"sent", "<ok>"}, {"cancelled", "Onbekende status: cancelled."}};
  // Each word, refused or accepted, must leave the row exactly as it was, sent_at included, and
  // the credit note in the return. "cancelled" is a status of invoices but not of credit notes.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.word);
    EXPECT_EQ(error_of(update_credit_note_status(conn(), note, k.word)), k.answer);
    EXPECT_EQ(rows("SELECT * FROM credit_notes"), before);
    EXPECT_EQ(vat_notes(), std::vector<std::string>{note});
  }
  // A draft may be set to draft again.
  std::string draft = credit(invoice, 100);
  // The way back to draft is closed only to a credit note that was sent; for one that is still a
  // draft it is a change to nothing new.
  EXPECT_EQ(error_of(update_credit_note_status(conn(), draft, "draft")), "<ok>");
}

// The editor asks before its first write what the save would refuse: the
// check answers exactly the save's own refusal, in the save's order, and
// writes nothing; content the save takes passes.
TEST_F(CreditNotesTest, TheCheckAnswersWhatTheSaveWouldRefuseAndWritesNothing) {
  const std::string invoice = invoice_with_status("sent");  // 121,00, dated 2026-03-02
  // With the two below, 2000 + 700 + 100 = 2800 of 12100 is taken, which leaves 9300 for a new
  // credit note and 9300 + 700 = 10000 for the draft.
  credit(invoice, 2000);
  const std::string draft = credit(invoice, 700);  // dated 2026-03-05
  const std::string sent = credit(invoice, 100);
  ASSERT_TRUE(update_credit_note_status(conn(), sent, "sent").ok());
  const std::string early =
      "De creditnotadatum (2026-03-01) ligt vóór de factuurdatum (2026-03-02). Een creditnota kan niet eerder zijn "
      "dan de factuur die hij corrigeert.";
  const std::string nothing = "De regel \"Kleinigheid\" komt uit op € 0,00. Verhoog het aantal of de prijs.";
  const std::string over_new =
      "Je kunt niet meer crediteren dan het factuurbedrag van € 121,00. Al gecrediteerd (inclusief concepten): "
      "€ 28,00. Nog te crediteren: € 93,00.";
  // The draft's own 7,00 is left out: 93,00 + 7,00 remain for it.
  const std::string over_draft =
      "Je kunt niet meer crediteren dan het factuurbedrag van € 121,00. Al gecrediteerd (inclusief concepten): "
      "€ 21,00. Nog te crediteren: € 100,00.";
  const std::vector<CreditNoteLine> small = {line<CreditNoteLine>("Uren", 1, 100),
                                             line<CreditNoteLine>(" Kleinigheid ", 0.004, 100)};
  // Includes the counter table, so a check that draws a number would be caught as well.
  auto all_rows = [&] {
    return std::vector{rows("SELECT * FROM credit_notes ORDER BY id"),
                       rows("SELECT * FROM credit_note_lines ORDER BY id"),
                       rows("SELECT * FROM credit_note_sequences")};
  };

  // Exactly one of invoice and note is filled in per case. The cases share one database and are
  // saved for real, so their order matters: an accepted one uses up room and would change the
  // amounts in the messages after it.
  struct Case {
    const char* name;
    std::string invoice;  // a new credit note on it, or empty
    std::string note;     // the stored credit note, or empty
    std::string date;
    std::vector<CreditNoteLine> lines;
    std::string text;
  } cases[] = {
      {"a line that comes to nothing", invoice, "", "2026-03-05", small, nothing},
      {"a price of nothing", invoice, "", "2026-03-05", {line<CreditNoteLine>("Uren", 1, 0)}, kLinePriceText},
      {"no lines", invoice, "", "2026-03-05", {}, kNoCreditNoteLinesText},
      {"a date that does not exist", invoice, "", "2026-02-30", {one(100)}, kCreditNoteDateInvalidText},
      {"a date before the invoice", invoice, "", "2026-03-01", {one(100)}, early},
      {"the lines before the date", invoice, "", "2026-03-01", small, nothing},
      {"more than remains", invoice, "", "2026-03-05", {one(9301)}, over_new},
      {"a draft invoice", invoice_with_status("draft"), "", "2026-03-05", {one(100)}, kInvoiceNotCreditableText},
      {"no such invoice", "no-such-invoice", "", "2026-03-05", {one(100)}, kOriginalInvoiceNotFoundText},
      {"the draft dated before the invoice", "", draft, "2026-03-01", {one(100)}, early},
      {"the date before the lines of the draft", "", draft, "2026-03-01", small, early},
      {"a line of the draft that comes to nothing", "", draft, "2026-03-05", small, nothing},
      {"the draft above what remains for it", "", draft, "2026-03-05", {one(10001)}, over_draft},
      {"a sent credit note", "", sent, "2026-03-05", {one(100)}, kSentCreditNoteText},
      {"no such credit note", "", "no-such-credit-note", "2026-03-05", {one(100)}, kCreditNoteNotFoundText},
      // Last: these two are saved, the new one with exactly what remains.
      {"a new one of all that remains", invoice, "", "2026-03-02", {one(9300)}, "<ok>"},
      {"the draft after it, with its own amount", "", draft, "2026-03-06", {one(700)}, "<ok>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Taken anew in each round, because the save at the end of the round before may have written
    // something.
    const auto before = all_rows();
    // The table writes "none" as an empty string; the check must receive an absent value instead.
    const OptText invoice_id = k.invoice.empty() ? OptText{} : OptText{k.invoice};
    const OptText note_id = k.note.empty() ? OptText{} : OptText{k.note};
    EXPECT_EQ(error_of(check_credit_note(conn(), invoice_id, note_id, k.date, k.lines)), k.text);
    EXPECT_EQ(all_rows(), before);
    // The save, as the editor makes it, gives the same answer.
    std::string saved;
    if (invoice_id) {
      saved = create_error(k.invoice, k.lines, k.date);
    } else {
      // A stored credit note is saved in two steps, first its date and then its lines. That is why
      // a wrong date answers before a wrong line here, while for a new credit note the lines come
      // first.
      saved = error_of(update_credit_note(conn(), {k.note, k.date, std::nullopt}));
      if (saved == "<ok>") saved = error_of(update_credit_note_lines(conn(), k.note, k.lines));
    }
    EXPECT_EQ(saved, k.text);
  }
}

TEST_F(CreditNotesTest, TheCheckIsOneCommandForANewOrAStoredCreditNote) {
  const std::string invoice = invoice_with_status("sent");
  const std::string draft = credit(invoice, 700);
  std::string lines = "[";
  records::write(lines, one(100));
  lines += "]";
  // Closes the object that each case opens: the cases below hold only the start of the JSON, with
  // the identifiers and without the final brace.
  const std::string rest = ",\"creditNoteDate\":\"2026-03-05\",\"lines\":" + lines + "}";
  // Exactly one identifier must be given. Both together, or a null with nothing beside it, get the
  // text about the arguments; a check that passes answers null.
  struct Case {
    std::string ids;
    bool ok;
    std::string json;
  } cases[] = {
      {"{\"invoiceId\":\"" + invoice + "\"", true, "null"},
      {"{\"creditNoteId\":\"" + draft + "\"", true, "null"},
      {"{\"invoiceId\":\"no-such-invoice\"", false, std::string("\"") + kOriginalInvoiceNotFoundText + "\""},
      {"{\"invoiceId\":\"" + invoice + "\",\"creditNoteId\":\"" + draft + "\"", false,
       std::string("\"") + kCheckCreditNoteArgumentsText + "\""},
      {"{\"invoiceId\":null", false, std::string("\"") + kCheckCreditNoteArgumentsText + "\""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ids);
    auto answer = call("check_credit_note", k.ids + rest);
    EXPECT_EQ(answer.ok, k.ok);
    EXPECT_EQ(answer.json, k.json);
  }
}

TEST_F(CreditNotesTest, ReplacingLinesIsAllOrNothingAndNeverLeavesNone) {
  std::string invoice = invoice_with_status("sent");
  std::string note = credit(invoice, 700);
  // An empty list is refused and not read as "remove all lines"; the comparison further down still
  // finds the old one.
  EXPECT_EQ(error_of(update_credit_note_lines(conn(), note, {})), kNoCreditNoteLinesText);
  fail_lines_named_boom();
  // The first new line is valid and the second aborts, so the write is stopped halfway. What was
  // already replaced has to be rolled back, or the note would end up with other lines than its
  // totals.
  EXPECT_EQ(error_of(update_credit_note_lines(conn(), note, {one(100), line<CreditNoteLine>("boom", 1, 100)})),
            "boom");
  EXPECT_EQ(rows("SELECT description, total FROM credit_note_lines"), std::vector<std::string>{"Correctie|700"});
  // The totals on the credit note itself must have stayed with the old line too.
  EXPECT_EQ(rows("SELECT subtotal, vat_total, total FROM credit_notes"), std::vector<std::string>{"700|0|700"});

  // The given total of 1 is ignored here as well: 3 × 1250 = 3750, and 9 % of that is 337.5, which
  // rounds to 338, so 4088 in all. The trigger is still in place but does not match this
  // description.
  ASSERT_TRUE(update_credit_note_lines(conn(), note, {line<CreditNoteLine>("Nieuw", 3, 1250, 9, 1)}).ok());
  EXPECT_EQ(rows("SELECT description, total FROM credit_note_lines"), std::vector<std::string>{"Nieuw|3750"});
  EXPECT_EQ(rows("SELECT subtotal, vat_total, total FROM credit_notes"), std::vector<std::string>{"3750|338|4088"});
}

}  // namespace
}  // namespace brevaan::document_tests
