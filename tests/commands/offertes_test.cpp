// Quotes against a real administration: numbering, recomputed totals, the
// effective status "verlopen", the transitions and their events, archiving,
// deleting, rewriting, duplicating, converting into an invoice, the default
// texts and the open-quote figures.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "commands/company.h"
#include "commands/invoices.h"
#include "commands/offertes.h"
#include "database/open.h"
#include "documents_support.h"
#include "pdf_data/loaders.h"

namespace brevaan::document_tests {
namespace {

// The tests build quotes with the fixture's helpers, move the pinned clock with at(), call a
// command and then read the outcome back, often with plain SQL, so that the stored rows are
// checked and not just the returned record. The clock matters because the effective status, the
// dates of copies and invoices and the times of events follow from it. It stands at 12:00 UTC on
// 10 March 2026 until a test moves it. The helpers below read one fact of a quote or bring a quote
// into a starting state.
class OffertesTest : public DocumentsTest {
 protected:
  std::string number_of(const std::string& id) {
    return scalar("SELECT offerte_number FROM offertes WHERE id = '" + id + "'");
  }
  // A failed load gives its error text in place of a status, so the comparison in the test fails
  // and prints the cause.
  std::string effective(const std::string& id) {
    auto o = get_offerte(conn(), id);
    return o ? o->effective_status : o.error();
  }
  // Gives one text per event, with the columns joined by '|' and a NULL spelled out. Sorting by id
  // keeps the order of writing where two events share a time, as happens in the archiving test at
  // 13:00.
  std::vector<std::string> events(const std::string& id) {
    return rows("SELECT event_type, old_value, new_value, event_at FROM offerte_events WHERE offerte_id = '" + id +
                "' ORDER BY id");
  }
  // Starts from the stored quote, so a test changes just the fields it is about. ASSERT_TRUE needs
  // a function that returns void, hence EXPECT_TRUE and the empty quote as fallback: a failed load
  // is reported and the helper still returns.
  UpdateOfferteRequest rewrite(const std::string& id, std::vector<OfferteLine> lines) {
    auto o = get_offerte(conn(), id);
    EXPECT_TRUE(o.ok());
    return UpdateOfferteRequest{o ? *o : Offerte{}, std::move(lines)};
  }
  // Conversion takes quotes in this status and no other, so the invoice tests start from here.
  std::string accepted() {
    std::string id = create_offerte();
    offerte_to(id, "geaccepteerd");
    return id;
  }
};

TEST_F(OffertesTest, CreateComputesTheTotalsAndStartsAConcept) {
  at(utc(2026, 3, 10, 9, 30));
  // Pins the id the new quote receives, so the whole record can be compared in one go.
  clock::ScopedUuidSequence ids({"0ff00000-0000-4000-8000-000000000001"});
  CreateOfferteRequest r;
  r.offerte = {db::kCompanyId, kBusiness, kContact, "2026-03-01", "2026-03-31", "Website", "Inleiding", "Slot",
               "Notitie"};
  // The first line comes to 1.5 x 1999 = 2998.5, which is rounded up to 2999. The second has no
  // description and a negative price, and neither is a reason to refuse it.
  r.lines = {line<OfferteLine>("Ontwerp", 1.5, 1999, 21, 1), line<OfferteLine>("", 1, -500, 0, 7)};
  auto made = create_offerte_with_lines(conn(), r);
  ASSERT_TRUE(made.ok()) << made.error();
  Offerte want;
  want.id = "0ff00000-0000-4000-8000-000000000001";
  want.company_id = db::kCompanyId;
  want.business_id = kBusiness;
  want.contact_id = kContact;
  want.offerte_number = "OFF-2026-001";
  want.offerte_date = "2026-03-01";
  want.valid_until = "2026-03-31";
  want.status = "concept";
  want.effective_status = "concept";
  want.subject = "Website";
  want.intro_text = "Inleiding";
  want.outro_text = "Slot";
  want.subtotal = 2999 - 500;  // a discount line (a negative price) counts as it is
  // 21% of 2999 is 629.79, rounded to 630; the discount line has a rate of 0 and takes nothing off
  // the VAT. The total is then 2499 + 630 = 3129.
  want.vat_total = 630;
  want.total = 3129;
  want.notes = "Notitie";
  want.created_at = "2026-03-10T09:30:00+00:00";
  want.updated_at = want.created_at;
  EXPECT_EQ(*made, want);
  // Loading the quote again must give the same record as the create returned, computed fields
  // included.
  auto read = get_offerte(conn(), want.id);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, want);
  // Lines written in one go can share a created_at, so rowid settles their order.
  EXPECT_EQ(rows("SELECT description, total FROM offerte_lines ORDER BY created_at, rowid"),
            (std::vector<std::string>{"Ontwerp|2999", "|-500"}));

