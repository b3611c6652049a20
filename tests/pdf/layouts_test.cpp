// The markup of the six layouts: which layout a template id picks, and the
// texts, settings and blocks each layout and document kind prints or leaves
// out. What the engine makes of it is checked in render_test.cpp.
#include <gtest/gtest.h>

#include <set>

#include "pdf/blocks.h"
#include "pdf/layouts.h"
#include "pdf/layouts_support.h"

namespace pdf = brevaan::pdf;
using pdf_fixture::kLayouts;

namespace {

// Runs both stages, fixture to model and model to markup, so the tests here also cover what the
// model builder decides.
std::string invoice_markup(const char* layout, const pdf::PdfAppearance& look = {}) {
  return pdf::invoice_markup_source(pdf::build_invoice_pdf_model(pdf_fixture::invoice(), look), layout);
}
// A credit note goes through the invoice's markup function; its own labels and blocks come from
// the model.
std::string credit_markup(const char* layout) {
  return pdf::invoice_markup_source(pdf::build_credit_note_pdf_model(pdf_fixture::credit_note(), {}), layout);
}
// Quotes have a markup function of their own. A test that needs a changed quote passes it as data;
// otherwise the fixture is built anew at each call.
std::string quote_markup(const char* layout, const pdf::OffertePdfData& data = pdf_fixture::offerte()) {
  return pdf::offerte_markup_source(pdf::build_offerte_pdf_model(data, {}), layout);
}

// A plain substring search: case, spaces and escapes all count, so the texts below are written as
// they stand in the markup.
bool has(const std::string& markup, std::string_view text) { return markup.find(text) != std::string::npos; }

TEST(Layouts, TemplateIdPicksTheLayoutExactly) {
  const std::string modern = invoice_markup("modern");
  // An empty id, an unknown name, another case and a trailing space all miss the six ids, and each
  // gives exactly the modern markup.
  for (const char* other : {"", "elegant", "Bold", "MODERN", "footer "}) EXPECT_EQ(invoice_markup(other), modern) << other;
  // Six different outputs show that no known id falls through to modern as the unknown ones do.
  std::set<std::string> distinct;
  for (const char* layout : kLayouts) distinct.insert(invoice_markup(layout));
  EXPECT_EQ(distinct.size(), 6u);
  EXPECT_EQ(quote_markup("elegant"), quote_markup("modern"));
  EXPECT_NE(quote_markup("bold"), quote_markup("modern"));
}

TEST(Layouts, EveryLayoutIsA4WithPlainTypography) {
  for (const char* layout : kLayouts) {
    for (const std::string& markup : {invoice_markup(layout), credit_markup(layout), quote_markup(layout)}) {
      // rfind from position 0 returns 0 only for a prefix, so this setting has to be the very
      // first line; a set rule works only on what comes after it.
      EXPECT_EQ(markup.rfind("#set smartquote(enabled: false)\n", 0), 0u) << layout;
      EXPECT_TRUE(has(markup, "page(paper: \"a4\"")) << layout;
      EXPECT_TRUE(has(markup, "#set text(size: 9pt, fill: T, lang: \"nl\", region: \"NL\")")) << layout;
      // No appearance is given, so P holds the default primary colour.
      EXPECT_TRUE(has(markup, "#let P = rgb(59, 130, 246)")) << layout;
      // Comparing two truth values checks both ways: the footer layout must have a page footer and
      // the other five must not.
      EXPECT_EQ(has(markup, "footer: ["), std::string(layout) == "footer") << layout;
    }
  }
}

// Font ids match exactly: roboto is known and Roboto is not, although that is the family's own
// name.
TEST(Layouts, FontFamilyOnlyForAKnownFont) {
  struct Case {
    std::optional<std::string> font_id;
    // nullptr stands for no chosen font: the list must then start with Libertinus Serif, which
    // otherwise comes second as the fallback.
    const char* want;
  } cases[] = {
      {"roboto", "#set text(font: (\"Roboto\", \"Libertinus Serif\", "},
      {"ibm-plex-serif", "#set text(font: (\"IBM Plex Serif\", \"Libertinus Serif\", "},
      {"Roboto", nullptr},
      {std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    pdf::PdfAppearance look;
    look.font_id = c.font_id;
    for (const char* layout : kLayouts) {
      const std::string markup = invoice_markup(layout, look);
      if (c.want)
        EXPECT_TRUE(has(markup, c.want)) << layout;
      else
        EXPECT_TRUE(has(markup, "#set text(font: (\"Libertinus Serif\", ")) << layout;
    }
  }
}

// Fixed texts per layout and kind: what must be there and what must not.
TEST(Layouts, TextsPerLayoutAndKind) {
  // Texts are given as markup, after escaping: the due date 2024-03-29 is searched as
  // 29\-03\-2024, and a tilde is a space that does not break. Rows pin down the spelling as well
  // as the presence: bold prints Factuurdatum without a colon, so the form with a colon is in its
  // absent list.
  struct Case {
    const char* layout;
    char kind;  // 'i'nvoice, 'c'redit note, 'q'uote
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"modern", 'i', {"FACTUUR", "Van:", "Factureren aan:", "Factuurdatum:", "Vervaldatum:", "Betalingstermijn:",
                       "14 dagen", "Betaalinformatie:", "Kenmerk:~", "IBAN:~", "BIC:~", "Totaal (incl. BTW):~",
                       "Subtotaal (excl. BTW):~", "Opmerkingen:", "Hartelijk dank voor uw opdracht", "Gemaakt met ",
                       "Gelieve te betalen voor #strong[29\\-03\\-2024];"},
       {}},
      {"modern", 'c', {"CREDITNOTA", "Creditnotadatum:", "Referentie:", "Factuurdatum:", "Creditering:",
                       "Totaal te crediteren (incl. BTW):~", "verrekend met factuur #strong[F2024\\-001];",
                       "€\\-3\\.703,68", "Creditnota voor:"},
       {"Vervaldatum", "Factureren aan:", "Kenmerk", "IBAN"}},
      {"modern", 'q', {"OFFERTE", "Aan:", "Offertedatum:", "Geldig tot:", "Betreft: Nieuwe huisstijl",
                       "Hierbij onze offerte", "Wij zien uw reactie", "Opmerkingen:", "Totaal (incl. BTW):~"},
       {"Factureren aan:", "Kenmerk", "BIC", "IBAN", "Betaalinformatie"}},
      {"footer", 'i', {"FACTUREREN AAN", "heavy;Betaalinformatie];\n#v(6pt)", "Kenmerk:~", "Factuurdatum:", "  ·  ",
                       "IBAN:~NL91ABNA0417164300", " · Gemaakt met "},
       {"Van:", "Betaalinformatie:"}},
      {"footer", 'q', {"AAN", "Offertedatum:", "Geldig tot:", "IBAN:~NL91ABNA0417164300", "Betreft: "},
       {"FACTUREREN AAN", "Kenmerk", "BIC"}},
      {"bold", 'i', {"Factureren aan:", "[#text(size: 9pt, weight: \"semibold\", fill: rgb(", "[#show cjk: heavy;Factuurdatum];",
                     "Betaalinformatie:", "Kenmerk:~", "P.lighten(95%)"},
       {"Factuurdatum:"}},
      {"bold", 'q', {"Aan:", "Offertedatum];", "Geldig tot];", "Betreft: "}, {"Kenmerk", "BIC"}},
      {"classic", 'i', {"Van:", "Factureren aan:", "#strong[Factuurdatum:];~15\\-03\\-2024", "Kenmerk:~",
                        "Keizersgracht 1 \\\n  1015 AA Amsterdam"},
       {}},
      {"classic", 'q', {"Van:", "Aan:", "#strong[Offertedatum:];~01\\-05\\-2024"}, {"Kenmerk", "BIC"}},
      {"studio", 'i', {"Aantal", "Omschrijving", "Prijs", "Totaal~", "Subtotaal:~", "Kenmerk:~#strong[F2024\\-001];",
                       "IBAN:~NL91ABNA0417164300 ", "BTW~nr.:~", "Factuurdatum:", "Vervaldatum:",
                       "Betalingstermijn:", "Graag het factuurnummer"},
       {"Betaalinformatie", "Totaal (incl. BTW)", "BIC", "Opmerkingen:", "Subtotaal (excl."}},
      {"studio", 'q', {"Offertedatum:", "Geldig tot:", "Betreft: ", "Prijzen zijn geldig"},
       {"Opmerkingen:", "IBAN", "Kenmerk", "Gelieve"}},
      {"minimal", 'i', {"Nr. F2024\\-001",
                        "#strong[Datum:];~15\\-03\\-2024#h(12pt)#strong[Vervaldatum:];~29\\-03\\-2024#h(12pt)"
                        "#strong[Betalingstermijn:];~14 dagen\n",
                        "Bedrag", "Betaalmethode:", "Bankoverschrijving – NL91ABNA0417164300", "Opmerking:",
                        "Kenmerk:~#strong[F2024\\-001];", "Gelieve te betalen voor"},
       {"Betaalinformatie", "BIC", "Opmerkingen:", "LOGO"}},
      {"minimal", 'c', {"#strong[Datum:];~01\\-04\\-2024#h(12pt)#strong[Referentie:];~F2024\\-001#h(12pt)"
                        "#strong[Factuurdatum:];~15\\-03\\-2024\n", "Creditnota voor:"},
       {"Betaalmethode", "Kenmerk", "Factureren aan:"}},
      {"minimal", 'q', {"#strong[Datum:];~01\\-05\\-2024#h(16pt)#strong[Geldig tot:];~31\\-05\\-2024",
                        "#strong[Betreft:]; Nieuwe huisstijl", "Aan:", "Opmerking:", "Totaal (incl. BTW):~"},
       {"Betaalmethode", "Opmerkingen:"}},
  };
  for (const auto& c : cases) {
    // A letter other than i and c is taken as a quote.
    const std::string markup = c.kind == 'i' ? invoice_markup(c.layout)
                               : c.kind == 'c' ? credit_markup(c.layout)
                                               : quote_markup(c.layout);
    for (const auto& text : c.present) EXPECT_TRUE(has(markup, text)) << c.layout << "/" << c.kind << ": " << text;
    for (const auto& text : c.absent) EXPECT_FALSE(has(markup, text)) << c.layout << "/" << c.kind << ": " << text;
  }
}

// Two ways of being absent are mixed here: an empty string and a reset optional both have to drop
// the whole block with its label. The notes are empty on the invoice and reset on the quote; the
// intro is empty and the outro reset.
TEST(Layouts, OptionalBlocksOnlyWhenPresent) {
  auto inv = pdf_fixture::invoice();
  inv.invoice.notes = "";
  inv.company.iban.reset();
  inv.company.bic.reset();
  auto q = pdf_fixture::offerte();
  q.offerte.subject.reset();
  q.offerte.intro_text = "";
  q.offerte.outro_text.reset();
  q.offerte.notes.reset();
  for (const char* layout : kLayouts) {
    const std::string m = pdf::invoice_markup_source(pdf::build_invoice_pdf_model(inv, {}), layout);
    // Opmerking is the start of both Opmerking: and Opmerkingen:, so one search covers the label
    // in each layout.
    EXPECT_FALSE(has(m, "Opmerking")) << layout;
    EXPECT_FALSE(has(m, "IBAN")) << layout;
    const std::string qm = quote_markup(layout, q);
    for (const char* text : {"Betreft", "Opmerking", "Hierbij", "Wij zien"}) EXPECT_FALSE(has(qm, text)) << layout;
  }
  const std::string minimal = pdf::invoice_markup_source(pdf::build_invoice_pdf_model(inv, {}), "minimal");
  // Without an IBAN the line stops after the payment method, with no dash left over from the form
  // that ends in the number.
  EXPECT_TRUE(has(minimal, "Betaalmethode:]; Bankoverschrijving \\\n"));
}

// Tarvik Studio is the sample company's name. The whole markup is searched, so the flag has to
// remove the name from each block that would print it, while the title stays.
TEST(Layouts, HiddenNameAndLogo) {
  pdf::PdfAppearance look;
  look.hide_company_name = true;
  for (const char* layout : kLayouts) {
    const std::string m = invoice_markup(layout, look);
    EXPECT_FALSE(has(m, "Tarvik Studio")) << layout;
    EXPECT_TRUE(has(m, "FACTUUR")) << layout;
  }
  // The same look is used again, so the name is switched back on before the logo is set; this way
  // each setting is checked by itself.
  look.hide_company_name = false;
  look.logo_path = "attachments/logo.png";
  // Each layout brings a logo height of its own, which applies as long as the company stores no
  // size.
  struct Case {
    const char* layout;
    const char* image;
  } cases[] = {
      {"modern", "image(\"attachments/logo.png\", height: 50pt)"},
      {"footer", "image(\"attachments/logo.png\", height: 56pt)"},
      {"bold", "image(\"attachments/logo.png\", height: 80pt)"},
      {"classic", "image(\"attachments/logo.png\", height: 80pt)"},
      {"studio", "image(\"attachments/logo.png\", height: 40pt)"},
      {"minimal", "image(\"attachments/logo.png\", height: 44pt)"},
  };
  for (const auto& c : cases) {
    const std::string m = invoice_markup(c.layout, look);
    EXPECT_TRUE(has(m, c.image)) << c.layout;
    // A real image takes the place of the LOGO placeholder, which these tests look for in the
    // minimal layout.
    if (std::string(c.layout) == "minimal") {
      EXPECT_FALSE(has(m, "LOGO")) << c.layout;
    }
  }
  // Without a logo the place stays empty; the appearance preview asks for
  // the placeholder.
  look.logo_path.reset();
  EXPECT_FALSE(has(invoice_markup("minimal", look), "LOGO"));
  look.logo_placeholder = true;
  EXPECT_TRUE(has(invoice_markup("minimal", look), "LOGO"));
}

}  // namespace

