#include "pdf/layouts.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "pdf/blocks.h"
#include "pdf/contrast.h"
#include "pdf/format.h"
#include "typesetter/font_table.h"

namespace brevaan::pdf {

namespace {

// Everything a layout prints, the same for invoices, credit notes and quotes.
// Values are markup; the quote leaves the payment fields empty.
struct Doc {
  bool quote = false;
  const Company* company = nullptr;
  const Business* business = nullptr;
  const OptText* contact_name = nullptr;
  const std::vector<PdfLine>* lines = nullptr;
  const VatByRate* vat = nullptr;
  std::string P, S, A;  // colour values
  Rgb p, s, a;          // the same colours, for what text reads on them
  OptText logo_path, logo_format;
  bool hide = false;
  OptText font_id;
  std::string raw_title;  // as the model gives it, for the minimal layout's test
  std::string title;      // markup
  std::string number;     // markup
  std::string number_repeated;  // markup: cut to what a repeated header or band shows
  std::string raw_number;       // as typed
  std::vector<std::pair<std::string, std::string>> dates;  // label (no colon), value
  std::string total_label;
  std::string payment_title;
  std::string payment_note;
  int64_t subtotal = 0, total = 0;
  OptText notes, subject, intro, outro;
  ClosingFor closing_for = ClosingFor::Invoice;
  OptText vat_note;           // plain text
  bool logo_placeholder = false;
  bool kor = false;     // the document states the KOR exemption: no VAT anywhere
  bool credit = false;  // a credit note: nothing to pay
  std::string file_title;  // plain: "Factuur F-1", the PDF's title
};

bool present(const OptText& t) { return t && !t->empty(); }

// A text colour that reads on the given backgrounds (see contrast.h).
std::string ink(const Rgb& text, std::initializer_list<Rgb> backgrounds) {
  return rgb_markup(readable(text, backgrounds));
}
Rgb lighter(const Rgb& c, double f) { return lighten(c, f); }

// Set while a document is written: whether its strong text outlines CJK
// glyphs (see render()).
thread_local bool strong_cjk_rule = true;

std::string bold(std::string_view m) { return "#strong[" + std::string(m) + "];"; }

// A content block with text settings, e.g. text(d, "size: 8pt, fill: A", "x").
// A bold one also outlines the CJK glyphs in it (their faces have one weight).
std::string styled(std::string_view settings, std::string_view content) {
  const bool heavy = settings.find("weight: \"bold\"") != std::string_view::npos ||
                     settings.find("weight: \"semibold\"") != std::string_view::npos;
  return "#text(" + std::string(settings) + ")[" + (heavy ? "#show cjk: heavy;" : "") + std::string(content) + "];";
}

std::string rule(std::string_view stroke) { return "#line(length: 100%, stroke: " + std::string(stroke) + ")\n"; }

std::string vspace(int pt) { return "#v(" + std::to_string(pt) + "pt)\n"; }

const Company& co(const Doc& d) { return *d.company; }

std::string name_shown(const Doc& d) { return company_name_shown(co(d), d.hide); }

// `max_pt` and `max_width`: the height and width of the logo's place, where
// a layout bounds them.
std::string logo(const Doc& d, int default_pt, std::string_view alignment, int max_pt = 0,
                 std::string_view max_width = {}) {
  if (!d.logo_path) return {};
  int height = logo_height(co(d), default_pt);
  if (max_pt > 0) height = std::min(height, max_pt);
  return logo_block(*d.logo_path, d.logo_format, height, alignment, max_width);
}

// What the document states about its VAT (reverse charge, export), right
// under the totals; under the KOR the exemption, at the text's size.
std::string vat_note(const Doc& d) {
  std::string out;
  if (d.vat_note)
    out += vspace(6) + "#align(right)[" + styled("size: 8pt, weight: \"bold\"", escape_markup_text(*d.vat_note)) + "]\n";
  if (d.kor) out += vspace(6) + "#align(right)[" + escape_markup_text(kKorNote) + "]\n";
  return out;
}

// What is repeated on every page (the continuation header, the studio band)
// shows a value cut to this many characters, so a value pages long is not
// laid out again on every page.
constexpr size_t kRepeatedValueChars = 200;

// Every page after the first names the document and its place, above the
// content, clear of the page edge: "FACTUUR F-1" and "Pagina 2 van 3".
// The first page of a document of several pages says "Pagina 1 van 3" there
// too, unless a band covers that place (`first_in_band`): then the band
// carries it (band_page_number).
std::string continuation_header(const Doc& d, std::string_view pad_x, bool first_in_band = false) {
  const std::string fill = ink(lighter(d.s, 0.3), {kWhite});
  std::string first;
  if (!first_in_band)
    first = " else if counter(page).final().first() > 1 { pad(x: " + std::string(pad_x) +
            ")[#set text(size: 8pt, fill: " + fill + ", weight: \"regular\")\n#align(right)[Pagina 1 van "
            "#counter(page).final().first()]] }";
  return "header: context if here().page() > 1 { pad(x: " + std::string(pad_x) +
         ")[#set text(size: 8pt, fill: " + fill + ", weight: \"regular\")\n#grid(columns: (1fr, auto), [" + d.title +
         " " + d.number_repeated + "], [Pagina #here().page() van #counter(page).final().first()])] }" + first +
         ", header-ascent: 4mm";
}

// The first page's number where a band covers the page's top: in the
// band's top inset, over the band, in the band's text colour.
std::string band_page_number(std::string_view fill) {
  return "foreground: context if here().page() == 1 and counter(page).final().first() > 1 { place(top + right, dx: "
         "-20mm, dy: 11mm, text(size: 8pt, weight: \"regular\", fill: " +
         std::string(fill) + ")[Pagina 1 van #counter(page).final().first()]) }";
}

// The document's settings; `page` holds the page's margins and whatever
// else the layout sets on it.
std::string preamble(const Doc& d, std::string_view page, bool set_page = true) {
  std::string out = "#set smartquote(enabled: false)\n";
  // What the file says of itself: the document and the company.
  out += "#set document(title: " + markup_string_literal(d.file_title);
  if (!d.hide && !trim_blank(co(d).name).empty()) out += ", author: " + markup_string_literal(co(d).name);
  out += ")\n";
  out += "#let P = " + d.P + "\n#let S = " + d.S + "\n#let A = " + d.A + "\n";
  // The text's own colour, which reads on the page and on every tint a
  // layout puts behind it; the fills that carry white text, darkened where
  // white would not read on the chosen colour.
  out += "#let T = " +
         ink(d.s, {kWhite, lighter(d.a, 0.9), lighter(d.a, 0.85), lighter(d.a, 0.92), lighter(d.s, 0.95),
                   lighter(d.p, 0.95), Rgb{240, 240, 240}}) +
         "\n#let PF = " + rgb_markup(fill_under_white(d.p)) + "\n#let AF = " + rgb_markup(fill_under_white(d.a)) + "\n";
  // The CJK faces have one weight: on a bold line (strong, or a text set
  // bold or semibold) their glyphs get a thin outline in the text's colour,
  // so the line is bold in every script.
  out += "#let cjk = regex(\"[\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Hangul}\\p{Bopomofo}]+\")\n"
         "#let heavy(it) = context text(stroke: 0.03em + text.fill, it)\n";
  // The rule on strong text runs for every bold cell, a thousand in a
  // document of a thousand lines: only a document with CJK text gets it.
  if (strong_cjk_rule) out += "#show strong: it => { show cjk: heavy; it }\n";
  if (set_page) out += "#set page(paper: \"a4\", " + std::string(page) + ")\n";
  out += "#set text(size: 9pt, fill: T, lang: \"nl\", region: \"NL\")\n";
  // Blocks stand exactly the spaces apart that the layout gives.
  out += "#set block(spacing: 0pt)\n";
  // Labels and their amounts (the totals): side by side when every pair
  // fits the width, else each label above its amount, so a long amount
  // never runs into its label.
  out += "#let pairs(gutter, ..cells) = layout(size => {\n"
         "  let c = cells.pos()\n"
         "  let rows = range(0, c.len(), step: 2)\n"
         "  if rows.all(i => measure(c.at(i)).width + measure(c.at(i + 1)).width + 6pt <= size.width) {\n"
         "    grid(columns: (1fr, auto), row-gutter: gutter, column-gutter: 6pt, ..c)\n"
         "  } else {\n"
         "    stack(spacing: gutter, ..rows.map(i => stack(spacing: 2pt, c.at(i), align(right, c.at(i + 1)))))\n"
         "  }\n})\n";
  // The chosen font, then the engine's serif and the fallback faces, serif
  // before sans, so a character the text face lacks prints in a face like it.
  std::string families;
  if (d.font_id) {
    if (auto family = invoice_font_table(*d.font_id)) families += markup_string_literal(*family) + ", ";
  }
  for (std::string_view family : fallback_font_families()) families += markup_string_literal(family) + ", ";
  out += "#set text(font: (" + families + "))\n";
  return out;
}

std::string recipient(const Doc& d) { return recipient_block(*d.business, *d.contact_name); }

// The heading above the customer: who the document is for.
std::string recipient_heading(const Doc& d) {
  if (d.quote) return "Aan:";
  return d.credit ? "Creditnota voor:" : "Factureren aan:";
}

// The sentence that closes the document; under the KOR the exemption
// stands beside the totals instead.
std::string closing_sentence(const Doc& d) { return d.kor ? std::string() : footer_sentence(false, d.closing_for); }

// The lines table with the totals as its last row. A zero-width column at
// the right holds, beside the last line, one unbreakable cell spanning that
// line and the totals row, so the totals never stand on a page without the
// table's last line. The header row repeats on every page the table reaches.
struct LinesTable {
  std::vector<std::string> columns;  // the visible columns, e.g. "1fr", "auto"
  std::vector<std::string> header;   // a cell per visible column, markup
  size_t vat_column = 0;  // the VAT column, left out under the KOR
  std::string fill;     // the header row's fill, or ""
  std::string stroke;   // a cell's stroke
  std::string inset;    // a cell's inset
  LineCells cells = LineCells::Standard;
};

// The last line goes with the totals when it is a few lines long: a longer
// one, in the narrowest description column (the bold layout's, some 18
// characters to a line), might not stand with the totals and what follows
// them on one page, where the engine would set it past the page's end.
constexpr size_t kKeptLineChars = 300;
constexpr long kKeptLineBreaks = 8;

// What may travel with the totals: a tail whose user texts are a few lines
// at most. A longer one stands after the table, free to break.
constexpr size_t kKeptTailChars = 600;
constexpr long kKeptTailBreaks = 12;

bool small_tail(const Doc& d) {
  size_t chars = 0;
  long breaks = 0;
  for (const OptText* t : {&d.notes, &d.outro, &co(d).iban, &co(d).bic}) {
    if (!*t) continue;
    chars += (*t)->size();
    breaks += std::count((*t)->begin(), (*t)->end(), '\n');
  }
  return chars <= kKeptTailChars && breaks <= kKeptTailBreaks;
}

// A heading and what it heads, kept on one page.
std::string kept_together(std::string_view content) { return "#block(breakable: false)[\n" + std::string(content) + "]\n"; }

// `tail` (what follows the totals: payment block, notes, closing lines) is
// set in the totals' cell when it is small, so it goes to a next page only
// with the totals (and the last line, where that is kept with them), never
// alone.
std::string lines_with_totals(const Doc& d, const LinesTable& t, int space_pt, std::string_view totals,
                              std::string_view tail = "") {
  std::vector<std::string> columns = t.columns, header = t.header;
  if (d.kor && t.vat_column < columns.size()) {
    columns.erase(columns.begin() + static_cast<long>(t.vat_column));
    header.erase(header.begin() + static_cast<long>(t.vat_column));
  }
  const std::string spacer = std::to_string(header.size());  // the spacer column's index
  std::string column_list;
  for (const auto& c : columns) column_list += c + ", ";
  std::string out = "#table(columns: (" + column_list + "0pt), inset: (x, y) => if x == " + spacer + " { 0pt } else { " +
                    t.inset + " }, stroke: (x, y) => if x == " + spacer + " { none } else { " + t.stroke + " }";
  if (!t.fill.empty()) out += ", fill: (x, y) => if y == 0 { " + t.fill + " }";
  out += ",\n  table.header(";
  for (const auto& cell : header) out += cell + ", ";
  out += "[]),\n";
  const std::vector<std::string> rows = line_row_list(*d.lines, co(d), t.cells, !d.kor);
  // A longer last line breaks like the others, the totals after it. A
  // table of one line keeps it too: the totals never start a page, where
  // the header row would come back above them without a line under it;
  // where the line and the totals do not fit, the table starts on the next
  // page whole.
  const std::string& last = d.lines->empty() ? std::string() : d.lines->back().description;
  const bool keep =
      !rows.empty() && last.size() <= kKeptLineChars && std::count(last.begin(), last.end(), '\n') <= kKeptLineBreaks;
  // Where the last line stands alone, a small tail still goes with the
  // totals, in a row that does not break: the closing lines never make a
  // page of their own.
  const bool keep_tail = small_tail(d);
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool last_row = i + 1 == rows.size();
    out += rows[i] + (last_row && keep ? " table.cell(rowspan: 2, breakable: false)[]," : " [],") + "\n";
  }
  out += "table.cell(colspan: " + spacer + ", inset: (top: " + std::to_string(space_pt) +
         "pt, rest: 0pt), stroke: none, fill: none, align: left" + (keep_tail && !keep ? ", breakable: false" : "") +
         ")[\n" + std::string(totals) + vat_note(d) +
         (keep_tail ? std::string(tail) : std::string()) + "],";
  if (rows.empty()) out += " [],";
  out += "\n)\n";
  if (!keep_tail) out += tail;
  return out;
}

// The price column's heading: `excl` (the price before VAT) unless the
// company is under the KOR, whose prices hold no VAT to be excluded.
std::string_view price_heading(const Doc& d, std::string_view excl = "Prijs excl.~BTW") {
  return d.kor ? std::string_view("Prijs") : excl;
}

// The five-column table of the default, footer, bold and classic layouts.
std::string lines_table(const Doc& d, std::string_view header_fill, std::string_view header_style, int space_pt,
                        std::string_view totals, std::string_view tail = "",
                        std::string_view price_header = "Prijs excl.~BTW") {
  LinesTable t;
  t.columns = {"1fr", "auto", "auto", "auto", "auto"};
  t.vat_column = 3;
  for (std::string_view cell : {std::string_view("Omschrijving"), std::string_view("Aantal"),
                                price_heading(d, price_header), std::string_view("BTW"),
                                std::string_view("Totaal~")})
    t.header.push_back("[" + styled(header_style, cell) + "]");
  t.fill = std::string(header_fill);
  t.stroke = "none";
  t.inset = "8pt";
  return lines_with_totals(d, t, space_pt, totals, tail);
}

// The subtotal and the VAT per rate; nothing under the KOR, where the
// total is all there is.
std::string totals_grid(const Doc& d, std::string_view subtotal_label) {
  if (d.kor) return {};
  std::string rows = vat_summary_rows(*d.vat, co(d));
  return "#pairs(4pt,\n  [" + std::string(subtotal_label) + "], align(right)[" +
         bold(format_money(d.subtotal, co(d))) + "],\n" + rows + "\n)\n";
}

std::string total_label_text(const Doc& d) { return d.total_label + ":~"; }

// The right-aligned totals block: the grid, 8 pt, then a box holding the
// label and the total.
std::string totals_block(const Doc& d, int width_pt, std::string_view box_settings, std::string_view text_style,
                         std::string_view before_grid = "") {
  std::string out = "#align(right, block(width: " + std::to_string(width_pt) + "pt)[\n" + std::string(before_grid);
  out += totals_grid(d, "Subtotaal (excl. BTW):~");
  if (!d.kor) out += vspace(8);
  out += "#block(width: 100%, " + std::string(box_settings) + ")[#pairs(0pt, [" + styled(text_style, total_label_text(d)) +
         "], [" + styled(text_style, format_money(d.total, co(d))) + "])]\n";
  out += "])\n";
  return out;
}

// IBAN and BIC lines, a break, "Kenmerk: " with the number, a break and the
// payment sentence. A credit note asks for no payment: it says only what
// becomes of the amount.
std::string payment_lines(const Doc& d, std::string_view number_fill) {
  if (d.credit) return d.payment_note;
  auto [iban, bic] = iban_bic_lines(co(d), kBlockBreak);
  return iban + bic + std::string(kBlockBreak) + "Kenmerk:~" +
         styled("weight: \"bold\", fill: " + std::string(number_fill), d.number) + std::string(kBlockBreak) +
         d.payment_note;
}

std::string notes_box(const Doc& d, int space_pt, std::string_view fill, std::string_view label_fill) {
  if (!present(d.notes)) return {};
  return "\n\n" + vspace(space_pt) + "#block(width: 100%, fill: " + std::string(fill) +
         ", inset: 12pt, radius: 4pt)[" +
         styled("size: 9pt, weight: \"bold\", fill: " + std::string(label_fill), "Opmerkingen:") + " \\\n" +
         styled("size: 8pt", markup_text_lines(*d.notes)) + "]\n";
}

std::string closing(const Doc& d) {
  const std::string sentence = closing_sentence(d);
  std::string out = "#align(center)[";
  if (!sentence.empty()) out += styled("size: 8pt, fill: " + ink(lighter(d.s, 0.4), {kWhite}), sentence) + " \\\n";
  return out + styled("size: 8pt, fill: " + ink(lighter(d.s, 0.55), {kWhite}), credit_line()) + "]\n";
}


// A quote text block (subject, introduction, closing text) after its space.
std::string quote_text(const OptText& text, int space_pt, std::string_view settings, std::string_view prefix = "",
                       bool lines = true) {
  if (!present(text)) return {};
  const std::string body = lines ? markup_text_lines(*text) : escape_markup_text(*text);
  return vspace(space_pt) + styled(settings, std::string(prefix) + body) + "\n";
}

std::string subject(const Doc& d, int space_pt, std::string_view fill) {
  return quote_text(d.subject, space_pt, "size: 10pt, fill: " + std::string(fill), "Betreft: ", false);
}
std::string intro(const Doc& d, int space_pt) { return quote_text(d.intro, space_pt, "size: 9pt"); }
std::string outro(const Doc& d, int space_pt) { return quote_text(d.outro, space_pt, "size: 9pt"); }

// Equal columns of label and value, gutter as given.
std::string date_columns(const Doc& d, int gutter_pt, const std::function<std::string(const std::string&,
                                                                                       const std::string&)>& cell) {
  std::string cols = "(";
  for (size_t i = 0; i < d.dates.size(); ++i) cols += std::string(i ? ", " : "") + "1fr";
  cols += ")";
  std::string out = "#grid(columns: " + cols + ", column-gutter: " + std::to_string(gutter_pt) + "pt";
  for (const auto& [label, value] : d.dates) out += ", [" + cell(label, value) + "]";
  return out + ")";
}

// ---- The six layouts.
//
// Every page keeps at least 10 mm between its text and the paper's edge
// (printers clip there); bands of colour may run to the edge.

// A band that starts at the very top of the first page: it lifts itself
// over the page's top margin, which continuation pages keep for their
// header.
std::string top_band(std::string_view top_margin, std::string_view settings, std::string_view content) {
  return "#v(-" + std::string(top_margin) + ")\n#block(width: 100%, " + std::string(settings) + ")[\n" +
         std::string(content) + "]\n";
}

// Up to this height (the classic layout's own) a logo stands above the
// company's name; a taller one beside it, so the header is hardly taller
// than the logo and a short document keeps to one page.
constexpr int kLogoAbove = 80;
// The default layout's band holds a logo up to this height: with the band's
// insets a third of the page, so what a page holds below it still fits.
constexpr int kBandLogoMax = 150;

std::string default_layout(const Doc& d) {
  std::string out = preamble(d, "margin: (x: 0pt, top: 22mm, bottom: 15mm), " + continuation_header(d, "20mm", true) + ", " +
                                        band_page_number("white"));
  const std::string alignment(normalized_alignment(co(d)));
  const std::string name = name_shown(d);
  // A tall logo stands beside the company's name, which shares its height,
  // in a place that leaves the name its room.
  const bool beside = !name.empty() && logo_height(co(d), 50) > kLogoAbove;
  const std::string logo_markup = logo(d, 50, "left", kBandLogoMax, beside ? "60mm" : "");
  std::string first;
  if (logo_markup.empty() || !beside)
    first = title_block(logo_markup, name);
  else if (alignment == "right")
    first = "#grid(columns: (1fr, auto), column-gutter: 16pt, align(right)[" + title_block("", name) + "], [" +
            logo_markup + "]);";
  else
    first = "#grid(columns: (auto, 1fr), column-gutter: 16pt, [" + logo_markup + "], [" + title_block("", name) + "]);";
  const std::string second = styled("size: 20pt, weight: \"bold\"", d.title) + " \\\n" +
                             styled("size: 14pt, fill: " + ink(darken(kWhite, 0.1), {fill_under_white(d.p)}), d.number);
  out += top_band("22mm", "fill: PF, inset: (x: 20mm, y: 15mm)",
                  "#set text(fill: white)\n" + header_grid(first, second, normalized_alignment(co(d))) + "\n");
  out += "#block(width: 100%, inset: (x: 20mm))[\n";
  out += vspace(16);
  const std::string dim = "size: 8pt, fill: " + ink(lighter(d.s, 0.3), {kWhite});
  out += "#grid(columns: (1fr, 1fr), column-gutter: 24pt,\n  [" + styled(dim, "Van:") +
         " \\\n" + sender_block(co(d), d.hide) + "],\n  align(right)[" +
         styled(dim, recipient_heading(d)) + " \\\n" + recipient(d) +
         "])\n";
  if (d.quote) out += subject(d, 8, ink(d.a, {kWhite}));
  out += vspace(16) + rule("0.5pt + P.lighten(70%)") + vspace(16);
  const std::string date_label = "size: 8pt, weight: \"bold\", fill: " + ink(d.a, {lighter(d.a, 0.9)});
  out += "#block(width: 100%, fill: A.lighten(90%), inset: 12pt, radius: 4pt)[" +
         date_columns(d, 16, [&](const std::string& l, const std::string& v) {
           return styled(date_label, l + ":") + " \\\n" + v;
         }) +
         "]\n";
  if (d.quote) out += intro(d, 12);
  std::string tail;
  if (d.quote) {
    tail += outro(d, 16);
  } else {
    tail += vspace(24) + kept_together(rule("0.5pt + S.lighten(70%)") + vspace(16) +
                                       styled("size: 10pt, weight: \"bold\", fill: " + ink(d.p, {kWhite}), d.payment_title + ":") + "\n" +
                                       vspace(8) + styled("size: 9pt", payment_lines(d, ink(d.a, {kWhite}))) + "\n");
  }
  tail += notes_box(d, 12, "A.lighten(92%)", ink(d.a, {lighter(d.a, 0.92)}));
  tail += vspace(16) + closing(d);
  out += vspace(16) + lines_table(d, "PF", "fill: white, weight: \"bold\"", 16,
                                  totals_block(d, 200, "fill: PF, inset: 12pt, radius: 4pt", "fill: white, weight: \"bold\""),
                                  tail);
  out += "]\n";
  return out;
}

// The page footer is laid out anew on every page and has room for a few
// lines only: each company value in it is cut to what the footer can show,
// so a value pages long is not laid out again on every page.
constexpr size_t kFooterValueChars = 200;

Company footer_values(const Company& company) {
  Company cut = company;
  cut.name = shorten_text(company.name, kFooterValueChars);
  cut.address = shorten_text(company.address, kFooterValueChars);
  for (OptText* value : {&cut.phone, &cut.email, &cut.kvk_number, &cut.vat_number, &cut.iban})
    if (*value) **value = shorten_text(**value, kFooterValueChars);
  return cut;
}

// The closing sentence, when the document has one, and the credit line.
std::string footer_credit(const Doc& d) {
  const std::string sentence = closing_sentence(d);
  return sentence.empty() ? credit_line() : sentence + " · " + credit_line();
}

std::string footer_layout(const Doc& d) {
  const std::string footer =
      "footer: [\n" + rule("0.5pt + S.lighten(60%)") + vspace(5) + "#align(center)[" +
      styled("size: 7.5pt, fill: " + ink(lighter(d.s, 0.15), {kWhite}), company_footer_line(footer_values(co(d)), d.hide)) +
      " \\\n" + styled("size: 7pt, fill: " + ink(lighter(d.s, 0.45), {kWhite}), footer_credit(d)) + "]\n]";
  std::string out = preamble(d, "margin: (left: 20mm, right: 20mm, top: 20mm, bottom: 30mm), " + footer + ", footer-descent: 12pt, " +
                                    continuation_header(d, "0pt"));
  out += "#grid(columns: (1fr, auto), column-gutter: 20pt, align: horizon,\n  [" +
         title_block(logo(d, 56, "left"), name_shown(d)) + "],\n  align(right + horizon)[" +
         styled("size: 22pt, weight: \"bold\", fill: " + ink(d.p, {kWhite}), d.title) + "\n" + vspace(2) +
         styled("size: 11pt, weight: \"semibold\", fill: " + ink(d.a, {kWhite}), d.number) + "])\n";
  out += vspace(12) + rule("1pt + P") + vspace(18);
  std::string rows;
  for (size_t i = 0; i < d.dates.size(); ++i) {
    const auto& [label, value] = d.dates[i];
    const bool strong_value = d.quote || i < 2;
    rows += ", [" + styled("fill: " + ink(lighter(d.s, 0.35), {kWhite}), label + ":") + "], [" +
            (strong_value ? bold(value) : value) + "]";
  }
  out += "#grid(columns: (1fr, auto), column-gutter: 24pt,\n  [" +
         styled("size: 8pt, weight: \"bold\", fill: " + ink(lighter(d.s, 0.35), {kWhite}), d.quote ? "AAN" : d.credit ? "CREDITNOTA VOOR" : "FACTUREREN AAN") + "\n" +
         vspace(5) + recipient(d) + "],\n  align(right)[#grid(columns: (auto, auto), column-gutter: 10pt, row-gutter: 5pt" +
         rows + ")])\n";
  if (d.quote) out += subject(d, 8, ink(d.a, {kWhite})) + intro(d, 12);
  std::string tail;
  if (d.quote) {
    tail += outro(d, 16);
  } else {
    tail += vspace(22) + kept_together(styled("size: 10pt, weight: \"bold\", fill: " + ink(d.p, {kWhite}), d.payment_title) +
                                       "\n" + vspace(6) + payment_lines(d, ink(d.a, {kWhite})) + "\n");
  }
  tail += notes_box(d, 12, "A.lighten(92%)", ink(d.a, {lighter(d.a, 0.92)}));
  out += vspace(20) + lines_table(d, "PF", "fill: white, weight: \"bold\"", 16,
                                  totals_block(d, 220, "fill: PF, inset: 10pt, radius: 4pt", "fill: white, weight: \"bold\""),
                                  tail);
  return out;
}

// The side column holds about 130 pt of text to a line: a word longer
// than these many characters at its size may not fit, and breaks inside the
// column as a line's description does (its letters hyphenate, what cannot
// stands a character to a box). A label stays whole, beside its value.
constexpr size_t kSideWordChars = 12;    // at 9 pt
constexpr size_t kSideNameChars = 6;     // at 20 pt bold
constexpr size_t kSideNumberChars = 11;  // at 16 pt bold

std::string side_company_lines(const Company& c) {
  std::vector<std::string> kept;
  for (const auto& line : address_line_list(c.address)) kept.push_back(description_markup(line, kSideWordChars));
  auto add = [&](std::string_view label, const OptText& value) {
    if (present(value)) kept.push_back("#box[" + std::string(label) + "]~" + description_markup(*value, kSideWordChars));
  };
  add("Tel:", c.phone);
  add("E-mail:", c.email);
  add("KvK:", c.kvk_number);
  add("BTW:", c.vat_number);
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) out += (i ? std::string(kBlockBreak) : std::string()) + kept[i];
  return out;
}

