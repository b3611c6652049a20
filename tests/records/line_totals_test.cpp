// The line-totals rule against the golden table that the web application's
// tests read too, and the edges of checked arithmetic.
#include "records/line_totals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "records/json.h"
#include "records/records.h"

namespace brevaan {
namespace {

// A file that cannot be opened leaves the text empty, which is a parse error. That failure does
// not end the test by itself; the caller gets a null value.
json::Value golden() {
  std::ifstream in(std::string(BREVAAN_SOURCE_DIR) + "/tests/fixtures/line_totals.json");
  std::stringstream text;
  text << in.rdbuf();
  auto v = json::parse(text.str());
  EXPECT_TRUE(v.ok()) << "tests/fixtures/line_totals.json: " << (v ? "" : v.error());
  return v ? std::move(v).value() : json::Value();
}

// A number of the table; the text "NaN" stands for not-a-number.
double number(const json::Value& v) {
  if (v.is_string() && v.as_string() == "NaN") return std::numeric_limits<double>::quiet_NaN();
  return v.as_double();
}
// A float such as 1250.0 is refused and not rounded. ADD_FAILURE does not leave the function,
// hence the 0.
int64_t cents(const json::Value& v) {
  if (v.kind() == json::Kind::UInt) return static_cast<int64_t>(v.as_uint());
  if (v.kind() == json::Kind::Int) return v.as_int();
  ADD_FAILURE() << "not a whole number of cents";
  return 0;
}
// Throws because ASSERT cannot be used in a function that returns a value; GoogleTest reports the
// exception as a failed test. The reference points into v, so callers keep the table in a local
// for as long as they use it.
const json::Value& member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  if (!m) throw std::runtime_error("line_totals.json lacks `" + std::string(key) + "`");
  return *m;
}

TEST(LineTotals, GoldenLines) {
  const json::Value table = golden();
  const auto& lines = member(table, "lines").as_array();
  // An empty list would let the loop pass without checking anything.
  ASSERT_FALSE(lines.empty());
  for (const auto& c : lines) {
    SCOPED_TRACE(member(c, "case").as_string());
    // VAT is taken from the line total, already in whole cents, and not again from quantity and
    // price. The ASSERT before each use of * keeps a refused result from being read.
    auto total = line_total_cents(number(member(c, "quantity")), cents(member(c, "unit_price")));
    ASSERT_TRUE(total.ok()) << total.error();
    EXPECT_EQ(*total, cents(member(c, "total")));
    auto vat = line_vat_cents(*total, number(member(c, "vat_rate")));
    ASSERT_TRUE(vat.ok()) << vat.error();
    EXPECT_EQ(*vat, cents(member(c, "vat")));
  }
}

TEST(LineTotals, GoldenRefusals) {
  const json::Value table = golden();
  const auto& refused = member(table, "refused").as_array();
  ASSERT_FALSE(refused.empty());
  for (const auto& c : refused) {
    SCOPED_TRACE(member(c, "case").as_string());
    const auto& price = member(c, "unit_price");
    std::vector<CreditNoteLine> lines(1);
    lines[0].quantity = number(member(c, "quantity"));
    lines[0].unit_price = cents(price);
    lines[0].vat_rate = number(member(c, "vat_rate"));
    // A marker that survives only if compute_totals writes no line of a document it refuses.
    lines[0].total = 77;
    auto totals = compute_totals(lines);
    ASSERT_FALSE(totals.ok());
    EXPECT_EQ(totals.error(), kAmountTooLargeText);
    EXPECT_EQ(lines[0].total, 77) << "a refused document changes no line";
  }
}

TEST(LineTotals, GoldenDocuments) {
  const json::Value table = golden();
  for (const auto& d : member(table, "documents").as_array()) {
    SCOPED_TRACE(member(d, "case").as_string());
    std::vector<OfferteLine> lines;
    std::vector<int64_t> expected_line_totals;
    for (const auto& l : member(d, "lines").as_array()) {
      OfferteLine line;
      line.quantity = number(l.as_array().at(0));
      line.unit_price = cents(l.as_array().at(1));
      line.vat_rate = number(l.as_array().at(2));
      line.total = -1;  // what the screen sent is never used
      lines.push_back(line);
      // Only quantity, price and rate are read from a document's line, so its expected total comes
      // from line_total_cents, which GoldenLines checks against the table.
      expected_line_totals.push_back(*line_total_cents(line.quantity, line.unit_price));
    }
    auto totals = compute_totals(lines);
    ASSERT_TRUE(totals.ok()) << totals.error();
    EXPECT_EQ(*totals, (DocumentTotals{cents(member(d, "subtotal")), cents(member(d, "vat_total")),
                                       cents(member(d, "total"))}));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].total, expected_line_totals[i]) << i;
  }
}

