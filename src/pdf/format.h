// The small pure text functions behind every value printed on a PDF: dates by
// the company's date format, amounts and money with its separators and
// currency symbol, colours as markup colour values, and user text escaped so
// that the markup reads it as plain text, line by line.
//
// Two kinds of result: plain text (format_document_date, format_amount,
// non_empty_parts) that must still pass through escape_markup_text before it
// reaches the markup, and markup (everything else) that may be placed as is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_direction.h"
#include "records/records.h"

namespace brevaan::pdf {

// CRLF, CR, vertical tab, form feed, NEL (U+0085), U+2028 and U+2029 each
// become one line feed: the markup reads all of them as line breaks, so they
// are turned into the one break the line-start rule knows.
std::string normalize_line_breaks(std::string_view text);

// "YYYY", then "MM", then "DD" in `date_format` replaced by the pieces of the
// date (the part before a 'T', cut at '-'); a date that does not cut into
// exactly three pieces comes back unchanged. Plain text.
std::string format_document_date(std::string_view date, std::string_view date_format);

// User text as markup that prints exactly as typed: line breaks normalised to
// line feeds; a backslash before each of # $ % & * < > @ [ ] \ ^ _ ` { } ~,
// and also before '/' (so "//" and "/*" cannot start a comment), '-' and '.'
// (so "--", "---", "-?", "..." and "-5" keep their characters) and '(' (so
// text right after an embedded expression cannot become its arguments); then
// the line-start rule of markup_line on every line, and each line through
// isolate_direction.
std::string escape_markup_text(std::string_view text);

// Bidi isolates (base/text_direction.h): a line with right-to-left text or a
// direction control isolated so it reorders only itself. Plain text.
using base::isolate_direction;

// At most `max_chars` characters (code points) of `text`: a longer text is
// cut and ends in "…" (which counts as one of them). Plain text.
std::string shorten_text(std::string_view text, size_t max_chars);

// |value| in fixed point with `decimals` digits (the exact binary value,
// correctly rounded, exact ties to even), grouped by the thousands separator,
// joined by the decimal separator, "-" in front when value < 0. Plain text.
std::string format_amount(double value, int decimals, const Company& company);
// A line's quantity as every screen shows it: rounded to three decimals
// (half up on the exact value), at least two shown, the third only when it
// is not 0: "1,00", "1,50", "1,125", "1.000,00"
// (tests/fixtures/quantity_display.json holds the rule for both suites).
std::string format_quantity(double value, const Company& company);

// Whole cents as an amount with two decimals, worked out in integers so
// every amount prints exactly: "1.234,56", "-5,00". Plain text.
std::string format_cents(int64_t cents, const Company& company);

// The trimmed currency symbol directly followed by format_cents ("€1.234,56",
// "€-5,00"), all of it escaped: markup.
std::string format_money(int64_t cents, const Company& company);

// "#3b82f6", "3B82F6", "##fff" -> "rgb(59, 130, 246)" style markup; anything
// that is not six (or three, doubled) hex digits after the leading '#'s gives
// "rgb(0, 0, 0)".
std::string color_to_rgb(std::string_view colour);
std::string double_hex_digits(std::string_view three);

// Multi-line user text: every empty line a paragraph break, every other line
// break a forced line break, each line through markup_line.
std::string markup_text_lines(std::string_view text);
// One paragraph: lines joined by forced line breaks (" \\\n").
std::string markup_paragraph(std::string_view paragraph);
// One line escaped, then the line-start rule: a backslash before a leading
// run of '=', a leading '+', '-' or '/' and the '.' or ')' after leading
// digits, when that mark stands alone or is followed by a blank.
std::string markup_line(std::string_view line);

// The texts whose trimmed form is not empty, in order, untrimmed.
std::vector<std::string> non_empty_parts(const std::vector<std::string>& texts);

// A code-mode string literal, quotes included, that holds exactly `text`.
std::string markup_string_literal(std::string_view text);

// Trims ASCII white space at both ends.
std::string_view trim_blank(std::string_view text);

}  // namespace brevaan::pdf