  // A quote without lines is refused, also when the rest of the request is valid.
  r.lines.clear();
  EXPECT_EQ(error_of(create_offerte_with_lines(conn(), r)), kNoOfferteLinesText);
}

TEST_F(OffertesTest, NumbersRunPerCompanyAndYearOfTheirDateAndOnlyWithAStoredQuote) {
  std::string first = create_offerte();
  EXPECT_EQ(number_of(first), "OFF-2026-001");
  std::string second = create_offerte();
  ASSERT_TRUE(delete_offerte(conn(), second).ok());
  // The number of a deleted concept that never left the program is the next one's.
  EXPECT_EQ(number_of(create_offerte()), "OFF-2026-002");

  // A refused create (an unknown relation, three times) draws no number.
  CreateOfferteRequest stray;
  stray.offerte.company_id = db::kCompanyId;
  stray.offerte.business_id = "no-such-relation";
  stray.offerte.offerte_date = "2026-03-01";
  stray.offerte.valid_until = "2026-04-01";
  // The lines are valid here, so the unknown relation is the one reason for the refusal. Had the
  // three attempts drawn numbers, the next quote would have been OFF-2026-006 instead of 003.
  stray.lines = {line<OfferteLine>("Ontwerp", 1, 100)};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(error_of(create_offerte_with_lines(conn(), stray)), kUnknownRelationText);
  EXPECT_EQ(number_of(create_offerte()), "OFF-2026-003");

  // The thousandth of a year; the year's counter follows the numbers.
  exec(std::string("WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
                   "INSERT INTO offertes (id, company_id, business_id, offerte_number, offerte_date, valid_until) "
                   "SELECT 'seed' || i, '") +
       db::kCompanyId + "', '" + kBusiness + "', printf('OFF-2026-%03d', i), '2026-03-01', '2026-04-01' FROM n");
  EXPECT_EQ(number_of(create_offerte()), "OFF-2026-1000");
  // 00:30 on 1 January in Amsterdam, 23:30 UTC the day before: the number
  // takes the year of the quote's own date.
  at(utc(2026, 12, 31, 23, 30));
  CreateOfferteRequest new_year = stray;
  new_year.offerte.business_id = kBusiness;
  new_year.offerte.offerte_date = "2027-01-01";
  new_year.offerte.valid_until = "2027-01-31";
  auto made = create_offerte_with_lines(conn(), new_year);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made->offerte_number, "OFF-2027-001");
  // Each year has its own row: starting 2027 at 1 leaves the 1000 of 2026 as it was.
  EXPECT_EQ(rows("SELECT year, last_number FROM offerte_sequences ORDER BY year"),
            (std::vector<std::string>{"2026|1000", "2027|1"}));
}

// A sent quote expires by the user's own day: after midnight in Amsterdam
// it reads "verlopen" in the list, on its own and in its PDF's data, while
// the UTC date is still its last day.
TEST_F(OffertesTest, ASentQuoteExpiresByTheUsersOwnDay) {
  at(utc(2026, 3, 10, 22, 0));  // 23:00 in Amsterdam
  // The last day itself still counts: at 23:00 on 10 March a quote valid until 10 March is open.
  std::string id = create_offerte("2026-03-10");
  offerte_to(id, "verstuurd");
  EXPECT_EQ(effective(id), "verstuurd");
  at(utc(2026, 3, 10, 23, 30));  // 00:30 on 11 March in Amsterdam, still 10 March by UTC
  EXPECT_EQ(effective(id), "verlopen");
  auto listed = get_offertes(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed->at(0).effective_status, "verlopen");
  auto pdf_data = pdf::load_offerte_pdf_data(conn(), id);
  ASSERT_TRUE(pdf_data.ok()) << pdf_data.error();
  EXPECT_EQ(pdf_data->offerte.effective_status, "verlopen");
  // The function is given no time, so it has to read the same pinned clock as the queries. If it
  // and the SQL disagreed on the day, the list and a single quote could show different statuses.
  EXPECT_EQ(effective_offerte_status("verstuurd", "2026-03-10"), "verlopen");
}

