// The layouts through the real typesetter: every layout and document kind
// makes an A4 PDF that shows the texts it must; a long invoice breaks over
// pages with its header row and the footer layout's page footer on each;
// the colours reach the page; and no user text can change the markup: every
// value prints exactly as typed.
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/layouts.h"
#include "pdf/layouts_support.h"
#include "pdf_support.h"
#include "typesetter/typesetter.h"

namespace brevaan::pdf_tests {
namespace {

namespace fs = std::filesystem;
using pdf_fixture::kLayouts;

// Runs of white space as one blank: pdftotext breaks lines and pads columns.
std::string squeeze(const std::string& text) {
  // A run of blanks is only remembered, and written as one space when a visible character follows.
  // So blanks at the start and end vanish: "\n A \t B\f" gives "A B".
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// pdftotext guesses blanks from glyph gaps and drops some around line
// breaks; the line-break cases compare without any white space.
std::string no_blanks(const std::string& text) {
  // Drops the plain space alone, so it expects text that squeeze() has already been through; a
  // line break or tab would stay.
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

// Looks for the text as printed first, then again with the spaces taken out of both sides, so "e -
// f" is still found where pdftotext gave "e -f". The second look is blind to spacing: it proves
// the characters and their order only.
bool shows(const std::string& squeezed, const std::string& printed) {
  return squeezed.find(printed) != std::string::npos || no_blanks(squeezed).find(no_blanks(printed)) != std::string::npos;
}

// Counts matches that do not overlap, as each search resumes behind the last match. `what` must
// not be empty: the search would then never move on.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// What render() hands to a test. An empty `error` means the typesetting succeeded; otherwise the
// other members keep their empty defaults, which is why most tests assert on `error` before they
// look further.
struct Rendered {
  std::string error;
  int pages = 0;
  fs::path pdf;
  std::string text;  // pdftotext without layout, squeezed
};

class LayoutRenderTest : public PdfHomeTest {
 protected:
  pdf::Typesetter& typesetter() {
    static pdf::NodeTypesetter ts;  // one helper for the suite, as in the program
    return ts;
  }

  // Typesets the markup, writes the PDF under root() and reads its text back. Renders that share a
  // name share a path, so a later one replaces the earlier file: look at `pdf` before the next
  // render. `pages` and `text` are copies and stay good.
  Rendered render(const std::string& markup, const std::string& name = "doc.pdf") {
    pdf::TypesetRequest request;
    request.source = markup;
    auto r = typesetter().typeset(request);
    Rendered out;
    if (!r.ok()) {
      out.error = r.error;
      return out;
    }
    out.pages = r.pages;
    out.pdf = root() / name;
    write_file(out.pdf, r.pdf);
    // The "-" sends the text to standard output, and the tool's warnings are thrown away so that
    // they cannot mix with it.
    out.text = squeeze(run_tool("pdftotext " + out.pdf.string() + " - 2>/dev/null"));
    return out;
  }

  Rendered invoice(const pdf::InvoicePdfData& d, const char* layout, const pdf::PdfAppearance& look = {}) {
    // The same three steps for each kind: data and appearance become a model, the model becomes
    // markup for the layout, and render() typesets that.
    return render(pdf::invoice_markup_source(pdf::build_invoice_pdf_model(d, look), layout));
  }
  Rendered credit(const pdf::CreditNotePdfData& d, const char* layout) {
    return render(pdf::invoice_markup_source(pdf::build_credit_note_pdf_model(d, {}), layout));
  }
  Rendered quote(const pdf::OffertePdfData& d, const char* layout, const pdf::PdfAppearance& look = {}) {
    return render(pdf::offerte_markup_source(pdf::build_offerte_pdf_model(d, look), layout));
  }

  // The pixel at (x, y) of page 1 rendered at 36 dpi, as "r g b".
  std::vector<int> pixel_rows(const fs::path& pdf, int& width, int& height) {
    // Returns the whole page as one flat list, three numbers a pixel: the red of (x, y) stands at
    // (y * width + x) * 3. With -singlefile, pdftoppm adds ".ppm" to this name and no page number.
    const fs::path ppm = root() / "page";
    run_tool("pdftoppm -r 36 -f 1 -l 1 -singlefile " + pdf.string() + " " + ppm.string());
    const std::string bytes = read_file(ppm.string() + ".ppm");
    // P6\n<w> <h>\n255\n<rgb...>
    size_t pos = 0;
    auto next_token = [&]() {
      while (pos < bytes.size() && isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
      size_t start = pos;
      while (pos < bytes.size() && !isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
      return bytes.substr(start, pos - start);
    };
    // Anything but a binary PPM, an empty read included, gives an empty list and leaves width and
    // height alone; pixels_of() then counts 0.
    if (next_token() != "P6") return {};
    width = std::stoi(next_token());
    height = std::stoi(next_token());
    next_token();
    // Exactly one white-space byte parts the header from the pixels. Skipping more, as
    // next_token() does, could eat pixels whose value happens to be that of a blank, such as 0x20.
    ++pos;
    std::vector<int> rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    // Without the cast a byte above 127, such as 0xc8, would come out negative where char is
    // signed, and no bright colour would match.
    for (size_t i = pos; i < bytes.size(); ++i) rgb.push_back(static_cast<unsigned char>(bytes[i]));
    return rgb;
  }

  // How many pixels of page 1 have exactly this colour (give or take 2).
  int pixels_of(const fs::path& pdf, int r, int g, int b) {
    int w = 0, h = 0;
    auto rgb = pixel_rows(pdf, w, h);
    int n = 0;
    // Steps a pixel at a time and ignores an incomplete one at the end. The tolerance holds per
    // channel: for 0xc8 (200) it takes 198 to 202.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      if (std::abs(rgb[i] - r) <= 2 && std::abs(rgb[i + 1] - g) <= 2 && std::abs(rgb[i + 2] - b) <= 2) ++n;
    return n;
  }
};

// The VAT rows follow from the lines: two at 21 % make 2 x 1.234,56 = 2.469,12, whose VAT of
// 518,5152 prints as 518,52; the one at 9 % gives 111,1104, printed as 111,11.
TEST_F(LayoutRenderTest, EveryLayoutAndKindMakesAnA4PdfWithItsTexts) {
  // Three lines of €1.234,56 at 21 %, 9 % and 21 %.
  const std::vector<std::string> invoice_texts = {
      "FACTUUR", "F2024-001", "15-03-2024", "Klant B.V.", "t.a.v. Jan de Vries", "€1.234,56", "€617,28",
      "€3.703,68", "€4.481,46", "BTW 9% over €1.234,56:", "€111,11", "BTW 21% over €2.469,12:", "€518,52", "Hartelijk dank voor uw opdracht",
      "Gemaakt met"};
  const std::vector<std::string> quote_texts = {
      "OFFERTE", "O2024-007", "01-05-2024", "31-05-2024", "Klant B.V.", "t.a.v. Jan de Vries", "€3.703,68",
      "€4.481,46", "Nieuwe huisstijl", "Hierbij onze offerte.", "Wij zien uw reactie graag tegemoet.",
      "Prijzen zijn geldig tot de einddatum."};
  // What differs per layout: the wording of its labels, and which details it prints at all. The
  // two lists above hold for every layout.
  struct Fixed {
    const char* layout;
    std::vector<std::string> invoice, quote;
  } fixed[] = {
      {"modern", {"Factureren aan:", "Betalingstermijn:", "14 dagen", "Totaal (incl. BTW):", "Kenmerk: F2024-001",
                  "Gelieve te betalen voor 29-03-2024", "Opmerkingen:", "Betaalinformatie:"},
       {"Aan:", "Offertedatum:", "Geldig tot:", "Betreft: Nieuwe huisstijl", "Totaal (incl. BTW):"}},
      {"footer", {"FACTUREREN AAN", "Vervaldatum:", "IBAN: NL91ABNA0417164300", "Betaalinformatie"},
       {"AAN", "Offertedatum:", "IBAN: NL91ABNA0417164300"}},
      {"bold", {"Factureren aan:", "Factuurdatum", "Betaalinformatie:"}, {"Aan:", "Offertedatum", "Geldig tot"}},
      {"classic", {"Van:", "Factureren aan:", "Factuurdatum: 15-03-2024", "BIC: ABNANL2A"},
       {"Van:", "Aan:", "Offertedatum: 01-05-2024"}},
      {"studio", {"FACTUUR F2024-001", "Subtotaal:", "Kenmerk: F2024-001", "IBAN: NL91ABNA0417164300"},
       {"OFFERTE O2024-007", "Geldig tot: 31-05-2024"}},
      {"minimal", {"Nr. F2024-001", "Datum: 15-03-2024", "Betaalmethode: Bankoverschrijving – NL91ABNA0417164300",
                   "Opmerking:", "Bedrag"},
       {"Datum: 01-05-2024", "Geldig tot: 31-05-2024", "Betreft: Nieuwe huisstijl", "Opmerking:"}},
  };
  for (const auto& f : fixed) {
    const Rendered inv = invoice(pdf_fixture::invoice(), f.layout);
    ASSERT_EQ(inv.error, "") << f.layout;
    EXPECT_EQ(inv.pages, 1) << f.layout;
    // A4 is 210 x 297 mm; at 72 points to 25.4 mm that is 595.276 x 841.89 pt.
    EXPECT_NE(pdf_info(inv.pdf).find("595.276 x 841.89 pts (A4)"), std::string::npos) << f.layout;
    for (const auto& t : invoice_texts) EXPECT_NE(inv.text.find(t), std::string::npos) << f.layout << ": " << t;
    for (const auto& t : f.invoice) EXPECT_NE(inv.text.find(t), std::string::npos) << f.layout << ": " << t;

    const Rendered cn = credit(pdf_fixture::credit_note(), f.layout);
    ASSERT_EQ(cn.error, "") << f.layout;
    for (const char* t : {"CREDITNOTA", "C2024-001", "01-04-2024", "€-3.703,68", "€-4.481,46"})
      EXPECT_NE(cn.text.find(t), std::string::npos) << f.layout << ": " << t;

    const Rendered q = quote(pdf_fixture::offerte(), f.layout);
    ASSERT_EQ(q.error, "") << f.layout;
    EXPECT_NE(pdf_info(q.pdf).find("(A4)"), std::string::npos) << f.layout;
    for (const auto& t : quote_texts) EXPECT_NE(q.text.find(t), std::string::npos) << f.layout << ": " << t;
    for (const auto& t : f.quote) EXPECT_NE(q.text.find(t), std::string::npos) << f.layout << ": " << t;
    // A quote asks for no payment yet, so it shows neither a payment reference nor a BIC, though
    // the footer layout does print the IBAN on it.
    for (const char* t : {"Kenmerk", "BIC"}) EXPECT_EQ(q.text.find(t), std::string::npos) << f.layout << ": " << t;
  }
}

TEST_F(LayoutRenderTest, CreditNoteLabelsInTheDefaultLayout) {
  const Rendered cn = credit(pdf_fixture::credit_note(), "modern");
  ASSERT_EQ(cn.error, "");
  for (const char* t : {"Creditnotadatum:", "Referentie:", "Factuurdatum:", "15-03-2024", "Creditering:",
                        "verrekend met factuur F2024-001", "Totaal te crediteren (incl. BTW):"})
    EXPECT_NE(cn.text.find(t), std::string::npos) << t;
  const Rendered minimal = credit(pdf_fixture::credit_note(), "minimal");
  // Squeezing turns line breaks into spaces, so this checks that the two fields are read one after
  // the other, not that they share a line.
  EXPECT_NE(minimal.text.find("Datum: 01-04-2024 Referentie: F2024-001"), std::string::npos) << minimal.text;
  EXPECT_NE(minimal.text.find("Factuurdatum: 15-03-2024"), std::string::npos) << minimal.text;
}

TEST_F(LayoutRenderTest, SixtyLinesBreakOverPagesWithHeaderRowsAndFooters) {
  const auto data = pdf_fixture::invoice(60);
  for (const char* layout : kLayouts) {
    const Rendered r = invoice(data, layout);
    ASSERT_EQ(r.error, "") << layout;
    const bool band_on_every_page = std::string(layout) == "studio";
    EXPECT_GE(r.pages, 2) << layout;
    // The studio layout is allowed one page more, as its band takes room on each page.
    EXPECT_LE(r.pages, band_on_every_page ? 5 : 4) << layout;
    EXPECT_NE(r.text.find("Ontwerpwerk 60"), std::string::npos) << layout;
    // The table's header row comes back on every page the table reaches.
    const std::string header = std::string(layout) == "minimal" ? "Bedrag" : "Omschrijving";
    // At least two, not one per page: the last page may hold only what follows the table.
    EXPECT_GE(count(r.text, header), 2u) << layout;
    if (std::string(layout) == "footer") {
      // An exact count works only while the text stands in the page footer and nowhere else;
      // fixture data that repeated it in the body would break the equality.
      EXPECT_EQ(count(r.text, "Gemaakt met"), static_cast<size_t>(r.pages));
      EXPECT_EQ(count(r.text, "KvK: 12345678"), static_cast<size_t>(r.pages));
    } else if (band_on_every_page) {
      EXPECT_EQ(count(r.text, "Gemaakt met"), static_cast<size_t>(r.pages));
      EXPECT_EQ(count(r.text, "Kenmerk: F2024-001"), static_cast<size_t>(r.pages));
    } else {
      EXPECT_EQ(count(r.text, "Gemaakt met"), 1u) << layout;
    }
  }
}

TEST_F(LayoutRenderTest, ColoursReachThePage) {
  pdf::PdfAppearance look;
  look.primary_color = "#123456";
  look.accent_color = "#c81e50";
  // The minimal layout ends in a bar of P above a bar of A; the default
  // layout's header band is filled with P.
  auto d = pdf_fixture::invoice(1);
  const Rendered minimal = invoice(d, "minimal", look);
  ASSERT_EQ(minimal.error, "");
  // At 36 dpi a pixel covers 2 x 2 pt, and an A4 page has roughly 298 x 421 of them, about
  // 125,000. So 1000 pixels are 4000 square points, and the 5000 asked of the modern band are some
  // 4 % of the page.
  EXPECT_GT(pixels_of(minimal.pdf, 0xc8, 0x1e, 0x50), 1000);
  EXPECT_GT(pixels_of(minimal.pdf, 0x12, 0x34, 0x56), 1000);
  const Rendered modern = invoice(d, "modern", look);
  EXPECT_GT(pixels_of(modern.pdf, 0x12, 0x34, 0x56), 5000);
  // A colour text that is not hex digits is black, not markup.
  look.primary_color = "#123456) #panic(1";
  // Pasted into the markup as it stands, this value would close the call it sits in and run a
  // panic, which fails the typesetting. An empty error shows it did not run, and the black area
  // shows the fallback was used.
  const Rendered broken = invoice(d, "modern", look);
  ASSERT_EQ(broken.error, "");
  EXPECT_GT(pixels_of(broken.pdf, 0, 0, 0), 5000);
}

// Markup, comments, typography and line breaks in every kind of user value.
TEST_F(LayoutRenderTest, UserTextPrintsAsTyped) {
  // `printed` differs from `typed` only for the three line breaks: CR LF, U+2028 and a lone CR.
  // Each is followed by a sign that would open a list or heading at the start of a line.
  struct Case {
    const char* typed;
    const char* printed;  // after white space is squeezed
  } cases[] = {
      {"a // b", "a // b"},
      {"c /* d", "c /* d"},
      {"#import \"x.typ\": *", "#import \"x.typ\": *"},
      {"#panic(1)", "#panic(1)"},
      {"$x^2$ en 5$", "$x^2$ en 5$"},
      {"*C* _k_ `r`", "*C* _k_ `r`"},
      {"e\r\n- f", "e - f"},
      {"g\xE2\x80\xA8+ h", "g + h"},
      {"i\r= j", "i = j"},
      {"k -? l", "k -? l"},
      {"m ... n -- o --- p", "m ... n -- o --- p"},
      {"'q' \"r\"", "'q' \"r\""},
      {"<s> @t [u] {v} ~w \\x", "<s> @t [u] {v} ~w \\x"},
      {"#strong[y](z)", "#strong[y](z)"},
      {"-5 en 1. en 2)", "-5 en 1. en 2)"},
  };
  for (const auto& c : cases) {
    // Starts from a fresh fixture for each case. Every field gets its own letter, so a failure
    // names the field, and a short value cannot be found in another field's text.
    auto d = pdf_fixture::invoice(1);
    d.invoice.notes = std::string("N ") + c.typed;
    d.lines[0].description = std::string("D ") + c.typed;
    d.business.name = std::string("R ") + c.typed;
    d.business.address = std::string("A ") + c.typed;
    d.company.name = std::string("C ") + c.typed;
    d.company.address = std::string("B ") + c.typed;
    d.invoice.invoice_number = std::string("F ") + c.typed;
    d.contact_name = std::string("T ") + c.typed;
    for (const char* layout : kLayouts) {
      const Rendered r = invoice(d, layout);
      ASSERT_EQ(r.error, "") << layout << ": " << c.typed;
      // The company's name (C) and address (B) are not looked up here; for them the test asks only
      // that the document typesets and shows none of the signs below.
      for (const char* prefix : {"N ", "D ", "R ", "A ", "F ", "t.a.v. T "}) {
        if (std::string(layout) == "studio" && std::string(prefix) == "N ") continue;  // prints no notes
        EXPECT_TRUE(shows(r.text, std::string(prefix) + c.printed))
            << layout << ": " << prefix << c.typed << "\n" << r.text;
      }
      // Signs the typesetter makes out of "- ", "--", "---", "..." or a minus when it reads text
      // as markup. The minimal layout is left out because its own payment line prints a "–".
      for (const char* bullet : {"•", "‣", "–", "—", "…", "−"}) {
        if (std::string(layout) != "minimal") {
          EXPECT_EQ(r.text.find(bullet), std::string::npos) << layout << bullet;
        }
      }
    }
    auto q = pdf_fixture::offerte(1);
    q.offerte.subject = std::string("S ") + c.typed;
    q.offerte.intro_text = std::string("I ") + c.typed;
    q.offerte.outro_text = std::string("O ") + c.typed;
    const Rendered r = quote(q, "modern");
    ASSERT_EQ(r.error, "") << c.typed;
    for (const char* prefix : {"Betreft: S ", "I ", "O "})
      EXPECT_TRUE(shows(r.text, std::string(prefix) + c.printed)) << prefix << c.typed << "\n" << r.text;
  }
}

TEST_F(LayoutRenderTest, DateFormatAndSeparatorsPrintAsTyped) {
  struct Case {
    const char* date_format;
    const char* thousands;
    const char* decimal;
    const char* symbol;
    const char* date;
    const char* money;
  } cases[] = {
      {"#panic(1) DD-MM-YYYY", ".", ",", "€", "#panic(1) 15-03-2024", "€1.234,56"},
      {"DD // MM /* YYYY", "#", "*", "$", "15 // 03 /* 2024", "$1#234*56"},
      {"[DD]_MM_`YYYY`", "//", "-?", " EUR ", "[15]_03_`2024`", "EUR1//234-?56"},
      {"DD...MM--YYYY", "...", "--", "€", "15...03--2024", "€1...234--56"},
  };
  // Only DD, MM and YYYY are replaced; the rest of the format is literal. In the third case the
  // amount is built as EUR, 1, "//", 234, "-?", 56, and the blanks around the symbol do not print.
  for (const auto& c : cases) {
    auto d = pdf_fixture::invoice(1);
    d.company.date_format = c.date_format;
    d.company.thousands_separator = c.thousands;
    d.company.decimal_separator = c.decimal;
    d.company.currency_symbol = c.symbol;
    for (const char* layout : kLayouts) {
      const Rendered r = invoice(d, layout);
      ASSERT_EQ(r.error, "") << layout << ": " << c.date_format;
      EXPECT_NE(r.text.find(c.date), std::string::npos) << layout << ": " << c.date << "\n" << r.text;
      EXPECT_NE(r.text.find(c.money), std::string::npos) << layout << ": " << c.money << "\n" << r.text;
    }
    const Rendered q = quote(pdf_fixture::offerte(1), "footer");
    ASSERT_EQ(q.error, "");
  }
}

TEST_F(LayoutRenderTest, LogoInEveryLayout) {
  pdf::PdfAppearance look;
  look.logo_path = "attachments/logo.png";
  auto d = pdf_fixture::invoice(1);
  d.company.logo_alignment = "right";
  for (const char* layout : kLayouts) {
    // Builds its own request because render() passes no files. The path given with the bytes must
    // equal the look's logo_path, as that is the name the markup uses.
    pdf::TypesetRequest request;
    request.source = pdf::invoice_markup_source(pdf::build_invoice_pdf_model(d, look), layout);
    request.files.push_back({"attachments/logo.png", png_bytes(8, 4)});
    auto r = typesetter().typeset(request);
    ASSERT_TRUE(r.ok()) << layout << ": " << r.error;
    const fs::path pdf = root() / "logo.pdf";
    write_file(pdf, r.pdf);
    EXPECT_EQ(pdf_image_count(pdf), 1) << layout;
  }
}

// The footer layout repeats the company's details on every page: with huge
// values the document still finishes (it used to lay the whole values out
// again on every page until the typesetter gave up) and every page keeps
// its footer. How long it takes is measured in bench/pdf_bench.cpp.
TEST_F(LayoutRenderTest, TheFooterLayoutFinishesWithHugeCompanyValues) {
  // Each piece carries the length so far (0, 19, 39, ...), so the pieces differ from one another;
  // the loop stops just past 100,000 characters.
  std::string huge;
  while (huge.size() < 100'000) huge += "Heel lange tekst " + std::to_string(huge.size()) + " ";
  auto d = pdf_fixture::invoice(1);
  d.company.name = huge;
  d.company.address = huge;
  for (brevaan::OptText* value : {&d.company.phone, &d.company.email, &d.company.kvk_number, &d.company.vat_number,
                                  &d.company.iban})
    *value = huge;
  d.invoice.notes = huge;
  const Rendered r = invoice(d, "footer");
  ASSERT_EQ(r.error, "");
  EXPECT_GT(r.pages, 10);
  // The footer's parts are joined by middle dots; nothing else prints one.
  EXPECT_GE(count(r.text, "\xC2\xB7"), static_cast<size_t>(r.pages));
  EXPECT_NE(r.text.find("Heel lange tekst 99"), std::string::npos) << "the notes print whole";
}

}  // namespace
}  // namespace brevaan::pdf_tests
