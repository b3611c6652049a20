// Where a sales line belongs in the Dutch VAT return, decided from the
// relation's country, whether it has a VAT number and the line's rate; the
// same rule the VAT page applies, so what a document prints about its VAT
// ("btw verlegd", export) is what the return does with it.
//
//   rate (rounded) not 0, 9 or 21          -> unclassified
//   Netherlands, 9 or 21 %                 -> domestic (rubric 1a / 1b)
//   Netherlands, 0 %                       -> unclassified
//   other or no country, 9 or 21 %         -> unclassified
//   EU member state, 0 %, with VAT number  -> EU reverse charge (rubric 3b)
//   EU member state, 0 %, without          -> unclassified
//   any other country, 0 %                 -> export outside the EU (rubric 3a)
//   no country, 0 %                        -> unclassified
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

namespace brevaan {

// A relation's country as a code ("NL", "EL", "DE", …), or the trimmed text
// as written when it names no known country, or nothing when it is absent or
// blank. Greece is "EL"; Dutch names other than "Nederland" are not known
// ("Duitsland" stays as written and so counts as outside the EU).
std::optional<std::string> normalize_country(const OptText& country);

// The 26 member states other than the Netherlands, by VAT country code.
bool is_eu_vat_country(std::string_view code);

enum class SalesVatRubric { Domestic, EuReverseCharge, NonEuExport, Unclassified };

SalesVatRubric classify_sales_line(const std::optional<std::string>& country, bool has_vat_number, double rate);

// The country as the last line of a Dutch address: its Dutch name for a
// known country ("België", "Verenigde Staten"), the text as written for any
// other, nothing for the Netherlands or when none is stored.
std::optional<std::string> dutch_country_name(const OptText& country);

}  // namespace brevaan