// Expiry is derived and not stored: the status column stays "verstuurd" while the effective status
// decides which transitions are open. A late acceptance is refused, a late rejection goes through.
TEST_F(OffertesTest, ASentQuotePastItsLastDayReadsAsExpiredAndMayOnlyBeRejected) {
  at(utc(2026, 3, 10, 22, 0));  // 23:00 in Amsterdam; still 10 March by UTC
  std::string id = create_offerte("2026-03-10");
  offerte_to(id, "verstuurd");
  EXPECT_EQ(effective(id), "verstuurd");
  std::string with_time = create_offerte("2026-03-09");
  // Set with SQL after the create, to get a date with a time behind it. As text,
  // "2026-03-09T12:00" sorts after "2026-03-09" and before "2026-03-10".
  exec("UPDATE offertes SET valid_until = '2026-03-09T12:00' WHERE id = '" + with_time + "'");
  // A stored date longer than the day: still valid on the 9th...
  offerte_to(with_time, "verstuurd");
  EXPECT_EQ(effective(with_time), "verlopen");  // ...but not on the 10th

  at(utc(2026, 3, 11, 0, 0));
  // Both quotes are sent and expired by now, so the checks on the first entry hold whichever of
  // the two the list puts first.
  auto listed = get_offertes(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed->at(0).status, "verstuurd");
  EXPECT_EQ(listed->at(0).effective_status, "verlopen");
  // The text names the effective status, "verlopen", and not the stored "verstuurd".
  EXPECT_EQ(error_of(update_offerte_status(conn(), id, "geaccepteerd")),
            "Statusovergang van 'verlopen' naar 'geaccepteerd' is niet toegestaan.");
  ASSERT_TRUE(update_offerte_status(conn(), id, "afgewezen").ok());
  auto log = events(id);
  // Two events, the sending and the rejection: a quote that expires by the passing of time logs
  // nothing. The rejection does record "verlopen" as its old value, although that status was not
  // in the table.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "status_changed|verlopen|afgewezen|2026-03-11T00:00:00+00:00");
  EXPECT_EQ(scalar("SELECT updated_at FROM offertes WHERE id = '" + id + "'"), "2026-03-11T00:00:00+00:00");
}

TEST_F(OffertesTest, OnlyTheAllowedTransitionsAreWritten) {
  // A status to itself is refused as well, not accepted as a change without effect. "verlopen"
  // cannot be set because it follows from the date, and an unknown status gets the same refusal
  // text as a known one that is out of order.
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"concept", "verstuurd", true},      {"verstuurd", "geaccepteerd", true},
      {"verstuurd", "afgewezen", true},    {"concept", "concept", false},
      {"concept", "geaccepteerd", false},  {"verstuurd", "concept", false},
      {"geaccepteerd", "afgewezen", false}, {"afgewezen", "verstuurd", false},
      {"verstuurd", "verlopen", false},    {"concept", "onbekend", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.from) + " -> " + k.to);
    std::string id = create_offerte();
    offerte_to(id, k.from);
    // Quotes of earlier cases stay in the database with their events, so the check is on the
    // difference: one more after a transition, none after a refusal.
    const int64_t before = count("offerte_events");
    auto r = update_offerte_status(conn(), id, k.to);
    if (k.allowed) {
      EXPECT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(scalar("SELECT status FROM offertes WHERE id = '" + id + "'"), k.to);
      EXPECT_EQ(count("offerte_events"), before + 1);
    } else {
      EXPECT_EQ(error_of(r),
                std::string("Statusovergang van '") + k.from + "' naar '" + k.to + "' is niet toegestaan.");
      EXPECT_EQ(scalar("SELECT status FROM offertes WHERE id = '" + id + "'"), k.from);
      EXPECT_EQ(count("offerte_events"), before);
    }
  }
}

