// The three export commands through the program's command table, with a real
// administration and the real typesetting helper: what the PDF says, its
// page size and fonts, the logo, and every failure text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "commands_support.h"
#include "pdf/export.h"
#include "support/pdf_documents.h"
#include "support/tools.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;

// The single quotes keep a path with a blank in it, such as `i1 document.pdf`, one argument of the
// tool's command line. A path that itself holds a single quote would end the quoting early, so the
// file names used with it must have none.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A 2x2 red PNG.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02"
    "\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\xda\x63\xf8\xcf\xc0"
    "\x00\x44\x0c\x10\x0a\x00\x1f\xee\x03\xfd\x63\x5e\xbb\x5b\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
    "\x60\x82",
    73);

// Images listed by pdfimages (after its two header lines).
int image_count(const fs::path& pdf) {
  std::string list = run_tool("pdfimages -list " + quoted(pdf));
  // Counts newlines and takes off the two header lines, so a list with headers alone gives 0.
  // Empty output gives -2, which is why the caller asks for more than 0 rather than for a
  // difference from 0.
  int lines = 0;
  for (char c : list) lines += c == '\n';
  return lines - 2;
}

// Every test starts from the invoice `i1`, the credit note `cn1` and the quote `o1` that SetUp
// puts in the database. The tests then change rows through exec and read the result back from the
// exported file or the JSON answer.
class PdfExportCommandTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    // Amounts are in cents: the net 10000 is 100,00, and with 21 % VAT on top the invoice must
    // print the €121,00 that the first test looks for.
    exec(pdf_documents_sql(kTestCompanyId, {.relation = "Klant BV", .invoice_number = "2026-017",
                                            .invoice_line = "Advieswerk maart", .invoice_net = 10000,
                                            .credit_note_number = "CN-2026-003", .offerte_number = "OFF-2026-004",
                                            .offerte_subject = "Nieuwe website", .offerte_line = "Ontwerp",
                                            .offerte_net = 50000}));
    // A company that names everything a Dutch invoice asks of its seller,
    // so the notices below are the logo's alone.
    exec("UPDATE companies SET address = 'Werkstraat 1, 1234 AB Utrecht', kvk_number = '12345678', "
         "vat_number = 'NL123456789B01', iban = 'NL91ABNA0417164300'");
  }

  // The logo test writes its files below this folder, as a relative `logo_path` such as
  // `attachments/groot.png` is meant from here. The PDFs go through out() to the folder above it.
  fs::path data() const { return root() / "administratie"; }
  fs::path out(const std::string& name) const { return root() / name; }

  // Nothing is escaped, so ids and paths must hold no double quote or backslash. The text ends in
  // the closing brace, which the logo test relies on when it inserts another key just before it.
  static std::string args(const std::string& id_key, const std::string& id, const fs::path& path) {
    return "{\"" + id_key + "\": \"" + id + "\", \"path\": \"" + path.string() + "\"}";
  }
};

