// The one own company: reading its row as a Company and overwriting every
// editable column from one. The write refuses separators no amount can be
// read back with and a logo the PDFs could not use; the other values are
// the settings screens' to check (every text is bounded as it is read).
#pragma once

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

namespace shell {
class CommandTable;
}

// The separators of amounts: each must let an amount be read back, so they
// differ from each other, are no digit, and the decimal one is there (the
// thousands one may be left out: 1234,56).
inline constexpr const char* kEqualSeparatorsText =
    "Het decimaalscheidingsteken en het duizendtalscheidingsteken mogen niet hetzelfde zijn — anders zijn "
    "bedragen niet meer goed te lezen. Kies twee verschillende tekens.";
inline constexpr const char* kNoDecimalSeparatorText =
    "Kies een decimaalscheidingsteken — zonder zijn de centen van een bedrag niet te onderscheiden.";
inline constexpr const char* kDigitSeparatorText =
    "Een scheidingsteken mag geen cijfer zijn — anders zijn bedragen niet meer goed te lezen. Kies bijvoorbeeld "
    "een komma, een punt of een spatie.";

inline constexpr const char* kCompanyNotFoundText = "Geen bedrijfsgegevens gevonden.";

// The first row of companies (by position, whatever its id), read strictly
// except for the appearance columns that older files may hold oddly:
// hide_company_name_in_invoice, invoice_font, logo_size and logo_alignment
// read as false or absent instead of failing. No row: kCompanyNotFoundText.
Result<Company> get_company(db::Connection& conn);

// Writes the 27 editable columns of the row whose id the record carries, in
// one statement; id and created_at are never written. Empty optional texts
// are stored as NULL, except invoice_font, which is stored as an empty text
// when absent. An id that matches no row changes nothing and still succeeds.
Status update_company(db::Connection& conn, Company company);

void register_company_commands(shell::CommandTable& table);

}  // namespace brevaan
