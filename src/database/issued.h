// What has left the program with a document: the parties it printed once it
// was marked sent (printed_parties), and the numbers of documents exported
// or handed to the mail program (released_numbers).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.h"
#include "records/result.h"

namespace brevaan::db {

enum class DocumentKind { Invoice, CreditNote, Offerte };

// Copies the document's company, relation and contact person as they stand
// now into printed_parties. A copy once made stays: marking the document
// sent again, or paid, keeps the parties of the first time. Runs in the
// transaction that marks the document.
Status store_printed_parties(Connection& conn, DocumentKind kind, const std::string& document_id);

// The statements that give every document already sent (of any kind) a copy
// of today's records, the best that can be known of what it printed.
std::vector<std::string> printed_parties_of_sent_documents();

// Records that the document's number has left the program; recording it
// again changes nothing.
Status release_number(Connection& conn, DocumentKind kind, const std::string& number);

// The highest sequence number released for invoices whose number starts
// with `prefix` ("INV-2026-", matched as the numbering matches it); 0 when
// none is.
Result<int64_t> highest_released_invoice_sequence(Connection& conn, std::string_view prefix);

}  // namespace brevaan::db
