/*
 * Turns a relation's free-text country into one code and decides from it which VAT rubric a sales
 * line falls under and which country name a Dutch address shows. The text is trimmed and
 * upper-cased, then matched against fixed tables by exact comparison, so table keys and the
 * upper-casing have to agree byte for byte. classify_sales_line does no normalizing itself and
 * expects the result of normalize_country, while dutch_country_name calls it on the stored text.
 * Nothing here keeps state between calls.
 */
#include "records/sales_vat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

namespace brevaan {

namespace {

// Codes as normalize_country returns them, hence "EL" and not "GR". The size is fixed: dropping an
// entry without lowering 26 leaves an empty element that would match an empty code.
constexpr std::array<std::string_view, 26> kEuVatCountries{"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI",
                                                           "FR", "DE", "EL", "HU", "IE", "IT", "LV", "LT", "LU",
                                                           "MT", "PL", "PT", "RO", "SK", "SI", "ES", "SE"};

using Pair = std::pair<std::string_view, std::string_view>;

// NLD and GRC are not listed because normalize_country settles them before it looks here.
constexpr Pair kThreeLetterCodes[] = {
    {"DEU", "DE"}, {"BEL", "BE"}, {"FRA", "FR"}, {"GBR", "GB"}, {"USA", "US"}, {"ITA", "IT"}, {"ESP", "ES"},
    {"PRT", "PT"}, {"AUT", "AT"}, {"CHE", "CH"}, {"POL", "PL"}, {"CZE", "CZ"}, {"HUN", "HU"}, {"ROU", "RO"},
    {"BGR", "BG"}, {"HRV", "HR"}, {"SVK", "SK"}, {"SVN", "SI"}, {"LTU", "LT"}, {"LVA", "LV"}, {"EST", "EE"},
    {"FIN", "FI"}, {"SWE", "SE"}, {"DNK", "DK"}, {"IRL", "IE"}, {"LUX", "LU"}, {"MLT", "MT"}, {"CYP", "CY"},
    {"NOR", "NO"}, {"ISL", "IS"},
};

// Upper-case names (as the VAT page's upper-casing gives them).
constexpr Pair kCountryNames[] = {
    {"GERMANY", "DE"},        {"DEUTSCHLAND", "DE"},
    {"BELGIUM", "BE"},        {"BELGIQUE", "BE"},
    {"BELGIË", "BE"},         {"FRANCE", "FR"},
    {"UNITED KINGDOM", "GB"}, {"UK", "GB"},
    {"GREAT BRITAIN", "GB"},  {"UNITED STATES", "US"},
    {"UNITED STATES OF AMERICA", "US"}, {"ITALY", "IT"},
    {"ITALIA", "IT"},         {"SPAIN", "ES"},
    {"ESPAÑA", "ES"},         {"PORTUGAL", "PT"},
    {"AUSTRIA", "AT"},        {"ÖSTERREICH", "AT"},
    {"SWITZERLAND", "CH"},    {"SCHWEIZ", "CH"},
    {"SUISSE", "CH"},         {"POLAND", "PL"},
    {"POLSKA", "PL"},         {"CZECH REPUBLIC", "CZ"},
    {"CZECHIA", "CZ"},        {"HUNGARY", "HU"},
    {"MAGYARORSZÁG", "HU"},   {"ROMANIA", "RO"},
    {"BULGARIA", "BG"},       {"CROATIA", "HR"},
    {"HRVATSKA", "HR"},       {"SLOVAKIA", "SK"},
    {"SLOVENIA", "SI"},       {"LITHUANIA", "LT"},
    {"LATVIA", "LV"},         {"ESTONIA", "EE"},
    {"FINLAND", "FI"},        {"SUOMI", "FI"},
    {"SWEDEN", "SE"},         {"SVERIGE", "SE"},
    {"DENMARK", "DK"},        {"DANMARK", "DK"},
    {"IRELAND", "IE"},        {"LUXEMBOURG", "LU"},
    {"MALTA", "MT"},          {"CYPRUS", "CY"},
    {"NORWAY", "NO"},         {"NORGE", "NO"},
    {"ICELAND", "IS"},
};

// Keyed by code, the reverse of the tables above. Some countries, such as CA and JP, are in
// neither of those, so they are found here only when stored as a two-letter code.
constexpr Pair kDutchNames[] = {
    {"AT", "Oostenrijk"},    {"BE", "België"},        {"BG", "Bulgarije"},      {"HR", "Kroatië"},
    {"CY", "Cyprus"},        {"CZ", "Tsjechië"},      {"DK", "Denemarken"},     {"EE", "Estland"},
    {"FI", "Finland"},       {"FR", "Frankrijk"},     {"DE", "Duitsland"},      {"EL", "Griekenland"},
    {"HU", "Hongarije"},     {"IE", "Ierland"},       {"IT", "Italië"},         {"LV", "Letland"},
    {"LT", "Litouwen"},      {"LU", "Luxemburg"},     {"MT", "Malta"},          {"PL", "Polen"},
    {"PT", "Portugal"},      {"RO", "Roemenië"},      {"SK", "Slowakije"},      {"SI", "Slovenië"},
    {"ES", "Spanje"},        {"SE", "Zweden"},        {"GB", "Verenigd Koninkrijk"}, {"US", "Verenigde Staten"},
    {"CH", "Zwitserland"},   {"NO", "Noorwegen"},     {"IS", "IJsland"},        {"CA", "Canada"},
    {"AU", "Australië"},     {"NZ", "Nieuw-Zeeland"}, {"JP", "Japan"},          {"CN", "China"},
    {"KR", "Zuid-Korea"},    {"IN", "India"},         {"BR", "Brazilië"},       {"MX", "Mexico"},
    {"ZA", "Zuid-Afrika"},   {"TR", "Turkije"},       {"UA", "Oekraïne"},       {"RU", "Rusland"},
    {"SG", "Singapore"},     {"IL", "Israël"},        {"AE", "Verenigde Arabische Emiraten"},
    {"HK", "Hongkong"},      {"TW", "Taiwan"},        {"LI", "Liechtenstein"},  {"MC", "Monaco"},
};

// First exact match; the view returned points at the table's literals and so outlives the call.
std::optional<std::string_view> lookup(std::span<const Pair> table, std::string_view key) {
  for (const auto& [k, v] : table)
    if (k == key) return v;
  return std::nullopt;
}

// Upper case for ASCII and the two-byte Latin-1 letters (à..þ but ÷), which
// is all that the names above need.
std::string upper(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // In UTF-8 these letters are 0xC3 plus a second byte, with capitals 0x20 lower: ë (C3 AB)
      // becomes Ë (C3 8B). B7 is ÷, and BF (ÿ) is left out because its capital lies outside
      // Latin-1.
      const unsigned char n = static_cast<unsigned char>(out[i + 1]);
      if (n >= 0xA0 && n <= 0xBE && n != 0xB7) out[i + 1] = static_cast<char>(n - 0x20);
      ++i;
    }
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view t) {
  while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
  return t;
}

}  // namespace

