// What the VAT page reads for one period, in one call.
#pragma once

#include <string>

#include "database/sqlite.h"
#include "dispatch/command_table.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

inline constexpr const char* kVatPeriodInvalidText =
    "De periode moet lopen van een bestaande datum tot een bestaande datum (JJJJ-MM-DD).";

// The documents the VAT return of `from` to `to` (both "YYYY-MM-DD", both
// included) is computed from, in the order of their own list commands:
// invoices that are neither draft nor cancelled and sent credit notes whose
// date's first ten characters lie in the period, every expense dated in it,
// and the same documents whose date names no real day (a return lists them
// whatever its period). With them the lines of each, and the lines of every
// invoice the credit notes credit, whatever its date or status. Each
// document's lines come together, oldest first. With them, for each listed
// invoice and credit note that was sent, the relation's country and VAT
// number it was sent with (its printed parties), which classify its sale;
// a document without a copy is classified by today's relation.
Result<VatDocuments> get_vat_documents(db::Connection& conn, const std::string& from, const std::string& to);

// The same documents as the VAT page computes the return from, as JSON (the
// command's `forReturn`): of each document only the fields the return reads,
// each document's lines under its id as {description, vat_rate, total} in
// the same order, the printed parties, and under "differing_totals" every
// listed document with lines whose stored subtotal and VAT are not what its
// lines add up to by the line rule ({source_type, document_id, subtotal,
// vat_total}: the lines' figures, null when too large to compute). An
// invoice the page opens is read again whole.
Result<std::string> get_vat_return_documents_json(db::Connection& conn, const std::string& from, const std::string& to);

void register_vat_documents_commands(shell::CommandTable& table);

}  // namespace brevaan