// The side column is the page's background, so every page has it: the
// first with the company and the document, the others with the document.
// The flow runs in the right two thirds.
std::string bold_layout(const Doc& d) {
  std::string side = "#set text(fill: white)\n";
  const std::string logo_markup = logo(d, 80, normalized_alignment(co(d)));
  if (!logo_markup.empty()) side += logo_markup + "\n" + vspace(16);
  const std::string name = d.hide ? std::string() : description_markup(co(d).name, kSideNameChars);
  side += styled("size: 20pt, weight: \"bold\"", name) + "\n" + vspace(16);
  const Rgb side_fill = fill_under_white(d.p);
  side += styled("size: 9pt, fill: " + ink(darken(kWhite, 0.1), {side_fill}), side_company_lines(co(d))) + "\n";
  side += vspace(32) + rule("0.5pt + white.darken(70%)") + vspace(16);
  auto document = [&](const std::string& number) {
    return styled("size: 12pt, weight: \"bold\"", d.title) + "\n" + vspace(8) +
           styled("size: 16pt, weight: \"bold\", fill: " + ink(d.a, {side_fill}), number) + "\n";
  };
  side += document(description_markup(d.raw_number, kSideNumberChars));
  const std::string background =
      "background: context place(top + left, block(width: 69.3mm, height: 100%, fill: PF, inset: (x: 12mm, y: 20mm))[\n"
      "#set text(fill: white)\n#if here().page() == 1 [\n" + side + "] else [\n" +
      document(description_markup(shorten_text(d.raw_number, kRepeatedValueChars), kSideNumberChars)) + "]\n])";

  std::string out = preamble(d, "margin: (left: 89.3mm, right: 20mm, y: 20mm), " + background + ", " +
                                    continuation_header(d, "0pt"));
  std::string main = styled("size: 9pt, weight: \"bold\", fill: " + ink(d.p, {kWhite}), recipient_heading(d)) + "\n" +
                     vspace(4) + recipient(d) + "\n";
  main += vspace(24) + "#block(width: 100%, fill: A.lighten(85%), inset: 16pt, radius: 4pt)[#block(stroke: (left: 4pt + A), inset: (left: 12pt))[" +
          date_columns(d, 16, [&](const std::string& l, const std::string& v) {
            return styled("size: 9pt, weight: \"semibold\", fill: " + ink(d.a, {lighter(d.a, 0.85)}), l) + " \\\n" + v;
          }) +
          "]]\n";
  if (d.quote) main += subject(d, 12, ink(d.a, {kWhite})) + intro(d, 12);
  std::string tail;
  if (d.quote) {
    tail += outro(d, 16);
  } else {
    tail += vspace(24) + kept_together(styled("size: 10pt, weight: \"bold\", fill: " + ink(d.p, {kWhite}), d.payment_title + ":") +
                                       "\n" + vspace(8) + payment_lines(d, ink(d.a, {kWhite})) + "\n");
  }
  tail += notes_box(d, 16, "P.lighten(95%)", ink(d.p, {lighter(d.p, 0.95)}));
  tail += vspace(16) + closing(d);
  main += vspace(24) + lines_table(d, "S.lighten(90%)", "fill: " + ink(d.p, {lighter(d.s, 0.9)}) + ", weight: \"bold\"", 16,
                                   totals_block(d, 200, "fill: AF, inset: 12pt, radius: 4pt", "fill: white, weight: \"bold\""),
                                   tail, "Prijs \\ #text(size: 7pt)[excl.~BTW];");
  out += main;
  return out;
}