TEST_F(PdfExportCommandTest, EachDocumentBecomesAnA4PdfWithItsOwnTextsAndNoSystemFont) {
  struct Case {
    std::string command;
    std::string id_key;
    std::string id;
    std::vector<std::string> texts;
  };
  // The credit note must also show 2026-017, the number of the invoice it belongs to, beside its
  // own number.
  const std::vector<Case> cases = {
      {"export_invoice_pdf", "invoiceId", "i1", {"FACTUUR", "2026-017", "Klant BV", "Advieswerk maart", "€121,00"}},
      {"export_credit_note_pdf", "creditNoteId", "cn1", {"CREDITNOTA", "CN-2026-003", "2026-017", "Klant BV"}},
      {"export_offerte_pdf", "offerteId", "o1", {"OFFERTE", "OFF-2026-004", "Nieuwe website", "Ontwerp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::path pdf = out(c.id + " document.pdf");
    CallAnswer a = call(c.command, args(c.id_key, c.id, pdf));
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "\"" + pdf.string() + "\"");
    std::string text = run_tool("pdftotext -layout " + quoted(pdf) + " -");
    for (const std::string& t : c.texts) EXPECT_NE(text.find(t), std::string::npos) << t << " not in:\n" << text;
    // A4 is 210 x 297 mm; at 72 points to 25.4 mm that makes 595.276 x 841.89 points.
    EXPECT_NE(run_tool("pdfinfo " + quoted(pdf)).find("595.276 x 841.89 pts (A4)"), std::string::npos);
    std::string fonts = run_tool("pdffonts " + quoted(pdf));
    // Without this check an empty answer from pdffonts would let the search below pass, since it
    // only asks that a name is absent.
    ASSERT_FALSE(fonts.empty());
    // An embedded subset is listed with a tag and a plus sign before the font's name. The blank
    // after the name limits the match to this exact font, so one whose longer name merely starts
    // the same does not fail the test.
    EXPECT_EQ(fonts.find("+DejaVuSans "), std::string::npos) << fonts;
  }
}

TEST_F(PdfExportCommandTest, ASixtyLineInvoiceRunsOverSeveralPages) {
  std::string sql;
  for (int i = 0; i < 60; ++i) {
    char created[32];
    // Each line gets a second of its own, from 10:00:00 for i = 0 to 10:00:59 for i = 59, so
    // creation time gives the lines one clear order. The 19 characters and the terminator fit the
    // buffer.
    std::snprintf(created, sizeof created, "2026-03-15 10:%02d:%02d", i / 60, i % 60);
    sql += "INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total, "
           "created_at) VALUES ('x" + std::to_string(i) + "', 'i1', 'Regel " + std::to_string(i + 1) +
           "', 1, 100, 21, 100, '" + created + "');";
  }
  exec(sql);
  fs::path pdf = out("lang.pdf");
  CallAnswer a = call("export_invoice_pdf", args("invoiceId", "i1", pdf));
  ASSERT_TRUE(a.ok) << a.json;
  std::string info = run_tool("pdfinfo " + quoted(pdf));
  auto at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // The offset 6 skips the word `Pages:`; stoi then passes over the blanks before the number and
  // stops at the first character after it.
  EXPECT_GE(std::stoi(info.substr(at + 6)), 2) << info;
  std::string text = run_tool("pdftotext -layout " + quoted(pdf) + " -");
  EXPECT_NE(text.find("Regel 1 "), std::string::npos);
  EXPECT_NE(text.find("Regel 60"), std::string::npos);
}

TEST_F(PdfExportCommandTest, TheLogoIsPlacedOnlyFromAPlainAttachment) {
  fs::create_directories(data() / "attachments");
  std::ofstream(data() / "attachments" / "logo \"1\".jpg", std::ios::binary) << kPng;  // PNG data, quote in name
  std::ofstream(data() / "brevaan-kopie.png", std::ios::binary) << kPng;
  // A PNG head and then 50 MiB in all (sparse): beyond the logo's cap.
  std::ofstream(data() / "attachments" / "groot.png", std::ios::binary) << kPng;
  // The stream above is a temporary that closes at the end of its statement, so the PNG head is on
  // disk before the file is stretched to 52428800 bytes. The added part reads as zeros.
  fs::resize_file(data() / "attachments" / "groot.png", 50u << 20);
  // A PNG whose header states 20000 x 20000 pixels: under the byte cap, far
  // too large to draw (stored before the pixel check existed).
  std::string giant = kPng;
  // In a PNG the width and height start at byte 16, after the 8-byte signature and the length and
  // type of the first chunk, 4 bytes each. Both are big-endian, and 0x4e20 is 20000. The explicit
  // length 8 is needed because the literal begins with a zero byte.
  giant.replace(16, 8, std::string("\x00\x00\x4e\x20\x00\x00\x4e\x20", 8));
  std::ofstream(data() / "attachments" / "reus.png", std::ios::binary) << giant;
  const std::string unreadable = std::string("\"") + pdf::kLogoLeftOutUnreadableText + "\"";
  struct Case {
    std::string logo_path;
    bool shown;
    std::string notice;  // asked withNotice
  };
  const std::vector<Case> cases = {
      {"attachments/logo \"1\".jpg", true, "null"},
      {"attachments/../brevaan-kopie.png", false, unreadable},
      {"brevaan-kopie.png", false, unreadable},
      {"attachments/ontbreekt.png", false, unreadable},
      {"attachments/groot.png", false, std::string("\"") + pdf::kLogoLeftOutTooLargeText + "\""},
      {"attachments/reus.png", false,
       "\"Het logo staat niet in de PDF: het is te groot om te tekenen (20000 × 20000 pixels, hoogstens 4000 × "
       "4000). Kies bij Uiterlijk een kleiner bestand.\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logo_path);
    // The path goes into the SQL as it stands; the double quotes in the first case are harmless
    // inside a single-quoted literal, but a single quote would end it.
    exec("UPDATE companies SET logo_path = '" + c.logo_path + "'");
    fs::path pdf = out("logo.pdf");
    // Asked without the notice, the answer is the path as it always was.
    CallAnswer a = call("export_invoice_pdf", args("invoiceId", "i1", pdf));
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "\"" + pdf.string() + "\"");
    // This has to come before the loop below, which writes the other documents to the same path;
    // here the file is still the invoice just exported.
    EXPECT_EQ(image_count(pdf) > 0, c.shown);
    for (const auto& [command, key, id] : {std::tuple{"export_invoice_pdf", "invoiceId", "i1"},
                                           std::tuple{"export_credit_note_pdf", "creditNoteId", "cn1"},
                                           std::tuple{"export_offerte_pdf", "offerteId", "o1"}}) {
      std::string with_notice = args(key, id, pdf);
      // Inserts the extra key in front of the closing brace, giving `{"invoiceId": "i1", "path":
      // "...", "withNotice": true}`.
      with_notice.insert(with_notice.size() - 1, ", \"withNotice\": true");
      CallAnswer noted = call(command, with_notice);
      ASSERT_TRUE(noted.ok) << command << ": " << noted.json;
      EXPECT_EQ(noted.json, "{\"notice\":" + c.notice + ",\"path\":\"" + pdf.string() + "\"}") << command;
    }
  }
}

// A PDF write killed halfway leaves its hidden temporary file in the user's
// folder. The next export there removes it, whichever document it was for;
// but only a regular file of exactly our naming that has not been written
// for a while and that no live write holds locked.
TEST_F(PdfExportCommandTest, TheNextExportClearsAbandonedTemporaryFilesInItsFolder) {
  const fs::path folder = out("pdfs");
  fs::create_directories(folder);
  std::ofstream(out("elders.pdf")) << "elders";
  // Taken from the file system's own clock, because last_write_time accepts only that clock's time
  // points.
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  enum Kind { File, Link, Folder };
  struct Case {
    std::string name;
    Kind kind;
    bool old;
    bool locked;
    bool kept;
  };
  // A name matches with a leading dot, `.tmp-` and lower-case hex groups of 8-4-4-4-12 digits. The
  // four kept files that are old and unlocked each miss one part: capitals, a last group of 11
  // digits, no leading dot, or no suffix at all.
  const std::vector<Case> cases = {
      {".Factuur 2026-001.pdf.tmp-0a1b2c3d-0000-4000-8000-00000000abcd", File, true, false, false},
      {".factuur.pdf.tmp-ffffffff-1111-4222-8333-444444444444", File, true, false, false},
      {".offerte.pdf.tmp-0a1b2c3d-0000-4000-8000-000000000001", File, true, true, true},  // a live write
      {".creditnota.pdf.tmp-0a1b2c3d-0000-4000-8000-000000000002", File, false, false, true},  // just begun
      {".x.pdf.tmp-0A1B2C3D-0000-4000-8000-00000000ABCD", File, true, false, true},
      {".x.pdf.tmp-0a1b2c3d-0000-4000-8000-00000000abc", File, true, false, true},
      {"x.pdf.tmp-0a1b2c3d-0000-4000-8000-00000000abcd", File, true, false, true},
      {".notities.txt", File, true, false, true},
      {".link.pdf.tmp-0a1b2c3d-0000-4000-8000-000000000003", Link, true, false, true},
      {".map.pdf.tmp-0a1b2c3d-0000-4000-8000-000000000004", Folder, true, false, true},
  };
  std::vector<int> locks;
  for (const Case& c : cases) {
    const fs::path p = folder / c.name;
    if (c.kind == Link) fs::create_symlink(out("elders.pdf"), p);
    if (c.kind == Folder) fs::create_directory(p);
    if (c.kind == File) std::ofstream(p) << "half";
    // Runs after the file is written and closed, since a later write would make it new again. A
    // link is left out because last_write_time follows it and would change `elders.pdf` instead.
    if (c.old && c.kind != Link) fs::last_write_time(p, hour_ago);
    if (c.locked) {
      // A flock lock belongs to the open file description, so it also holds against a second open
      // of the file within this same process. The descriptor must therefore stay open until the
      // export has answered.
      locks.push_back(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
    }
  }
  CallAnswer a = call("export_invoice_pdf", args("invoiceId", "i1", folder / "factuur.pdf"));
  ASSERT_TRUE(a.ok) << a.json;
  for (int fd : locks) ::close(fd);
  // symlink_status looks at the link itself, so the check does not depend on the link's target.
  for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name)), c.kept) << c.name;
  EXPECT_TRUE(fs::exists(folder / "factuur.pdf"));
  std::ifstream in(out("elders.pdf"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "elders");
}

