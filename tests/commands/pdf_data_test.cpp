// Loading everything one PDF shows, from a real administration: the three
// documents with their company, relation, contact name and ordered lines;
// the lenient columns; the lock's texts; and the data folder lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands_support.h"
#include "pdf_data/loaders.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;

// Holds one small administration in which the documents lean on each other: the credit note
// credits the invoice, the invoice has a contact with a full name and the quote one with a blank
// name. The tests load a document through the functions that gather its PDF data, or first change
// a few columns to see how the loader takes them.
class PdfDataTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    // Has to come first: the rows below refer to a company that is not inserted here.
    CommandsDbTest::SetUp();
    // The second invoice line is inserted before the first but has the later created_at, so
    // loading in insertion order would show. The quote was valid until 2000 and has been sent,
    // which makes it expired on whatever day the test runs.
    exec(R"(
      INSERT INTO businesses (id, company_id, name, address, payment_term)
        VALUES ('b1', '00000000-0000-0000-0000-000000000001', 'Klant BV', 'Straat 1', 14);
      INSERT INTO business_contacts (id, business_id, first_name, middle_name, last_name)
        VALUES ('c1', 'b1', 'Jan', 'van', 'Dijk'), ('c2', 'b1', '  ', NULL, ' ');
      INSERT INTO invoices (id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date,
                            status, subtotal, vat_total, total, notes)
        VALUES ('i1', '00000000-0000-0000-0000-000000000001', 'b1', 'c1', '2026-001', '2026-03-15',
                '2026-03-29', 'sent', 10000, 2100, 12100, 'Dank u');
      INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total, created_at)
        VALUES ('l2', 'i1', 'Tweede', 1, 4000, 21, 4000, '2026-03-15 10:00:02'),
               ('l1', 'i1', 'Eerste', 2, 3000, 21, 6000, '2026-03-15 10:00:01');
      INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number,
                                credit_note_date, subtotal, vat_total, total)
        VALUES ('cn1', '00000000-0000-0000-0000-000000000001', 'b1', 'i1', 'CN-2026-001', '2026-04-01',
                -4000, -840, -4840);
      INSERT INTO credit_note_lines (id, credit_note_id, description, quantity, unit_price, vat_rate, total)
        VALUES ('cl1', 'cn1', 'Tweede', -1, 4000, 21, -4000);
      INSERT INTO offertes (id, company_id, business_id, contact_id, offerte_number, offerte_date, valid_until,
                            status, subject)
        VALUES ('o1', '00000000-0000-0000-0000-000000000001', 'b1', 'c2', 'OFF-2026-001', '2026-01-01',
                '2000-01-01', 'verstuurd', 'Plan');
      -- Sent before copies of the parties were kept: loaded from the records.
      DELETE FROM printed_parties;
    )");
  }
};

// The invoice and the credit note are loaded through functions that also take the lock; the quote
// has a plain load.
TEST_F(PdfDataTest, LoadsEachDocumentWithEverythingItShows) {
  auto inv = pdf::lock_and_load_invoice_pdf_data(state(), "i1");
  ASSERT_TRUE(inv.ok()) << inv.error();
  EXPECT_EQ(inv->invoice.invoice_number, "2026-001");
  EXPECT_EQ(inv->invoice.status, "sent");
  EXPECT_EQ(inv->company.id, kTestCompanyId);
  EXPECT_EQ(inv->company.name, "Eigen Bedrijf");
  EXPECT_EQ(inv->business.name, "Klant BV");
  EXPECT_EQ(inv->business.payment_term, 14);
  EXPECT_EQ(inv->contact_name, "Jan van Dijk");
  ASSERT_EQ(inv->lines.size(), 2u);
  EXPECT_EQ(inv->lines[0].description, "Eerste");  // created_at order, not insertion order
  EXPECT_EQ(inv->lines[1].description, "Tweede");
  EXPECT_EQ(inv->lines[0].quantity, 2.0);
  EXPECT_EQ(inv->lines[0].unit_price, 3000);

  auto cn = pdf::lock_and_load_credit_note_pdf_data(state(), "cn1");
  ASSERT_TRUE(cn.ok()) << cn.error();
  EXPECT_EQ(cn->credit_note.credit_note_number, "CN-2026-001");
  // The number and date come from the original invoice, as the credit note itself stores just that
  // invoice's id. It was inserted without a contact, so it has no contact name.
  EXPECT_EQ(cn->credited_invoice_number, "2026-001");
  EXPECT_EQ(cn->credited_invoice_date, "2026-03-15");
  EXPECT_EQ(cn->contact_name, std::nullopt);
  ASSERT_EQ(cn->lines.size(), 1u);
  EXPECT_EQ(cn->lines[0].total, -4000);

  auto off = pdf::load_offerte_pdf_data(state(), "o1");
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_EQ(off->offerte.status, "verstuurd");
  EXPECT_EQ(off->offerte.effective_status, "verlopen");
  EXPECT_EQ(off->offerte.subject, "Plan");
  EXPECT_EQ(off->contact_name, std::nullopt) << "a blank name is no name";
  EXPECT_TRUE(off->lines.empty());
}