// The closing lines stand at the foot of the last page, in its bottom
// margin: they never take the room of the document's content, so what fits
// a page with them fits without them.
std::string classic_layout(const Doc& d) {
  const std::string foot =
      "footer: context if here().page() == counter(page).final().first() [\n" + closing(d) + "], footer-descent: 4pt";
  std::string out = preamble(d, "margin: 20mm, " + foot + ", " + continuation_header(d, "0pt"));
  const std::string alignment(normalized_alignment(co(d)));
  // A logo taller than classic's own stands beside the company and the
  // document's title, in at most half the width, so they keep their room.
  const bool beside = logo_height(co(d), 80) > kLogoAbove;
  const std::string logo_markup = logo(d, 80, "left", 0, beside ? "85mm" : "");
  const std::string name = name_shown(d);
  std::string company;
  if (!name.empty())
    company += styled("size: 22pt, weight: \"bold\", fill: " + ink(d.p, {kWhite}), name) + "\n" + vspace(4);
  company += styled("size: 10pt", address_lines(co(d).address)) + "\n";
  const std::string title = "#grid(columns: (1fr, auto), [" +
                            styled("size: 18pt, weight: \"bold\", fill: " + ink(d.p, {kWhite}), d.title) + "], [" +
                            styled("size: 12pt, weight: \"semibold\", fill: " + ink(d.a, {kWhite}), d.number) + "])\n";
  if (!logo_markup.empty() && beside) {
    // The company at the logo's top, the title at its foot.
    const bool right = alignment == "right";
    const std::string text_align = right ? "right" : "left";
    const std::string logo_cell = "grid.cell(rowspan: 2)[" + logo_markup + "]";
    const std::string top = "align(top + " + text_align + ")[\n" + company + "]";
    const std::string foot = "grid.cell(align: bottom)[\n" + vspace(8) + rule("2pt + P") + vspace(12) + title + "]";
    out += "#grid(columns: " + std::string(right ? "(1fr, auto)" : "(auto, 1fr)") + ", column-gutter: 24pt,\n  " +
           (right ? top + ", " + logo_cell + ",\n  " + foot : logo_cell + ", " + top + ",\n  " + foot) + ")\n";
    out += vspace(16);
  } else {
    std::string header = logo_markup + "\n";
    if (!logo_markup.empty() && !name.empty()) header += vspace(12);
    header += company;
    out += "#align(" + alignment + ")[\n" + header + "]\n";
    out += vspace(8) + rule("2pt + P") + vspace(16);
    out += title;
    out += vspace(8) + rule("0.5pt + S.lighten(70%)") + vspace(16);
  }
  const std::string sender = d.quote ? bold(name) + std::string(kBlockBreak) +
                                           company_lines(co(d), CompanyLineList::Standard)
                                     : sender_block(co(d), d.hide);
  const std::string box = "block(width: 100%, stroke: 2pt + P.lighten(60%), inset: 16pt, radius: 4pt)";
  out += "#grid(columns: (1fr, 1fr), column-gutter: 16pt,\n  " + box + "[" +
         styled("size: 9pt, weight: \"bold\", fill: " + ink(d.p, {kWhite}), "Van:") + "\n" + vspace(4) + sender + "],\n  " +
         box + "[" + styled("size: 9pt, weight: \"bold\", fill: " + ink(d.p, {kWhite}), recipient_heading(d)) + "\n" + vspace(4) +
         recipient(d) + "])\n";
  if (d.quote) out += subject(d, 8, ink(d.a, {kWhite}));
  out += vspace(16) + "#block(width: 100%, fill: S.lighten(95%), inset: 12pt)[#block(stroke: (left: 4pt + A), inset: (left: 12pt))[" +
         date_columns(d, 24, [](const std::string& l, const std::string& v) { return bold(l + ":") + "~" + v; }) +
         "]]\n";
  if (d.quote) out += intro(d, 12);
  std::string tail;
  if (d.quote) {
    tail += outro(d, 16);
    tail += notes_box(d, 12, "A.lighten(92%)", ink(d.a, {lighter(d.a, 0.92)}));
  } else {
    // (12 pt around the rule: the payment block belongs to the totals)
    tail += vspace(12) +
            kept_together(rule("2pt + P") + vspace(12) +
                          styled("size: 10pt, weight: \"bold\", fill: " + ink(d.p, {kWhite}), d.payment_title + ":") +
                          "\n" + vspace(8) + payment_lines(d, ink(d.a, {kWhite})) + "\n");
    tail += notes_box(d, 12, "A.lighten(92%)", ink(d.a, {lighter(d.a, 0.92)}));
  }
  out += vspace(16) + lines_table(d, "S.lighten(85%)", "fill: " + ink(d.p, {lighter(d.s, 0.85)}) + ", weight: \"bold\"", 16,
                                  totals_block(d, 200, "stroke: 2pt + P, inset: 12pt, radius: 4pt",
                                               "fill: " + ink(d.p, {kWhite}) + ", weight: \"bold\"",
                                               rule("0.5pt + S.lighten(70%)") + vspace(4)),
                                  tail);
  return out;
}

