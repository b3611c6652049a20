/*
 * Turns user text and numbers into what the PDF markup prints. Text has its line breaks
 * normalised, is cut into lines, and each line is escaped, given the line-start rule and isolated
 * for direction before the lines are joined again. Numbers become plain digits first, are then
 * grouped and joined with the company's separators, and reach the markup through the escaping
 * step. No state is kept between calls, but the order of the text steps matters, since each relies
 * on what the one before has done.
 */
#include "pdf/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/text_direction.h"

namespace brevaan::pdf {

namespace {

bool is_markup_char(char c) {
  switch (c) {
    case '#': case '$': case '%': case '&': case '*': case '<': case '>': case '@':
    case '[': case ']': case '\\': case '^': case '_': case '`': case '{': case '}': case '~':
    // Not markup on their own, but "//" and "/*" start comments, "--", "-?"
    // and "..." are typographic shorthands, "-5" becomes a minus sign and a
    // '(' right after an embedded expression would become its arguments.
    case '/': case '-': case '.': case '(':
      return true;
    default:
      return false;
  }
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The line-start rule on one escaped line without line feeds.
std::string apply_line_start_rule(std::string line) {
  // The line comes from escape_chars, so '-', '/' and '.' already carry a backslash; '=', '+' and
  // ')' are not in that set and get theirs here. "== a" becomes "\== a" and "12) a" becomes "12\)
  // a", while "+5" stays as it is because its mark does not stand alone.
  size_t indent = 0;
  while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
  if (indent == line.size()) return line;
  const char first = line[indent];
  auto stands_alone = [&](size_t after) { return after == line.size() || line[after] == ' '; };
  if (first == '=') {
    size_t end = indent;
    while (end < line.size() && line[end] == '=') ++end;
    if (stands_alone(end)) line.insert(indent, 1, '\\');
  } else if (first == '+' || first == '-' || first == '/') {
    if (stands_alone(indent + 1)) line.insert(indent, 1, '\\');
  } else if (is_ascii_digit(first)) {
    size_t end = indent;
    while (end < line.size() && is_ascii_digit(line[end])) ++end;
    if (end < line.size() && (line[end] == '.' || line[end] == ')') && stands_alone(end + 1))
      line.insert(end, 1, '\\');
  }
  return line;
}

std::string escape_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // Going byte by byte is right for UTF-8: the escaped characters are ASCII, and no byte of a
  // multi-byte character has an ASCII value.
  for (char c : text) {
    if (is_markup_char(c)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Cuts at every occurrence of `sep`, scanning from the left.
std::vector<std::string_view> split(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // n separators give n + 1 parts, so an empty text gives one empty part. `sep` must not be empty,
  // or `start` would never advance. The parts are views into `text`, which has to outlive them.
  for (;;) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void replace_all(std::string& text, std::string_view token, std::string_view by) {
  size_t at = 0;
  while ((at = text.find(token, at)) != std::string::npos) {
    text.replace(at, token.size(), by);
    // Continues after the inserted text, so a replacement that contains the token is not replaced
    // again.
    at += by.size();
  }
}

}  // namespace

std::string normalize_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      // CRLF must count as one break: two line feeds would read as an empty line, which
      // markup_text_lines turns into a paragraph break.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back('\n');
    } else if (c == '\v' || c == '\f') {
      out.push_back('\n');
    } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\x85') {
      // C2 85 is U+0085 in UTF-8; below, E2 80 A8 and E2 80 A9 are U+2028 and U+2029. The length
      // checks let a sequence cut off at the end of the text be copied unchanged.
      out.push_back('\n');
      i += 1;
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out.push_back('\n');
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Returns a view into `text`, empty when there is nothing but blanks. Non-ASCII spaces such as
// U+00A0 stay.
std::string_view trim_blank(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string format_document_date(std::string_view date, std::string_view date_format) {
  // Without a 'T', find gives npos and substr takes the whole date. "2024-03-05T10:00" with
  // "DD-MM-YYYY" gives "05-03-2024".
  std::string_view day_part = date.substr(0, date.find('T'));
  auto pieces = split(day_part, "-");
  if (pieces.size() != 3) return std::string(date);
  std::string out(date_format);
  replace_all(out, "YYYY", pieces[0]);
  replace_all(out, "MM", pieces[1]);
  replace_all(out, "DD", pieces[2]);
  return out;
}

namespace {

// `text` with its line breaks normalised, in `storage` only when that changes
// it (most texts have none but line feeds).
std::string_view normalized_line_breaks(std::string_view text, std::string& storage) {
  for (char c : text) {
    // C2 and E2 also begin other characters, such as "£" and "€"; those cost a needless copy but
    // come out unchanged. The returned view may point into `storage`, so the caller keeps both
    // strings alive while using it.
    if (c == '\r' || c == '\v' || c == '\f' || c == '\xC2' || c == '\xE2') {
      storage = normalize_line_breaks(text);
      return storage;
    }
  }
  return text;
}

}  // namespace

std::string escape_markup_text(std::string_view text) {
  std::string storage;
  text = normalized_line_breaks(text, storage);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t start = 0;
  for (;;) {
    // The last line has no line feed: npos is then capped to the text's size, which also ends the
    // loop. An empty text makes one pass, and a trailing line feed is kept.
    const size_t end = std::min(text.find('\n', start), text.size());
    // Characters are escaped before the line-start rule; the other way round, the rule's own
    // backslash would be escaped and printed.
    base::append_isolated(out, apply_line_start_rule(escape_chars(text.substr(start, end - start))));
    if (end == text.size()) break;
    out.push_back('\n');
    start = end + 1;
  }
  return out;
}

std::string shorten_text(std::string_view text, size_t max_chars) {
  // Also keeps max_chars - 1 below from wrapping around.
  if (max_chars == 0) return {};
  size_t chars = 0, keep = 0;  // keep: the bytes of the first max_chars - 1 characters
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
    // `keep` is where character number max_chars begins, the place the "…" takes if the text
    // proves longer. With a limit of 4, "abcdef" sets keep to 3 and gives "abc…", while "abcd"
    // comes back whole.
    if (chars == max_chars - 1) keep = i;
    if (++chars > max_chars) return std::string(text.substr(0, keep)) + "\xE2\x80\xA6";  // "…"
  }
  return std::string(text);
}

namespace {

// `digits` (no sign) with `sep` between every group of three, counted from the right.
std::string group_thousands(const std::string& digits, const std::string& sep) {
  if (sep.empty()) return digits;
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3 * sep.size());
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t right = digits.size() - i;
    // A separator goes in where a multiple of three digits remains: "1234567" gets one before '2'
    // and one before '5'. The i > 0 test keeps "123" from starting with one.
    if (i > 0 && right % 3 == 0) grouped += sep;
    grouped.push_back(digits[i]);
  }
  return grouped;
}

}  // namespace

std::string format_amount(double value, int decimals, const Company& company) {
  if (decimals < 0) decimals = 0;
  // The largest double has 309 digits before the point, which leaves room for the point and 90
  // decimals.
  char buf[400];
  const double magnitude = std::fabs(value);
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, decimals);
  std::string fixed = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
  std::string whole = fixed, fraction;
  if (size_t dot = fixed.find('.'); dot != std::string::npos) {
    whole = fixed.substr(0, dot);
    fraction = fixed.substr(dot + 1);
  }
  // The sign follows the value, not the rounded digits: -0.001 with two decimals gives "-0,00"
  // where the decimal separator is a comma.
  std::string out = value < 0 ? "-" : "";
  out += group_thousands(whole, company.thousands_separator);
  if (decimals > 0) {
    out += company.decimal_separator;
    out += fraction;
  }
  return out;
}

std::string format_quantity(double value, const Company& company) {
  if (!std::isfinite(value)) return format_amount(value, 2, company);
  // Thirty decimals are exact enough to tell a tie at the fourth from a
  // value beside it, for every quantity a line can hold.
  char buf[400];
  // At most 309 digits, the point and 30 decimals, 340 characters in all, so a finite value fits
  // the buffer.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 30);
  if (res.ec != std::errc()) return format_amount(value, 2, company);
  std::string fixed(buf, res.ptr);
  const size_t dot = fixed.find('.');
  std::string whole = fixed.substr(0, dot), fraction = fixed.substr(dot + 1, 3);
  // Starts at the fourth decimal, the only one the rounding looks at.
  const std::string rest = fixed.substr(dot + 4);
  // Half up: the fourth decimal 5 or more rounds the third up.
  if (!rest.empty() && rest[0] >= '5') {
    // Whole part and decimals are rounded as one number, so a carry can cross the decimal point.
    // 9.9996 gives "9999", which turns into "0000" with a carry left over, then "10000": whole
    // "10", fraction "000".
    std::string digits = whole + fraction;
    bool carry = true;
    for (size_t i = digits.size(); carry && i > 0; --i) {
      char& d = digits[i - 1];
      carry = d == '9';
      d = carry ? '0' : static_cast<char>(d + 1);
    }
    if (carry) digits.insert(digits.begin(), '1');
    whole = digits.substr(0, digits.size() - 3);
    fraction = digits.substr(digits.size() - 3);
  }
  // Only the third decimal may go, so two remain: "500" becomes "50", "125" stays and "000"
  // becomes "00".
  if (fraction.back() == '0') fraction.pop_back();
  // Tested after rounding, so -0.0004 prints as zero without a minus sign.
  const bool zero = whole.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
  std::string out = value < 0 && !zero ? "-" : "";
  out += group_thousands(whole, company.thousands_separator);
  out += company.decimal_separator;
  out += fraction;
  return out;
}

std::string format_cents(int64_t cents, const Company& company) {
  // The magnitude in unsigned arithmetic, so even INT64_MIN has one.
  const uint64_t magnitude = cents < 0 ? uint64_t{0} - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  const uint64_t fraction = magnitude % 100;
  std::string out = cents < 0 ? "-" : "";
  out += group_thousands(std::to_string(magnitude / 100), company.thousands_separator);
  out += company.decimal_separator;
  // Both digits are written separately to keep the leading zero: -5 cents has whole part 0 and
  // fraction 5, giving "-0,05" with a comma as separator.
  out.push_back(static_cast<char>('0' + fraction / 10));
  out.push_back(static_cast<char>('0' + fraction % 10));
  return out;
}

std::string format_money(int64_t cents, const Company& company) {
  // Symbol and amount are escaped apart, so the line-start rule sees each as a line of its own.
  // With "€", "." and ",", -123456 cents becomes "€\-1\.234,56".
  return escape_markup_text(trim_blank(company.currency_symbol)) + escape_markup_text(format_cents(cents, company));
}

std::string double_hex_digits(std::string_view three) {
  std::string out;
  out.reserve(three.size() * 2);
  for (char c : three) {
    out.push_back(c);
    out.push_back(c);
  }
  return out;
}

std::string color_to_rgb(std::string_view colour) {
  while (!colour.empty() && colour.front() == '#') colour.remove_prefix(1);
  std::string hex = colour.size() == 3 ? double_hex_digits(colour) : std::string(colour);
  if (hex.size() == 6) {
    int v[6];
    bool ok = true;
    // After the first bad digit the && stops assigning, leaving the rest of v unset; v is read
    // only when ok holds.
    for (int i = 0; i < 6; ++i) ok = ok && (v[i] = hex_value(hex[i])) >= 0;
    if (ok) {
      return "rgb(" + std::to_string(v[0] * 16 + v[1]) + ", " + std::to_string(v[2] * 16 + v[3]) + ", " +
             std::to_string(v[4] * 16 + v[5]) + ")";
    }
  }
  return "rgb(0, 0, 0)";
}

std::string markup_line(std::string_view line) { return escape_markup_text(line); }

std::string markup_paragraph(std::string_view paragraph) {
  std::string out;
  bool first = true;
  for (std::string_view line : split(paragraph, "\n")) {
    // The backslash needs the white space after it to be a line break; directly before text it
    // would escape the next character instead.
    if (!first) out += " \\\n";
    first = false;
    out += markup_line(line);
  }
  return out;
}

std::string markup_text_lines(std::string_view text) {
  std::string storage;
  // Has to come before the split: "\r\n\r\n" holds no "\n\n", so its paragraph break would be
  // missed.
  text = normalized_line_breaks(text, storage);
  std::string out;
  bool first = true;
  // An odd line feed stays with the following paragraph: "a\n\n\nb" is cut into "a" and "\nb", and
  // the second part begins with a forced line break.
  for (std::string_view paragraph : split(text, "\n\n")) {
    if (!first) out += "\n\n";
    first = false;
    out += markup_paragraph(paragraph);
  }
  return out;
}

std::vector<std::string> non_empty_parts(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const auto& t : texts)
    if (!trim_blank(t).empty()) kept.push_back(t);
  return kept;
}

std::string markup_string_literal(std::string_view text) {
  std::string out = "\"";
  // Unsigned, because as negative chars the bytes of non-ASCII characters would pass the c < 0x20
  // test and be written as escapes. Markup characters such as '#' need no backslash inside a
  // string literal.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace brevaan::pdf