// A command on an unknown id is an error, but the two lookups that may rightly find nothing are
// not: the lines come back as an empty list and the quote behind an invoice as an empty optional.
// Archiving and unarchiving have texts of their own, which also cover a quote that is already in
// the wanted state.
TEST_F(OffertesTest, MissingQuotesAnswerTheirOwnTexts) {
  const std::string missing = "no-such-quote";
  EXPECT_EQ(error_of(update_offerte_status(conn(), missing, "verstuurd")), kOfferteNotFoundText);
  EXPECT_EQ(error_of(delete_offerte(conn(), missing)), kOfferteNotFoundText);
  EXPECT_EQ(error_of(archive_offerte(conn(), missing)), kOfferteNotFoundOrArchivedText);
  EXPECT_EQ(error_of(unarchive_offerte(conn(), missing)), kOfferteNotFoundOrNotArchivedText);
  EXPECT_EQ(error_of(get_offerte(conn(), missing)), kOfferteNotFoundText);
  EXPECT_EQ(error_of(duplicate_offerte(conn(), missing)), kOfferteNotFoundText);
  EXPECT_EQ(error_of(convert_offerte_to_invoice(conn(), missing, std::nullopt)), kOfferteNotFoundText);
  Offerte o;
  o.id = missing;
  EXPECT_EQ(error_of(update_offerte(conn(), {o, {line<OfferteLine>("x", 1, 1)}})), kOfferteNotFoundText);
  EXPECT_EQ(error_of(update_offerte(conn(), {o, {}})), kNoOfferteLinesText);  // the lines are checked first
  auto lines = get_offerte_lines(conn(), missing);
  ASSERT_TRUE(lines.ok());
  EXPECT_TRUE(lines->empty());
  auto from = get_offerte_for_invoice(conn(), "no-such-invoice");
  ASSERT_TRUE(from.ok()) << from.error();
  EXPECT_FALSE(from->has_value());
  EXPECT_EQ(count("offerte_events"), 0);
}

TEST_F(OffertesTest, ArchivingIsIndependentOfTheStatusAndLogsEachChangeOnce) {
  std::string id = create_offerte();
  offerte_to(id, "verstuurd");
  at(utc(2026, 3, 10, 13));
  ASSERT_TRUE(archive_offerte(conn(), id).ok());
  // The second call is refused instead of repeated, so archived_at keeps the first time and no
  // second event is written.
  EXPECT_EQ(error_of(archive_offerte(conn(), id)), kOfferteNotFoundOrArchivedText);
  EXPECT_EQ(scalar("SELECT archived_at FROM offertes"), "2026-03-10T13:00:00+00:00");
  ASSERT_TRUE(update_offerte_status(conn(), id, "geaccepteerd").ok());  // archived quotes still move
  at(utc(2026, 3, 10, 14));
  ASSERT_TRUE(unarchive_offerte(conn(), id).ok());
  EXPECT_EQ(error_of(unarchive_offerte(conn(), id)), kOfferteNotFoundOrNotArchivedText);
  EXPECT_EQ(events(id), (std::vector<std::string>{
                            "status_changed|concept|verstuurd|2026-03-10T12:00:00+00:00",
                            "offerte_archived|NULL|NULL|2026-03-10T13:00:00+00:00",
                            "status_changed|verstuurd|geaccepteerd|2026-03-10T13:00:00+00:00",
                            "offerte_unarchived|NULL|NULL|2026-03-10T14:00:00+00:00"}));
  // Unarchiving empties the mark and counts as a change of the quote, so updated_at moves to
  // 14:00.
  EXPECT_EQ(rows("SELECT archived_at, updated_at FROM offertes"),
            std::vector<std::string>{"NULL|2026-03-10T14:00:00+00:00"});
}