// The bottom band is every page's footer, and the page's bottom margin is
// the band's measured height, so nothing of the flow lies under it.
std::string studio_layout(const Doc& d) {
  std::string out = preamble(d, "", false);
  const std::string name = name_shown(d);
  std::string company_block;
  if (!name.empty()) company_block += styled("size: 10pt, weight: \"bold\"", name) + " \\\n";
  // (a credit note asks for no payment: no IBAN in its band)
  company_block += styled("size: 8pt", company_lines(co(d), d.quote || d.credit ? CompanyLineList::StudioQuote
                                                                                 : CompanyLineList::StudioInvoice));
  const std::string alignment(normalized_alignment(co(d)));
  const std::string logo_markup = logo(d, 40, alignment);
  const std::string badge =
      logo_markup.empty() ? "[]" : "block(fill: S.lighten(70%), inset: 8pt, radius: 8pt)[" + logo_markup + "]";

  std::string band;
  if (d.credit) {
    band += d.payment_note + "\n" + vspace(8);
  } else if (!d.quote) {
    const std::string iban =
        present(co(d).iban) ? "IBAN:~" + escape_markup_text(shorten_text(*co(d).iban, kRepeatedValueChars)) + " " : "";
    band += iban + " \\\n" + d.payment_note + " \\\n" + "Kenmerk:~" + bold(d.number_repeated) + "\n" + vspace(8);
  }
  const std::string sentence = closing_sentence(d);
  const Rgb band_fill = fill_under_white(d.p);
  if (!sentence.empty()) band += styled("size: 8pt, fill: " + ink(darken(kWhite, 0.2), {band_fill}), sentence) + " \\\n";
  band += styled("size: 8pt, fill: " + ink(darken(kWhite, 0.4), {band_fill}), credit_line()) + "\n";
  out += "#let band = block(width: 100%, fill: PF, inset: (x: 20mm, top: 5mm, bottom: 11mm))[\n#set align(center)\n"
         "#set text(fill: white, size: 9pt, weight: \"medium\")\n" +
         band + "]\n";

  std::string body;
  std::string top = "#set text(fill: white)\n";
  if (alignment == "right" && !logo_markup.empty())
    top += "#grid(columns: (1fr, auto), column-gutter: 16pt, align(right)[" + company_block + "], " + badge + ")\n";
  else
    top += "#grid(columns: (auto, 1fr), column-gutter: 16pt, " + badge + ", align(right)[" + company_block + "])\n";
  body += top_band("22mm", "fill: PF, inset: (left: 20mm, right: 20mm, top: 20mm, bottom: 15mm)", top);

  // Above the bottom band, which is the page's footer, a few millimetres
  // are enough: a full inset there would push a document that fits onto a
  // second page.
  body += "#block(width: 100%, inset: (x: 20mm, top: 16mm, bottom: 4mm))[\n";
  body += styled("size: 28pt, weight: \"bold\", fill: T", d.title + " " + d.number) + "\n";
  if (d.quote) body += quote_text(d.subject, 8, "size: 10pt, fill: T", "Betreft: ", false);
  std::string dates;
  // A quote's two dates; an invoice's date, due date and term, a credit
  // note's date and the number and date of the invoice it credits.
  for (size_t i = 0; i < d.dates.size(); ++i) {
    if (i) dates += " \\\n";
    dates += bold(d.dates[i].first + ":") + "~" + d.dates[i].second;
  }
  body += vspace(16) + "#grid(columns: (1fr, 1fr), column-gutter: 32pt, [" + dates + "], align(right)[" + recipient(d) +
          "])\n";
  if (d.quote) body += intro(d, 12);
  const std::string head = "fill: T, weight: \"bold\"";
  const std::string total_style = "size: 10pt, weight: \"bold\", fill: T";
  const std::string totals = "#align(right, block(width: 200pt)[\n" + totals_grid(d, "Subtotaal:~") + vspace(8) +
                             "#pairs(0pt, [" + styled(total_style, "Totaal~") + "], [" +
                             styled(total_style, format_money(d.total, co(d))) + "])\n])\n";
  LinesTable t;
  t.columns = {"auto", "1fr", "auto", "auto", "auto"};
  t.vat_column = 2;
  t.header = {"[" + styled(head, "Aantal") + "]", "[" + styled(head, "Omschrijving") + "]",
              "align(right)[" + styled(head, "BTW") + "]", "align(right)[" + styled(head, price_heading(d)) + "]",
              "align(right)[" + styled(head, "Totaal~") + "]"};
  t.stroke = "(bottom: 0.5pt + S.lighten(80%))";
  // Rows as high as the other layouts' and a band no taller than its
  // lines need, so a long document takes about as many pages.
  t.inset = "(x: 12pt, y: 8pt)";
  t.cells = LineCells::QuantityFirst;
  std::string tail;
  if (d.quote) {
    tail += outro(d, 16);
  }
  if (present(d.notes))
    tail += vspace(12) + styled("size: 9pt, fill: " + ink(lighter(d.s, 0.3), {kWhite}), markup_text_lines(*d.notes)) + "\n";
  body += vspace(24) + lines_with_totals(d, t, 24, totals, tail);
  body += "]\n";

  out += "#let body = [\n" + body + "]\n";
  out += "#context {\n  let h = measure(band, width: 595.28pt).height\n"
         "  set page(paper: \"a4\", margin: (x: 0pt, top: 22mm, bottom: h), footer: band, footer-descent: 0pt, " +
         continuation_header(d, "20mm", true) + ", " + band_page_number("white") + ")\n  body\n}\n";
  return out;
}