TEST_F(PdfExportCommandTest, FailuresAnswerTheirTextAndLeaveTheExistingFile) {
  fs::path existing = out("bestaand.pdf");
  std::ofstream(existing) << "vorige";

  struct Case {
    std::string command;
    std::string args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"export_invoice_pdf", args("invoiceId", "nee", existing), "\"Factuur niet gevonden.\""},
      {"export_credit_note_pdf", args("creditNoteId", "nee", existing), "\"Creditnota niet gevonden.\""},
      {"export_offerte_pdf", args("offerteId", "nee", existing), "\"Offerte niet gevonden.\""},
      {"export_invoice_pdf", args("invoiceId", "i1", out("map-weg") / "f.pdf"),
       "\"De PDF kon niet worden opgeslagen: de map bestaat niet.\""},
      {"export_offerte_pdf", args("offerteId", "o1", out("map-weg") / "f.pdf"),
       "\"De PDF kon niet worden opgeslagen: de map bestaat niet.\""},
      {"export_invoice_pdf", "{\"invoiceId\": \"i1\"}",
       "\"invalid args `path` for command `export_invoice_pdf`: command export_invoice_pdf missing required key "
       "path\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    CallAnswer a = call(c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, c.error);
  }
  // Only the failure is checked here, not its text; the call names the existing file, so the
  // content check below covers it as well.
  CallAnswer closed = call("export_invoice_pdf", args("invoiceId", "i1", existing), false);
  EXPECT_FALSE(closed.ok);
  std::ifstream in(existing);
  std::stringstream ss;
  ss << in.rdbuf();
  // Read once after all the failures: a single call that had emptied or replaced the file before
  // failing would show here.
  EXPECT_EQ(ss.str(), "vorige");
}