TEST_F(OffertesTest, OnlyConceptRejectedAndExpiredQuotesAreDeletedWithTheirLinesAndEvents) {
  // The effective status decides here too. With the clock on 10 March, a sent quote valid until
  // the 9th has expired and may go, while one valid until the 10th is still open and must stay.
  struct Case {
    const char* status;
    const char* valid_until;
    bool deletable;
  } cases[] = {
      {"concept", "2026-04-01", true},       {"afgewezen", "2026-04-01", true},
      {"verstuurd", "2026-03-09", true},     // expired
      {"verstuurd", "2026-03-10", false},    {"geaccepteerd", "2026-04-01", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.status) + " " + k.valid_until);
    std::string id = create_offerte(k.valid_until);
    offerte_to(id, k.status);
    // Archiving also writes an event, so even the quote that stayed a concept has one for the
    // deletion to remove.
    ASSERT_TRUE(archive_offerte(conn(), id).ok());  // the mark plays no part
    auto r = delete_offerte(conn(), id);
    const std::string where = " WHERE offerte_id = '" + id + "'";
    if (k.deletable) {
      EXPECT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM offertes WHERE id = '" + id + "'"), "0");
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM offerte_lines" + where), "0");
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM offerte_events" + where), "0");
    } else {
      EXPECT_EQ(error_of(r), kOfferteDeleteRefusedText);
      // The refusal has to come before anything is removed, so the quote's single line is still
      // there.
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM offerte_lines" + where), "1");
    }
  }
}

// The command takes the texts, dates and lines from the request, but keeps the stored number and
// status and works out the amounts itself.
TEST_F(OffertesTest, UpdateRewritesAConceptWithNewLinesAndComputedTotals) {
  std::string id = create_offerte("2026-03-01");  // a concept past its end date can still be edited
  UpdateOfferteRequest r = rewrite(id, {line<OfferteLine>("Nieuw", 3, 1250, 9, 1), line<OfferteLine>("Twee", 1, 1, 21, 1)});
  r.offerte.subject = "Ander onderwerp";
  r.offerte.valid_until = "2026-05-01";
  // These three values must be ignored. Were they taken over, an edit could renumber a quote, skip
  // the transitions and their events, or store a total that does not match the lines.
  r.offerte.offerte_number = "OFF-1999-999";
  r.offerte.status = "geaccepteerd";
  r.offerte.total = 1;
  at(utc(2026, 3, 10, 15));
  ASSERT_TRUE(update_offerte(conn(), r).ok());
  // 3 x 1250 + 1 x 1 = 3751. The VAT is 337.50 at 9% and 0.21 at 21%, stored as 338, which makes
  // the total 4089.
  EXPECT_EQ(rows("SELECT offerte_number, status, subject, valid_until, subtotal, vat_total, total, updated_at "
                 "FROM offertes"),
            std::vector<std::string>{"OFF-2026-001|concept|Ander onderwerp|2026-05-01|3751|338|4089|"
                                     "2026-03-10T15:00:00+00:00"});
  auto lines = get_offerte_lines(conn(), id);
  ASSERT_TRUE(lines.ok());
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ(lines->at(0).description, "Nieuw");
  EXPECT_EQ(lines->at(0).total, 3750);

  for (auto [status, until] : {std::pair{"verstuurd", "2026-03-01"}, std::pair{"geaccepteerd", "2026-04-01"}}) {
    SCOPED_TRACE(status);
    std::string sent = create_offerte(until);  // a sent one past its date (verlopen) as well
    offerte_to(sent, status);
    EXPECT_EQ(error_of(update_offerte(conn(), rewrite(sent, {line<OfferteLine>("x", 1, 1)}))), kOfferteNotConceptText);
  }

  // Makes the second new line fail after the first has gone in. A rewrite replaces the header and
  // the lines together, so a failure halfway must bring back both the old subject and the old
  // lines. The message of RAISE comes out as the command's error.
  exec("CREATE TEMP TRIGGER boom BEFORE INSERT ON offerte_lines WHEN NEW.description = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
  UpdateOfferteRequest failing = rewrite(id, {line<OfferteLine>("Goed", 1, 1), line<OfferteLine>("boom", 1, 1)});
  failing.offerte.subject = "Mislukt";
  EXPECT_EQ(error_of(update_offerte(conn(), failing)), "boom");
  EXPECT_EQ(scalar("SELECT subject FROM offertes WHERE id = '" + id + "'"), "Ander onderwerp");
  EXPECT_EQ(rows("SELECT description FROM offerte_lines WHERE offerte_id = '" + id + "' ORDER BY created_at, rowid"),
            (std::vector<std::string>{"Nieuw", "Twee"}));
}

// The amounts are worked out before the number is drawn, so a refusal leaves not even a counter
// row for the year.
TEST_F(OffertesTest, AmountsThatDoNotFitAreRefusedBeforeANumberIsDrawn) {
  CreateOfferteRequest r;
  r.offerte.company_id = db::kCompanyId;
  r.offerte.business_id = kBusiness;
  r.offerte.offerte_date = "2026-03-01";
  r.offerte.valid_until = "2026-04-01";
  r.lines = {line<OfferteLine>("Veel", 1e300, 100)};
  EXPECT_EQ(error_of(create_offerte_with_lines(conn(), r)), "Het bedrag is te groot.");
  EXPECT_EQ(count("offerte_sequences"), 0);
  std::string id = create_offerte();
  // The price itself still fits in 64 bits, but there is no room left to add the VAT to it.
  EXPECT_EQ(error_of(update_offerte(conn(), rewrite(id, {line<OfferteLine>("Duur", 1, INT64_MAX)}))),
            "Het bedrag is te groot.");
}

TEST_F(OffertesTest, DuplicateCopiesAnyQuoteIntoANewConceptDatedByTheLocalCalendar) {
  std::string source = create_offerte();
  // The three lines have to go in while the quote is a concept, as an accepted one can no longer
  // be rewritten. It is then accepted, invoiced and archived, so that the copy has a status, an
  // invoice link and an archive mark it must not take over.
  ASSERT_TRUE(update_offerte(conn(), rewrite(source, {line<OfferteLine>("Een", 1, 100), line<OfferteLine>("Twee", 2, 100),
                                                      line<OfferteLine>("Drie", 3, 100)}))
                  .ok());
  offerte_to(source, "geaccepteerd");
  auto inv = convert_offerte_to_invoice(conn(), source, std::nullopt);
  ASSERT_TRUE(inv.ok()) << inv.error();
  ASSERT_TRUE(archive_offerte(conn(), source).ok());

  at(utc(2026, 3, 10, 23, 30));  // 11 March, 00:30 in Amsterdam
  auto copy = duplicate_offerte(conn(), source);
  ASSERT_TRUE(copy.ok()) << copy.error();
  EXPECT_EQ(copy->offerte_number, "OFF-2026-002");
  EXPECT_EQ(copy->status, "concept");
  EXPECT_EQ(copy->effective_status, "concept");
  EXPECT_EQ(copy->offerte_date, "2026-03-11");
  // Thirty days after the copy's own date: 11 March plus 30 is 10 April. The period of the source
  // plays no part.
  EXPECT_EQ(copy->valid_until, "2026-04-10");
  EXPECT_FALSE(copy->invoice_id);
  EXPECT_FALSE(copy->archived_at);
  // The lines add up to 100 + 200 + 300 = 600, and 21% VAT adds 126.
  EXPECT_EQ(copy->total, 726);
  auto read = get_offerte(conn(), copy->id);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, *copy);
  EXPECT_EQ(rows("SELECT description, total FROM offerte_lines WHERE offerte_id = '" + copy->id +
                 "' ORDER BY created_at, rowid"),
            (std::vector<std::string>{"Een|100", "Twee|200", "Drie|300"}));
  // The history stays with the source, and making a copy logs no event either.
  EXPECT_TRUE(events(copy->id).empty());
}

