// The numbers of invoices, credit notes and quotes: each kind's series per
// year of the document's own date, the next free number of a series, and the
// company's counters of the year that an earlier release counts on from.
// Every number is drawn inside the write transaction that stores its
// document, so a refusal or a crash after the draw leaves nothing drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "database/issued.h"
#include "database/sqlite.h"
#include "records/result.h"

namespace brevaan::db {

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

// The next invoice number of `year` (the year of the invoice's own date):
// "INV-2026-0001", the lowest of that year, over all companies, that no
// invoice holds and that has not left the program (at least four digits;
// see free_sequence). A failing lookup gives number 1; the number's
// uniqueness still refuses a second one.
std::string next_invoice_number(Connection& conn, std::string_view year);

// The next credit note number of `year`: "CN-2026-0001", the lowest free one
// over all companies (the numbers are unique over all of them). The
// company's counter of the year follows it up.
Result<std::string> next_credit_note_number(Connection& conn, const std::string& company_id, std::string_view year);

// The next quote number of the company for `year`: `prefix` ("OFF"), the
// year and three digits, "OFF-2026-001", the lowest that none of the
// company's quotes holds and that has not left the program. The company's
// counter of the year follows it up.
Result<std::string> next_offerte_number(Connection& conn, const std::string& company_id, std::string_view prefix,
                                        std::string_view year);

}  // namespace brevaan::db