TEST_F(PdfDataTest, AMissingDocumentOrPartnerIsTheNoRowTextAndNoDatabaseComesFirst) {
  EXPECT_EQ(pdf::lock_and_load_invoice_pdf_data(state(), "nee").error(), "Query returned no rows");
  EXPECT_EQ(pdf::lock_and_load_credit_note_pdf_data(state(), "nee").error(), "Query returned no rows");
  EXPECT_EQ(pdf::load_offerte_pdf_data(state(), "nee").error(), "Query returned no rows");
  // The ids in these two calls do exist in the filled database, so the text can come from nothing
  // but the closed one.
  EXPECT_EQ(pdf::lock_and_load_invoice_pdf_data(closed_state(), "i1").error(),
            "Database niet beschikbaar. Herstart de app.");
  EXPECT_EQ(pdf::load_offerte_pdf_data(closed_state(), "o1").error(), "Database niet beschikbaar. Herstart de app.");

  // The credit note itself is still there, but the invoice it credits is a required part of its
  // data, so the load fails as if the document were missing. The foreign keys are off because
  // other rows still refer to the invoice.
  exec("PRAGMA foreign_keys = OFF; DELETE FROM invoices WHERE id = 'i1'; PRAGMA foreign_keys = ON;");
  EXPECT_EQ(pdf::lock_and_load_credit_note_pdf_data(state(), "cn1").error(), "Query returned no rows");
}

TEST_F(PdfDataTest, ContactAndCompanyColumnsAreReadLeniently) {
  // The contact id points at no row, and the notes and the kvk_number hold a blob where text is
  // expected. These are optional, so each reads as absent and the load goes on. An empty font or
  // alignment also becomes absent, but an empty primary_color stays an empty text.
  exec(R"(
    PRAGMA foreign_keys = OFF;
    UPDATE invoices SET contact_id = 'weg', notes = x'00ff' WHERE id = 'i1';
    PRAGMA foreign_keys = ON;
    UPDATE companies SET invoice_font = '', logo_alignment = '', primary_color = '', kvk_number = x'01',
                         hide_company_name_in_invoice = 1;
  )");
  auto inv = pdf::lock_and_load_invoice_pdf_data(state(), "i1");
  ASSERT_TRUE(inv.ok()) << inv.error();
  EXPECT_EQ(inv->contact_name, std::nullopt);
  EXPECT_EQ(inv->invoice.notes, std::nullopt);
  EXPECT_EQ(inv->company.invoice_font, std::nullopt);
  EXPECT_EQ(inv->company.logo_alignment, std::nullopt);
  EXPECT_EQ(inv->company.primary_color, "");
  EXPECT_EQ(inv->company.kvk_number, std::nullopt);
  EXPECT_TRUE(inv->company.hide_company_name_in_invoice);

  // SQLite keeps the word as text in the column, so it cannot be read as a number. Leaving out the
  // line or taking 0 would give a PDF with wrong amounts, hence the error.
  exec("UPDATE invoice_lines SET quantity = 'veel';");
  auto bad_line = pdf::lock_and_load_invoice_pdf_data(state(), "i1");
  ASSERT_FALSE(bad_line.ok()) << "a line's required column that cannot be read fails the load";
}