// The two bands close the last page at its foot, in the bottom margin, so
// they never need a page of their own.
std::string minimal_layout(const Doc& d) {
  const std::string bands =
      "footer: context if here().page() == counter(page).final().first() { stack(rect(width: 100%, height: 28pt, "
      "fill: P, stroke: none), rect(width: 100%, height: 20pt, fill: A, stroke: none)) }, footer-descent: 4pt";
  std::string out = preamble(d, "margin: 20mm, " + bands + ", " + continuation_header(d, "0pt"));
  std::string logo_markup = logo(d, 44, normalized_alignment(co(d)));
  // The placeholder is for the appearance preview only; a document
  // without a logo leaves its place empty.
  if (logo_markup.empty() && d.logo_placeholder)
    logo_markup = styled("size: 8pt, fill: " + ink(lighter(d.s, 0.4), {kWhite}), "LOGO");
  out += "#grid(columns: (1fr, auto), column-gutter: 16pt, align: bottom,\n  [" + logo_markup + "\n" + vspace(8) +
         styled("size: 24pt, weight: \"bold\"", d.title) + "],\n  align(right + bottom)[" +
         styled("size: 9pt", "Nr. " + d.number) + "])\n";
  out += vspace(16) + bold("Datum:") + "~" + d.dates[0].second;
  if (d.quote)
    out += "#h(16pt)" + bold("Geldig tot:") + "~" + d.dates[1].second;
  else
    for (size_t i = 1; i < d.dates.size(); ++i) out += "#h(12pt)" + bold(d.dates[i].first + ":") + "~" + d.dates[i].second;
  out += "\n";
  if (d.quote && present(d.subject))
    out += vspace(8) + styled("size: 9pt", bold("Betreft:") + " " + escape_markup_text(*d.subject)) + "\n";
  out += vspace(20) + "#grid(columns: (1fr, 1fr), column-gutter: 24pt,\n  [" +
         bold(recipient_heading(d)) + "\n" + vspace(4) + recipient(d) + "],\n  align(right)[" +
         bold("Van:") + "\n" + vspace(4) + sender_block(co(d), d.hide) + "])\n";
  if (d.quote) out += intro(d, 12);
  const std::string head = "weight: \"bold\", fill: T";
  const std::string totals = "#align(right, block(width: 200pt)[\n" + totals_grid(d, "Subtotaal (excl. BTW):~") +
                             vspace(4) + rule("0.5pt + S.lighten(60%)") + vspace(4) + bold(total_label_text(d)) + " " +
                             bold(format_money(d.total, co(d))) + "\n])\n";
  LinesTable t;
  // The numbers as wide as they are, the description the rest, as in the
  // other layouts: a long description wraps into as few lines.
  t.columns = {"1fr", "auto", "auto", "auto", "auto"};
  t.vat_column = 3;
  t.header = {"[" + styled(head, "Omschrijving") + "]", "align(right)[" + styled(head, "Aantal") + "]",
              "align(right)[" + styled(head, price_heading(d)) + "]", "align(right)[" + styled(head, "BTW") + "]",
              "align(right)[" + styled(head, "Bedrag") + "]"};
  t.fill = "rgb(240, 240, 240)";
  t.stroke = "0.5pt + S.lighten(75%)";
  t.inset = "10pt";
  t.cells = LineCells::RightAligned;
  std::string tail;
  if (d.quote) {
    tail += outro(d, 16);
  } else if (d.credit) {
    tail += vspace(20) + styled("size: 9pt", d.payment_note) + "\n";
  } else {
    const std::string method = present(co(d).iban) ? "Bankoverschrijving – " + escape_markup_text(*co(d).iban)
                                                    : std::string("Bankoverschrijving");
    tail += vspace(20) + styled("size: 9pt", bold("Betaalmethode:") + " " + method + std::string(kBlockBreak) +
                                             "Kenmerk:~" + bold(d.number) + std::string(kBlockBreak) + d.payment_note) +
            "\n";
  }
  if (present(d.notes)) tail += vspace(12) + bold("Opmerking:") + " " + markup_text_lines(*d.notes) + "\n";
  tail += vspace(24) + closing(d);
  out += vspace(24) + lines_with_totals(d, t, d.quote ? 8 : 16, totals, tail);
  return out;
}

