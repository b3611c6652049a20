// What an exported document states and how it reads, checked on the PDF the
// export writes (word boxes from pdftotext -bbox, pixels from pdftoppm), for
// every layout and kind: the VAT statement of a reverse-charge or export
// document beside its totals, the recipient's country, the price column's
// "excl. BTW", address lines, the document's language, logos that fit, long
// words that stay in their cell, no page without content, the closing
// sentence per kind, and bold CJK text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pdf/contrast.h"
#include "pdf/export.h"
#include "pdf/format.h"
#include "pdf/layouts_support.h"
#include "pdf_support.h"
#include "records/line_totals.h"
#include "typesetter/font_table.h"
#include "typesetter/typesetter.h"

namespace brevaan::pdf_tests {
namespace {

namespace fs = std::filesystem;
using pdf_fixture::kLayouts;

pdf::Typesetter& typesetter() {
  static pdf::NodeTypesetter ts;  // one helper for the whole program, as in the app
  return ts;
}

// One document of each kind, shaped by the case before it is exported.
struct Docs {
  pdf::InvoicePdfData invoice = pdf_fixture::invoice(1);
  pdf::CreditNotePdfData credit_note = pdf_fixture::credit_note(1);
  pdf::OffertePdfData offerte = pdf_fixture::offerte(1);

