// Golden tables of the PDF formatting functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "pdf/format.h"
#include "records/json.h"
#include "support/files.h"

namespace pdf = brevaan::pdf;
using brevaan::Company;

namespace {

// Sets the three fields that the amount tests vary and leaves the rest of the company at its
// defaults.
Company separators(std::string thousands, std::string decimal, std::string symbol = "€") {
  Company c;
  c.thousands_separator = std::move(thousands);
  c.decimal_separator = std::move(decimal);
  c.currency_symbol = std::move(symbol);
  return c;
}

// The date is split at its hyphens and DD, MM and YYYY in the format are replaced; lower case and
// shorter tokens such as YY or M stay. A time behind the T is dropped only when three pieces stand
// before it, so 2024-03-15-01T09 comes back whole. The pieces need not be digits: ab-cd-ef gives
// ab.cd.ef.
TEST(FormatDocumentDate, RearrangesByTheCompanyFormat) {
  struct Case {
    const char* date;
    const char* format;
    const char* want;
  } cases[] = {
      {"2024-03-15", "DD-MM-YYYY", "15-03-2024"},
      {"2024-03-15T10:20:30+00:00", "DD-MM-YYYY", "15-03-2024"},
      {"2024-03-15", "DD/MM/YYYY", "15/03/2024"},
      {"2024-03-15", "MM-DD-YYYY", "03-15-2024"},
      {"2024-03-15", "dd-mm-yyyy", "dd-mm-yyyy"},
      {"2024-03-15", "YY M D", "YY M D"},
      {"2024-03-15", "", ""},
      {"15/03/2024", "DD-MM-YYYY", "15/03/2024"},
      {"", "DD-MM-YYYY", ""},
      {"2024-03", "DD-MM-YYYY", "2024-03"},
      {"2024-03-15-01", "DD-MM-YYYY", "2024-03-15-01"},
      {"2024-03-15-01T09", "DD-MM-YYYY", "2024-03-15-01T09"},
      {"ab-cd-ef", "YYYY.MM.DD", "ab.cd.ef"},
      // The format is plain text here; the model escapes the result.
      {"2024-03-15", "#panic(1) DD", "#panic(1) 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::format_document_date(c.date, c.format), c.want) << c.date << " " << c.format;
}

// Hyphens and dots are escaped so that runs such as -- and ... do not turn into dashes or an
// ellipsis. Some inputs are split into two literals because a hex escape takes every hex digit
// behind it: unsplit, \xA8 and the 1 that follows would be read as one number.
TEST(EscapeMarkupText, EscapesMarkupSlashesAndTypography) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"F_1", "F\\_1"},
      {"#$%&*<>@[]\\^_`{}~", "\\#\\$\\%\\&\\*\\<\\>\\@\\[\\]\\\\\\^\\_\\`\\{\\}\\~"},
      {"a // b /* c */", "a \\/\\/ b \\/\\* c \\*\\/"},
      {"x -- y --- z -? ... -5", "x \\-\\- y \\-\\-\\- z \\-? \\.\\.\\. \\-5"},
      {"#strong[a](b)", "\\#strong\\[a\\]\\(b)"},
      {"= + | ' \" ! ? : ;", "\\= + | ' \" ! ? : ;"},
      {"plain text 123", "plain text 123"},
      {"", ""},
      // Every line break becomes a line feed and every line gets the
      // line-start rule.
      {"a\r\n= b", "a\n\\= b"},
      {"a\r+ b", "a\n\\+ b"},
      {"a\xE2\x80\xA8" "1) b", "a\n1\\) b"},
      {"a\xE2\x80\xA9" "b\xC2\x85" "c", "a\nb\nc"},
      {"a\vb\fc", "a\nb\nc"},
      {"a\n\n- b", "a\n\n\\- b"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::escape_markup_text(c.text), c.want) << c.text;
}

// U+2068 and U+2069 as they stand in the markup.
#define FSI "\xE2\x81\xA8"
// Macros rather than constants, since only literals join when written side by side. The hex escape
// ends at the closing quote, so the B in RLO "B.V." is not read as one more hex digit.
#define PDI "\xE2\x81\xA9"
#define RLO "\xE2\x80\xAE"

// Accents and the euro sign are no reason for an isolate; a right-to-left letter or a direction
// control is. The pair goes around text that is already escaped, so the dots of B.V. keep their
// backslashes inside it. In the three-line case the middle line has neither and stays bare.
TEST(IsolateDirection, RightToLeftTextAndControlsAreSetApartPerLine) {
  struct Case {
    const char* text;
    const char* want;  // through escape_markup_text
  } cases[] = {
      {"Jan de Vries", "Jan de Vries"},
      {"caf\xC3\xA9 \xE2\x82\xAC 1.234", "caf\xC3\xA9 \xE2\x82\xAC 1\\.234"},
      {"Anna" RLO, FSI "Anna" RLO PDI},
      {"Klant " RLO "B.V.", FSI "Klant " RLO "B\\.V\\." PDI},
      // Hebrew and Arabic letters, the right-to-left mark and a stray pop.
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 12", FSI "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 12" PDI},
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", FSI "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85" PDI},
      {"a\xE2\x80\x8F" "b", FSI "a\xE2\x80\x8F" "b" PDI},
      {"a\xE2\x80\xAC", FSI "a\xE2\x80\xAC" PDI},
      // Blanks around stay outside, so the line-start rule and the joined
      // lines read as before; each line is its own isolate.
      {"  - " RLO "x  ", "  " FSI "\\- " RLO "x" PDI "  "},
      {"een " RLO "\ntwee\n" RLO "drie", FSI "een " RLO PDI "\ntwee\n" FSI RLO "drie" PDI},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::escape_markup_text(c.text), c.want) << c.text;
  EXPECT_EQ(pdf::markup_text_lines("a " RLO "\n\nb"), FSI "a " RLO PDI "\n\nb");
}

// The limit counts characters, not bytes, and the ellipsis takes one of them: abcdefg at 6 keeps
// five letters. Two euro signs are six bytes but fit a limit of 2. At 1 only the ellipsis is left,
// at 0 nothing.
TEST(ShortenText, CutsAtWholeCharactersWithAnEllipsis) {
  struct Case {
    const char* text;
    size_t max;
    const char* want;
  } cases[] = {
      {"abcdef", 6, "abcdef"},  {"abcdefg", 6, "abcde\xE2\x80\xA6"}, {"", 3, ""},
      {"abc", 0, ""},           {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 2, "\xE2\x82\xAC\xE2\x82\xAC"}, {"ab", 1, "\xE2\x80\xA6"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::shorten_text(c.text, c.max), c.want) << c.text << " " << c.max;
}

// The markers = and + count only when a space or the end of the line follows, so == Kop is escaped
// and =5 is not; one backslash covers the whole run of signs. A number with a bracket follows the
// same rule, 3) against 4)x, whereas a hyphen or dot is escaped whatever follows, as in -5 and
// 1.5.
TEST(MarkupLine, LineStartRule) {
  struct Case {
    const char* line;
    const char* want;
  } cases[] = {
      {"- item", "\\- item"},
      {"-5 euro", "\\-5 euro"},
      {"== Kop", "\\== Kop"},
      {"=", "\\="},
      {"=5", "=5"},
      {"=\tx", "=\tx"},
      {"+ x", "\\+ x"},
      {"+", "\\+"},
      {"+x", "+x"},
      {"1. punt", "1\\. punt"},
      {"12) punt", "12\\) punt"},
      {"3)", "3\\)"},
      {"4)x", "4)x"},
      {"1.5 uur", "1\\.5 uur"},
      {"2024", "2024"},
      {"  / term", "  \\/ term"},
      {"\t= kop", "\t\\= kop"},
      {"   ", "   "},
      {"50% korting", "50\\% korting"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::markup_line(c.line), c.want) << c.line;
}

// Pairs of breaks are taken from the left, so three breaks give a paragraph and then one backslash
// break. A carriage return with its line feed counts as one; counted apart, a single Windows line
// end would already start a paragraph.
TEST(MarkupTextLines, KeepsLineBreaksAndParagraphs) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"een\ntwee", "een \\\ntwee"},
      {"een\n\ntwee", "een\n\ntwee"},
      {"een\n\n\ntwee", "een\n\n \\\ntwee"},
      {"een\n", "een \\\n"},
      {"een\r\ntwee", "een \\\ntwee"},
      {"een\r\n\r\n- twee", "een\n\n\\- twee"},
      {"a\xE2\x80\xA8" "+ b", "a \\\n\\+ b"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::markup_text_lines(c.text), c.want) << c.text;
}

// Rounding works on the exact binary value: 0.125 and 0.375 are true ties and go to the even
// digit, while 1.005 is stored just below its tie and gives 1,00. The minus comes from a value
// below zero, not from the sign bit, so -0.001 prints -0,00 but -0.0 prints 0,00. In the last row
// the nearest double is itself 92233720368547760.
TEST(FormatAmount, ExactValueSeparatorsAndSign) {
  struct Case {
    double value;
    int decimals;
    const char* thousands;
    const char* decimal;
    const char* want;
  } cases[] = {
      {1234567.891, 2, ".", ",", "1.234.567,89"},
      {1234567.891, 2, "", ",", "1234567,89"},
      {1234567.891, 2, ".", "", "1.234.56789"},
      {1234567.891, 2, " ", ",", "1 234 567,89"},
      {1234567.891, 2, "'''", ".", "1'''234'''567.89"},
      {0.125, 2, ".", ",", "0,12"},
      {0.375, 2, ".", ",", "0,38"},
      {1.005, 2, ".", ",", "1,00"},
      {999.995, 2, ".", ",", "1.000,00"},
      {-0.001, 2, ".", ",", "-0,00"},
      {-0.0, 2, ".", ",", "0,00"},
      {-1234.5, 2, ".", ",", "-1.234,50"},
      {123.0, 2, ".", ",", "123,00"},
      {1000.0, 0, ".", ",", "1.000"},
      {92233720368547758.07, 2, ".", ",", "92.233.720.368.547.760,00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pdf::format_amount(c.value, c.decimals, separators(c.thousands, c.decimal)), c.want) << c.value;
  }
  // rfind from position 0 can match the first character only, so npos means that the text does not
  // start with a minus.
  EXPECT_EQ(pdf::format_amount(std::nan(""), 2, separators(".", ",")).rfind('-', 0), std::string::npos);
}

// The minus belongs to the amount and so stands behind the trimmed symbol. Separators are company
// text and are escaped along with the amount, as # and * show.
TEST(FormatMoney, SymbolDirectlyBeforeTheEscapedAmount) {
  struct Case {
    int64_t cents;
    const char* symbol;
    const char* thousands;
    const char* decimal;
    const char* want;
  } cases[] = {
      {123456, "€", ".", ",", "€1\\.234,56"},
      {123456, "  € ", ".", ",", "€1\\.234,56"},
      {123456, "$", ",", ".", "\\$1,234\\.56"},
      {-500, "€", ".", ",", "€\\-5,00"},
      {0, "€", ".", ",", "€0,00"},
      {123456789, "€", "#", "*", "€1\\#234\\#567\\*89"},
      {99999999999, "€", ".", ",", "€999\\.999\\.999,99"},
      {-99999999999, "€", "", ",", "€\\-999999999,99"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pdf::format_money(c.cents, separators(c.thousands, c.decimal, c.symbol)), c.want) << c.cents;
}

// The money cases of the golden table the web application's tests read too:
// every amount printed from its whole cents, to the last cent at the top of
// the accepted range.
TEST(FormatMoney, GoldenAmountsFromWholeCents) {
  auto table = brevaan::json::parse(brevaan::testing::read_file(std::string(BREVAAN_SOURCE_DIR) +
                                                                 "/tests/fixtures/line_totals.json"));
  // The ASSERT checks end the test before a failed parse or an absent list is dereferenced; the
  // one on the empty list keeps the loop from passing without a comparison.
  ASSERT_TRUE(table.ok()) << table.error();
  const auto* money = table->find("money");
  ASSERT_NE(money, nullptr);
  ASSERT_FALSE(money->as_array().empty());
  for (const auto& c : money->as_array()) {
    SCOPED_TRACE(c.find("case")->as_string());
    const auto& n = *c.find("cents");
    const int64_t cents = n.kind() == brevaan::json::Kind::Int ? n.as_int() : static_cast<int64_t>(n.as_uint());
    const Company company =
        separators(c.find("thousands_separator")->as_string(), c.find("decimal_separator")->as_string());
    const std::string amount = c.find("amount")->as_string();
    EXPECT_EQ(pdf::format_cents(cents, company), amount);
    EXPECT_EQ(pdf::format_money(cents, company), "€" + pdf::escape_markup_text(amount));
  }
}

// A line's quantity shows the same digits wherever it stands: the golden
// table the web application's tests read too.
TEST(FormatQuantity, GoldenQuantitiesAsEveryScreenShowsThem) {
  auto table = brevaan::json::parse(brevaan::testing::read_file(std::string(BREVAAN_SOURCE_DIR) +
                                                                 "/tests/fixtures/quantity_display.json"));
  ASSERT_TRUE(table.ok()) << table.error();
  const auto* formats = table->find("formats");
  const auto* cases = table->find("cases");
  ASSERT_NE(formats, nullptr);
  ASSERT_NE(cases, nullptr);
  ASSERT_FALSE(cases->as_array().empty());
  // The name is used twice: it picks the separators from formats and the wanted text from each
  // case.
  for (const char* format : {"nl", "us", "none"}) {
    const auto& f = *formats->find(format);
    const Company company = separators(f.find("thousands_separator")->as_string(), f.find("decimal_separator")->as_string());
    for (const auto& c : cases->as_array()) {
      const double quantity = c.find("quantity")->as_double();
      EXPECT_EQ(pdf::format_quantity(quantity, company), c.find(format)->as_string()) << format << " " << quantity;
    }
  }
}

// The lowest value has no positive counterpart in int64_t, so a plain negation would overflow. Its
// magnitude is one more than the maximum, hence 08 against 07. A detour through double would lose
// these last digits.
TEST(FormatMoney, EveryInt64HasItsSign) {
  const Company dutch = separators(".", ",");
  EXPECT_EQ(pdf::format_cents(std::numeric_limits<int64_t>::min(), dutch), "-92.233.720.368.547.758,08");
  EXPECT_EQ(pdf::format_cents(std::numeric_limits<int64_t>::max(), dutch), "92.233.720.368.547.758,07");
}

// Leading # signs are stripped, three digits are doubled and six are read in pairs: 3b, 82 and f6
// are 59, 130 and 246. Another length, a digit that is not hex or text behind the digits turns the
// whole colour black.
TEST(ColorToRgb, HexToMarkupColour) {
  struct Case {
    const char* colour;
    const char* want;
  } cases[] = {
      {"#3b82f6", "rgb(59, 130, 246)"},
      {"3B82F6", "rgb(59, 130, 246)"},
      {"#1e293b", "rgb(30, 41, 59)"},
      {"##fff", "rgb(255, 255, 255)"},
      {"#f80", "rgb(255, 136, 0)"},
      {"#000000", "rgb(0, 0, 0)"},
      {"#12345", "rgb(0, 0, 0)"},
      {"#gggggg", "rgb(0, 0, 0)"},
      {"red", "rgb(0, 0, 0)"},
      {"", "rgb(0, 0, 0)"},
      {"#", "rgb(0, 0, 0)"},
      {"#3b82f6) #panic(1", "rgb(0, 0, 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::color_to_rgb(c.colour), c.want) << c.colour;
  EXPECT_EQ(pdf::double_hex_digits("f80"), "ff8800");
}

TEST(NonEmptyParts, KeepsUntrimmedTextsThatAreNotBlank) {
  EXPECT_EQ(pdf::non_empty_parts({"Jan ", "  ", "", "de Vries"}), (std::vector<std::string>{"Jan ", "de Vries"}));
  EXPECT_TRUE(pdf::non_empty_parts({}).empty());
}

// Within the quotes # and // have no meaning and stay as they are. With its quote escaped, the
// last input remains one string instead of closing halfway. A control without a short form becomes
// hex in braces, without leading zeros.
TEST(MarkupStringLiteral, QuotesBackslashesAndControls) {
  EXPECT_EQ(pdf::markup_string_literal("attachments/logo.png"), "\"attachments/logo.png\"");
  EXPECT_EQ(pdf::markup_string_literal("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(pdf::markup_string_literal("a\nb\r\t\x01"), "\"a\\nb\\r\\t\\u{1}\"");
  EXPECT_EQ(pdf::markup_string_literal("x\") #panic(1) //"), "\"x\\\") #panic(1) //\"");
}

}  // namespace