// What an invoice, a credit note and a quote show alike: the parties, the
// lines and VAT, the colours, the logo and the font.
template <class Model>
Doc doc_of(const Model& m) {
  Doc d;
  d.company = &m.company;
  d.business = &m.business;
  d.contact_name = &m.contact_name;
  d.lines = &m.lines;
  d.vat = &m.vat_by_rate;
  d.P = color_to_rgb(m.primary_color);
  d.S = color_to_rgb(m.secondary_color);
  d.A = color_to_rgb(m.accent_color);
  d.p = color_of(m.primary_color);
  d.s = color_of(m.secondary_color);
  d.a = color_of(m.accent_color);
  d.logo_path = m.logo_path;
  d.logo_format = m.logo_format;
  d.hide = m.hide_company_name;
  d.font_id = m.font_id;
  d.kor = m.kor_exempt;
  d.vat_note = m.vat_note;
  d.logo_placeholder = m.logo_placeholder;
  return d;
}

std::string layout(const Doc& d, std::string_view template_id) {
  if (template_id == "bold") return bold_layout(d);
  if (template_id == "classic") return classic_layout(d);
  if (template_id == "minimal") return minimal_layout(d);
  if (template_id == "studio") return studio_layout(d);
  if (template_id == "footer") return footer_layout(d);
  return default_layout(d);
}