  // The same change to the three documents' company, relation and lines.
  void each(const std::function<void(Company&, Business&)>& parties) {
    parties(invoice.company, invoice.business);
    parties(credit_note.company, credit_note.business);
    parties(offerte.company, offerte.business);
  }
  void rates(double rate) {
    for (auto& l : invoice.lines) l.vat_rate = rate;
    for (auto& l : credit_note.lines) l.vat_rate = rate;
    for (auto& l : offerte.lines) l.vat_rate = rate;
  }
  void lines(int n) {
    auto numbered = [n](auto& lines) {
      lines.resize(static_cast<size_t>(n), lines.front());
      for (int i = 0; i < n; ++i) lines[static_cast<size_t>(i)].description = "Regel " + std::to_string(i + 1);
    };
    numbered(invoice.lines);
    numbered(credit_note.lines);
    numbered(offerte.lines);
  }
};

constexpr char kKinds[] = {'i', 'c', 'q'};

std::string kind_name(char kind) { return kind == 'i' ? "invoice" : kind == 'c' ? "credit note" : "quote"; }

// Words of one line as they are seen: a height within 2 pt, left to right.
std::vector<std::vector<const PdfWord*>> seen_lines(const PdfPage& page) {
  std::vector<const PdfWord*> words;
  for (const auto& w : page.words) words.push_back(&w);
  std::stable_sort(words.begin(), words.end(), [](const PdfWord* a, const PdfWord* b) {
    return std::abs(a->y0 - b->y0) >= 2 ? a->y0 < b->y0 : a->x0 < b->x0;
  });
  std::vector<std::vector<const PdfWord*>> lines;
  for (const PdfWord* w : words) {
    if (lines.empty() || std::abs(lines.back().front()->y0 - w->y0) >= 2) lines.emplace_back();
    lines.back().push_back(w);
  }
  return lines;
}

// The first word of the page that is `text`, followed directly by `next`
// when that is given.
const PdfWord* find_word(const PdfPage& page, const std::string& text, const std::string& next = "") {
  for (size_t i = 0; i < page.words.size(); ++i) {
    if (page.words[i].text != text) continue;
    if (next.empty() || (i + 1 < page.words.size() && page.words[i + 1].text == next)) return &page.words[i];
  }
  return nullptr;
}

// The words of `phrase` in a row on one line of the page; the first word's
// box, or nullptr.
const PdfWord* find_phrase(const PdfPage& page, const std::string& phrase) {
  std::vector<std::string> parts;
  for (size_t at = 0; at < phrase.size();) {
    const size_t end = std::min(phrase.find(' ', at), phrase.size());
    parts.push_back(phrase.substr(at, end - at));
    at = end + 1;
  }
  for (size_t i = 0; i + parts.size() <= page.words.size(); ++i) {
    bool all = true;
    for (size_t k = 0; k < parts.size() && all; ++k)
      all = page.words[i + k].text == parts[k] && std::abs(page.words[i + k].y0 - page.words[i].y0) < 2;
    if (all) return &page.words[i];
  }
  return nullptr;
}

std::string page_text(const std::vector<PdfPage>& pages) {
  std::string out;
  for (const auto& p : pages) out += p.text() + "\n";
  return out;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

class ExportedPdfTest : public PdfHomeTest {
 protected:
  struct Exported {
    std::vector<PdfPage> pages;
    std::vector<PdfRaster> rasters;
    fs::path pdf;
  };

  // Exports one document of the kind in the layout, as the export commands
  // do; with a `dpi` also its pixels.
  Exported export_doc(Docs docs, char kind, const char* layout, int dpi = 0) {
    docs.each([&](Company& c, Business&) { c.invoice_template = layout; });
    Exported out;
    out.pdf = root() / (std::string(layout) + "-" + kind + ".pdf");
    const Status r = kind == 'i'   ? pdf::render_invoice_pdf(typesetter(), docs.invoice, out.pdf.string())
                     : kind == 'c' ? pdf::render_credit_note_pdf(typesetter(), docs.credit_note, out.pdf.string())
                                   : pdf::compile_offerte_pdf(typesetter(), pdf::prepare_offerte_pdf(docs.offerte),
                                                              out.pdf.string());
    EXPECT_TRUE(r.ok()) << layout << "/" << kind << ": " << r.error();
    if (!r.ok()) return out;
    out.pages = pdf_pages(out.pdf);
    if (dpi) out.rasters = pdf_rasters(out.pdf, dpi, root());
    return out;
  }
};

// ---- What a Dutch document states about its VAT and its recipient.

// A 0 % document to an EU business with a VAT number states the reverse
// charge, one to a customer outside the EU the export, right under its
// totals; the rule is the VAT return's, so a Dutch customer, an EU customer
// without a VAT number or a rate above 0 gets neither. A recipient abroad
// prints its country in Dutch as the address's last line.
TEST_F(ExportedPdfTest, VatStatementBesideTheTotalsAndTheCountryBelowTheAddress) {
  struct Case {
    const char* name;
    const char* country;     // stored
    const char* vat_number;  // stored, or nullptr
    double rate;
    bool kor;
    const char* statement;   // expected, or nullptr
    const char* country_line;  // expected, or nullptr
  } cases[] = {
      {"Belgian business", "BE", "BE0123456789", 0, false, "Intracommunautaire levering/dienst, btw verlegd", "België"},
      {"KOR company, Belgian business", "BE", "BE0123456789", 0, true,
       "Intracommunautaire levering/dienst, btw verlegd", "België"},
      {"US customer", "United States", nullptr, 0, false, "Export buiten de EU, 0% btw", "Verenigde Staten"},
      {"Belgian without VAT number", "BE", nullptr, 0, false, nullptr, "België"},
      {"Belgian business at 21 %", "BE", "BE0123456789", 21, false, nullptr, "België"},
      {"Dutch business", "Nederland", "NL999999999B01", 0, false, nullptr, nullptr},
      {"no country", nullptr, "NL999999999B01", 0, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Docs docs;
    docs.each([&](Company& co, Business& b) {
      co.is_kor = c.kor;
      b.address = "Meir 24, 2000 Antwerpen";
      b.country = c.country ? OptText(c.country) : std::nullopt;
      b.vat_number = c.vat_number ? OptText(c.vat_number) : std::nullopt;
    });
    docs.rates(c.rate);
    for (const char* layout : kLayouts) {
      for (char kind : kKinds) {
        const std::string where = std::string(c.name) + ", " + layout + " " + kind_name(kind);
        const auto doc = export_doc(docs, kind, layout);
        ASSERT_EQ(doc.pages.size(), 1u) << where;
        const PdfPage& page = doc.pages[0];
        for (const char* s : {"Intracommunautaire", "Export"}) {
          if (!c.statement || !has(c.statement, s)) {
            EXPECT_EQ(find_word(page, s), nullptr) << where << ": " << s;
          }
        }
        if (c.statement) {
          const PdfWord* statement = find_phrase(page, c.statement);
          ASSERT_NE(statement, nullptr) << where << "\n" << page.text();
          // Under the subtotal, within a few lines of the total.
          // (under the KOR there is no subtotal: the total is all there is)
          const PdfWord* subtotal = find_word(page, "Subtotaal") ? find_word(page, "Subtotaal")
                                    : find_word(page, "Subtotaal:") ? find_word(page, "Subtotaal:")
                                                                    : find_word(page, "Totaal", "te");
          if (!subtotal) {
            for (const auto& w : page.words)
              if (w.text.rfind("Totaal", 0) == 0 && w.y0 > find_word(page, "Omschrijving")->y1 + 2) subtotal = &w;
          }
          ASSERT_NE(subtotal, nullptr) << where;
          EXPECT_GT(statement->y0, subtotal->y1) << where;
          EXPECT_LT(statement->y0 - subtotal->y1, 110) << where;
        }
        const PdfWord* place = find_word(page, "Antwerpen");
        ASSERT_NE(place, nullptr) << where;
        const std::string first_word_of_country = c.country_line ? std::string(c.country_line).substr(0, std::string(c.country_line).find(' ')) : "";
        if (c.country_line) {
          const PdfWord* country = find_phrase(page, c.country_line);
          ASSERT_NE(country, nullptr) << where << "\n" << page.text();
          // The next line of the same block: below the place, aligned with
          // it on the left or on the right.
          EXPECT_GT(country->y0, place->y1 - 1) << where;
          EXPECT_LT(country->y0 - place->y1, 8) << where;
          const double right_of_country = [&] {
            double x = country->x1;
            for (const auto& w : page.words)
              if (std::abs(w.y0 - country->y0) < 2 && w.x0 >= country->x0 && w.x0 - x < 8) x = std::max(x, w.x1);
            return x;
          }();
          EXPECT_TRUE(std::abs(country->x0 - find_word(page, "2000")->x0) < 1.5 || std::abs(right_of_country - place->x1) < 1.5)
              << where;
        } else {
          for (const char* name : {"Nederland", "België", "Belgium"}) EXPECT_EQ(find_word(page, name), nullptr) << where << ": " << name;
        }
      }
    }
  }
}

// What each kind must say and must not, in every layout, for a company
// with VAT and one under the KOR: the notes; an invoice's due date, term
// and payment reference; a credit note's credited invoice (number and
// date), its own heading for the customer and what becomes of the amount,
// and no request to pay; under the KOR no VAT column, rows or excl./incl.
// wording, and the exemption beside the total at the text's size.
TEST_F(ExportedPdfTest, WhatEachKindMustAndMustNotSay) {
  for (bool kor : {false, true}) {
    Docs docs;
    if (kor) {
      docs.each([](Company& c, Business&) { c.is_kor = true; });
      docs.rates(0);
      docs.invoice.invoice.total = docs.invoice.invoice.subtotal;
      docs.credit_note.credit_note.total = docs.credit_note.credit_note.subtotal;
      docs.offerte.offerte.total = docs.offerte.offerte.subtotal;
    }
    for (const char* layout : kLayouts) {
      const std::string l = layout;
      for (char kind : kKinds) {
        const std::string where = l + " " + kind_name(kind) + (kor ? " (KOR)" : "");
        const auto doc = export_doc(docs, kind, layout);
        ASSERT_EQ(doc.pages.size(), 1u) << where;
        const PdfPage& page = doc.pages[0];
        const std::string text = page.text();
        const char* notes = kind == 'i' ? "Graag het factuurnummer vermelden." : kind == 'c' ? "Creditering wegens retour." : "Prijzen zijn geldig tot de einddatum.";
        EXPECT_TRUE(has(text, notes)) << where << ": no notes\n" << text;
        if (kind == 'i') {
          for (const char* s : {"29-03-2024", "14 dagen", "Kenmerk: F2024-001"}) EXPECT_TRUE(has(text, s)) << where << ": " << s << "\n" << text;
        }
        if (kind == 'c') {
          for (const char* s : {"F2024-001", "15-03-2024", "verrekend met factuur F2024-001", "terugbetaald"})
            EXPECT_TRUE(has(text, s)) << where << ": " << s << "\n" << text;
          for (const char* s : {"Factureren aan", "FACTUREREN AAN", "Kenmerk", "Betaalmethode", "Gelieve"})
            EXPECT_FALSE(has(text, s)) << where << ": " << s;
          // The IBAN stands only among the company's details of the page footer.
          if (l != "footer") {
            EXPECT_FALSE(has(text, "NL91ABNA0417164300")) << where;
          }
          const char* heading = l == "footer" ? "CREDITNOTA VOOR" : l == "studio" ? nullptr : "Creditnota voor:";
          if (heading) {
            EXPECT_TRUE(has(text, heading)) << where << "\n" << text;
          }
        }
        EXPECT_EQ(has(text, "kleineondernemersregeling"), kor) << where;
        // (the fixture's texts hold no "%": every one is a rate)
        EXPECT_EQ(has(text, "%"), !kor) << where;
        if (!kor) continue;
        for (const char* s : {"excl.", "incl.", "Subtotaal", "BTW 0"}) EXPECT_FALSE(has(text, s)) << where << ": " << s;
        // No VAT column: no header cell "BTW" above the lines.
        const PdfWord* description = find_word(page, "Omschrijving");
        ASSERT_NE(description, nullptr) << where;
        for (const auto& w : page.words)
          if (std::abs(w.y0 - description->y0) < 2) {
            EXPECT_NE(w.text, "BTW") << where;
          }
        // The exemption right under the total, at the size of the text.
        const PdfWord* sentence = find_word(page, "kleineondernemersregeling");
        const PdfWord* total = nullptr;
        for (const auto& w : page.words)
          if (w.text.find("Totaal") == 0 && w.y0 > description->y1 + 2) total = &w;
        ASSERT_NE(total, nullptr) << where << "\n" << text;
        EXPECT_GT(sentence->y0, total->y1) << where;
        EXPECT_LT(sentence->y0 - total->y1, 60) << where;
        const PdfWord* name = find_word(page, "Klant");
        ASSERT_NE(name, nullptr) << where;
        EXPECT_NEAR(sentence->y1 - sentence->y0, name->y1 - name->y0, 0.6) << where;
      }
    }
  }
}

// The totals' labels and their amounts never run into each other, whatever
// the amount: a six-figure total and the largest the core stores (2^53 - 1
// cents, also negative), in every layout and kind, with VAT and under the
// KOR. Every amount reads whole as one word, and no word of the totals
// overlaps another.
TEST_F(ExportedPdfTest, TotalLabelsAndAmountsNeverOverlap) {
  struct Amount {
    int64_t unit_price;  // of the one line; the totals follow from it
    const char* name;
  } amounts[] = {
      {15068703, "€ 182.331"},
      {7443966326232224, "the largest total with 21 % VAT"},
      {kMaxAmountCents, "the largest total under the KOR"},
      {-7443966326232224, "the largest negative total with 21 % VAT"},
  };
  for (bool kor : {false, true}) {
    for (const Amount& a : amounts) {
      if (a.unit_price == kMaxAmountCents && !kor) continue;  // its VAT is beyond the bound
      Docs docs;
      if (kor) docs.each([](Company& c, Business&) { c.is_kor = true; });
      docs.rates(kor ? 0 : 21);
      std::vector<int64_t> shown;
      auto one_line = [&](auto& lines, int64_t& subtotal, int64_t& total) {
        lines.resize(1);
        lines.front().quantity = 1;
        lines.front().unit_price = a.unit_price;
        auto totals = compute_totals(lines);
        ASSERT_TRUE(totals.ok()) << a.name << ": " << totals.error();
        subtotal = totals->subtotal;
        total = totals->total;
        shown = {totals->subtotal, totals->vat_total, totals->total};
      };
      one_line(docs.invoice.lines, docs.invoice.invoice.subtotal, docs.invoice.invoice.total);
      one_line(docs.credit_note.lines, docs.credit_note.credit_note.subtotal, docs.credit_note.credit_note.total);
      one_line(docs.offerte.lines, docs.offerte.offerte.subtotal, docs.offerte.offerte.total);
      if (kor) shown = {shown.back()};  // the total is all there is
      for (const char* layout : kLayouts) {
        for (char kind : kKinds) {
          const std::string where =
              std::string(layout) + " " + kind_name(kind) + (kor ? " (KOR), " : ", ") + a.name;
          const auto doc = export_doc(docs, kind, layout);
          ASSERT_EQ(doc.pages.size(), 1u) << where;
          const PdfPage& page = doc.pages[0];
          // The totals: from the subtotal's label (under the KOR the total's)
          // down to the lowest of their amounts, each amount a word of its own.
          double top = -1, bottom = -1;
          for (const auto& w : page.words)
            if (kor ? w.text.rfind("Totaal", 0) == 0 : w.text.rfind("Subtotaal", 0) == 0) top = std::max(top, w.y0);
          ASSERT_GE(top, 0) << where << "\n" << page.text();
          for (int64_t cents : shown) {
            const std::string text = "€" + pdf::format_cents(cents, docs.invoice.company);
            const PdfWord* lowest = nullptr;
            for (const auto& w : page.words)
              if (w.text == text && (!lowest || w.y0 > lowest->y0)) lowest = &w;
            ASSERT_NE(lowest, nullptr) << where << ": " << text << " not a word of its own\n" << page.text();
            EXPECT_GT(lowest->y0, top - 1) << where << ": " << text;
            bottom = std::max(bottom, lowest->y1);
          }
          // Each label reads whole on one line: beside its amount, or above
          // it where the pair is too wide for the block.
          const bool studio = std::string(layout) == "studio";
          std::vector<std::string> labels = {
              studio ? "Totaal"
                     : std::string(kind == 'c' ? "Totaal te crediteren" : "Totaal") + (kor ? ":" : " (incl. BTW):")};
          if (!kor) {
            labels.push_back(studio ? "Subtotaal:" : "Subtotaal (excl. BTW):");
            labels.push_back("BTW 21% over €" + pdf::format_cents(shown[0], docs.invoice.company) + ":");
          }
          for (const std::string& label : labels) {
            // (the lowest: the table's header may hold the first word)
            PdfPage below = page;
            below.words.clear();
            for (const auto& w : page.words)
              if (w.y0 > top - 1) below.words.push_back(w);
            const PdfWord* at = find_phrase(below, label);
            ASSERT_NE(at, nullptr) << where << ": \"" << label << "\" not on one line\n" << page.text();
            EXPECT_GT(at->y0, top - 1) << where << ": " << label;
            EXPECT_LT(at->y1, bottom + 1) << where << ": " << label;
          }
          std::vector<const PdfWord*> totals;
          for (const auto& w : page.words)
            if (w.y0 > top - 1 && w.y1 < bottom + 1) totals.push_back(&w);
          // A word's box runs from the face's ascender to its descender;
          // its glyphs (capitals, figures, most letters) stand between its
          // cap height and its baseline, so lines set close together have
          // boxes that touch where their letters do not.
          auto core = [](const PdfWord& w) {
            const double h = w.y1 - w.y0;
            return PdfWord{w.x0, w.y0 + 0.15 * h, w.x1, w.y1 - 0.2 * h, w.text};
          };
          for (size_t i = 0; i < totals.size(); ++i)
            for (size_t k = i + 1; k < totals.size(); ++k) {
              const PdfWord u = core(*totals[i]);
              const PdfWord v = core(*totals[k]);
              const double x = std::min(u.x1, v.x1) - std::max(u.x0, v.x0);
              const double y = std::min(u.y1, v.y1) - std::max(u.y0, v.y0);
              EXPECT_FALSE(x > 0 && y > 0) << where << ": \"" << u.text << "\" runs into \"" << v.text << "\" (" << x
                                           << " by " << y << " pt)";
            }
        }
      }
    }
  }
}

// Address lines as stored; a one-line Dutch address as street and
// "postcode place"; for the recipient and for the company alike.
TEST_F(ExportedPdfTest, AddressLinesKeepTheirBreaks) {
  struct Case {
    const char* address;
    std::vector<const char*> lines;  // each seen on a line of its own, in this order
  } cases[] = {
      {"Postbus 12345\nKamer 4.12\n9700 AB Groningen", {"Postbus 12345", "Kamer 4.12", "9700 AB Groningen"}},
      {"Damrak 5, 1012 LG Amsterdam", {"Damrak 5", "1012 LG Amsterdam"}},
      {"Damrak 5,1012LG Amsterdam", {"Damrak 5", "1012LG Amsterdam"}},
  };
  for (const Case& c : cases) {
    for (bool company : {false, true}) {
      Docs docs;
      docs.each([&](Company& co, Business& b) {
        (company ? co.address : *b.address) = c.address;
        (company ? *b.address : co.address) = "Elders 1";
      });
      for (const char* layout : kLayouts) {
        if (company && std::string(layout) == "footer") continue;  // the footer line joins the address on one line
        for (char kind : {'i', 'q'}) {
          const std::string where = std::string(layout) + " " + kind_name(kind) + (company ? " company: " : " recipient: ") + c.address;
          const auto doc = export_doc(docs, kind, layout);
          ASSERT_FALSE(doc.pages.empty()) << where;
          const PdfPage& page = doc.pages[0];
          double y = -1;
          for (const char* line : c.lines) {
            const PdfWord* w = find_phrase(page, line);
            ASSERT_NE(w, nullptr) << where << ": " << line << "\n" << page.text();
            EXPECT_GT(w->y0, y) << where << ": " << line;
            y = w->y0;
          }
          // The last line starts a line of its block: nothing of the line
          // above ends right before it.
          const PdfWord* last = find_phrase(page, c.lines.back());
          for (const auto& w : page.words)
            if (std::abs(w.y0 - last->y0) < 2 && w.x1 <= last->x0 && last->x0 - w.x1 < 6)
              ADD_FAILURE() << where << ": \"" << w.text << "\" runs on into " << c.lines.back();
        }
      }
    }
  }
}

// The unit-price column says its prices are excl. BTW, above the prices.
TEST_F(ExportedPdfTest, PriceColumnSaysExclBtw) {
  for (const char* layout : kLayouts) {
    for (char kind : kKinds) {
      const std::string where = std::string(layout) + " " + kind_name(kind);
      const auto doc = export_doc(Docs{}, kind, layout);
      ASSERT_FALSE(doc.pages.empty()) << where;
      const PdfPage& page = doc.pages[0];
      const PdfWord* head = find_word(page, "Prijs");
      ASSERT_NE(head, nullptr) << where;
      const PdfWord* excl = nullptr;
      for (const auto& w : page.words)
        if (w.text == "excl." && w.y0 >= head->y0 - 1 && w.y0 < head->y1 + 12 && w.x1 > head->x0 - 40 && w.x0 < head->x1 + 40) excl = &w;
      ASSERT_NE(excl, nullptr) << where << ": no excl. at the price column\n" << page.text();
      const PdfWord* price = find_word(page, "€617,28");
      ASSERT_NE(price, nullptr) << where;
      const double left = std::min(head->x0, excl->x0), right = std::max(head->x1, excl->x1);
      EXPECT_GT(price->y0, excl->y1) << where;
      EXPECT_TRUE(price->x1 > left && price->x0 < right + 30) << where << ": the price is not under its header";
    }
  }
}

// ---- The document as a reader and a customer see it.

// Every PDF's catalogue names its language as Dutch, for readers and for
// the hyphenation.
TEST_F(ExportedPdfTest, DocumentLanguageIsDutch) {
  for (const char* layout : kLayouts) {
    for (char kind : kKinds) {
      const auto doc = export_doc(Docs{}, kind, layout);
      const std::string bytes = read_file(doc.pdf);
      EXPECT_TRUE(has(bytes, "/Lang (nl-NL)")) << layout << " " << kind_name(kind);
      EXPECT_FALSE(has(bytes, "/Lang (en")) << layout << " " << kind_name(kind);
    }
  }
}

// "E-mail:" on every PDF; the thanks for the order on invoices only; under
// KOR the exemption on every kind.
TEST_F(ExportedPdfTest, EmailLabelAndClosingSentencePerKind) {
  for (bool kor : {false, true}) {
    Docs docs;
    docs.each([&](Company& c, Business&) { c.is_kor = kor; });
    // (under the KOR its documents charge no VAT)
    if (kor) docs.rates(0);
    for (const char* layout : kLayouts) {
      for (char kind : kKinds) {
        const std::string where = std::string(layout) + " " + kind_name(kind) + (kor ? " (KOR)" : "");
        const auto doc = export_doc(docs, kind, layout);
        const std::string text = page_text(doc.pages);
        EXPECT_FALSE(has(text, "Email")) << where;
        if (std::string(layout) != "studio" && std::string(layout) != "footer") {
          EXPECT_TRUE(has(text, "E-mail: info@tarvik.nl")) << where;
        }
        EXPECT_EQ(has(text, "Hartelijk dank voor uw opdracht"), !kor && kind == 'i') << where;
        EXPECT_EQ(has(text, "kleineondernemersregeling"), kor) << where;
      }
    }
  }
}

// Under the KOR the printed PDF states the VAT its own lines charge: a draft
// from before the switch at 21 % prints its VAT row and no exemption, a
// credit note refunding a VAT invoice says so, and a document at 0 % to a
// customer outside the EU states the exemption alone.
TEST_F(ExportedPdfTest, UnderTheKorThePdfStatesWhatItsLinesCharge) {
  for (bool charged : {true, false}) {
    Docs docs;
    docs.each([&](Company& c, Business& b) {
      c.is_kor = true;
      b.country = charged ? "NL" : "US";
      b.vat_number.reset();
    });
    docs.rates(charged ? 21 : 0);
    for (const char* layout : kLayouts) {
      for (char kind : kKinds) {
        const std::string where = std::string(layout) + " " + kind_name(kind) + (charged ? " at 21 %" : " at 0 %, US");
        const std::string text = page_text(export_doc(docs, kind, layout).pages);
        EXPECT_EQ(has(text, "BTW 21% over"), charged) << where << "\n" << text;
        EXPECT_EQ(has(text, "kleineondernemersregeling"), !charged) << where;
        EXPECT_FALSE(has(text, "Export")) << where;
        if (kind == 'c') {
          EXPECT_EQ(has(text, "factuur F2024-001 in rekening is gebracht"), charged) << where << "\n" << text;
        }
      }
    }
  }
}

// A document without a logo shows no placeholder in its place.
TEST_F(ExportedPdfTest, NoPlaceholderWithoutALogo) {
  for (const char* layout : kLayouts) {
    for (char kind : kKinds) {
      const auto doc = export_doc(Docs{}, kind, layout);
      EXPECT_FALSE(has(page_text(doc.pages), "LOGO")) << layout << " " << kind_name(kind);
    }
  }
}

// The bounding box of the logo's pure blue on the first page.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};
Box blue_box(const PdfRaster& r) {
  Box b;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const unsigned char* p = r.at(x, y);
      if (p[0] < 40 && p[1] < 40 && p[2] > 215) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
    }
  return b;
}

// A logo of any shape shows whole, in its own proportions and inside its
// place: a wide SVG at 80 pt and a tall PNG-sized SVG, in every layout; in
// the bold layout inside the side column.
TEST_F(ExportedPdfTest, LogoFitsItsPlaceWhole) {
  struct Shape {
    int w, h;
  } shapes[] = {{160, 80}, {400, 50}, {40, 120}};
  for (const Shape& s : shapes) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(s.w) + "\" height=\"" +
                            std::to_string(s.h) + "\" viewBox=\"0 0 " + std::to_string(s.w) + " " + std::to_string(s.h) +
                            "\"><rect width=\"" + std::to_string(s.w) + "\" height=\"" + std::to_string(s.h) +
                            "\" fill=\"#0000ff\"/></svg>";
    write_file(attachments() / "logo.svg", svg);
    Docs docs;
    docs.each([](Company& c, Business&) {
      c.logo_path = "attachments/logo.svg";
      c.logo_size = 80;
    });
    for (const char* layout : kLayouts) {
      for (char kind : {'i', 'q'}) {
        const std::string where = std::string(layout) + " " + kind_name(kind) + " " + std::to_string(s.w) + "x" + std::to_string(s.h);
        const auto doc = export_doc(docs, kind, layout, 72);
        ASSERT_FALSE(doc.rasters.empty()) << where;
        const Box b = blue_box(doc.rasters[0]);
        ASSERT_FALSE(b.empty()) << where << ": no logo";
        const double w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
        EXPECT_NEAR(w / h, static_cast<double>(s.w) / s.h, 0.06 * s.w / s.h + 0.05) << where << ": " << w << " x " << h;
        EXPECT_LE(h, 81) << where;
        const double margin = 10 / 25.4 * 72;
        EXPECT_GE(b.x0, margin - 1) << where;
        EXPECT_LE(b.x1, doc.rasters[0].width - margin + 1) << where;
        if (std::string(layout) == "bold") {
          EXPECT_LE(b.x1, (69.3 - 12) / 25.4 * 72 + 1) << where;
        }
      }
    }
  }
}

// A word longer than its cell breaks inside the cell: every piece of it
// ends left of the next column, and the pieces give the word back.
TEST_F(ExportedPdfTest, LongWordBreaksInsideItsCell) {
  const std::string word(60, 'W');
  Docs docs;
  docs.invoice.lines.front().description = word;
  docs.offerte.lines.front().description = word;
  for (const char* layout : kLayouts) {
    for (char kind : {'i', 'q'}) {
      const std::string where = std::string(layout) + " " + kind_name(kind);
      const auto doc = export_doc(docs, kind, layout);
      ASSERT_FALSE(doc.pages.empty()) << where;
      const PdfPage& page = doc.pages[0];
      const bool studio = std::string(layout) == "studio";
      const PdfWord* next = find_word(page, studio ? "BTW" : "Aantal");
      ASSERT_NE(next, nullptr) << where;
      std::string joined;
      for (const auto& w : page.words) {
        // A piece: W's with the break opportunities between them.
        std::string piece = w.text;
        for (size_t at; (at = piece.find("\u200B")) != std::string::npos;) piece.erase(at, 3);
        if (piece.empty() || piece.find_first_not_of('W') != std::string::npos) continue;
        EXPECT_LT(w.x1, next->x0) << where << ": " << piece;
        joined += piece;
      }
      EXPECT_EQ(joined, word) << where;
    }
  }
}

// Every word of the seller in the bold layout's side column stays inside
// it: a word too long for the column breaks (the pieces give the word back),
// a label ("E-mail:") stays whole, and nothing runs into the main column.
TEST_F(ExportedPdfTest, BoldSideColumnKeepsEveryWordInside) {
  const std::string ws(60, 'W');
  const std::string compound = "Rijksmonumentenrestauratiewerkplaatsgebouwencomplexbeheer";
  struct Case {
    const char* name;
    std::string company, address, email, number;
  } cases[] = {
      {"long words in the address", "Tarvik Studio", "Keizersgracht 1 " + ws + "\n1015 AA " + compound,
       "facturenadministratie@ontwerpbureaunoordamsterdam.nl", "F2024-001"},
      {"a long name and number", "Ontwerpbureau" + compound, "Keizersgracht 1\n1015 AA Amsterdam", "info@tarvik.nl",
       "F2024-000000000001-NOORD-AMSTERDAM"},
  };
  // The column's text ends 12 mm inside its 69.3 mm.
  const double inside = (69.3 - 12) / 25.4 * 72 + 1;
  const double main_column = 89.3 / 25.4 * 72 - 1;
  for (const Case& c : cases) {
    Docs docs;
    docs.each([&](Company& co, Business&) {
      co.name = c.company;
      co.address = c.address;
      co.email = c.email;
    });
    docs.invoice.invoice.invoice_number = c.number;
    docs.offerte.offerte.offerte_number = c.number;
    for (char kind : {'i', 'q'}) {
      const std::string where = std::string(c.name) + ", " + kind_name(kind);
      const auto doc = export_doc(docs, kind, "bold");
      ASSERT_FALSE(doc.pages.empty()) << where;
      const PdfPage& page = doc.pages[0];
      std::string side;
      bool email_label = false;
      for (const auto& w : page.words) {
        if (w.x0 >= main_column) continue;
        EXPECT_LE(w.x1, inside) << where << ": \"" << w.text << "\" runs out of the side column";
        EXPECT_NE(w.text, "E-") << where;
        email_label |= w.text == "E-mail:";
        side += w.text;
      }
      // The words as typed, without the hyphens a break prints (and those
      // of the text: a number's "-").
      const auto bare = [](std::string text) {
        for (size_t at; (at = text.find("\u200B")) != std::string::npos;) text.erase(at, 3);
        for (size_t at; (at = text.find("\u00AD")) != std::string::npos;) text.erase(at, 2);
        text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
        return text;
      };
      side = bare(side);
      EXPECT_TRUE(email_label) << where;
      for (const std::string& word : {compound, c.email, c.number}) {
        EXPECT_TRUE(has(side, bare(word))) << where << ": " << word << " not whole in\n" << side;
      }
      if (has(c.address, ws)) {
        EXPECT_TRUE(has(side, ws)) << where << ": " << ws << " not whole in\n" << side;
      }
    }
  }
}

// The description takes the room the numbers leave: a long description of
// short words fills its lines up to the next column, its inset and a word
// away, in every layout.
TEST_F(ExportedPdfTest, DescriptionTakesTheRoomTheNumbersLeave) {
  std::string words;
  for (int i = 0; i < 120; ++i) words += "zo ";
  Docs docs;
  docs.invoice.lines.front().description = words;
  docs.offerte.lines.front().description = words;
  for (const char* layout : kLayouts) {
    for (char kind : {'i', 'q'}) {
      const std::string where = std::string(layout) + " " + kind_name(kind);
      const auto doc = export_doc(docs, kind, layout);
      ASSERT_FALSE(doc.pages.empty()) << where;
      const PdfPage& page = doc.pages[0];
      const PdfWord* first = find_word(page, "zo");
      ASSERT_NE(first, nullptr) << where;
      double right = 0;
      int lines = 0;
      double y = -1;
      for (const auto& w : page.words) {
        if (w.text != "zo" || w.x0 < first->x0 - 1) continue;
        right = std::max(right, w.x1);
        if (std::abs(w.y0 - y) > 2) ++lines;
        y = w.y0;
      }
      // The next cell of the row's first line, right of the description.
      const PdfWord* next = nullptr;
      for (const auto& w : page.words)
        if (std::abs(w.y0 - first->y0) < 2 && w.x0 > right && (!next || w.x0 < next->x0)) next = &w;
      ASSERT_NE(next, nullptr) << where;
      EXPECT_LT(next->x0 - right, 40) << where << ": " << next->x0 - right << " pt between the description and "
                                      << next->text << ", " << lines << " lines";
    }
  }
}

// No page is empty of content: every page after the first holds a line of
// the table or the totals, and a heading never ends its page. Around the
// lengths where the closing parts spill over, with and without a logo.
TEST_F(ExportedPdfTest, NoPageWithoutContent) {
  write_file(attachments() / "logo.png", png_bytes(8, 8));
  for (bool logo : {false, true}) {
    for (const char* layout : kLayouts) {
      if (logo && std::string(layout) != "modern") continue;  // where the logo's height made the difference
      for (char kind : kKinds) {
        for (int n : {10, 11, 12, 13, 30, 31}) {
          Docs docs;
          docs.lines(n);
          if (logo) docs.each([](Company& c, Business&) {
            c.logo_path = "attachments/logo.png";
            c.logo_size = 80;
          });
          const std::string where = std::string(layout) + " " + kind_name(kind) + " of " + std::to_string(n) +
                                    (logo ? " lines, logo" : " lines");
          const auto doc = export_doc(docs, kind, layout);
          ASSERT_FALSE(doc.pages.empty()) << where;
          for (size_t p = 0; p < doc.pages.size(); ++p) {
            const PdfPage& page = doc.pages[p];
            if (p > 0) {
              const bool content = find_word(page, "Regel") || find_word(page, "Subtotaal") || find_word(page, "Subtotaal:");
              EXPECT_TRUE(content) << where << ": page " << p + 1 << " holds only\n" << page.text();
            }
            const auto lines = seen_lines(page);
            if (lines.empty()) continue;
            // The page's last line in the flow (above a footer or band).
            for (const char* heading : {"Betaalinformatie", "Betaalinformatie:", "Creditering", "Creditering:", "Opmerkingen:"}) {
              const PdfWord* h = find_word(page, heading);
              if (!h) continue;
              // A heading stands alone on its line (not the note "Creditering wegens …").
              const bool alone = std::none_of(page.words.begin(), page.words.end(), [&](const PdfWord& w) {
                return &w != h && std::abs(w.y0 - h->y0) < 2 && w.x0 >= h->x1 && w.x0 - h->x1 < 10;
              });
              if (!alone) continue;
              bool below = false;
              for (const auto& w : page.words) below |= w.y0 > h->y1 && w.x0 < h->x1 + 200 && w.y0 - h->y1 < 30;
              EXPECT_TRUE(below) << where << ": " << heading << " ends page " << p + 1;
            }
          }
        }
      }
    }
  }
}

// The lowest point the flow may reach on a page: the bottom margin, or in
// the studio layout the top of its bottom band (found in the pixels: the
// band runs to the left edge).
double flow_bottom(const std::string& layout, const PdfPage& page, const PdfRaster& r) {
  if (layout == "studio") {
    int y = r.height - 1;
    while (y > 0 && r.at(1, y)[0] < 250) --y;
    return (y + 1) / r.scale;
  }
  const double mm = layout == "modern" ? 15 : layout == "footer" ? 30 : 20;
  return page.height - mm / 25.4 * 72;
}

// The words in a page's flow: below a continuation page's header (20 mm),
// above the flow's bottom, right of the bold layout's side column.
std::vector<const PdfWord*> flow_words(const std::string& layout, const PdfPage& page, double bottom) {
  const double left = layout == "bold" ? 89.3 / 25.4 * 72 - 1 : 0;
  std::vector<const PdfWord*> out;
  for (const auto& w : page.words)
    if (w.y0 > 20 / 25.4 * 72 && w.y1 <= bottom + 1 && w.x0 >= left) out.push_back(&w);
  return out;
}

// A document whose content fits on a page is one page: a line with a logo
// of 60 pt (the appearance page's default) or 80 pt (classic's own). A row too long for what is
// left of page 1 starts there and breaks inside, rather than leaving page 1
// without the table.
TEST_F(ExportedPdfTest, ShortDocumentsOnOnePageAndTablesStartOnPageOne) {
  write_file(attachments() / "logo.png", png_bytes(8, 8));
  std::string very_long;
  while (very_long.size() < 5000) very_long += "Ontwerp en begeleiding van de nieuwe huisstijl ";
  // One line of 724 characters: a few more than page 1 holds beside the
  // rest in some layouts, fewer in others.
  std::string long_line;
  while (long_line.size() < 724) long_line += "Ontwerp en begeleiding van de nieuwe huisstijl ";
  long_line.resize(724);
  // And a second line of 1900 characters after a short one: too long to
  // stand with the totals on one page, it breaks like any other and the
  // totals follow it.
  std::string longer;
  while (longer.size() < 1900) longer += "Ontwerp en begeleiding van de nieuwe huisstijl ";
  struct Case {
    const char* layout;
    int logo;  // pt, 0: none
    const std::string* description;  // of the last line; nullptr: the fixture's
    size_t pages;  // 0: as many as the content needs, the table starting on page 1
    int lines = 1;
  };
  std::vector<Case> cases = {
      {"classic", 60, nullptr, 1},      {"classic", 80, nullptr, 1},    {"modern", 80, nullptr, 1},
      {"bold", 80, nullptr, 1},         {"footer", 80, nullptr, 1},     {"studio", 80, nullptr, 1},
      {"minimal", 80, nullptr, 1},      {"classic", 80, &very_long, 0},
      {"bold", 80, &very_long, 0},      {"modern", 0, &very_long, 0},
  };
  for (const char* layout : kLayouts)
    for (int logo : {0, 80}) cases.push_back({layout, logo, &long_line, 0});
  for (const char* layout : kLayouts) cases.push_back({layout, 0, &longer, 0, 2});
  for (const Case& c : cases) {
    Docs docs;
    if (c.logo) {
      docs.each([&](Company& co, Business&) {
        co.logo_path = "attachments/logo.png";
        co.logo_size = c.logo;
      });
    }
    if (c.lines > 1) {
      const size_t n = static_cast<size_t>(c.lines);
      docs.invoice.lines.resize(n, docs.invoice.lines.front());
      docs.credit_note.lines.resize(n, docs.credit_note.lines.front());
      docs.offerte.lines.resize(n, docs.offerte.lines.front());
    }
    if (c.description) {
      docs.invoice.lines.back().description = *c.description;
      docs.credit_note.lines.back().description = *c.description;
      docs.offerte.lines.back().description = *c.description;
    }
    for (char kind : kKinds) {
      const std::string layout = c.layout;
      const std::string where = layout + " " + kind_name(kind) + ", logo " + std::to_string(c.logo) + ", " +
                                std::to_string(c.lines) + " line(s), the last of " +
                                std::to_string(c.description ? c.description->size() : 0);
      const auto doc = export_doc(docs, kind, c.layout, c.pages ? 0 : 72);
      ASSERT_FALSE(doc.pages.empty()) << where;
      if (c.pages) {
        EXPECT_EQ(doc.pages.size(), c.pages) << where;
        continue;
      }
      const size_t count = doc.pages.size();
      ASSERT_EQ(doc.rasters.size(), count) << where;
      EXPECT_EQ(pdf_page_count(doc.pdf), count) << where;
      // Page 1 holds the table's header and, below it, the first line's
      // first words; the totals are printed after the last line.
      const PdfWord* header = find_word(doc.pages[0], "Omschrijving");
      const PdfWord* first = c.lines > 1 ? find_word(doc.pages[0], "Ontwerpwerk") : find_word(doc.pages[0], "Ontwerp", "en");
      EXPECT_TRUE(std::any_of(doc.pages.begin(), doc.pages.end(), [](const PdfPage& page) {
        return std::any_of(page.words.begin(), page.words.end(), [](const PdfWord& w) { return w.text.rfind("Subtotaal", 0) == 0; });
      })) << where << ": no totals\n" << page_text(doc.pages);
      ASSERT_NE(header, nullptr) << where << ": page 1 without the table\n" << doc.pages[0].text();
      ASSERT_NE(first, nullptr) << where << ": page 1 without the line";
      EXPECT_LT(header->y1, first->y0 + 1) << where;
      if (c.description == &very_long) {
        EXPECT_GT(count, 1u) << where;
      }
      // Every page of several says its number.
      for (size_t p = 0; count > 1 && p < count; ++p) {
        const std::string of = "Pagina " + std::to_string(p + 1) + " van " + std::to_string(count);
        EXPECT_TRUE(has(doc.pages[p].text(), of)) << where << ": page " << p + 1 << " without " << of;
      }
      if (count == 1) {
        EXPECT_FALSE(has(doc.pages[0].text(), "Pagina ")) << where;
        continue;
      }
      // No page is spent on what would have fitted on the one before: the
      // last page's content (with room for a box's insets, the space
      // before it and its repeated header row) is taller than what the page
      // before left free.
      const double bottom = flow_bottom(layout, doc.pages[count - 2], doc.rasters[count - 2]);
      const auto used = flow_words(layout, doc.pages[count - 2], bottom);
      const auto rest = flow_words(layout, doc.pages[count - 1], flow_bottom(layout, doc.pages[count - 1], doc.rasters[count - 1]));
      ASSERT_FALSE(used.empty()) << where;
      ASSERT_FALSE(rest.empty()) << where;
      double low = 0, top = 1e9, end = 0;
      for (const PdfWord* w : used) low = std::max(low, w->y1);
      for (const PdfWord* w : rest) {
        top = std::min(top, w->y0);
        end = std::max(end, w->y1);
      }
      EXPECT_LT(bottom - low, end - top + 40)
          << where << ": " << bottom - low << " pt free before the last page, which holds " << end - top << " pt";
    }
  }
}

// What lies behind a run of text: the colour most of its box shows, not
// counting the text's own colour. The pixels are drawn without
// anti-aliasing, so each is a colour the PDF paints, never a blend.
pdf::Rgb background_of(const PdfRaster& r, const PdfTextRun& t) {
  const int x0 = std::max(0, static_cast<int>(t.x0 * r.scale)), x1 = std::min(r.width - 1, static_cast<int>(t.x1 * r.scale));
  const int y0 = std::max(0, static_cast<int>(t.y0 * r.scale)), y1 = std::min(r.height - 1, static_cast<int>(t.y1 * r.scale));
  const int ink = (t.rgb[0] << 16) | (t.rgb[1] << 8) | t.rgb[2];
  std::map<int, int> count;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const unsigned char* p = r.at(x, y);
      const int colour = (p[0] << 16) | (p[1] << 8) | p[2];
      if (colour != ink) ++count[colour];
    }
  if (count.empty()) return pdf::kWhite;
  const int bg = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  return pdf::Rgb{double(bg >> 16), double((bg >> 8) & 255), double(bg & 255)};
}

// Every text reaches 4.5:1 on what lies behind it, and 3:1 where it is large
// (18 pt, or 14 pt in bold): the colour the PDF sets for the text against
// the fill or page under it, exactly, on the page and on every fill. With
// each layout's own default colours, with light colours picked (white text
// would not read on them) and with dark ones (dark text would not).
TEST_F(ExportedPdfTest, EveryWordReadsOnWhatIsBehindIt) {
  struct Colours {
    const char* layout;
    const char* p;
    const char* s;
    const char* a;
  } palettes[] = {
      {"modern", "#3b82f6", "#1e293b", "#10b981"}, {"classic", "#1e40af", "#374151", "#059669"},
      {"bold", "#7c3aed", "#1f2937", "#f59e0b"},   {"studio", "#6B46C1", "#1e293b", "#A78BFA"},
      {"minimal", "#171717", "#404040", "#737373"}, {"footer", "#0f766e", "#1f2937", "#0d9488"},
  };
  struct Picked {
    const char* name;
    const char* p;
    const char* s;
    const char* a;
  } picked[] = {
      {"defaults", nullptr, nullptr, nullptr},
      {"light colours", "#facc15", "#a3a3a3", "#fde68a"},
      {"dark colours", "#111827", "#0b1120", "#1e3a8a"},
  };
  for (const Colours& c : palettes) {
    for (const Picked& set : picked) {
      Docs docs;
      docs.each([&](Company& co, Business&) {
        co.primary_color = set.p ? set.p : c.p;
        co.secondary_color = set.s ? set.s : c.s;
        co.accent_color = set.a ? set.a : c.a;
      });
      for (char kind : kKinds) {
        const std::string where = std::string(c.layout) + " " + kind_name(kind) + ", " + set.name;
        const auto doc = export_doc(docs, kind, c.layout);
        const auto rasters = pdf_rasters(doc.pdf, 100, root(), false);
        const auto runs = pdf_text_runs(doc.pdf);
        ASSERT_EQ(runs.size(), rasters.size()) << where;
        ASSERT_EQ(runs.size(), doc.pages.size()) << where;
        size_t checked = 0;
        for (size_t p = 0; p < runs.size(); ++p)
          for (const PdfTextRun& t : runs[p]) {
            if (std::none_of(t.text.begin(), t.text.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }))
              continue;
            ++checked;
            const pdf::Rgb ink{double(t.rgb[0]), double(t.rgb[1]), double(t.rgb[2])};
            const pdf::Rgb bg = background_of(rasters[p], t);
            const bool large = t.size >= 18 || (t.size >= 14 && t.bold);
            const double ratio = pdf::contrast_ratio(ink, bg);
            EXPECT_GE(ratio, large ? pdf::kLargeTextContrast : pdf::kTextContrast)
                << where << ", page " << p + 1 << ": \"" << t.text << "\" (" << t.size << " pt" << (t.bold ? " bold" : "")
                << ") " << pdf::rgb_hex(ink) << " on " << pdf::rgb_hex(bg) << " at " << ratio;
          }
        EXPECT_GT(checked, 20u) << where;
      }
    }
  }
}

