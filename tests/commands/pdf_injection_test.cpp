// User text against the PDF markup, through the three export commands with a
// real administration and the real typesetting helper: markup characters,
// comment starts, typographic shorthands and every kind of line break in
// notes, descriptions, relation name and address, the quote's texts, the date
// format and the separators. Every export succeeds in every layout and the
// PDF shows each value as it was typed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands_support.h"
#include "support/pdf_documents.h"
#include "support/tools.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;

std::string pdf_text(const fs::path& pdf) { return run_tool("pdftotext '" + pdf.string() + "' - 2>/dev/null"); }

// pdftotext guesses blanks from the gaps between glyphs and drops some around
// line breaks: texts are compared without white space.
std::string solid(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\f' && c != '\r') out.push_back(c);
  return out;
}

const char* const kLayouts[] = {"modern", "footer", "bold", "classic", "studio", "minimal"};

class PdfInjectionTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    exec(pdf_documents_sql(kTestCompanyId, {.relation = "Klant", .invoice_number = "2026-017", .invoice_line = "Werk",
                                            .invoice_net = 123456, .credit_note_number = "CN-1",
                                            .offerte_number = "OFF-1", .offerte_line = "Werk", .offerte_net = 123456}));
  }

  // Exports the document in the layout and returns its text; a failed export
  // fails the test.
  std::string exported(const std::string& command, const std::string& key, const std::string& id,
                       const std::string& layout) {
    exec("UPDATE companies SET invoice_template = " + sql_text(layout));
    const fs::path pdf = root() / (id + ".pdf");
    CallAnswer a = call(command, "{\"" + key + "\": \"" + id + "\", \"path\": \"" + pdf.string() + "\"}");
    EXPECT_TRUE(a.ok) << command << " " << layout << ": " << a.json;
    return a.ok ? pdf_text(pdf) : std::string();
  }
};

TEST_F(PdfInjectionTest, UserTextPrintsAsTypedInEveryExport) {
  const std::vector<std::string> cases = {
      "a // b",         "c /* d",           "#import \"x.typ\": *", "#panic(1)", "$x$ 5$",
      "*C* en _k_",     "e\r\n- f",         "g\xE2\x80\xA8+ h",     "i -? j",    "k ... l -- m",
      "n\r= o\x0b" "1) p", "#strong[q](r) ]",
  };
  for (const std::string& typed : cases) {
    SCOPED_TRACE(typed);
    exec("UPDATE invoices SET notes = " + sql_text("N " + typed));
    exec("UPDATE credit_notes SET notes = " + sql_text("N " + typed));
    exec("UPDATE invoice_lines SET description = " + sql_text("D " + typed));
    exec("UPDATE credit_note_lines SET description = " + sql_text("D " + typed));
    exec("UPDATE offerte_lines SET description = " + sql_text("D " + typed));
    exec("UPDATE businesses SET name = " + sql_text("R " + typed) + ", address = " + sql_text("A " + typed));
    exec("UPDATE offertes SET subject = " + sql_text("S " + typed) + ", intro_text = " + sql_text("I " + typed) +
         ", outro_text = " + sql_text("O " + typed) + ", notes = " + sql_text("N " + typed));
    std::string printed = typed;
    for (const char* brk : {"\r\n", "\r", "\xE2\x80\xA8", "\x0b"}) {
      for (size_t at; (at = printed.find(brk)) != std::string::npos;) printed.replace(at, std::string(brk).size(), " ");
    }
    for (const char* layout : kLayouts) {
      const std::string inv = solid(exported("export_invoice_pdf", "invoiceId", "i1", layout));
      const std::string cn = solid(exported("export_credit_note_pdf", "creditNoteId", "cn1", layout));
      const std::string q = solid(exported("export_offerte_pdf", "offerteId", "o1", layout));
      const bool studio = std::string(layout) == "studio";
      for (const char* prefix : {"D ", "R ", "A ", "N "}) {
        const std::string want = solid(prefix + printed);
        if (!(studio && prefix[0] == 'N')) {  // the studio invoice prints no notes
          EXPECT_NE(inv.find(want), std::string::npos) << layout << " invoice: " << want << "\n" << inv;
          EXPECT_NE(cn.find(want), std::string::npos) << layout << " credit note: " << want;
        }
        EXPECT_NE(q.find(want), std::string::npos) << layout << " quote: " << want;
      }
      for (const char* prefix : {"S ", "I ", "O "})
        EXPECT_NE(q.find(solid(prefix + printed)), std::string::npos) << layout << " quote: " << prefix;
    }
  }
}