TEST(LineTotals, CheckedAtTheLimitOfTheUisNumbers) {
  constexpr int64_t max = kMaxAmountCents;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Exactly at the limit passes, one cent beyond fails, on both sides.
  EXPECT_EQ(*line_total_cents(1, max), max);
  EXPECT_EQ(*line_total_cents(-1, max), -max);
  EXPECT_EQ(*checked_amount(max), max);
  EXPECT_EQ(*checked_amount(-max), -max);
  EXPECT_EQ(*checked_add(max - 1, 1), max);
  EXPECT_EQ(*checked_add(max, -max), 0);
  struct Refusal {
    const char* what;
    Result<int64_t> got;
  };
  // The inputs count, not just the result. VAT at 0% on a total beyond the limit would be 0, and
  // the largest plus the smallest int64_t is -1; both lie within the limit and both are refused.
  // NaN times 0 and infinity times 0 are NaN, for which a plain test of "greater than the limit"
  // is false, so it needs a check that catches it.
  const Refusal refusals[] = {
      {"total one beyond", line_total_cents(1, max + 1)},
      {"negative total one beyond", line_total_cents(-1, max + 1)},
      {"smallest price", line_total_cents(1, std::numeric_limits<int64_t>::min())},
      {"infinite quantity", line_total_cents(inf, 1)},
      {"NaN quantity even at price 0", line_total_cents(nan, 0)},
      {"quantity whose product overflows a double", line_total_cents(1e308, 1000)},
      {"VAT of a total beyond", line_vat_cents(max + 1, 0)},
      {"VAT beyond", line_vat_cents(max, 200)},
      {"NaN rate", line_vat_cents(100, nan)},
      {"infinite rate even on 0", line_vat_cents(0, -inf)},
      {"amount one beyond", checked_amount(max + 1)},
      {"smallest amount", checked_amount(std::numeric_limits<int64_t>::min())},
      {"sum one beyond", checked_add(max, 1)},
      {"negative sum one beyond", checked_add(-max, -1)},
      {"sum of an amount beyond", checked_add(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min())},
  };
  for (const auto& r : refusals) {
    ASSERT_FALSE(r.got.ok()) << r.what << " gave " << *r.got;
    // The text is written out here and not taken from kAmountTooLargeText, so a change to the
    // constant's wording fails this test.
    EXPECT_EQ(r.got.error(), "Het bedrag is te groot.") << r.what;
  }
}

TEST(LineTotals, SumsAreCheckedToo) {
  // Two of these pass the limit by a cent or two: with a limit of 9 this would be 5, and 5 + 5 =
  // 10.
  constexpr int64_t half = kMaxAmountCents / 2 + 1;
  // Two lines each within the limit whose subtotal is not.
  std::vector<InvoiceLine> lines(2);
  for (auto& l : lines) {
    l.quantity = 1;
    l.unit_price = half;
  }
  auto sub = compute_totals(lines);
  ASSERT_FALSE(sub.ok());
  EXPECT_EQ(sub.error(), kAmountTooLargeText);
  // A subtotal within the limit whose total with VAT is not.
  std::vector<ExpenseLine> one(1);
  one[0].quantity = 1;
  // Leaves ten cents of room, far less than 21% VAT on such an amount.
  one[0].unit_price = kMaxAmountCents - 10;
  one[0].vat_rate = 21;
  auto total = compute_totals(one);
  ASSERT_FALSE(total.ok());
  EXPECT_EQ(total.error(), kAmountTooLargeText);
  // The line total alone is within the limit, yet it keeps its initial 0 because the document is
  // refused as a whole.
  EXPECT_EQ(one[0].total, 0);
}

}  // namespace
}  // namespace brevaan
