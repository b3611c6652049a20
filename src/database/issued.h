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

// A number leaves the program only with a PDF that was written or a mail
// hand-off that was made. While one is being made the number is reserved
// (pending_releases), so that no draft can go and hand its number to
// another document meanwhile; the end of the writing settles it: written,
// the number is released; not written, the reservation is withdrawn and the
// number is free again, unless another writing of it is still under way or
// it had left before.
Status reserve_number(Connection& conn, DocumentKind kind, const std::string& number);
Status settle_reserved_number(Connection& conn, DocumentKind kind, const std::string& number, bool written);

// True when the number has left the program, or may have: it is released,
// or a writing of it is under way (or was cut short by a crash).
Result<bool> number_has_left(Connection& conn, DocumentKind kind, const std::string& number);

// The refusal of a draft whose number has left the program and whose date
// is moved to another year: "Factuur INV-2026-0014 is al als PDF of per
// e-mail verstuurd; het nummer blijft bij 2026. Maak een nieuwe factuur in
// 2025." (`noun` "Factuur", `lower_noun` "factuur"). The year named is the
// one the number carries, else `date_year`, that of its stored date.
std::string number_keeps_its_year_text(const char* noun, const char* lower_noun, const std::string& number,
                                       std::string_view date_year, std::string_view new_year);

// One year's series of document numbers: `prefix` ("INV-2026-") followed by
// the sequence number zero-padded to `width` digits. `held` selects, as its
// one column `n`, the sequence numbers that the series' documents hold (the
// text after the prefix read as an integer), with `params` bound to it.
struct NumberSeries {
  DocumentKind kind;
  std::string prefix;
  int width;
  std::string held;
  Params params;
};

// The series' number with the sequence number `n`.
std::string series_number(const NumberSeries& series, int64_t n);

// The sequence number the series' next document takes: the lowest from 1 up
// that no document holds and that has not left the program (released or
// reserved). So a number that a deleted or re-dated draft gave up, and that
// never left, is taken again by the next document of its year; a hole in a
// series is always a number that left the program with a document that is
// no longer there. Runs inside the write transaction that stores the
// document.
Result<int64_t> free_sequence(Connection& conn, const NumberSeries& series);

}  // namespace brevaan::db