namespace {

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// What a document states about its VAT follows its own lines, not the
// company's scheme alone: a line that charges VAT prints the VAT column, the
// rows per rate and "incl. BTW" (a draft from before the switch, a credit
// note refunding a VAT invoice, which says so); only a document that charges
// none states the exemption, and then alone (no export sentence beside it).
TEST(PdfModel, VatStatementFollowsTheDocumentsOwnLines) {
  // One row is applied to all three kinds of document, with every line of each at the row's rate.
  struct Case {
    const char* name;
    bool kor;
    double rate;
    const char* country;  // the relation's
    bool exempt;          // the KOR sentence, no VAT column or rows
    const char* note;     // the statement beside the totals, or nullptr
  } cases[] = {
      {"KOR, draft from before the switch at 21 %", true, 21, "NL", false, nullptr},
      {"KOR, at 0 %", true, 0, "NL", true, nullptr},
      {"KOR, at 0 % outside the EU", true, 0, "US", true, nullptr},
      {"VAT, at 0 % outside the EU", false, 0, "US", false, "Export buiten de EU, 0% btw"},
      {"VAT, at 21 %", false, 21, "NL", false, nullptr},
  };
  for (const Case& c : cases) {
    auto inv = pdf_fixture::invoice(2);
    auto cn = pdf_fixture::credit_note(2);
    auto quote = pdf_fixture::offerte(2);
    for (auto* co : {&inv.company, &cn.company, &quote.company}) co->is_kor = c.kor;
    for (auto* b : {&inv.business, &cn.business, &quote.business}) {
      b->country = c.country;
      // The fixture's VAT number goes as well, so that only the country and the rate are left to
      // decide the note.
      b->vat_number.reset();
    }
    // Only the rate changes; the line totals stay, and with them the base of the VAT rows.
    for (auto& l : inv.lines) l.vat_rate = c.rate;
    for (auto& l : cn.lines) l.vat_rate = c.rate;
    for (auto& l : quote.lines) l.vat_rate = c.rate;
    const auto invoice_model = pdf::build_invoice_pdf_model(inv, {});
    const auto credit_model = pdf::build_credit_note_pdf_model(cn, {});
    const auto quote_model = pdf::build_offerte_pdf_model(quote, {});
    EXPECT_EQ(invoice_model.kor_exempt, c.exempt) << c.name;
    EXPECT_EQ(credit_model.kor_exempt, c.exempt) << c.name;
    EXPECT_EQ(quote_model.kor_exempt, c.exempt) << c.name;
    EXPECT_EQ(invoice_model.total_label, c.exempt ? "Totaal" : "Totaal (incl. BTW)") << c.name;
    EXPECT_EQ(credit_model.total_label, c.exempt ? "Totaal te crediteren" : "Totaal te crediteren (incl. BTW)") << c.name;
    EXPECT_EQ(quote_model.total_label, c.exempt ? "Totaal" : "Totaal (incl. BTW)") << c.name;
    // A string cannot be built from nullptr, so the pointer is tested before it is wrapped.
    EXPECT_EQ(invoice_model.vat_note, c.note ? brevaan::OptText(c.note) : std::nullopt) << c.name;
    EXPECT_EQ(quote_model.vat_note, c.note ? brevaan::OptText(c.note) : std::nullopt) << c.name;
    // Under the KOR a credit note that refunds VAT says so.
    const bool refund = c.kor && c.rate != 0;
    // True for the first row through refund, although its note is nullptr, and for the export row
    // through note; in the other three the credit note has no statement.
    EXPECT_EQ(credit_model.vat_note.has_value(), refund || c.note) << c.name;
    if (refund) {
      EXPECT_TRUE(holds(*credit_model.vat_note, "btw die op factuur F2024-001")) << c.name;
    }

    // The opening of a VAT summary row, BTW 21\% over in the first case. A rate of 0 does not
    // remove the row by itself: the export case still expects BTW 0\% over, and only the exempt
    // cases expect none.
    const std::string rate_row = "BTW " + pdf::vat_rate_text(c.rate) + "\\% over";
    for (const char* layout : pdf_fixture::kLayouts) {
      const std::string where = std::string(c.name) + ", " + layout;
      // Six layouts by three documents give eighteen outputs for each case, and the statement has
      // to agree with the model in every one.
      for (const std::string& m : {pdf::invoice_markup_source(invoice_model, layout),
                                   pdf::invoice_markup_source(credit_model, layout),
                                   pdf::offerte_markup_source(quote_model, layout)}) {
        // Each search is compared with a truth value, so a sentence that shows up uninvited fails
        // just as a missing one does.
        EXPECT_EQ(holds(m, "kleineondernemersregeling"), c.exempt) << where;
        EXPECT_EQ(holds(m, rate_row), !c.exempt) << where;
        EXPECT_EQ(holds(m, "Export buiten de EU"), c.note != nullptr) << where;
      }
    }
  }
}

}  // namespace