TEST_F(OffertesTest, ConversionMakesOneDraftInvoiceFromAnAcceptedQuote) {
  std::string draft = create_offerte();
  EXPECT_EQ(error_of(convert_offerte_to_invoice(conn(), draft, std::nullopt)), kOfferteNotAcceptedText);
  offerte_to(draft, "verstuurd");
  EXPECT_EQ(error_of(convert_offerte_to_invoice(conn(), draft, std::nullopt)), kOfferteNotAcceptedText);

  std::string id = accepted();
  // Written with SQL because the update command refuses an accepted quote. The notes and the
  // contact are there to show that both reach the invoice.
  exec("UPDATE offertes SET notes = 'Zie offerte', contact_id = '" + std::string(kContact) + "' WHERE id = '" + id + "'");
  at(utc(2026, 3, 10, 23, 30));  // 11 March in Amsterdam, still 10 March by UTC
  clock::ScopedUuidSequence ids({"1a000000-0000-4000-8000-000000000001"});
  auto made = convert_offerte_to_invoice(conn(), id, std::string("2026-05-01"));
  ASSERT_TRUE(made.ok()) << made.error();
  Invoice want;
  want.id = "1a000000-0000-4000-8000-000000000001";
  want.company_id = db::kCompanyId;
  want.business_id = kBusiness;
  want.contact_id = kContact;
  want.invoice_number = "INV-2026-0001";
  // The invoice is dated by the local calendar, while created_at below keeps the UTC time, so the
  // two show different days.
  want.invoice_date = "2026-03-11";
  want.due_date = "2026-05-01";
  want.status = "draft";
  want.subtotal = 2999;
  want.vat_total = 630;
  want.total = 3629;
  want.notes = "Zie offerte";
  want.created_at = "2026-03-10T23:30:00+00:00";
  EXPECT_EQ(*made, want);
  // The lines are copied in full, with the rounded line total of 2999 for 1.5 x 1999.
  EXPECT_EQ(rows("SELECT description, quantity, unit_price, vat_rate, total FROM invoice_lines"),
            std::vector<std::string>{"Ontwerp|1.5|1999|21.0|2999"});
  // The quote stays "geaccepteerd"; what marks it as converted is the invoice id. That link, and
  // not the status, is what blocks the second conversion below.
  EXPECT_EQ(rows("SELECT status, invoice_id FROM offertes WHERE id = '" + id + "'"),
            std::vector<std::string>{"geaccepteerd|" + want.id});
  EXPECT_EQ(events(id).back(), "offerte_converted_to_invoice|NULL|" + want.id + "|2026-03-10T23:30:00+00:00");

  EXPECT_EQ(error_of(convert_offerte_to_invoice(conn(), id, std::nullopt)), kOfferteAlreadyConvertedText);
  EXPECT_EQ(count("invoices"), 1);

  auto from = get_offerte_for_invoice(conn(), want.id);
  ASSERT_TRUE(from.ok()) << from.error();
  ASSERT_TRUE(from->has_value());
  // The number ends in 002 because the refused draft at the start of the test holds 001.
  EXPECT_EQ(**from, (OfferteForInvoice{id, "OFF-2026-002"}));

  // Deleting the draft invoice frees the quote for another conversion.
  ASSERT_TRUE(delete_invoice(conn(), want.id).ok());
  from = get_offerte_for_invoice(conn(), want.id);
  ASSERT_TRUE(from.ok());
  EXPECT_FALSE(from->has_value());
  auto again = convert_offerte_to_invoice(conn(), id, std::nullopt);
  ASSERT_TRUE(again.ok()) << again.error();
  // The deleted draft gives its number back, just as a deleted concept quote does.
  EXPECT_EQ(again->invoice_number, "INV-2026-0001");
}

