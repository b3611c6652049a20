// Quotes written: creating, rewriting, duplicating and converting a quote
// into an invoice (offerte_writes.cpp), each in one write transaction that
// also draws the quote's number.
#pragma once

#include <string>

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

namespace shell {
class CommandTable;
}

// The next quote number of the company for `year`, the year of the quote's
// own date ("OFF-2026-001"): the lowest of that year that none of the
// company's quotes holds and that has not left the program (drawn by
// database/numbering.h with the company's prefix). Drawn inside the
// transaction that stores the quote.
Result<std::string> next_offerte_number(db::Connection& conn, const std::string& company_id,
                                        const std::string& year);

Result<Offerte> create_offerte_with_lines(db::Connection& conn, const CreateOfferteRequest& request);
// Rewrites a concept. Dated in another year, it takes the next number of
// that year; when its number has left the program it keeps its year
// (db::number_keeps_its_year_text).
Result<Unit> update_offerte(db::Connection& conn, const UpdateOfferteRequest& request);
Result<Offerte> duplicate_offerte(db::Connection& conn, const std::string& offerte_id);
Result<Invoice> convert_offerte_to_invoice(db::Connection& conn, const std::string& offerte_id,
                                           const OptText& due_date);

void register_offerte_writes_commands(shell::CommandTable& table);

}  // namespace brevaan
