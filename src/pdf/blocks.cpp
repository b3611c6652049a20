/*
 * Turns company, recipient, VAT and line data into markup strings that the layouts put together.
 * Stored text is escaped on its way into the markup, while prefixes, separators and arguments that
 * are already markup go in as they stand, so escaping happens once and at the innermost step.
 * Missing fields drop out together with their label and separator. Descriptions take the longest
 * path: paragraphs, then lines, then words, and only a word over the limit is cut into clusters
 * that may break inside a table cell. The functions keep no state between calls apart from
 * constant tables.
 */
#include "pdf/blocks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "pdf/format.h"
#include "pdf/markup_basics.h"
#include "records/sales_vat.h"

namespace brevaan::pdf {

namespace {

using basics::bold;
using basics::present;
using basics::round_to_int64;

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// One line of a company block. The prefix is markup and is not escaped; its "~" is a blank that
// does not break, which keeps label and value together.
struct LineEntry {
  CompanyField field;
  std::optional<std::string_view> prefix;
};

// For comparing address lines: ASCII letters in lower case, blanks trimmed.
std::string folded(std::string_view text) {
  std::string out(trim_blank(text));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Plain ranges instead of the <cctype> tests: these do not depend on the locale and are defined
// for the negative char values that UTF-8 bytes can have.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "1012 LG Amsterdam", "1012LG Amsterdam", "2000 Antwerpen", "10115 Berlin":
// a postcode (four digits and two letters, or four or five digits), a blank
// and the place.
bool starts_with_postcode(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_digit(text[i])) ++i;
  // The length test comes first, so text[0] is read only when there are digits. A number that
  // starts with 0 is no postcode here.
  if (i < 4 || i > 5 || text[0] == '0') return false;
  if (i == 4) {
    size_t j = i;
    if (j < text.size() && text[j] == ' ') ++j;
    // In "1012 LG Amsterdam" the digits end at 4, the letters stand at 5 and 6 and the blank at 7,
    // so i becomes 7. In "2000 Antwerpen" a third letter follows instead of a blank, so i stays 4
    // and "Antwerpen" is the place.
    if (j + 2 < text.size() && is_letter(text[j]) && is_letter(text[j + 1]) && text[j + 2] == ' ') i = j + 2;
  }
  return i + 1 < text.size() && text[i] == ' ' && !trim_blank(text.substr(i)).empty();
}

// Length of the UTF-8 sequence that starts with `lead`.
size_t sequence_length(unsigned char lead) {
  // A stray continuation byte (0x80..0xBF) counts as 1, so loops over malformed text still move
  // forward. The length can run past the end of cut-off text; callers limit it to the bytes that
  // are left.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string money_cell_right(int64_t cents, const Company& c, bool strong) {
  std::string money = format_money(cents, c);
  return "align(right)[" + (strong ? bold(money) : money) + "]";
}
}  // namespace

// The field as markup, or nullopt when there is nothing to print, which makes company_lines leave
// out the whole line. The address returns early because address_lines has already escaped it;
// escaping again would spoil its forced breaks.
std::optional<std::string> company_field_text(CompanyField kind, const Company& company) {
  const OptText* value = nullptr;
  switch (kind) {
    case CompanyField::Address:
      if (company.address.empty()) return std::nullopt;
      return address_lines(company.address);
    case CompanyField::Phone:
      value = &company.phone;
      break;
    case CompanyField::Email:
      value = &company.email;
      break;
    case CompanyField::KvkNumber:
      value = &company.kvk_number;
      break;
    case CompanyField::VatNumber:
      value = &company.vat_number;
      break;
    case CompanyField::Iban:
      value = &company.iban;
      break;
  }
  if (!present(*value)) return std::nullopt;
  return escape_markup_text(**value);
}

// A missing value takes its prefix with it, so a bare "Tel:~" is never printed.
std::optional<std::string> prefixed_line(std::optional<std::string> value, std::optional<std::string_view> prefix) {
  if (!value) return std::nullopt;
  if (prefix) return std::string(*prefix) + *value;
  return value;
}

// The order of a table is the order in print. Only the lines that are kept get joined, so a
// missing phone number leaves no empty line between address and e-mail.
std::string company_lines(const Company& company, CompanyLineList list) {
  using F = CompanyField;
  static const std::vector<LineEntry> standard{{F::Address, std::nullopt},
                                               {F::Phone, "Tel:~"},
                                               {F::Email, "E-mail:~"},
                                               {F::KvkNumber, "KvK:~"},
                                               {F::VatNumber, "BTW:~"}};
  static const std::vector<LineEntry> studio_invoice{{F::Address, std::nullopt}, {F::Phone, "Tel:~"},
                                                     {F::Email, std::nullopt},   {F::VatNumber, "BTW~nr.:~"},
                                                     {F::KvkNumber, "KvK:~"},    {F::Iban, "IBAN:~"}};
  static const std::vector<LineEntry> studio_quote{{F::Address, std::nullopt},
                                                   {F::Phone, "Tel:~"},
                                                   {F::Email, std::nullopt},
                                                   {F::VatNumber, "BTW~nr.:~"},
                                                   {F::KvkNumber, "KvK:~"}};
  const auto& entries = list == CompanyLineList::Standard        ? standard
                        : list == CompanyLineList::StudioInvoice ? studio_invoice
                                                                 : studio_quote;
  std::vector<std::string> kept;
  for (const auto& e : entries)
    if (auto line = prefixed_line(company_field_text(e.field, company), e.prefix)) kept.push_back(*line);
  return join(kept, kBlockBreak);
}

std::string company_name_shown(const Company& company, bool hide_company_name) {
  return hide_company_name ? std::string() : escape_markup_text(company.name);
}

// `name` is empty both when it is hidden and when the company has none; either way the block
// starts with the lines and not with an empty bold line.
std::string sender_block(const Company& company, bool hide_company_name) {
  const std::string name = company_name_shown(company, hide_company_name);
  const std::string lines = company_lines(company, CompanyLineList::Standard);
  if (name.empty()) return lines;
  return bold(name) + std::string(kBlockBreak) + lines;
}

// Name, contact, address, country and VAT number, in that order. A contact name of blanks only
// counts as missing, so "t.a.v." never stands alone.
std::string recipient_block(const Business& business, const OptText& contact_name) {
  std::vector<std::string> lines{bold(escape_markup_text(business.name))};
  if (contact_name) {
    const std::string_view trimmed = trim_blank(*contact_name);
    if (!trimmed.empty()) lines.push_back("t.a.v. " + escape_markup_text(trimmed));
  }
  if (present(business.address)) lines.push_back(address_lines(*business.address));
  // A recipient abroad gets its country as the address's last line, unless
  // the stored address already ends with it.
  if (auto country = dutch_country_name(business.country)) {
    const std::vector<std::string> given = address_line_list(business.address.value_or(""));
    // Only the last line can name the country. It is compared as text with the Dutch name,
    // ignoring ASCII case, and through normalize_country with the stored value, so another
    // spelling that normalizes to the same value is not followed by the country again.
    const std::string last = given.empty() ? std::string() : given.back();
    const bool named =
        folded(last) == folded(*country) || normalize_country(last) == normalize_country(business.country);
    if (!named) lines.push_back(escape_markup_text(*country));
  }
  if (present(business.vat_number)) lines.push_back("BTW:~" + escape_markup_text(*business.vat_number));
  return join(lines, kBlockBreak);
}

// The company on one line. The address lines become one part with commas inside, so the dots
// separate whole fields only, and an absent field leaves no double dot.
std::string company_footer_line(const Company& company, bool hide_company_name) {
  std::vector<std::string> parts;
  auto add = [&](std::string_view prefix, const OptText& value) {
    if (present(value)) parts.push_back(std::string(prefix) + escape_markup_text(*value));
  };
  if (!hide_company_name && !company.name.empty()) parts.push_back(bold(escape_markup_text(company.name)));
  if (!company.address.empty()) {
    std::vector<std::string> lines;
    for (const auto& line : address_line_list(company.address)) lines.push_back(escape_markup_text(line));
    parts.push_back(join(lines, ", "));
  }
  add("Tel:~", company.phone);
  add("", company.email);
  add("KvK:~", company.kvk_number);
  add("BTW:~", company.vat_number);
  add("IBAN:~", company.iban);
  return join(parts, "  ·  ");
}

// Either half is empty when its value is missing. The separator belongs to the BIC, so an IBAN
// alone has nothing trailing, and a BIC alone still starts with the separator.
std::pair<std::string, std::string> iban_bic_lines(const Company& company, std::string_view separator) {
  std::string iban, bic;
  if (present(company.iban)) iban = "IBAN:~" + bold(escape_markup_text(*company.iban));
  if (present(company.bic)) bic = std::string(separator) + "BIC:~" + bold(escape_markup_text(*company.bic));
  return {iban, bic};
}

// Two grid cells per rate, each row closed by a comma so that the rows can be followed by more
// cells. The map key is the rate in hundredths of a percent: 2100 prints as "21".
std::string vat_summary_rows(const VatByRate& vat, const Company& company) {
  std::vector<std::string> rows;
  for (const auto& [rate, totals] : vat) {
    rows.push_back("[BTW " + escape_markup_text(vat_rate_text_of_key(rate)) + "\\% over~" +
                   format_money(totals.base, company) + ":~], align(right)[" + bold(format_money(totals.vat, company)) +
                   "],");
  }
  return join(rows, "\n");
}

std::string logo_block(std::string_view path, const OptText& format, int height_pt, std::string_view alignment,
                       std::string_view max_width) {
  // Windows separators become forward slashes, the form that paths in the markup use.
  std::string slashed(path);
  for (char& c : slashed)
    if (c == '\\') c = '/';
  std::string args = markup_string_literal(slashed);
  if (format) args += ", format: " + markup_string_literal(*format);
  // At the given height, or narrower when that is wider than its place:
  // the whole logo shows, in its own proportions.
  const std::string place =
      max_width.empty() ? std::string("size.width") : "calc.min(size.width, " + std::string(max_width) + ")";
  // The logo is first measured at the asked height and redrawn by width only if it is too wide. An
  // image of 600 by 100 at 50pt high is 300pt wide; in a place of 200pt it is drawn 200pt wide and
  // about 33pt high. `max_width` goes in as code, so it must be a valid length expression.
  std::string image = "layout(size => { let logo = image(" + args + ", height: " + std::to_string(height_pt) +
                      "pt); if measure(logo).width > " + place + " { image(" + args + ", width: " + place +
                      ") } else { logo } })";
  if (alignment == "right" || alignment == "center") image = "align(" + std::string(alignment) + ", " + image + ")";
  // The "#" switches from text to code and the ";" ends the expression, so that text placed after
  // it is not read as part of it.
  return "#" + image + ";";
}

// Both arguments are markup already: the name must come in escaped, as company_name_shown gives
// it. The 8pt gap is written only between two parts that are both there, and two empty arguments
// give an empty string.
std::string title_block(std::string_view logo_markup, std::string_view company_name) {
  const std::string name =
      company_name.empty() ? std::string()
                           : "#text(size: 18pt, weight: \"bold\")[#show cjk: heavy;" + std::string(company_name) + "];";
  if (!logo_markup.empty() && !name.empty()) return std::string(logo_markup) + "\n#v(8pt)\n" + name;
  if (!logo_markup.empty()) return std::string(logo_markup);
  return name;
}

// `first` gets the wide column in all three cases. For "right" the cells trade places and the
// column widths with them; "center" centres `first` within its own column, not on the page.
std::string header_grid(std::string_view first, std::string_view second, std::string_view alignment) {
  const std::string f(first), s(second);
  if (alignment == "right")
    return "#grid(columns: (auto, 1fr), column-gutter: 20pt, [" + s + "], align(right)[" + f + "]);";
  if (alignment == "center")
    return "#grid(columns: (1fr, auto), column-gutter: 20pt, align(center)[" + f + "], align(right)[" + s + "]);";
  return "#grid(columns: (1fr, auto), column-gutter: 20pt, [" + f + "], align(right)[" + s + "]);";
}

std::string vat_rate_text_of_key(int64_t hundredths) {
  const bool negative = hundredths < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart. The sign is
  // written apart, since -50 has a whole part of 0 and must still print as "-0,5".
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
  std::string out = (negative ? "-" : "") + std::to_string(magnitude / 100);
  const uint64_t fraction = magnitude % 100;
  if (fraction != 0) {
    out += ',';
    // The tens digit is always written and the last one only when it is not zero: 550 gives "5,5",
    // 25 gives "0,25" and 505 gives "5,05".
    out += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
  }
  return out;
}

// Rounded and not cut off, since the product can land just under the whole number that is meant.
std::string vat_rate_text(double rate) { return vat_rate_text_of_key(round_to_int64(rate * 100.0)); }

namespace {

// Looks at the first byte only, so a letter with combining marks is judged by the letter. The
// cluster must not be empty.
bool is_vowel(std::string_view cluster) {
  const unsigned char c = static_cast<unsigned char>(cluster[0]);
  if (c >= 0x80) return true;  // é, ü, ø …: as good as a vowel for the patterns
  return std::string_view("aeiouyAEIOUY").find(static_cast<char>(c)) != std::string_view::npos;
}

// Anything outside ASCII counts as a letter, a sign such as "€" included, so it stays in the
// hyphenated text and is never boxed.
bool is_word_letter(std::string_view cluster) {
  const unsigned char c = static_cast<unsigned char>(cluster[0]);
  return c >= 0x80 || is_letter(static_cast<char>(c));
}

// Letters without a vowel for this long find no hyphenation point.
constexpr size_t kVowellessRun = 8;

// One long word: a letter, its combining marks (U+0300..U+036F) with it.
std::vector<std::string_view> clusters_of(std::string_view word) {
  // The pieces are views into `word` and are valid only as long as its text is.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < word.size()) {
    size_t n = std::min(sequence_length(static_cast<unsigned char>(word[i])), word.size() - i);
    // These marks take two bytes with 0xCC or 0xCD as the first, hence the steps of two. An "e"
    // followed by the bytes CC 81 becomes one cluster of three bytes, so no box can part a letter
    // from its accent.
    while (i + n + 1 < word.size() && static_cast<unsigned char>(word[i + n]) >= 0xCC &&
           static_cast<unsigned char>(word[i + n]) <= 0xCD)
      n += 2;
    out.push_back(word.substr(i, n));
    i += n;
  }
  return out;
}

// Works in two passes: the first marks the clusters that need a box, the second writes them and
// gathers the others into hyphenated runs.
std::string long_word_markup(std::string_view word) {
  const std::vector<std::string_view> cl = clusters_of(word);
  // Which clusters stand in a box of their own: everything but letters, and
  // the letters of a stretch without a vowel too long to hyphenate.
  std::vector<bool> boxed(cl.size(), false);
  for (size_t i = 0; i < cl.size();) {
    if (!is_word_letter(cl[i])) {
      boxed[i++] = true;
      continue;
    }
    size_t j = i;
    while (j < cl.size() && is_word_letter(cl[j]) && !is_vowel(cl[j])) ++j;
    // Eight letters still pass and nine are boxed: the "chtsschr" in "Rechtsschrift" is exactly
    // eight, so that word stays whole and hyphenates.
    if (j - i > kVowellessRun)
      for (size_t k = i; k < j; ++k) boxed[k] = true;
    // On a vowel j has not moved, so step over it by hand or the loop would never end. Otherwise
    // go on at the cluster that ended the run.
    i = j == i ? i + 1 : j;
  }
  std::string out, run;
  // Letters are held back and escaped as one run, because separate pieces would give hyphenation
  // no whole word to work on.
  auto flush = [&] {
    if (run.empty()) return;
    out += "#text(hyphenate: true)[" + escape_markup_text(run) + "];";
    run.clear();
  };
  for (size_t i = 0; i < cl.size(); ++i) {
    if (!boxed[i]) {
      run += cl[i];
      continue;
    }
    // The letters before the box have to be written first, or the order of the word would change.
    flush();
    out += "#box[" + escape_markup_text(cl[i]) + "];";
  }
  flush();
  return out;
}

// Blanks and short words pile up in `plain` and are escaped together, so ordinary text stays one
// piece of markup. Only a long word interrupts it.
std::string description_line(std::string_view line, size_t longest) {
  std::string out, plain;
  size_t i = 0;
  while (i < line.size()) {
    if (is_space(line[i])) {
      plain += line[i++];
      continue;
    }
    // Counts characters and not bytes, so accented letters do not make a word seem long. With a
    // limit of 24, a word of 24 stays plain and one of 25 is made breakable. The min keeps a
    // cut-off last sequence inside the line.
    size_t end = i, count = 0;
    while (end < line.size() && !is_space(line[end])) {
      end += std::min(sequence_length(static_cast<unsigned char>(line[end])), line.size() - end);
      ++count;
    }
    const std::string_view word = line.substr(i, end - i);
    i = end;
    if (count <= longest) {
      plain += word;
      continue;
    }
    if (!plain.empty()) out += escape_markup_text(plain);
    plain.clear();
    out += long_word_markup(word);
  }
  if (!plain.empty()) out += escape_markup_text(plain);
  return out;
}

}  // namespace