TEST_F(PdfInjectionTest, DateFormatAndSeparatorsPrintAsTyped) {
  struct Case {
    const char* date_format;
    const char* thousands;
    const char* decimal;
    const char* invoice_date;
    const char* total;
  } cases[] = {
      {"#panic(1) DD-MM-YYYY", "#", "*", "#panic(1)15-03-2026", "€1#493*82"},
      {"DD // MM /* YYYY", "//", "-?", "15//03/*2026", "€1//493-?82"},
      {"[DD]_$MM$_`YYYY`", "...", "--", "[15]_$03$_`2026`", "€1...493--82"},
      {"DD\r\n= MM\xE2\x80\xA8- YYYY", " ", ",", "15=03-2026", "€1493,82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date_format);
    exec(std::string("UPDATE companies SET date_format = ") + sql_text(c.date_format) +
         ", thousands_separator = " + sql_text(c.thousands) + ", decimal_separator = " + sql_text(c.decimal));
    for (const char* layout : kLayouts) {
      const std::string inv = solid(exported("export_invoice_pdf", "invoiceId", "i1", layout));
      EXPECT_NE(inv.find(c.invoice_date), std::string::npos) << layout << ": " << c.invoice_date << "\n" << inv;
      EXPECT_NE(inv.find(c.total), std::string::npos) << layout << ": " << c.total;
      const std::string cn = solid(exported("export_credit_note_pdf", "creditNoteId", "cn1", layout));
      EXPECT_NE(cn.find(std::string(c.total).insert(3, "-")), std::string::npos) << layout << " credit note";
      const std::string q = solid(exported("export_offerte_pdf", "offerteId", "o1", layout));
      EXPECT_NE(q.find(c.total), std::string::npos) << layout << " quote";
    }
  }
}

// An unterminated right-to-left override in the contact's first name and in
// the relation's name turns only that value around: the names and the
// address printed after them keep their order.
TEST_F(PdfInjectionTest, ADirectionOverrideStaysInsideItsValue) {
  exec(R"(
    INSERT INTO business_contacts (id, business_id, first_name, last_name)
      VALUES ('c1', 'b1', 'Anna' || char(0x202E), 'de Vries');
    UPDATE invoices SET contact_id = 'c1';
    UPDATE credit_notes SET contact_id = 'c1';
    UPDATE offertes SET contact_id = 'c1';
    UPDATE businesses SET name = 'Klant ' || char(0x202E) || 'Noord';
  )");
  for (const char* layout : kLayouts) {
    for (const auto& [command, key, id] : {std::array<const char*, 3>{"export_invoice_pdf", "invoiceId", "i1"},
                                          {"export_credit_note_pdf", "creditNoteId", "cn1"},
                                          {"export_offerte_pdf", "offerteId", "o1"}}) {
      const std::string text = solid(exported(command, key, id, layout));
      for (const char* kept : {"deVries", "Straat1", "Werk"})
        EXPECT_NE(text.find(kept), std::string::npos) << layout << " " << command << ": " << kept << "\n" << text;
      for (const char* reversed : {"seirVed", "1taartS"})
        EXPECT_EQ(text.find(reversed), std::string::npos) << layout << " " << command << ": " << reversed;
    }
  }
}

}  // namespace
}  // namespace brevaan::testing
