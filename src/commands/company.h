// The one own company: reading its row as a Company and overwriting every
// editable column from one. Neither command checks the values it stores;
// the settings screens do.
#pragma once

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

namespace shell {
class CommandTable;
}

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