// As markup_text_lines: paragraphs apart by an empty line, lines by a
// forced break; each line's long words as long_word_markup.
std::string description_markup(std::string_view text, size_t longest) {
  const std::string normalized = normalize_line_breaks(text);
  const std::string_view all(normalized);
  std::string out;
  size_t from = 0;
  bool first_paragraph = true;
  // Runs up to and including the size, so empty text still makes one pass. For "a\n\nb" the first
  // paragraph ends at 1 and the next starts at 3; find then reports no match, min turns that into
  // the size 4, and `from` becomes 6, which ends the loop.
  while (from <= all.size()) {
    const size_t paragraph_end = std::min(all.find("\n\n", from), all.size());
    if (!first_paragraph) out += "\n\n";
    first_paragraph = false;
    const std::string_view paragraph = all.substr(from, paragraph_end - from);
    size_t at = 0;
    bool first_line = true;
    while (at <= paragraph.size()) {
      const size_t line_end = std::min(paragraph.find('\n', at), paragraph.size());
      if (!first_line) out += " \\\n";
      first_line = false;
      out += description_line(paragraph.substr(at, line_end - at), longest);
      at = line_end + 1;
    }
    from = paragraph_end + 2;
  }
  return out;
}

// Leaves the VAT cell out by the company's KOR setting alone; a layout that has the model's
// decision passes it to the overload below.
std::vector<std::string> line_row_list(const std::vector<PdfLine>& lines, const Company& company, LineCells cells) {
  return line_row_list(lines, company, cells, !company.is_kor);
}