TEST_F(OffertesTest, TheDueDateIsTheOneGivenOrTheLocalDatePlusThePaymentTerm) {
  at(utc(2026, 3, 10, 23, 30));  // 11 March in Amsterdam
  // The order of choice is the given date, the relation's term, then the company's default. From
  // 11 March, 14 days lead to 25 March and 21 days to 1 April. A term of 0 is a real term, due the
  // same day, and not a missing one. For an unknown relation the result is 30 days, 10 April,
  // although the company's default is still 21 from the case before.
  struct Case {
    const char* name;
    const char* setup;
    std::optional<std::string> due;
    std::string want;
  } cases[] = {
      {"relation's term", "UPDATE businesses SET payment_term = 14", std::nullopt, "2026-03-25"},
      {"empty text as none", "UPDATE businesses SET payment_term = 14", std::string(), "2026-03-25"},
      {"a term of 0 days", "UPDATE businesses SET payment_term = 0", std::nullopt, "2026-03-11"},
      {"company's default", "UPDATE businesses SET payment_term = NULL; UPDATE companies SET default_payment_term = 21",
       std::nullopt, "2026-04-01"},
      {"unknown relation", "PRAGMA foreign_keys = OFF; UPDATE offertes SET business_id = 'gone'",
       std::nullopt, "2026-04-10"},
      {"a real date given", "", std::string("2028-02-29"), "2028-02-29"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The quote must exist before the setup runs, because one of the setups changes the quotes
    // themselves.
    std::string id = accepted();
    if (*k.setup) exec(k.setup);
    auto made = convert_offerte_to_invoice(conn(), id, k.due);
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(made->due_date, k.want);
    // Puts the relation back on the quotes after the case that pointed them at "gone". That case
    // left the foreign keys off, and they go on again once the references are whole.
    exec("PRAGMA foreign_keys = OFF; UPDATE offertes SET business_id = '" + std::string(kBusiness) +
         "'; PRAGMA foreign_keys = ON");
  }
  std::string id = accepted();
  // The date must exist and be written as YYYY-MM-DD: 30 February and month 13 fail, and so do
  // another order, a missing zero and a time behind the day. Unlike an empty text, these are not
  // replaced by the payment term.
  for (const char* bad : {"2026-02-30", "2026-13-01", "01-05-2026", "2026-5-1", "morgen", "2026-05-01T00:00"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(error_of(convert_offerte_to_invoice(conn(), id, std::string(bad))), kDueDateInvalidText);
  }
  EXPECT_EQ(scalar("SELECT invoice_id FROM offertes WHERE id = '" + id + "'"), "NULL");
}

TEST_F(OffertesTest, AFailedConversionLeavesNoInvoiceAndTheQuoteUnlinked) {
  std::string id = accepted();
  // Lets the conversion fail on its event. The invoice, its lines and the link on the quote must
  // then be undone together, or the quote would be tied to an invoice without a record of it.
  exec("CREATE TEMP TRIGGER boom BEFORE INSERT ON offerte_events WHEN NEW.event_type = 'offerte_converted_to_invoice' "
       "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
  EXPECT_EQ(error_of(convert_offerte_to_invoice(conn(), id, std::nullopt)), "boom");
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(count("invoice_lines"), 0);
  EXPECT_EQ(scalar("SELECT invoice_id FROM offertes WHERE id = '" + id + "'"), "NULL");

  exec("DROP TRIGGER boom; CREATE TEMP TRIGGER boom BEFORE INSERT ON offerte_lines WHEN NEW.description = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
  // The insert trigger is already active, so the line goes in under another description and is
  // renamed afterwards. Its date in 2030 sorts it behind the quote's own line, and a copy that
  // breaks on it must not leave a new quote behind.
  exec("INSERT INTO offerte_lines (id, offerte_id, description, quantity, unit_price, vat_rate, total, created_at) "
       "VALUES ('l-boom', '" + id + "', 'Mislukt', 1, 1, 0, 1, '2030-01-01')");
  exec("UPDATE offerte_lines SET description = 'boom' WHERE id = 'l-boom'");  // an update does not fire it
  EXPECT_EQ(error_of(duplicate_offerte(conn(), id)), "boom");
  EXPECT_EQ(count("offertes"), 1);
}

TEST_F(OffertesTest, DefaultTextsAndOpenQuoteFigures) {
  // An empty text is stored as no default, while a text of spaces is kept as it is. The second
  // call replaces both values, so the nullopt there clears the outro.
  ASSERT_TRUE(update_offerte_defaults(conn(), std::string(""), std::string("  ")).ok());
  auto d = get_offerte_defaults(conn());
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(*d, (OfferteDefaults{std::nullopt, std::string("  ")}));
  ASSERT_TRUE(update_offerte_defaults(conn(), std::string("Beste klant,"), std::nullopt).ok());
  d = get_offerte_defaults(conn());
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(*d, (OfferteDefaults{std::string("Beste klant,"), std::nullopt}));

  // Five quotes, of which one is open: the others have expired, are archived, are accepted or are
  // still a concept. The amount is the total with VAT of that one quote, 2999 + 630 = 3629.
  std::string open = create_offerte("2026-03-10");  // valid today
  offerte_to(open, "verstuurd");
  std::string expired = create_offerte("2026-03-09");
  offerte_to(expired, "verstuurd");
  std::string archived = create_offerte();
  offerte_to(archived, "verstuurd");
  ASSERT_TRUE(archive_offerte(conn(), archived).ok());
  offerte_to(create_offerte(), "geaccepteerd");
  create_offerte();
  auto stats = get_offerte_dashboard_stats(conn());
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(*stats, (OfferteDashboardStats{1, 3629}));

  // The quotes still refer to the company, so the foreign keys have to be off for this delete.
  exec("PRAGMA foreign_keys = OFF; DELETE FROM companies; PRAGMA foreign_keys = ON");
  EXPECT_EQ(error_of(get_offerte_defaults(conn())), kCompanyNotFoundText);
}

}  // namespace
}  // namespace brevaan::document_tests
