// Long and short documents as the customer sees them, read back from the
// rendered PDF (word boxes from pdftotext -bbox, pixels from pdftoppm): for
// every layout and kind, with 1 to 120 lines and a three-line address,
// nothing lies hidden under a band, every page keeps its printable margin,
// every page after the first names the document and its page count, the
// lines table's header comes back on each page it reaches, the totals stand
// with the table's last line, and no page is spent on what fitted before.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "pdf/layouts.h"
#include "pdf/layouts_support.h"
#include "pdf/preview.h"
#include "pdf_support.h"
#include "typesetter/typesetter.h"

namespace brevaan::pdf_tests {
namespace {

namespace fs = std::filesystem;

constexpr double kMarginPt = 10 / 25.4 * 72;  // 10 mm
constexpr int kDpi = 72;

pdf::Typesetter& typesetter() {
  static pdf::NodeTypesetter ts;  // one helper for the whole program, as in the app
  return ts;
}

struct Doc {
  std::string name;
  std::string number;
  std::vector<PdfPage> pages;
  std::vector<PdfRaster> rasters;
};

// Lines "Regel 1" .. "Regel n", a three-line address for both parties.
template <class Data>
void long_form(Data& d, int n) {
  d.business.address = "Damrak 5\n1012 LG Amsterdam\nNederland";
  d.company.address = "Keizersgracht 1\n1015 AA Amsterdam\nNederland";
  d.lines.resize(static_cast<size_t>(n), d.lines.front());
  for (int i = 0; i < n; ++i) d.lines[static_cast<size_t>(i)].description = "Regel " + std::to_string(i + 1);
}

std::string markup_of(const char* layout, char kind, int n) {
  if (kind == 'i') {
    auto d = pdf_fixture::invoice(1);
    long_form(d, n);
    return pdf::invoice_markup_source(pdf::build_invoice_pdf_model(d, {}), layout);
  }
  if (kind == 'c') {
    auto d = pdf_fixture::credit_note(1);
    long_form(d, n);
    return pdf::invoice_markup_source(pdf::build_credit_note_pdf_model(d, {}), layout);
  }
  auto d = pdf_fixture::offerte(1);
  long_form(d, n);
  return pdf::offerte_markup_source(pdf::build_offerte_pdf_model(d, {}), layout);
}

// Where a word of the given text first appears on the page, or nullptr;
// `next` must follow it directly when given.
const PdfWord* find_word(const PdfPage& page, const std::string& text, const std::string& next = "") {
  for (size_t i = 0; i < page.words.size(); ++i) {
    if (page.words[i].text != text) continue;
    if (next.empty()) return &page.words[i];
    if (i + 1 < page.words.size() && page.words[i + 1].text == next) return &page.words[i];
  }
  return nullptr;
}

// How far apart the lightest and darkest pixel inside the word's box are:
// a word that is drawn shows its glyphs against what is behind it; one that
// lies under a band of colour is one flat colour.
int contrast(const PdfRaster& r, const PdfWord& w) {
  const int x0 = std::max(0, static_cast<int>(std::floor(w.x0 * r.scale)));
  const int x1 = std::min(r.width - 1, static_cast<int>(std::ceil(w.x1 * r.scale)));
  const int y0 = std::max(0, static_cast<int>(std::floor(w.y0 * r.scale)));
  const int y1 = std::min(r.height - 1, static_cast<int>(std::ceil(w.y1 * r.scale)));
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const unsigned char* p = r.at(x, y);
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min<int>(lo[c], p[c]);
        hi[c] = std::max<int>(hi[c], p[c]);
      }
    }
  return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// The lowest point the flow may reach on a page: the bottom margin, or in
// the studio layout the top of its bottom band (found in the pixels: the
// band runs to the left edge).
double flow_bottom(const char* layout, const PdfPage& page, const PdfRaster& r) {
  const std::string l = layout;
  if (l == "studio") {
    int y = r.height - 1;
    while (y > 0 && r.at(1, y)[0] < 250) --y;
    return (y + 1) / r.scale;
  }
  const double mm = l == "modern" ? 15 : l == "footer" ? 30 : 20;
  return page.height - mm / 25.4 * 72;
}

// What stands in the flow of a page: not the header of a continuation page
// (above 20 mm), not what lies below the flow's bottom.
std::vector<const PdfWord*> flow_words(const PdfPage& page, double bottom) {
  std::vector<const PdfWord*> out;
  for (const auto& w : page.words)
    if (w.y0 > 20 / 25.4 * 72 && w.y1 <= bottom + 1) out.push_back(&w);
  return out;
}

class LongDocuments : public PdfHomeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  Doc render(const char* layout, char kind, int n) {
    Doc doc;
    doc.name = std::string(layout) + "/" + kind + "/" + std::to_string(n);
    doc.number = kind == 'i' ? "F2024-001" : kind == 'c' ? "C2024-001" : "O2024-007";
    pdf::TypesetRequest request;
    request.source = markup_of(layout, kind, n);
    auto r = typesetter().typeset(request);
    EXPECT_TRUE(r.ok()) << doc.name << ": " << r.error;
    if (!r.ok()) return doc;
    const fs::path pdf = root() / "doc.pdf";
    write_file(pdf, r.pdf);
    doc.pages = pdf_pages(pdf);
    doc.rasters = pdf_rasters(pdf, kDpi, root());
    EXPECT_EQ(doc.pages.size(), doc.rasters.size()) << doc.name;
    EXPECT_EQ(static_cast<int>(doc.pages.size()), r.pages) << doc.name;
    return doc;
  }
};

