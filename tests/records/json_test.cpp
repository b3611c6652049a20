/*
 * Runs text through json::parse and compares the resulting kinds, members and error texts with
 * fixed expectations, then sends values back out through to_string, write_f64, write_string and
 * found_text. Most tests walk a table of cases. Error texts are compared whole, position included,
 * except where a test looks only at their start. The tests share no state and do not depend on
 * their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "records/json.h"
#include "support/files.h"

using brevaan::json::Kind;
using brevaan::json::Value;
namespace json = brevaan::json;
using brevaan::testing::read_file;

namespace {

// Success becomes "<ok>", so a case that wrongly parses shows as a mismatch of strings.
std::string parse_error(std::string_view text) {
  auto r = json::parse(text);
  return r ? "<ok>" : r.error();
}

}  // namespace

// The public conformance suite: y_ must parse, n_ must fail, i_ may go
// either way but must not crash. Our model refuses numbers beyond the range
// of a double ("number out of range"), which the suite leaves open (i_).
// The suite is optional test data beside the project (../shared, or the
// folder named by BREVAAN_SHARED_DIR in the environment); without it the
// test is skipped.
TEST(JsonConformance, WholeSuite) {
  // The quoted name is the environment variable, the bare one a macro used when the variable is
  // unset or empty. Without the test for empty, the path would turn relative to the working
  // directory.
  const char* shared = std::getenv("BREVAAN_SHARED_DIR");
  auto dir = std::filesystem::path(shared && *shared ? shared : BREVAAN_SHARED_DIR) /
             "testdata/json-test-suite/test_parsing";
  if (!std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "the JSON conformance suite is not here: " << dir.string()
                 << " (it comes from ../shared/testdata/json-test-suite beside the project)";
  }
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    std::string text = read_file(e.path());
    auto r = json::parse(text);
    ++seen;
    if (name.rfind("y_", 0) == 0) {
      EXPECT_TRUE(r.ok()) << name << ": " << (r ? std::string() : r.error());
    } else if (name.rfind("n_", 0) == 0) {
      EXPECT_FALSE(r.ok()) << name;
    }
  }
  // In an empty folder the loop checks nothing, and this keeps such a run from passing.
  EXPECT_GT(seen, 0);
}

// Integers are UInt up to 2^64-1 and, when negative, Int down to -2^63; one step further, as in
// 18446744073709551616, they become Float. -0 is a Float because an integer cannot hold its sign.
// Too small a number becomes zero and keeps its sign, whereas too large a one is an error.
TEST(JsonNumbers, ThreeKindsAndNegativeZero) {
  struct Case { const char* text; Kind kind; const char* written; };
  const Case cases[] = {
      {"0", Kind::UInt, "0"},
      {"18446744073709551615", Kind::UInt, "18446744073709551615"},
      {"-1", Kind::Int, "-1"},
      {"-9223372036854775808", Kind::Int, "-9223372036854775808"},
      {"-9223372036854775809", Kind::Float, "-9.223372036854776e+18"},
      {"18446744073709551616", Kind::Float, "1.8446744073709552e+19"},
      {"-0", Kind::Float, "-0.0"},
      {"5.0", Kind::Float, "5.0"},
      {"1e3", Kind::Float, "1000.0"},
      {"1E-400", Kind::Float, "0.0"},
      {"-1e-400", Kind::Float, "-0.0"},
  };
  for (const auto& c : cases) {
    auto r = json::parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(r->kind(), c.kind) << c.text;
    EXPECT_EQ(json::to_string(*r), c.written) << c.text;
  }
}

TEST(JsonErrors, TextsAndPositions) {
  struct Case { const char* text; const char* error; };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"x", "expected value at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(JsonErrors, HugeIntegerDigitsOverflowADouble) {
  // This is 10^400 without an exponent: too long for 64 bits, it falls back to a double and
  // overflows there too.
  std::string digits = "1" + std::string(400, '0');
  EXPECT_EQ(parse_error(digits), "number out of range at line 1 column 401");
}

TEST(JsonStrings, Utf8AndEscapes) {
  auto r = json::parse("\"caf\xC3\xA9 \\u00e9 \\ud83d\\ude00 \\/\"");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->as_string(), "caf\xC3\xA9 \xC3\xA9 \xF0\x9F\x98\x80 /");
  // Invalid UTF-8 inside a string is refused.
  for (const char* bad : {"\"\xFF\"", "\"\xC3\"", "\"\xED\xA0\x80\"", "\"\xC0\xAF\"", "\"\xF4\x90\x80\x80\""}) {
    // In order: a byte that UTF-8 never uses, a lead byte cut off by the quote, an encoded
    // surrogate, an overlong slash and a code point above U+10FFFF.
    auto e = json::parse(bad);
    ASSERT_FALSE(e.ok()) << bad;
    EXPECT_EQ(e.error().rfind("invalid unicode code point", 0), 0u) << e.error();
  }
}

TEST(JsonDepth, LimitIsEnforcedWithoutRecursionBlowUp) {
  auto nest = [](int n) { return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']'); };
  EXPECT_TRUE(json::parse(nest(json::kMaxDepth)).ok());
  auto deep = json::parse(nest(json::kMaxDepth + 1));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().rfind("recursion limit exceeded", 0), 0u);
  // Far deeper input must fail the same way, not overflow the stack.
  EXPECT_FALSE(json::parse(std::string(1'000'000, '[')).ok());
  EXPECT_FALSE(json::parse(std::string(500'000, '{') ).ok());
}

TEST(JsonObjects, MembersSortedByBytesEachNameOnce) {
  auto r = json::parse(R"({"b":1,"a":2,"B":3,"a":4,"\u00e9":5})");
  ASSERT_TRUE(r.ok());
  // B is 0x42, a 0x61, b 0x62, and é starts with 0xC3. Five members with a given twice leave four.
  const auto& o = r->as_object();
  ASSERT_EQ(o.size(), 4u);
  EXPECT_EQ(o[0].first, "B");
  EXPECT_EQ(o[1].first, "a");
  EXPECT_EQ(o[1].second.as_uint(), 4u);  // the last of a repeated name
  EXPECT_EQ(o[2].first, "b");
  EXPECT_EQ(o[3].first, "\xC3\xA9");
  EXPECT_NE(r->find("b"), nullptr);
  EXPECT_EQ(r->find("c"), nullptr);
}

// Whole numbers keep .0, so they read back as Float. Plain notation runs from 0.00001 to just
// below 1e16: 9999999999999998.0 stays plain, while 1e16 becomes 1e+16 and 0.000001 becomes 1e-6.
TEST(JsonWriter, Floats) {
  struct Case { double v; const char* text; };
  const Case cases[] = {
      {2, "2.0"},        {21, "21.0"},        {0.1, "0.1"},        {1e16, "1e+16"},
      {0.0000015, "1.5e-6"}, {0.00001, "0.00001"}, {0.000001, "1e-6"}, {12.5, "12.5"},
      {0.00012, "0.00012"}, {1e300, "1e+300"},  {-0.0, "-0.0"},      {0.0, "0.0"},
      {9999999999999998.0, "9999999999999998.0"}, {123456789012345680.0, "1.2345678901234568e+17"},
      {-2.5, "-2.5"},
  };
  for (const auto& c : cases) {
    std::string out;
    json::write_f64(out, c.v);
    EXPECT_EQ(out, c.text) << c.v;
  }
  // JSON has no infinity or NaN, hence null. Sharing one string also shows that write_f64 appends.
  std::string out;
  json::write_f64(out, std::numeric_limits<double>::infinity());
  json::write_f64(out, std::nan(""));
  EXPECT_EQ(out, "nullnull");
}

TEST(JsonWriter, StringEscapesAndBadUtf8) {
  struct Case { std::string in; std::string out; };
  // The explicit lengths keep a zero byte that would otherwise end the text, and "a\xFF" "b" is
  // split so that b is not read as a hex digit. E2 82 is a valid start cut short and gives one
  // replacement; A0 cannot follow ED, so ED, A0 and 80 give one each.
  const Case cases[] = {
      {"a\"b\\c\nd", R"("a\"b\\c\nd")"},
      {std::string("\x1f\x08\x0c\x0d\x09", 5), R"("\u001f\b\f\r\t")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\xC3\xA9/\x7F", "\"\xC3\xA9/\x7F\""},
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},  // a truncated sequence is one replacement
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
  };
  for (const auto& c : cases) {
    std::string out;
    json::write_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(JsonFoundText, EveryKind) {
  struct Case { const char* json; const char* found; };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"-7", "integer `-7`"},
      {"9223372036854775808", "integer `9223372036854775808`"},
      {"1250.0", "floating point `1250.0`"},
      {"-0", "floating point `-0.0`"},
      {R"("a\"b\\c\td\r\n\u0000\u0007é")", R"(string "a\"b\\c\td\r\n\0\u{7}é")"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.json);
    ASSERT_TRUE(v.ok()) << c.json;
    EXPECT_EQ(json::found_text(*v), c.found) << c.json;
  }
}