// The file says what it is: the document as its title, the company as its
// author, the program as its creator; the PDF stays readable whole.
TEST_F(ExportedPdfTest, TheFileNamesTheDocumentTheCompanyAndTheProgram) {
  for (const char* layout : kLayouts) {
    for (char kind : kKinds) {
      const std::string where = std::string(layout) + " " + kind_name(kind);
      const auto doc = export_doc(Docs{}, kind, layout);
      const std::string info = pdf_info(doc.pdf);
      const char* title = kind == 'i' ? "Factuur F2024-001" : kind == 'c' ? "Creditnota C2024-001" : "Offerte O2024-007";
      for (const std::string& line : {"Title:           " + std::string(title) + "\n",
                                      std::string("Author:          Tarvik Studio\n"),
                                      std::string("Creator:         Brevaan\n")})
        EXPECT_TRUE(has(info, line)) << where << ": " << line << "\n" << info;
      EXPECT_FALSE(has(info, "Typst")) << where;
      EXPECT_FALSE(has(read_file(doc.pdf), "CreatorTool>Typst")) << where;
      EXPECT_EQ(doc.pages.size(), 1u) << where;
    }
  }
}

// A viewer shows the document's title in its title bar ("Factuur
// F2024-001"), not the file's name: the catalog asks for it, and the file
// stays whole: every object where the cross-reference table says, the
// table where the trailer says.
TEST_F(ExportedPdfTest, ViewersShowTheTitle) {
  for (const char* layout : {"modern", "studio"}) {
    for (char kind : kKinds) {
      const std::string where = std::string(layout) + " " + kind_name(kind);
      const auto doc = export_doc(Docs{}, kind, layout);
      const std::string bytes = read_file(doc.pdf);
      const size_t catalog = bytes.find("/Type /Catalog");
      ASSERT_NE(catalog, std::string::npos) << where;
      const size_t end = bytes.find("endobj", catalog);
      const size_t display = bytes.find("/DisplayDocTitle true", catalog);
      EXPECT_LT(display, end) << where << ": no /DisplayDocTitle in the catalog";
      // Every object stands at the offset its entry gives.
      const size_t table = bytes.rfind("\nxref\n") + 1;
      size_t at = bytes.find('\n', bytes.find('\n', table) + 1) + 1;
      int objects = 0;
      for (int number = 0; bytes.compare(at, 7, "trailer") != 0 && at < bytes.size(); at += 20, ++number) {
        if (bytes[at + 17] != 'n') continue;
        const size_t offset = std::stoul(bytes.substr(at, 10));
        const std::string head = std::to_string(number) + " 0 obj";
        EXPECT_EQ(bytes.compare(offset, head.size(), head), 0) << where << ": object " << number << " not at " << offset;
        ++objects;
      }
      EXPECT_GT(objects, 10) << where;
      const size_t startxref = bytes.rfind("startxref");
      EXPECT_EQ(std::stoul(bytes.substr(startxref + 10)), table) << where;
      EXPECT_TRUE(has(pdf_info(doc.pdf), "Pages:           1")) << where;
      EXPECT_EQ(pdf_pages(doc.pdf).size(), 1u) << where;
    }
  }
  // A file without a catalog or a plain cross-reference table stays as it is.
  for (const std::string& odd : {std::string("%PDF-1.7 no catalog"), std::string("1 0 obj << /Type /Catalog >> endobj trailer")})
    EXPECT_EQ(pdf::with_title_displayed(odd), odd);
}