TEST_P(LongDocuments, EveryPageReadableWhole) {
  const char* layout = GetParam();
  for (char kind : {'i', 'c', 'q'}) {
    for (int n : {1, 10, 11, 12, 30, 120}) {
      const Doc doc = render(layout, kind, n);
      if (doc.pages.empty() || doc.pages.size() != doc.rasters.size()) continue;
      const std::string last_line = std::to_string(n);
      const size_t count = doc.pages.size();
      for (size_t p = 0; p < count; ++p) {
        const PdfPage& page = doc.pages[p];
        const std::string where = doc.name + " page " + std::to_string(p + 1);
        for (const PdfWord& w : page.words) {
          EXPECT_GE(w.x0, kMarginPt) << where << ": " << w.text;
          EXPECT_GE(w.y0, kMarginPt) << where << ": " << w.text;
          EXPECT_LE(w.x1, page.width - kMarginPt) << where << ": " << w.text;
          EXPECT_LE(w.y1, page.height - kMarginPt) << where << ": " << w.text;
          // (a lone "·" or "–" is too small to measure at this resolution)
          if (std::any_of(w.text.begin(), w.text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
            EXPECT_GT(contrast(doc.rasters[p], w), 60) << where << ": hidden word " << w.text;
          }
        }
        const std::string text = page.text();
        if (p > 0) {
          EXPECT_NE(text.find(doc.number), std::string::npos) << where;
          const std::string of = "Pagina " + std::to_string(p + 1) + " van " + std::to_string(count);
          EXPECT_NE(text.find(of), std::string::npos) << where << ": " << of;
        } else if (count > 1) {
          // The first page of several says its number too.
          const std::string of = "Pagina 1 van " + std::to_string(count);
          EXPECT_NE(text.find(of), std::string::npos) << where << ": " << of;
        } else {
          EXPECT_EQ(text.find("Pagina "), std::string::npos) << where;
        }
        // The table's header stands above the first line on every page
        // that holds lines.
        if (const PdfWord* first = find_word(page, "Regel")) {
          const PdfWord* header = find_word(page, "Omschrijving");
          ASSERT_NE(header, nullptr) << where;
          EXPECT_LT(header->y1, first->y0 + 1) << where;
        }
      }
      // No page is spent on what would have fitted on the one before: the
      // last page's content (with room for a box's insets and the space
      // before it) is taller than what the page before left free.
      if (count > 1) {
        const PdfPage& before = doc.pages[count - 2];
        const PdfPage& last_page = doc.pages[count - 1];
        const double bottom_before = flow_bottom(layout, before, doc.rasters[count - 2]);
        const auto used = flow_words(before, bottom_before);
        const auto rest = flow_words(last_page, flow_bottom(layout, last_page, doc.rasters[count - 1]));
        if (!used.empty() && !rest.empty()) {
          double low = 0, top = 1e9, end = 0;
          for (const PdfWord* w : used) low = std::max(low, w->y1);
          for (const PdfWord* w : rest) {
            top = std::min(top, w->y0);
            end = std::max(end, w->y1);
          }
          EXPECT_LT(bottom_before - low, end - top + 40)
              << doc.name << ": " << bottom_before - low << " pt free before the last page, which holds "
              << end - top << " pt";
        }
      }
      // The totals and the last line share a page, the line above.
      size_t totals_page = count;
      for (size_t p = 0; p < count; ++p) {
        const PdfPage& page = doc.pages[p];
        if (find_word(page, "Subtotaal") || find_word(page, "Subtotaal:")) totals_page = p;
      }
      ASSERT_LT(totals_page, count) << doc.name;
      const PdfPage& page = doc.pages[totals_page];
      const PdfWord* last = find_word(page, "Regel", last_line);
      ASSERT_NE(last, nullptr) << doc.name << ": the last line is not on the totals' page " << totals_page + 1;
      const PdfWord* subtotal = find_word(page, "Subtotaal") ? find_word(page, "Subtotaal") : find_word(page, "Subtotaal:");
      EXPECT_LT(last->y1, subtotal->y0) << doc.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LongDocuments, ::testing::ValuesIn(pdf_fixture::kLayouts),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace brevaan::pdf_tests

namespace brevaan::pdf_tests {
namespace {

class RenderedText : public PdfHomeTest {
 protected:
  std::vector<PdfPage> pages_of(const std::string& markup) {
    pdf::TypesetRequest request;
    request.source = markup;
    auto r = typesetter().typeset(request);
    EXPECT_TRUE(r.ok()) << r.error;
    if (!r.ok()) return {};
    const fs::path pdf = root() / "doc.pdf";
    write_file(pdf, r.pdf);
    return pdf_pages(pdf);
  }
};

bool same_line(const PdfWord& a, const PdfWord& b) { return std::abs(a.y0 - b.y0) < 2 && b.x0 > a.x0; }

// The page's text line by line as it is seen: words of one height, left to
// right.
std::vector<std::string> seen_lines(const PdfPage& page) {
  std::vector<const PdfWord*> words;
  for (const auto& w : page.words) words.push_back(&w);
  std::stable_sort(words.begin(), words.end(), [](const PdfWord* a, const PdfWord* b) {
    return std::abs(a->y0 - b->y0) >= 2 ? a->y0 < b->y0 : a->x0 < b->x0;
  });
  std::vector<std::string> lines;
  double y = -100;
  for (const PdfWord* w : words) {
    if (std::abs(w->y0 - y) >= 2) {
      lines.emplace_back();
      y = w->y0;
    } else {
      lines.back() += ' ';
    }
    lines.back() += w->text;
  }
  return lines;
}

bool has_line_with(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Each rate with the amount it is charged on and its VAT, in every layout's
// totals, and every line's own rate in its row ("5,5%" with the comma).
TEST_F(RenderedText, VatPerRateWithItsBaseAndEachLinesRate) {
  struct Rate {
    double rate;
    const char* description;
    int64_t total;
    const char* shown;  // in the line's row
    const char* row;    // in the totals
  };
  const std::vector<Rate> two = {{21, "Ontwerp", 100000, "21%", "BTW 21% over €1.000,00: €210,00"},
                                 {9, "Drukwerk", 50000, "9%", "BTW 9% over €500,00: €45,00"}};
  std::vector<Rate> three = two;
  three.push_back({5.5, "Boeken", 20000, "5,5%", "BTW 5,5% over €200,00: €11,00"});
  for (const std::vector<Rate>* rates : {&two, static_cast<const std::vector<Rate>*>(&three)}) {
    auto inv = pdf_fixture::invoice(1);
    auto quote = pdf_fixture::offerte(1);
    inv.lines.clear();
    quote.lines.clear();
    for (const Rate& r : *rates) {
      InvoiceLine l;
      l.description = r.description;
      l.quantity = 1;
      l.unit_price = r.total;
      l.vat_rate = r.rate;
      l.total = r.total;
      inv.lines.push_back(l);
      quote.lines.push_back({std::nullopt, std::nullopt, l.description, 1, r.total, r.rate, r.total, std::nullopt});
    }
    for (const char* layout : pdf_fixture::kLayouts) {
      for (const std::string& markup :
           {pdf::invoice_markup_source(pdf::build_invoice_pdf_model(inv, {}), layout),
            pdf::offerte_markup_source(pdf::build_offerte_pdf_model(quote, {}), layout)}) {
        const auto pages = pages_of(markup);
        ASSERT_EQ(pages.size(), 1u) << layout;
        const auto lines = seen_lines(pages[0]);
        for (const Rate& r : *rates) {
          EXPECT_TRUE(has_line_with(lines, r.row)) << layout << ": " << r.row << "\n" << pages[0].text();
          const PdfWord* description = find_word(pages[0], r.description);
          ASSERT_NE(description, nullptr) << layout << ": " << r.description;
          bool in_row = false;
          for (const PdfWord& w : pages[0].words) in_row |= w.text == r.shown && std::abs(w.y0 - description->y0) < 3;
          EXPECT_TRUE(in_row) << layout << ": " << r.description << " shows no " << r.shown;
        }
      }
    }
  }
}

// A label stays on the line of its value, also where a long value or a
// narrow column makes the text wrap.
TEST_F(RenderedText, LabelsStayWithTheirValues) {
  auto d = pdf_fixture::invoice(1);
  d.company.email = "facturen@ontwerpbureau-noord-amsterdam.nl";
  d.company.address = "Nieuwe Keizersgracht 1234 hoog, 1015 AA Amsterdam-Noord, Nederland";
  d.company.phone = "+31 20 123 45 67";
  for (const char* layout : pdf_fixture::kLayouts) {
    const auto pages = pages_of(pdf::invoice_markup_source(pdf::build_invoice_pdf_model(d, {}), layout));
    ASSERT_FALSE(pages.empty()) << layout;
    int labels = 0;
    for (const PdfPage& page : pages) {
      for (size_t i = 0; i + 1 < page.words.size(); ++i) {
        const std::string& t = page.words[i].text;
        if (t != "E-mail:" && t != "BTW:" && t != "KvK:" && t != "Tel:" && t != "IBAN:" && t != "BIC:" && t != "Kenmerk:")
          continue;
        ++labels;
        EXPECT_TRUE(same_line(page.words[i], page.words[i + 1]))
            << layout << ": " << t << " apart from " << page.words[i + 1].text;
      }
    }
    EXPECT_GE(labels, 3) << layout;
  }
}

}  // namespace
}  // namespace brevaan::pdf_tests

namespace brevaan::pdf_tests {
namespace {

// The logo heights the appearance screen's slider offers (20 to 200 pt),
// its own 60 pt and the layouts' heights up to 80 pt among them, and the
// heights just past them, where a logo no longer stands above the name.
constexpr int kLogoHeights[] = {20, 60, 80, 90, 140, 200};

// A short document: one line with a three-line description and a note of
// two lines; a quote to a Belgian or American customer, which states its
// VAT treatment under the totals; and the appearance screen's own sample.
struct ShortDoc {
  const char* name;
  char kind;              // 'i', 'c', 'q', or 's' for the sample
  const char* country;    // the customer's
  const char* last_line;  // the first word of the last line
};
constexpr ShortDoc kShortDocs[] = {
    {"invoice", 'i', "NL", "Ontwerp"},
    {"credit note", 'c', "NL", "Ontwerp"},
    {"quote to Belgium", 'q', "BE", "Ontwerp"},
    {"quote to the US", 'q', "US", "Ontwerp"},
    {"the screen's sample", 's', "NL", "Software"},
};

std::string short_markup(const char* layout, const ShortDoc& doc, int logo) {
  pdf::PdfAppearance look;
  look.logo_path = "logo.png";
  const std::string description =
      "Ontwerp van de nieuwe huisstijl\nInclusief logo en kleurenpalet\nTwee correctierondes";
  const std::string notes = "Graag het factuurnummer vermelden.\nBetaling binnen de termijn.";
  auto shape = [&](auto& d) {
    d.company.logo_size = logo;
    d.business.country = doc.country;
    d.business.vat_number = std::string(doc.country) == "BE"   ? OptText("BE0123456789")
                            : std::string(doc.country) == "US" ? std::nullopt
                                                               : d.business.vat_number;
    d.business.address =
        std::string(doc.country) == "NL" ? "Damrak 5, 1012 LG Amsterdam" : "Grote Markt 1\n1000 Brussel";
    d.lines.back().description = description;
    // Abroad at 0 %: the document states its VAT treatment.
    if (std::string(doc.country) != "NL")
      for (auto& l : d.lines) l.vat_rate = 0;
  };
  if (doc.kind == 's') {
    auto d = pdf::sample_invoice_pdf_data(pdf_fixture::company());
    d.company.logo_size = logo;
    return pdf::invoice_markup_source(pdf::build_invoice_pdf_model(d, look), layout);
  }
  if (doc.kind == 'i') {
    auto d = pdf_fixture::invoice(1);
    shape(d);
    d.invoice.notes = notes;
    return pdf::invoice_markup_source(pdf::build_invoice_pdf_model(d, look), layout);
  }
  if (doc.kind == 'c') {
    auto d = pdf_fixture::credit_note(1);
    shape(d);
    d.credit_note.notes = notes;
    return pdf::invoice_markup_source(pdf::build_credit_note_pdf_model(d, look), layout);
  }
  auto d = pdf_fixture::offerte(1);
  shape(d);
  d.offerte.notes = notes;
  return pdf::offerte_markup_source(pdf::build_offerte_pdf_model(d, look), layout);
}

class ShortDocuments : public PdfHomeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  struct Set {
    std::vector<PdfPage> pages;
    std::vector<PdfRaster> rasters;
  };
  Set typeset(const std::string& markup, bool rasters) {
    pdf::TypesetRequest request;
    request.source = markup;
    request.files.push_back({"logo.png", png_bytes(8, 8)});
    auto r = typesetter().typeset(request);
    EXPECT_TRUE(r.ok()) << r.error;
    Set out;
    if (!r.ok()) return out;
    const fs::path pdf = root() / "short.pdf";
    write_file(pdf, r.pdf);
    out.pages = pdf_pages(pdf);
    if (rasters) out.rasters = pdf_rasters(pdf, kDpi, root());
    return out;
  }
};

const PdfWord* first_of(const PdfPage& page, std::initializer_list<const char*> texts) {
  for (const auto& w : page.words)
    for (const char* t : texts)
      if (w.text == t) return &w;
  return nullptr;
}

TEST_P(ShortDocuments, OnePageWhereTheyFitAndNoHeaderWithoutALine) {
  const char* layout = GetParam();
  for (const ShortDoc& doc : kShortDocs) {
    for (int logo : kLogoHeights) {
      const std::string where = std::string(layout) + " " + doc.name + ", logo " + std::to_string(logo) + " pt";
      const std::string markup = short_markup(layout, doc, logo);
      const Set a4 = typeset(markup, true);
      ASSERT_FALSE(a4.pages.empty()) << where;
      ASSERT_EQ(a4.pages.size(), a4.rasters.size()) << where;
      // The same document on a page of the same width that does not end:
      // where its content ends, the page's foot (footer, band) far below.
      std::string endless = markup;
      for (size_t at; (at = endless.find("paper: \"a4\"")) != std::string::npos;)
        endless.replace(at, 11, "width: 595.2756pt, height: 3000pt");
      const Set tall = typeset(endless, false);
      ASSERT_EQ(tall.pages.size(), 1u) << where;
      double end = 0;
      for (const auto& w : tall.pages[0].words)
        if (w.y1 < 2800) end = std::max(end, w.y1);
      const double bottom = flow_bottom(layout, a4.pages[0], a4.rasters[0]);
      const size_t count = a4.pages.size();
      // (a box's inset below its last line may still reach a little further)
      if (end < bottom - 16) {
        EXPECT_EQ(count, 1u) << where << ": the content ends at " << end << " of " << bottom;
      }
      // At every height the slider offers, a short document is one page.
      EXPECT_EQ(count, 1u) << where << ": the content ends at " << end << " of " << bottom;
      // No page shows the table's header without a line under it; the
      // totals stand below the last line, on its page.
      for (size_t p = 0; p < count; ++p) {
        const PdfPage& page = a4.pages[p];
        const PdfWord* header = find_word(page, "Omschrijving");
        if (!header) continue;
        const PdfWord* below = nullptr;
        for (const auto& w : page.words)
          if (w.y0 > header->y1 && w.x0 >= header->x0 - 2 && (!below || w.y0 < below->y0)) below = &w;
        if (!below) {
          ADD_FAILURE() << where << ": page " << p + 1 << " ends with the header";
          continue;
        }
        // The line under the header: a line of the table, not the totals.
        for (const auto& w : page.words) {
          if (std::abs(w.y0 - below->y0) >= 3 || w.x0 < header->x0 - 2) continue;
          EXPECT_FALSE(w.text.rfind("Subtotaal", 0) == 0 || w.text == "Totaal")
              << where << ": page " << p + 1 << " has the header over the totals, no line between";
        }
      }
      const PdfPage& last = a4.pages[count - 1];
      const PdfWord* totals = first_of(last, {"Subtotaal", "Subtotaal:"});
      const PdfWord* line = find_word(last, doc.last_line);
      if (!totals || !line) {
        ADD_FAILURE() << where << ": the totals' page without the last line";
        continue;
      }
      EXPECT_LT(line->y0, totals->y0) << where;
      const std::string statement = std::string(doc.country) == "BE"   ? "verlegd"
                                    : std::string(doc.country) == "US" ? "Export"
                                                                       : "";
      if (!statement.empty()) {
        EXPECT_NE(last.text().find(statement), std::string::npos) << where << ": no VAT statement";
      }
      // What moved to the last page would not have fitted on the one before.
      if (count > 1) {
        const PdfPage& before = a4.pages[count - 2];
        const double before_bottom = flow_bottom(layout, before, a4.rasters[count - 2]);
        const auto used = flow_words(before, before_bottom);
        const auto rest = flow_words(last, flow_bottom(layout, last, a4.rasters[count - 1]));
        EXPECT_FALSE(used.empty() || rest.empty()) << where;
        double low = 0, top = 1e9, rest_end = 0;
        for (const PdfWord* w : used) low = std::max(low, w->y1);
        for (const PdfWord* w : rest) {
          top = std::min(top, w->y0);
          rest_end = std::max(rest_end, w->y1);
        }
        EXPECT_LT(before_bottom - low, rest_end - top + 40)
            << where << ": " << before_bottom - low << " pt free before the last page, which holds " << rest_end - top
            << " pt";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShortDocuments, ::testing::ValuesIn(pdf_fixture::kLayouts),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace brevaan::pdf_tests