TEST_F(PdfDataTest, AQuoteIsExpiredOnlyWhenSentAndPastItsDate) {
  struct Case {
    std::string status;
    std::string valid_until;
    std::string effective;
  };
  // An empty date counts as past. The last day itself is still valid, and a concept or accepted
  // quote keeps its status however old the date is.
  const std::vector<Case> cases = {
      {"verstuurd", "2000-01-01", "verlopen"},
      {"verstuurd", "", "verlopen"},
      {"verstuurd", "today", "verstuurd"},
      {"verstuurd", "2999-01-01", "verstuurd"},
      {"concept", "2000-01-01", "concept"},
      {"geaccepteerd", "2000-01-01", "geaccepteerd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status + " " + c.valid_until);
    // "today" becomes an SQL expression and must stay without quotes; the other values go in as
    // quoted text.
    std::string until = c.valid_until == "today" ? "date('now')" : "'" + c.valid_until + "'";
    exec("UPDATE offertes SET status = '" + c.status + "', valid_until = " + until + " WHERE id = 'o1'");
    auto off = pdf::load_offerte_pdf_data(state(), "o1");
    ASSERT_TRUE(off.ok()) << off.error();
    EXPECT_EQ(off->offerte.effective_status, c.effective);
  }
}

TEST_F(PdfDataTest, TheContactNameLeavesOutBlankParts) {
  // Parts that are empty or just whitespace, a tab included, are skipped together with their
  // space. The others are joined as they are, without trimming: "Jan " keeps its own space and
  // gets the joining one after it, hence two. If nothing remains the result is empty, which the
  // loaders turn into no name.
  EXPECT_EQ(pdf::format_contact_name("Jan", std::nullopt, "Dijk"), "Jan Dijk");
  EXPECT_EQ(pdf::format_contact_name("Jan", "  ", "Dijk"), "Jan Dijk");
  EXPECT_EQ(pdf::format_contact_name("Jan ", "van", "Dijk"), "Jan  van Dijk");
  EXPECT_EQ(pdf::format_contact_name("", std::nullopt, "Dijk"), "Dijk");
  EXPECT_EQ(pdf::format_contact_name(" ", std::nullopt, "\t"), "");
  // A part that turns the direction is an isolate of its own, so it cannot
  // reverse the parts after it.
  EXPECT_EQ(pdf::format_contact_name("Anna\u202E", "van", "Dijk"), "\u2068Anna\u202E\u2069 van Dijk");
}

TEST_F(PdfDataTest, TheDataFolderComesFromConfigJsonEveryTime) {
  fs::path config = root() / "config" / "nl.tarvik.brevaan" / "config.json";
  // Before the test writes anything, the fixture's own configuration already points at a folder.
  ASSERT_TRUE(pdf::read_data_folder().has_value());
  EXPECT_EQ(*pdf::read_data_folder(), (root() / "administratie").string());
  struct Case {
    std::string content;
    std::optional<std::string> folder;
  };
  // The folder counts even when "initialized" is false. A number, a missing key, an empty text, a
  // path with a NUL character in it and a file that is not JSON each give no folder instead of an
  // error.
  const std::vector<Case> cases = {
      {R"({"data_path": "/ergens", "initialized": false})", "/ergens"},
      {R"({"data_path": 5, "initialized": true})", std::nullopt},
      {R"({"initialized": true})", std::nullopt},
      {R"({"data_path": ""})", std::nullopt},
      {R"({"data_path": "/ergens\u0000x"})", std::nullopt},
      {"geen json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // The stream is a temporary, so it is closed at the end of this statement and the text is on
    // disk before the next line reads it. The function has to open the file anew on each call; a
    // remembered path would fail from the second case on.
    std::ofstream(config, std::ios::trunc) << c.content;
    EXPECT_EQ(pdf::read_data_folder(), c.folder);
  }
  // A missing file is also no folder and not an error.
  fs::remove(config);
  EXPECT_EQ(pdf::read_data_folder(), std::nullopt);
}

}  // namespace
}  // namespace brevaan::testing