// The creator is named in place: every byte offset of the file stays, and
// a name longer than the engine's leaves the file as it was.
TEST(PdfCreator, NamedInPlace) {
  const std::string pdf = "1 0 obj << /Creator (Typst 0.14.2) /Title (F) >> endobj <xmp:CreatorTool>Typst 0.14.2</xmp:CreatorTool> x";
  const std::string named = pdf::with_program_as_creator(pdf);
  EXPECT_EQ(named.size(), pdf.size());
  EXPECT_EQ(named, "1 0 obj << /Creator (Brevaan)      /Title (F) >> endobj <xmp:CreatorTool>Brevaan</xmp:CreatorTool>      x");
  EXPECT_EQ(pdf::with_program_as_creator(pdf, "Een veel te lange naam"), pdf);
  EXPECT_EQ(pdf::with_program_as_creator("%PDF-1.7 no info"), "%PDF-1.7 no info");
}

// In a whole file the names go where its trailer sends a reader: the
// creator into the information dictionary and the catalog's metadata
// stream, not into a look-alike text that stands before them (a stream's
// bytes, as a document's own text may hold); the title is asked for in
// that catalog, and every offset after it moves along.
TEST(PdfCreator, NamedWhereTheTrailerSays) {
  const std::vector<std::string> objects = {
      "<< /Length 20 >>\nstream\n/Creator (Lookalike)\nendstream",
      "<< /Title (F-1) /Creator (Typst 0.14.2) >>",
      "<< /Type /Metadata >>\nstream\n<xmp:CreatorTool>Typst 0.14.2</xmp:CreatorTool>\nendstream",
      "<< /Type /Catalog /Metadata 3 0 R >>",
  };
  std::string pdf = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n\n";
  }
  const size_t table = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
  for (size_t o : offsets) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", o);
    pdf += entry;
  }
  pdf += "trailer\n<<\n  /Size 5\n  /Root 4 0 R\n  /Info 2 0 R\n>>\nstartxref\n" + std::to_string(table) + "\n%%EOF";

  const std::string named = pdf::with_program_as_creator(pdf);
  ASSERT_EQ(named.size(), pdf.size());
  EXPECT_TRUE(has(named, "/Creator (Lookalike)")) << named;
  EXPECT_TRUE(has(named, "/Title (F-1) /Creator (Brevaan)      >>")) << named;
  EXPECT_TRUE(has(named, "<xmp:CreatorTool>Brevaan</xmp:CreatorTool>     \nendstream")) << named;

  const std::string shown = pdf::with_title_displayed(named);
  EXPECT_TRUE(has(shown, "<< /Type /Catalog /ViewerPreferences << /DisplayDocTitle true >> /Metadata 3 0 R >>"))
      << shown;
  const size_t moved = shown.size() - named.size();
  EXPECT_EQ(shown.substr(shown.rfind("startxref")), "startxref\n" + std::to_string(table + moved) + "\n%%EOF");
  EXPECT_EQ(shown.compare(table + moved, 4, "xref"), 0);
  EXPECT_EQ(pdf::with_title_displayed(shown), shown);  // asked once
}