std::vector<std::string> line_row_list(const std::vector<PdfLine>& lines, const Company& company, LineCells cells,
                                       bool vat) {
  // One string per line, with five cells, or four without VAT. The cell is left out and not
  // blanked, so the table must declare the matching number of columns or every later cell shifts.
  std::vector<std::string> rows;
  rows.reserve(lines.size());
  for (const auto& l : lines) {
    const std::string description = "[" + description_markup(l.description) + "]";
    const std::string quantity = escape_markup_text(format_quantity(l.quantity, company));
    const std::string rate = escape_markup_text(vat_rate_text(l.vat_rate)) + "\\%";
    const std::string price = money_cell_right(l.unit_price, company, false);
    const std::string total = money_cell_right(l.total, company, true);
    switch (cells) {
      case LineCells::Standard:
        rows.push_back(description + ", [" + quantity + "], " + price + ", " + (vat ? "[" + rate + "], " : "") + total +
                       ",");
        break;
      case LineCells::RightAligned:
        rows.push_back(description + ", align(right)[" + quantity + "], " + price + ", " +
                       (vat ? "align(right)[" + rate + "], " : "") + total + ",");
        break;
      // The VAT rate stands before the price here, unlike in the other two arrangements, so the
      // header row must follow this order.
      case LineCells::QuantityFirst:
        rows.push_back("[" + quantity + "], " + description + ", " + (vat ? "align(right)[" + rate + "], " : "") +
                       price + ", " + total + ",");
        break;
    }
  }
  return rows;
}