// The document without the rule for CJK in strong text; written again with
// it when its text turns out to hold characters the CJK faces may set (the
// layouts' own words need none of them, so the first writing shows what the
// user's texts hold).
std::string render(const Doc& d, std::string_view template_id) {
  struct Rules {
    explicit Rules(bool on) : was(strong_cjk_rule) { strong_cjk_rule = on; }
    ~Rules() { strong_cjk_rule = was; }
    bool was;
  };
  {
    Rules off(false);
    std::string out = layout(d, template_id);
    if (fallback_need(out) != FallbackNeed::All) return out;
  }
  Rules on(true);
  return layout(d, template_id);
}

}  // namespace

std::string invoice_markup_source(const PdfDocumentModel& m, std::string_view template_id) {
  Doc d = doc_of(m);
  d.raw_title = m.title;
  d.title = escape_markup_text(m.title);
  d.number = escape_markup_text(m.number);
  d.number_repeated = escape_markup_text(shorten_text(m.number, kRepeatedValueChars));
  d.raw_number = m.number;
  d.dates = {{m.date_label, m.date_value}, {m.second_label, m.second_value}, {m.third_label, m.third_value}};
  d.total_label = m.total_label;
  d.payment_title = m.payment_title;
  d.payment_note = m.payment_note;
  d.subtotal = m.subtotal;
  d.total = m.total;
  d.notes = m.notes;
  d.closing_for = m.title == credit_note_labels().title ? ClosingFor::CreditNote : ClosingFor::Invoice;
  d.credit = d.closing_for == ClosingFor::CreditNote;
  d.file_title = (d.credit ? "Creditnota " : "Factuur ") + m.number;
  return render(d, template_id);
}

std::string offerte_markup_source(const OffertePdfModel& m, std::string_view template_id) {
  Doc d = doc_of(m);
  d.quote = true;
  d.raw_title = "OFFERTE";
  d.title = "OFFERTE";
  d.number = escape_markup_text(m.offerte.offerte_number);
  d.number_repeated = escape_markup_text(shorten_text(m.offerte.offerte_number, kRepeatedValueChars));
  d.raw_number = m.offerte.offerte_number;
  d.dates = {{"Offertedatum", m.formatted_date}, {"Geldig tot", m.formatted_valid_until}};
  d.total_label = m.total_label;
  d.subtotal = m.offerte.subtotal;
  d.total = m.offerte.total;
  d.notes = m.offerte.notes;
  d.subject = m.offerte.subject;
  d.intro = m.offerte.intro_text;
  d.outro = m.offerte.outro_text;
  d.closing_for = ClosingFor::Quote;
  d.file_title = "Offerte " + m.offerte.offerte_number;
  return render(d, template_id);
}

}  // namespace brevaan::pdf