// The studio layout needs no more than a page more than the others.
TEST_F(ExportedPdfTest, StudioPageCountNearTheOthers) {
  for (int n : {30, 120}) {
    for (char kind : kKinds) {
      Docs docs;
      docs.lines(n);
      size_t fewest = 1000, studio = 0;
      for (const char* layout : kLayouts) {
        const size_t pages = export_doc(docs, kind, layout).pages.size();
        if (std::string(layout) == "studio") studio = pages;
        else fewest = std::min(fewest, pages);
      }
      EXPECT_LE(studio, fewest + 1) << kind_name(kind) << " of " << n << " lines: studio " << studio << ", the others from "
                                    << fewest;
    }
  }
}

// How much of a word's box is ink: the share of its pixels darker than mid grey.
double ink(const PdfRaster& r, const PdfWord& w) {
  int dark = 0, all = 0;
  for (int y = static_cast<int>(w.y0 * r.scale); y <= static_cast<int>(w.y1 * r.scale) && y < r.height; ++y)
    for (int x = static_cast<int>(w.x0 * r.scale); x <= static_cast<int>(w.x1 * r.scale) && x < r.width; ++x) {
      const unsigned char* p = r.at(x, y);
      dark += (p[0] + p[1] + p[2]) < 3 * 128;
      ++all;
    }
  return all ? static_cast<double>(dark) / all : 0;
}