std::optional<std::string> normalize_country(const OptText& country) {
  if (!country) return std::nullopt;
  const std::string_view trimmed = trim(*country);
  if (trimmed.empty()) return std::nullopt;
  const std::string up = upper(trimmed);
  for (std::string_view nl : {"NEDERLAND", "THE NETHERLANDS", "NETHERLANDS", "NL", "NLD"})
    if (up == nl) return "NL";
  // Has to precede the two-letter rule below, which would return "GR" unchanged; that is not in
  // the EU table, so a Greek 0 % line would count as export.
  for (std::string_view gr : {"GR", "GRC", "GREECE", "EL"})
    if (up == gr) return "EL";
  if (auto code = lookup(kThreeLetterCodes, up)) return std::string(*code);
  // Also before the two-letter rule, so that "uk" gives "GB" and not "UK".
  if (auto code = lookup(kCountryNames, up)) return std::string(*code);
  if (up.size() == 2 && up[0] >= 'A' && up[0] <= 'Z' && up[1] >= 'A' && up[1] <= 'Z') return up;
  // Unknown names keep their own case, not the upper-cased form.
  return std::string(trimmed);
}

bool is_eu_vat_country(std::string_view code) {
  return std::find(kEuVatCountries.begin(), kEuVatCountries.end(), code) != kEuVatCountries.end();
}

SalesVatRubric classify_sales_line(const std::optional<std::string>& country, bool has_vat_number, double rate) {
  // Halves upward, as the VAT page rounds (20.5 is 21).
  const double r = std::isnan(rate) ? -1 : std::floor(rate + 0.5);
  // A NaN rate became -1 and stops here; 8.6 rounds to 9 and passes.
  if (r != 0 && r != 9 && r != 21) return SalesVatRubric::Unclassified;
  if (!country) return SalesVatRubric::Unclassified;
  if (*country == "NL") return r != 0 ? SalesVatRubric::Domestic : SalesVatRubric::Unclassified;
  // Past the Netherlands only a zero rate can be classified.
  if (r != 0) return SalesVatRubric::Unclassified;
  if (is_eu_vat_country(*country))
    return has_vat_number ? SalesVatRubric::EuReverseCharge : SalesVatRubric::Unclassified;
  return SalesVatRubric::NonEuExport;
}

std::optional<std::string> dutch_country_name(const OptText& country) {
  const auto code = normalize_country(country);
  if (!code || *code == "NL") return std::nullopt;
  if (auto name = lookup(kDutchNames, *code)) return std::string(*name);
  // A code without a Dutch name prints as stored: " xx " gives "xx", though its code is "XX".
  return std::string(trim(*country));
}

}  // namespace brevaan
