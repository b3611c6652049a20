// The VAT return's rule for a sales line, as the core applies it to what a
// document states: the relation's country read as the VAT page reads it, and
// the rubric from country, VAT number and rate, against the table the web
// application's tests read too (tests/fixtures/sales_vat.json).
#include "records/sales_vat.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "records/json.h"
#include "support/files.h"

namespace brevaan {
namespace {

// The table the web application's tests read too.
json::Value table() {
  auto v = json::parse(testing::read_file(std::string(BREVAAN_SOURCE_DIR) + "/tests/fixtures/sales_vat.json"));
  EXPECT_TRUE(v.ok()) << "tests/fixtures/sales_vat.json: " << (v ? "" : v.error());
  return v ? std::move(v).value() : json::Value();
}

const json::Value& member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  if (!m) throw std::runtime_error("sales_vat.json lacks `" + std::string(key) + "`");
  return *m;
}

std::optional<std::string> text_or_null(const json::Value& v) {
  if (v.is_null()) return std::nullopt;
  return v.as_string();
}

const char* rubric_name(SalesVatRubric r) {
  switch (r) {
    case SalesVatRubric::Domestic: return "domestic";
    case SalesVatRubric::EuReverseCharge: return "eu_reverse_charge";
    case SalesVatRubric::NonEuExport: return "non_eu_export";
    case SalesVatRubric::Unclassified: return "unclassified";
  }
  return "?";
}

TEST(SalesVat, CountryReadAsTheVatPageReadsIt) {
  const json::Value t = table();
  const auto& cases = member(t, "countries").as_array();
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const OptText stored = text_or_null(member(c, "stored"));
    EXPECT_EQ(normalize_country(stored), text_or_null(member(c, "code"))) << stored.value_or("(none)");
  }
}

TEST(SalesVat, RubricOfASalesLine) {
  const json::Value t = table();
  const auto& cases = member(t, "lines").as_array();
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(member(c, "case").as_string());
    const SalesVatRubric got = classify_sales_line(text_or_null(member(c, "country")), member(c, "vat_number").as_bool(),
                                                   member(c, "rate").as_double());
    EXPECT_EQ(rubric_name(got), member(c, "rubric").as_string());
  }
}

TEST(SalesVat, CountryAsTheLastAddressLine) {
  struct Case {
    OptText stored;
    std::optional<std::string> line;
  } cases[] = {
      {"BE", "België"},          {"Belgium", "België"},   {"USA", "Verenigde Staten"}, {"Greece", "Griekenland"},
      {"Nederland", std::nullopt}, {"NL", std::nullopt},  {std::nullopt, std::nullopt}, {"", std::nullopt},
      {"Duitsland", "Duitsland"}, {" Verweggistan ", "Verweggistan"},
  };
  for (const auto& c : cases) EXPECT_EQ(dutch_country_name(c.stored), c.line) << c.stored.value_or("(none)");
}

}  // namespace
}  // namespace brevaan