// A bold line is bold in Chinese as in Latin: the recipient's name (bold)
// carries clearly more ink than the same text in a line's description
// (regular); and where the serif CJK face is among the fallback fonts,
// Chinese prints in it.
TEST_F(ExportedPdfTest, ChineseBoldWhereTheLineIsBold) {
  const std::vector<std::string> fallback = pdf::fallback_font_files();
  const bool serif_cjk = std::any_of(fallback.begin(), fallback.end(), [](const std::string& f) { return has(f, "uming"); });
  Docs docs;
  docs.invoice.business.name = "北京设计 Noord";
  docs.invoice.lines.front().description = "北京设计 Noord";
  docs.invoice.business.vat_number.reset();
  for (const char* layout : kLayouts) {
    const auto doc = export_doc(docs, 'i', layout, 150);
    ASSERT_FALSE(doc.pages.empty()) << layout;
    if (serif_cjk) {
      EXPECT_TRUE(has(pdf_fonts(doc.pdf), "UMing")) << layout << "\n" << pdf_fonts(doc.pdf);
    }
    const PdfPage& page = doc.pages[0];
    std::vector<const PdfWord*> cjk, latin;
    for (const auto& w : page.words) {
      if (w.text == "北京设计") cjk.push_back(&w);
      if (w.text == "Noord") latin.push_back(&w);
    }
    ASSERT_EQ(cjk.size(), 2u) << layout << "\n" << page.text();
    ASSERT_EQ(latin.size(), 2u) << layout;
    // Which of the two is the name: the one on the Noord that is bold, by
    // the Latin ink, so the test needs no knowledge of the layout.
    const PdfRaster& r = doc.rasters[0];
    const auto by_y = [](const PdfWord* a, const PdfWord* b) { return a->y0 < b->y0; };
    std::sort(cjk.begin(), cjk.end(), by_y);
    std::sort(latin.begin(), latin.end(), by_y);
    const bool first_bold = ink(r, *latin[0]) > ink(r, *latin[1]);
    const PdfWord* bold_cjk = first_bold ? cjk[0] : cjk[1];
    const PdfWord* plain_cjk = first_bold ? cjk[1] : cjk[0];
    const PdfWord* bold_latin = first_bold ? latin[0] : latin[1];
    const PdfWord* plain_latin = first_bold ? latin[1] : latin[0];
    EXPECT_GT(ink(r, *bold_latin), ink(r, *plain_latin) * 1.1) << layout;
    EXPECT_GT(ink(r, *bold_cjk), ink(r, *plain_cjk) * 1.1) << layout << ": " << ink(r, *bold_cjk) << " vs " << ink(r, *plain_cjk);
  }
}

}  // namespace
}  // namespace brevaan::pdf_tests