TEST_F(PdfExportCommandTest, AnInvoiceSaysWhatItLacksOfItsSeller) {
  struct Case {
    std::string company;  // the SET of an UPDATE of the company
    std::string invoice;  // the notice of an invoice ("null": none)
  };
  // A dash, an empty text and blanks count as missing just like NULL. One missing item gives the
  // singular `ontbreekt`, several give `ontbreken` with a list.
  const std::vector<Case> cases = {
      {"address = '-', kvk_number = NULL, vat_number = NULL, iban = NULL",
       "\"Op deze factuur ontbreken: adres, KvK-nummer, btw-id en IBAN van uw bedrijf. Vul ze aan bij "
       "Instellingen.\""},
      {"iban = ''", "\"Op deze factuur ontbreekt het IBAN van uw bedrijf. Vul het aan bij Instellingen.\""},
      // Under the KOR no VAT id is asked.
      {"vat_number = NULL, kvk_number = '  ', is_kor = 1",
       "\"Op deze factuur ontbreekt het KvK-nummer van uw bedrijf. Vul het aan bij Instellingen.\""},
      {"is_kor = 0", "null"},
  };
  // Lines at 0 %: under the KOR only a draft and a quote that charge no VAT leave the program.
  exec("UPDATE invoice_lines SET vat_rate = 0");
  exec("UPDATE offerte_lines SET vat_rate = 0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.company);
    // Puts back every column that a case may change, so that cases do not add up. The last case
    // then changes nothing further and stands for a complete company, with no notice.
    exec("UPDATE companies SET address = 'Werkstraat 1', kvk_number = '12345678', vat_number = 'NL123456789B01', "
         "iban = 'NL91ABNA0417164300', is_kor = 0");
    exec("UPDATE companies SET " + c.company);
    const fs::path pdf = out("verkoper.pdf");
    CallAnswer invoice = call("export_invoice_pdf", "{\"invoiceId\": \"i1\", \"path\": \"" + pdf.string() +
                                                        "\", \"withNotice\": true}");
    ASSERT_TRUE(invoice.ok) << invoice.json;
    EXPECT_EQ(invoice.json, "{\"notice\":" + c.invoice + ",\"path\":\"" + pdf.string() + "\"}");
    std::string credit_note = c.invoice;
    // The credit note's notice differs only in the document's name, so the 7 letters of `factuur`
    // are swapped. The text `null` does not contain them and stays as it is.
    if (auto at = credit_note.find("factuur"); at != std::string::npos) credit_note.replace(at, 7, "creditnota");
    CallAnswer credited = call("export_credit_note_pdf", "{\"creditNoteId\": \"cn1\", \"path\": \"" +
                                                            pdf.string() + "\", \"withNotice\": true}");
    ASSERT_TRUE(credited.ok) << credited.json;
    EXPECT_EQ(credited.json, "{\"notice\":" + credit_note + ",\"path\":\"" + pdf.string() + "\"}");
    // A quote is no invoice: it asks nothing of the kind.
    CallAnswer quote = call("export_offerte_pdf", "{\"offerteId\": \"o1\", \"path\": \"" + pdf.string() +
                                                      "\", \"withNotice\": true}");
    ASSERT_TRUE(quote.ok) << quote.json;
    EXPECT_EQ(quote.json, "{\"notice\":null,\"path\":\"" + pdf.string() + "\"}");
  }
}

}  // namespace
}  // namespace brevaan::testing
