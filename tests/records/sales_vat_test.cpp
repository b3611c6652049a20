// The VAT return's rule for a sales line, as the core applies it to what a
// document states: the relation's country read as the VAT page reads it, and
// the rubric from country, VAT number and rate.
#include <gtest/gtest.h>

#include "records/sales_vat.h"

namespace brevaan {
namespace {

TEST(SalesVat, CountryReadAsTheVatPageReadsIt) {
  struct Case {
    OptText stored;
    std::optional<std::string> code;
  } cases[] = {
      {std::nullopt, std::nullopt},   {"  ", std::nullopt},        {"Nederland", "NL"},       {" the netherlands ", "NL"},
      {"NLD", "NL"},                  {"Greece", "EL"},            {"GR", "EL"},              {"België", "BE"},
      {"BELGIË", "BE"},               {"belgium", "BE"},           {"Österreich", "AT"},      {"españa", "ES"},
      {"USA", "US"},                  {"United States", "US"},     {"de", "DE"},              {"ZZ", "ZZ"},
      {"Duitsland", "Duitsland"},     {" Verweggistan ", "Verweggistan"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_country(c.stored), c.code) << c.stored.value_or("(none)");
}

TEST(SalesVat, RubricOfASalesLine) {
  using R = SalesVatRubric;
  struct Case {
    const char* name;
    std::optional<std::string> country;
    bool vat_number;
    double rate;
    R rubric;
  } cases[] = {
      {"Dutch at 21 %", "NL", false, 21, R::Domestic},
      {"Dutch at 9 %", "NL", true, 9, R::Domestic},
      {"Dutch at 0 %", "NL", true, 0, R::Unclassified},
      {"EU business at 0 %", "BE", true, 0, R::EuReverseCharge},
      {"Greece as EL", "EL", true, 0, R::EuReverseCharge},
      {"EU without VAT number", "DE", false, 0, R::Unclassified},
      {"EU at 21 %", "BE", true, 21, R::Unclassified},
      {"outside the EU", "US", false, 0, R::NonEuExport},
      {"a name outside the list", "Duitsland", true, 0, R::NonEuExport},
      {"outside the EU at 21 %", "US", false, 21, R::Unclassified},
      {"no country", std::nullopt, true, 0, R::Unclassified},
      {"a rate that is none of 0, 9, 21", "BE", true, 6, R::Unclassified},
      {"0.4 rounds to 0", "BE", true, 0.4, R::EuReverseCharge},
      {"20.5 rounds to 21", "NL", false, 20.5, R::Domestic},
      {"-0.5 rounds to 0", "US", false, -0.5, R::NonEuExport},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_sales_line(c.country, c.vat_number, c.rate), c.rubric) << c.name;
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
