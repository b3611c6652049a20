// The document model: labels, dates, payment term and sentence, VAT per rate
// and the building blocks the layouts assemble.
#include <gtest/gtest.h>

#include <cmath>

#include "pdf/blocks.h"
#include "pdf/layouts_support.h"
#include "pdf/model.h"
#include "support/companies.h"

namespace pdf = brevaan::pdf;
using brevaan::Business;
using brevaan::Company;

namespace {

// The sample with its street alone and nothing printed beside it: each test
// adds the fields it is about.
Company dutch_company() {
  Company c = brevaan::testing::sample_company();
  brevaan::testing::drop_contact_and_numbers(c);
  c.address = "Keizersgracht 1";
  c.country.clear();
  return c;
}

// Has no lines and no payment term: the totals must come through from the stored fields, not from
// a sum, and the 30 days between the dates do not rest on the relation's term.
pdf::InvoicePdfData invoice_data() {
  pdf::InvoicePdfData d;
  d.company = dutch_company();
  d.business.name = "Klant";
  d.invoice.invoice_number = "F-1";
  d.invoice.invoice_date = "2024-03-15";
  d.invoice.due_date = "2024-04-14";
  d.invoice.subtotal = 1000;
  d.invoice.total = 1210;
  return d;
}

// Filled in member order: description, quantity, unit price, VAT rate, total. The unit price
// equals the total because the quantity is 1.
pdf::PdfLine line(double rate, int64_t total) { return {"x", 1, total, rate, total}; }

// The three pairs of label and value are filled per kind: an invoice puts the due date and the
// term in the second and third, a credit note the number and date of the invoice it credits.
TEST(PdfModel, LabelsPerDocumentKind) {
  const auto inv = pdf::build_invoice_pdf_model(invoice_data(), {});
  EXPECT_EQ(inv.title, "FACTUUR");
  EXPECT_EQ(inv.date_label, "Factuurdatum");
  EXPECT_EQ(inv.second_label, "Vervaldatum");
  EXPECT_EQ(inv.third_label, "Betalingstermijn");
  EXPECT_EQ(inv.payment_title, "Betaalinformatie");
  EXPECT_EQ(inv.total_label, "Totaal (incl. BTW)");

  pdf::CreditNotePdfData cn;
  cn.company = dutch_company();
  cn.credit_note.credit_note_number = "C-1";
  cn.credit_note.credit_note_date = "2024-05-01";
  cn.credited_invoice_number = "F_1";
  cn.credited_invoice_date = "2024-03-15";
  const auto m = pdf::build_credit_note_pdf_model(cn, {});
  EXPECT_EQ(m.title, "CREDITNOTA");
  EXPECT_EQ(m.date_label, "Creditnotadatum");
  EXPECT_EQ(m.second_label, "Referentie");
  EXPECT_EQ(m.third_label, "Factuurdatum");
  EXPECT_EQ(m.payment_title, "Creditering");
  EXPECT_EQ(m.total_label, "Totaal te crediteren (incl. BTW)");
  // The number stays plain text, whereas the date and reference values are already markup.
  // Escaping those once more in a layout would print the backslashes.
  EXPECT_EQ(m.number, "C-1");
  EXPECT_EQ(m.date_value, "01\\-05\\-2024");
  EXPECT_EQ(m.second_value, "F\\_1");
  EXPECT_EQ(m.third_value, "15\\-03\\-2024");
  // The semicolon ends the strong call, so that what follows is read as text.
  EXPECT_EQ(m.payment_note, "Het bedrag van deze creditnota wordt verrekend met factuur #strong[F\\_1]; of aan u terugbetaald.");
}

TEST(PdfModel, InvoiceDatesAndPaymentSentence) {
  const auto m = pdf::build_invoice_pdf_model(invoice_data(), {});
  EXPECT_EQ(m.date_value, "15\\-03\\-2024");
  EXPECT_EQ(m.second_value, "14\\-04\\-2024");
  EXPECT_EQ(m.payment_note, "Gelieve te betalen voor #strong[14\\-04\\-2024];");
  EXPECT_EQ(m.subtotal, 1000);
  EXPECT_EQ(m.total, 1210);
}

// The term printed beside the due date is the days between the document's own dates, whatever
// term the relation or the company carries; only unreadable dates fall back to those.
TEST(PdfModel, TermIsTheDaysBetweenTheDates) {
  // Calendar days are counted: 31 January to 3 March 2026 is 28 days to the end of February and 3
  // more, and in 2028 29 and 2 give the same 31. A due date before the invoice date gives a
  // negative term, whose minus is escaped.
  struct Case {
    const char* invoice_date;
    const char* due_date;
    // Rows where this differs from the span, such as 30 beside 7 days, show that the dates win.
    // With nullopt the company's term is the last fallback.
    std::optional<int32_t> relation_term;
    const char* want;
  } cases[] = {
      {"2026-01-31", "2026-02-07", 30, "7 dagen"},        // 1 week
      {"2026-01-31", "2026-02-14", std::nullopt, "14 dagen"},  // 2 weeks
      {"2026-01-31", "2026-03-03", 30, "31 dagen"},       // 1 month: 3 March
      {"2028-01-31", "2028-03-02", 30, "31 dagen"},       // 1 month in a leap year
      {"2024-03-15", "2024-04-14", 14, "30 dagen"},
      {"2024-12-20", "2025-01-03", std::nullopt, "14 dagen"},  // across a year end
      {"2024-03-15", "2024-03-15", 14, "0 dagen"},
      {"2024-03-15", "", 14, "14 dagen"},               // no due date: the relation's term
      {"2025-02-31", "2025-03-31", std::nullopt, "30 dagen"},  // impossible date: the company's
      {"2024-03-15", "2024-03-01", 30, "\\-14 dagen"},
  };
  for (const auto& c : cases) {
    auto d = invoice_data();
    d.invoice.invoice_date = c.invoice_date;
    d.invoice.due_date = c.due_date;
    d.business.payment_term = c.relation_term;
    EXPECT_EQ(pdf::build_invoice_pdf_model(d, {}).third_value, c.want) << c.invoice_date << " → " << c.due_date;
  }
}

// The date is filled in first and the whole result escaped after it, so signs from the format are
// escaped too. DD becomes 15 in the invoice date and 14 in the due date of the sentence.
TEST(PdfModel, DateFormatIsUserTextToo) {
  auto d = invoice_data();
  d.company.date_format = "#panic(1) DD // [x]";
  const auto m = pdf::build_invoice_pdf_model(d, {});
  EXPECT_EQ(m.date_value, "\\#panic\\(1) 15 \\/\\/ \\[x\\]");
  EXPECT_EQ(m.payment_note, "Gelieve te betalen voor #strong[\\#panic\\(1) 14 \\/\\/ \\[x\\]];");
}

TEST(PdfModel, AppearanceCarriesThrough) {
  pdf::PdfAppearance look;
  look.primary_color = "#111111";
  look.logo_path = "attachments/logo.png";
  look.logo_format = "jpg";
  look.hide_company_name = true;
  look.font_id = "roboto";
  const auto m = pdf::build_invoice_pdf_model(invoice_data(), look);
  EXPECT_EQ(m.primary_color, "#111111");
  EXPECT_EQ(m.secondary_color, "#1e293b");
  EXPECT_EQ(m.logo_path, "attachments/logo.png");
  EXPECT_EQ(m.logo_format, "jpg");
  EXPECT_TRUE(m.hide_company_name);
  EXPECT_EQ(m.font_id, "roboto");
}

// The key is the rate times 100 as a whole number, which keeps 5.5 (550) apart from 6 (600); the
// value holds base and VAT in cents. VAT is rounded per line: 1005 at 21 % is 211.05, so two lines
// give 2 × 211 = 422. A half goes away from zero, -10.5 to -11. A NaN rate counts as 0, and a rate
// too large for int64_t stops at INT64_MAX.
TEST(VatByRate, EachRateWithItsBaseFromStoredLineTotals) {
  struct Case {
    const char* name;
    std::vector<pdf::PdfLine> lines;
    pdf::VatByRate want;
  } cases[] = {
      {"rounded per line", {line(21, 1005), line(21, 1005)}, {{2100, {2010, 422}}}},
      {"ascending by rate", {line(21, 1000), line(9, 1000), line(0, 1000)},
       {{0, {1000, 0}}, {900, {1000, 90}}, {2100, {1000, 210}}}},
      {"5.5 is its own rate", {line(5.5, 1000), line(6, 1000)}, {{550, {1000, 55}}, {600, {1000, 60}}}},
      {"half away from zero", {line(21, -50)}, {{2100, {-50, -11}}}},
      {"no lines", {}, {}},
      {"NaN rate", {line(std::nan(""), 1000)}, {{0, {1000, 0}}}},
      {"huge rate saturates", {line(1e300, 1000)}, {{INT64_MAX, {1000, INT64_MAX}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::vat_by_rate(c.lines), c.want) << c.name;
}

// The order is name, contact, address, country, VAT number, and an absent field leaves no empty
// line. A contact of blanks counts as none, and other contacts are trimmed.
TEST(PdfBlocks, RecipientBlock) {
  Business b;
  b.name = "Klant_1";
  EXPECT_EQ(pdf::recipient_block(b, std::nullopt), "#strong[Klant\\_1];");
  EXPECT_EQ(pdf::recipient_block(b, std::string("   ")), "#strong[Klant\\_1];");
  b.address = "Damrak 5\r\n1012 LG";
  b.vat_number = "NL1";
  EXPECT_EQ(pdf::recipient_block(b, std::string(" Jan ")),
            "#strong[Klant\\_1]; \\\n  t.a.v. Jan \\\n  Damrak 5 \\\n  1012 LG \\\n  BTW:~NL1");
  // A recipient abroad: its country in Dutch as the address's last line,
  // unless the address already ends with it.
  b.country = "Belgium";
  EXPECT_EQ(pdf::recipient_block(b, std::nullopt), "#strong[Klant\\_1]; \\\n  Damrak 5 \\\n  1012 LG \\\n  België \\\n  BTW:~NL1");
  // The last address line is compared with both the Dutch and the English name, without regard to
  // case, and that goes for the Ë too. On a match the address stays as written and no second
  // country line follows.
  b.address = "Meir 24\n2000 Antwerpen\nbelgië";
  EXPECT_EQ(pdf::recipient_block(b, std::nullopt), "#strong[Klant\\_1]; \\\n  Meir 24 \\\n  2000 Antwerpen \\\n  belgië \\\n  BTW:~NL1");
  b.address = "Meir 24\n2000 Antwerpen\nBELGIË";
  EXPECT_EQ(pdf::recipient_block(b, std::nullopt), "#strong[Klant\\_1]; \\\n  Meir 24 \\\n  2000 Antwerpen \\\n  BELGIË \\\n  BTW:~NL1");
  b.address = "Meir 24\n2000 Antwerpen\nBELGIUM";
  EXPECT_EQ(pdf::recipient_block(b, std::nullopt), "#strong[Klant\\_1]; \\\n  Meir 24 \\\n  2000 Antwerpen \\\n  BELGIUM \\\n  BTW:~NL1");
  b.country = "Nederland";
  b.address = "Damrak 5";
  EXPECT_EQ(pdf::recipient_block(b, std::nullopt), "#strong[Klant\\_1]; \\\n  Damrak 5 \\\n  BTW:~NL1");
  b.name = "";
  EXPECT_EQ(pdf::recipient_block(b, std::nullopt).rfind("#strong[];", 0), 0u);
}

// The lists differ in labels and order: Standard labels the e-mail and puts KvK before BTW, the
// studio lists do neither, and of those two only the invoice's has the IBAN.
TEST(PdfBlocks, CompanyLinesAndFooterLine) {
  Company c = dutch_company();
  c.phone = "020-1";
  c.email = "a@b.nl";
  c.kvk_number = "123";
  c.vat_number = "NL9";
  c.iban = "NL91";
  EXPECT_EQ(pdf::company_lines(c, pdf::CompanyLineList::Standard),
            "Keizersgracht 1 \\\n  Tel:~020\\-1 \\\n  E-mail:~a\\@b\\.nl \\\n  KvK:~123 \\\n  BTW:~NL9");
  EXPECT_EQ(pdf::company_lines(c, pdf::CompanyLineList::StudioInvoice),
            "Keizersgracht 1 \\\n  Tel:~020\\-1 \\\n  a\\@b\\.nl \\\n  BTW~nr.:~NL9 \\\n  KvK:~123 \\\n  IBAN:~NL91");
  EXPECT_EQ(pdf::company_lines(c, pdf::CompanyLineList::StudioQuote),
            "Keizersgracht 1 \\\n  Tel:~020\\-1 \\\n  a\\@b\\.nl \\\n  BTW~nr.:~NL9 \\\n  KvK:~123");
  // An empty e-mail has to take its label and its line break with it.
  c.email = "";
  EXPECT_EQ(pdf::company_lines(c, pdf::CompanyLineList::Standard),
            "Keizersgracht 1 \\\n  Tel:~020\\-1 \\\n  KvK:~123 \\\n  BTW:~NL9");
  EXPECT_EQ(pdf::company_footer_line(c, false),
            "#strong[Tarvik Studio];  ·  Keizersgracht 1  ·  Tel:~020\\-1  ·  KvK:~123  ·  BTW:~NL9  ·  IBAN:~NL91");
  // true hides the name; the line then starts at the address, without a separator in front.
  EXPECT_EQ(pdf::company_footer_line(c, true).rfind("Keizersgracht 1  ·  ", 0), 0u);
  EXPECT_EQ(pdf::sender_block(c, true), pdf::company_lines(c, pdf::CompanyLineList::Standard));
  EXPECT_EQ(pdf::sender_block(c, false).rfind("#strong[Tarvik Studio]; \\\n  Keizersgracht 1", 0), 0u);
}

// The separator is glued to the front of the BIC line, even when there is no IBAN line before it.
// The IBAN line comes without one.
TEST(PdfBlocks, IbanAndBicLines) {
  Company c = dutch_company();
  auto [none_iban, none_bic] = pdf::iban_bic_lines(c, " \\\n  ");
  EXPECT_EQ(none_iban, "");
  EXPECT_EQ(none_bic, "");
  c.bic = "ABNA_NL";
  auto [iban, bic] = pdf::iban_bic_lines(c, " \\\n  ");
  EXPECT_EQ(iban, "");
  EXPECT_EQ(bic, " \\\n  BIC:~#strong[ABNA\\_NL];");
  c.iban = "NL91";
  EXPECT_EQ(pdf::iban_bic_lines(c, "|").first, "IBAN:~#strong[NL91];");
}

TEST(PdfBlocks, VatRowsAndLineRows) {
  const Company c = dutch_company();
  EXPECT_EQ(pdf::vat_summary_rows({}, c), "");
  // The keys are rates in hundredths, so 550 prints as 5,5 and 2100 as 21; base and VAT are cents.
  EXPECT_EQ(pdf::vat_summary_rows({{550, {1000, 55}}, {2100, {201000, 42210}}}, c),
            "[BTW 5,5\\% over~€10,00:~], align(right)[#strong[€0,55];],\n"
            "[BTW 21\\% over~€2\\.010,00:~], align(right)[#strong[€422,10];],");
  // 1.5 × 123,45 is 185,175, stored as 18518, and the rows print this stored total. The line break
  // in the description stays within its cell.
  const std::vector<pdf::PdfLine> lines{{"Werk\n- uren", 1.5, 12345, 5.5, 18518}};
  EXPECT_EQ(pdf::line_rows(lines, c),
            "[Werk \\\n\\- uren], [1,50], align(right)[€123,45], [5,5\\%], align(right)[#strong[€185,18];],");
  // The three row functions print the same five cells and differ only in order and alignment.
  EXPECT_EQ(pdf::line_rows_four(lines, c),
            "[Werk \\\n\\- uren], align(right)[1,50], align(right)[€123,45], align(right)[5,5\\%], "
            "align(right)[#strong[€185,18];],");
  EXPECT_EQ(pdf::line_rows_quantity_first(lines, c),
            "[1,50], [Werk \\\n\\- uren], align(right)[5,5\\%], align(right)[€123,45], "
            "align(right)[#strong[€185,18];],");
  // At most two decimals, without trailing zeros: 5.499999 rounds to 5,50 and prints as 5,5. There
  // is no company argument, so the comma does not follow the company's separators.
  for (auto [rate, want] : std::vector<std::pair<double, std::string>>{
           {21, "21"}, {0, "0"}, {5.5, "5,5"}, {9, "9"}, {0.25, "0,25"}, {12.5, "12,5"}, {-3.1, "-3,1"}, {5.499999, "5,5"}})
    EXPECT_EQ(pdf::vat_rate_text(rate), want) << rate;
}

TEST(PdfBlocks, LogoSizeAlignmentAndImage) {
  Company c = dutch_company();
  // The second argument is the layout's own height, used while the company has no logo_size. A
  // stored size wins, but is held between 10 and 500.
  EXPECT_EQ(pdf::logo_height(c, 50), 50);
  c.logo_size = 4;
  EXPECT_EQ(pdf::logo_height(c, 50), 10);
  c.logo_size = 800;
  EXPECT_EQ(pdf::logo_height(c, 50), 500);
  c.logo_size = 120;
  EXPECT_EQ(pdf::logo_height(c, 50), 120);
  // Only right and center in lower case are taken; Right and an unset value end up left.
  for (auto [stored, want] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {"right", "right"}, {"center", "center"}, {"Right", "left"}, {"left", "left"}, {std::nullopt, "left"}}) {
    c.logo_alignment = stored;
    EXPECT_EQ(pdf::normalized_alignment(c), want);
  }
  // At its height, or at the width of its place when that is narrower.
  EXPECT_EQ(pdf::logo_block("attachments\\logo.png", std::nullopt, 50, "left"),
            "#layout(size => { let logo = image(\"attachments/logo.png\", height: 50pt); if measure(logo).width > "
            "size.width { image(\"attachments/logo.png\", width: size.width) } else { logo } });");
  // A given format has to be in both image calls, as either may be the one that is drawn. Left
  // needs no align call around the layout, right and center do.
  EXPECT_EQ(pdf::logo_block("attachments/x.png", std::string("jpg"), 80, "right"),
            "#align(right, layout(size => { let logo = image(\"attachments/x.png\", format: \"jpg\", height: 80pt); if "
            "measure(logo).width > size.width { image(\"attachments/x.png\", format: \"jpg\", width: size.width) } else "
            "{ logo } }));");
  EXPECT_EQ(pdf::logo_block("attachments/a\").png", std::nullopt, 40, "center").rfind(
                "#align(center, layout(size => { let logo = image(\"attachments/a\\\").png\", height: 40pt);", 0),
            0u);
}

TEST(PdfBlocks, TitleBlockAndHeaderGrid) {
  // The 8pt gap stands only between two parts: one part alone comes without it, and with neither
  // there is no markup at all.
  EXPECT_EQ(pdf::title_block("", ""), "");
  EXPECT_EQ(pdf::title_block("L", ""), "L");
  EXPECT_EQ(pdf::title_block("", "N"), "#text(size: 18pt, weight: \"bold\")[#show cjk: heavy;N];");
  EXPECT_EQ(pdf::title_block("L", "N"), "L\n#v(8pt)\n#text(size: 18pt, weight: \"bold\")[#show cjk: heavy;N];");
  // F gets the wide column on either side. For right the two swap places, column widths included,
  // so S stands first; center keeps the order and centres F within the wide column.
  EXPECT_EQ(pdf::header_grid("F", "S", "left"),
            "#grid(columns: (1fr, auto), column-gutter: 20pt, [F], align(right)[S]);");
  EXPECT_EQ(pdf::header_grid("F", "S", "right"),
            "#grid(columns: (auto, 1fr), column-gutter: 20pt, [S], align(right)[F]);");
  EXPECT_EQ(pdf::header_grid("F", "S", "center"),
            "#grid(columns: (1fr, auto), column-gutter: 20pt, align(center)[F], align(right)[S]);");
}

TEST(PdfBlocks, ClosingSentence) {
  Company c = dutch_company();
  // Called without a kind it is taken as an invoice, the only one of the three that thanks for the
  // order. The KOR sentence replaces these texts for every kind.
  EXPECT_EQ(pdf::footer_sentence(c), "Hartelijk dank voor uw opdracht");
  EXPECT_EQ(pdf::footer_sentence(c, pdf::ClosingFor::Quote), "");
  EXPECT_EQ(pdf::footer_sentence(c, pdf::ClosingFor::CreditNote), "");
  c.is_kor = true;
  for (auto kind : {pdf::ClosingFor::Invoice, pdf::ClosingFor::Quote, pdf::ClosingFor::CreditNote})
    EXPECT_EQ(pdf::footer_sentence(c, kind), "Vrijgesteld van btw op grond van de kleineondernemersregeling (KOR)");
  EXPECT_EQ(pdf::credit_line().rfind("Gemaakt met ", 0), 0u);
}

TEST(PdfModel, QuoteModel) {
  pdf::OffertePdfData q;
  q.company = dutch_company();
  q.offerte.offerte_date = "2024-05-01";
  q.offerte.valid_until = "2024-05-31";
  q.lines = {{std::nullopt, std::nullopt, "a", 1, 1000, 21, 1000, std::nullopt},
             {std::nullopt, std::nullopt, "b", 1, 1000, 9, 1000, std::nullopt}};
  const auto m = pdf::build_offerte_pdf_model(q, {});
  EXPECT_EQ(m.formatted_date, "01\\-05\\-2024");
  EXPECT_EQ(m.formatted_valid_until, "31\\-05\\-2024");
  // Rates are sorted upwards although the 21 % line comes first; the lines themselves keep their
  // order.
  EXPECT_EQ(m.vat_by_rate, (pdf::VatByRate{{900, {1000, 90}}, {2100, {1000, 210}}}));
  ASSERT_EQ(m.lines.size(), 2u);
  EXPECT_EQ(m.lines[1].description, "b");
}

}  // namespace

namespace {

// An address on one line is split at the comma before a four-digit postcode that does not start
// with 0; the earlier comma in Postbus 1, Kamer 2 stays, and Hoofdstraat 1, Amsterdam is left
// whole. An address with line breaks is split at those, each line trimmed and empty ones dropped.
TEST(PdfBlocks, AddressLines) {
  struct Case {
    const char* stored;
    std::vector<std::string> lines;
  } cases[] = {
      {"Damrak 5, 1012 LG Amsterdam", {"Damrak 5", "1012 LG Amsterdam"}},
      {"Damrak 5,1012LG Amsterdam", {"Damrak 5", "1012LG Amsterdam"}},
      {"Postbus 1, Kamer 2, 9700 AB Groningen", {"Postbus 1, Kamer 2", "9700 AB Groningen"}},
      {"Meir 24, 2000 Antwerpen", {"Meir 24", "2000 Antwerpen"}},
      {"Hoofdstraat 1, Amsterdam", {"Hoofdstraat 1, Amsterdam"}},
      {"Hoofdstraat 1, 0123 AB Nergens", {"Hoofdstraat 1, 0123 AB Nergens"}},
      {"1012 LG Amsterdam", {"1012 LG Amsterdam"}},
      {"Postbus 12345\r\nKamer 4.12\n\n 9700 AB Groningen ", {"Postbus 12345", "Kamer 4.12", "9700 AB Groningen"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::address_line_list(c.stored), c.lines) << c.stored;
  EXPECT_EQ(pdf::address_lines("Damrak 5, 1012 LG Amsterdam"), "Damrak 5 \\\n  1012 LG Amsterdam");
}

// A long word breaks without a character added to it: letters hyphenate,
// the rest stands a character to a box; short words and lines are
// markup_text_lines' own.
TEST(PdfBlocks, LongWordsBreakWithoutAddedCharacters) {
  struct Case {
    const char* text;
    // A word with more characters than this is broken up: ab12 at 3 has its letters hyphenated and
    // 1 and 2 boxed, while the x before it stays plain. A combining accent stays within its run of
    // letters.
    size_t longest;
    const char* want;
  } cases[] = {
      {"Kort woord\nen nog een", 24, "Kort woord \\\nen nog een"},
      {"a\n\nb", 24, "a\n\nb"},
      {"abcdefa ghi", 5, "#text(hyphenate: true)[abcdefa]; ghi"},
      {"x ab12", 3, "x #text(hyphenate: true)[ab];#box[1];#box[2];"},
      {"ae\u0301io-u", 4, "#text(hyphenate: true)[ae\u0301io];#box[\\-];#text(hyphenate: true)[u];"},
      // nine letters without a vowel find no hyphenation point
      {"bcdfghjkla", 5, "#box[b];#box[c];#box[d];#box[f];#box[g];#box[h];#box[j];#box[k];#box[l];#text(hyphenate: true)[a];"},
      {"bcdfghjka", 5, "#text(hyphenate: true)[bcdfghjka];"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::description_markup(c.text, c.longest), c.want) << c.text;
  // U+200B would allow a break as well, but it is a character of its own and would come along when
  // the text is copied.
  EXPECT_EQ(pdf::description_markup(std::string(30, 'a')).find("\u200B"), std::string::npos);
}

TEST(PdfBlocks, VatStatementByTheReturnsRule) {
  Business b;
  b.country = "BE";
  b.vat_number = "BE0123456789";
  // One line without VAT is enough for the statement, so zero and mixed get it; full and a
  // document without lines do not.
  const std::vector<pdf::PdfLine> zero{{"Werk", 1, 100, 0, 100}}, mixed{{"A", 1, 100, 21, 100}, {"B", 1, 100, 0, 100}},
      full{{"A", 1, 100, 21, 100}};
  EXPECT_EQ(pdf::vat_treatment_note(b, zero), std::string(pdf::kReverseChargeNote));
  EXPECT_EQ(pdf::vat_treatment_note(b, mixed), std::string(pdf::kReverseChargeNote));
  EXPECT_EQ(pdf::vat_treatment_note(b, full), std::nullopt);
  EXPECT_EQ(pdf::vat_treatment_note(b, {}), std::nullopt);
  b.vat_number = " ";
  EXPECT_EQ(pdf::vat_treatment_note(b, zero), std::string(pdf::kReverseChargeNote));  // any text counts, as in the return
  b.vat_number.reset();
  // Without a number the Belgian relation gets no statement, whereas the Swiss one below gets the
  // export note without one, recognised by the country's Dutch name.
  EXPECT_EQ(pdf::vat_treatment_note(b, zero), std::nullopt);
  b.country = "Zwitserland";
  EXPECT_EQ(pdf::vat_treatment_note(b, zero), std::string(pdf::kExportNote));
  b.country = "NL";
  EXPECT_EQ(pdf::vat_treatment_note(b, zero), std::nullopt);
}

}  // namespace

namespace {
// Under the KOR a document that charges no VAT says nothing of it in the
// total's label, and the lines have no VAT cell.
TEST(PdfModel, KorTotalLabelsAndLinesWithoutVat) {
  auto inv = pdf_fixture::invoice(1);
  auto cn = pdf_fixture::credit_note(1);
  // The flag alone does not change the labels: the rate of 0 below is needed too, as a document
  // that charges VAT keeps the ordinary ones.
  inv.company.is_kor = cn.company.is_kor = true;
  inv.lines[0].vat_rate = cn.lines[0].vat_rate = 0;
  EXPECT_EQ(pdf::build_invoice_pdf_model(inv, {}).total_label, "Totaal");
  EXPECT_EQ(pdf::build_credit_note_pdf_model(cn, {}).total_label, "Totaal te crediteren");
  // This line still carries 21 %, and both calls below pass it, so the missing cell follows from
  // the company's flag alone.
  pdf::PdfLine line{"Werk", 1, 1000, 21, 1000};
  for (auto cells : {pdf::LineCells::Standard, pdf::LineCells::RightAligned, pdf::LineCells::QuantityFirst}) {
    const auto with_vat = pdf::line_row_list({line}, pdf_fixture::company(), cells);
    const auto without = pdf::line_row_list({line}, inv.company, cells);
    EXPECT_NE(with_vat.front().find("21\\%"), std::string::npos);
    EXPECT_EQ(without.front().find("\\%"), std::string::npos) << without.front();
  }
}
}  // namespace