// This function and the two after it take the VAT choice from the company, not from the document's
// model.
std::string line_rows(const std::vector<PdfLine>& lines, const Company& company) {
  return join(line_row_list(lines, company, LineCells::Standard), "\n");
}

std::string line_rows_four(const std::vector<PdfLine>& lines, const Company& company) {
  return join(line_row_list(lines, company, LineCells::RightAligned), "\n");
}

std::string line_rows_quantity_first(const std::vector<PdfLine>& lines, const Company& company) {
  return join(line_row_list(lines, company, LineCells::QuantityFirst), "\n");
}

std::vector<std::string> address_line_list(std::string_view address) {
  std::vector<std::string> lines;
  const std::string text = normalize_line_breaks(address);
  size_t from = 0;
  while (from <= text.size()) {
    const size_t end = std::min(text.find('\n', from), text.size());
    const std::string_view line = trim_blank(std::string_view(text).substr(from, end - from));
    if (!line.empty()) lines.emplace_back(line);
    from = end + 1;
  }
  // Stored line breaks win: only an address that comes out as a single line is considered for
  // splitting.
  if (lines.size() != 1) return lines;
  // "Damrak 5, 1012 LG Amsterdam": the street, then postcode and place.
  const std::string& only = lines.front();
  // The last comma counts, so in "Gebouw A, Damrak 5, 1012 LG Amsterdam" the first comma stays in
  // the street line. "Damrak 5, Amsterdam" has no postcode after the comma and stays one line.
  const size_t comma = only.rfind(',');
  if (comma == std::string::npos) return lines;
  const std::string street(trim_blank(std::string_view(only).substr(0, comma)));
  const std::string place(trim_blank(std::string_view(only).substr(comma + 1)));
  if (!street.empty() && starts_with_postcode(place)) return {street, place};
  return lines;
}

// Escaping comes after splitting, so the postcode test sees plain text and the breaks added by
// join stay unescaped.
std::string address_lines(std::string_view address) {
  std::vector<std::string> lines;
  for (const auto& line : address_line_list(address)) lines.push_back(escape_markup_text(line));
  return join(lines, kBlockBreak);
}
// A set size of 5 gives 10 and one of 900 gives 500; the default is returned as it is, without the
// clamp.
int logo_height(const Company& company, int default_pt) {
  if (!company.logo_size) return default_pt;
  return std::clamp(*company.logo_size, 10, 500);
}

// Returns literals, so the view stays valid after `company` is gone. The match is exact: "Right"
// gives "left".
std::string_view normalized_alignment(const Company& company) {
  if (company.logo_alignment == "right") return "right";
  if (company.logo_alignment == "center") return "center";
  return "left";
}
}  // namespace brevaan::pdf
