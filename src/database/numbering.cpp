#include "database/numbering.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "database/rows.h"

namespace brevaan::db {

namespace {

// The sequence numbers of one year's invoices (?1 "INV-2026-"), served by
// idx_invoices_number_sequence (the expressions must stay exactly its own).
constexpr const char* kHeldInvoiceSequences =
    "SELECT CAST(substr(invoice_number, 10) AS INTEGER) AS n FROM invoices "
    "WHERE upper(substr(invoice_number, 1, 9)) = ?1";
// The same for a prefix of another length (?1 the prefix, ?2 the position
// after it).
constexpr const char* kHeldInvoiceSequencesAnyPrefix =
    "SELECT CAST(substr(invoice_number, ?2) AS INTEGER) AS n FROM invoices WHERE invoice_number LIKE ?1 || '%'";

// The sequence numbers of one year's credit notes, of every company (the
// numbers are unique over all of them): ?1 "CN-2026-", ?2 the text just past
// every number with that prefix ("CN-2026."), ?3 the position after it; the
// numbers' own index finds them.
constexpr const char* kHeldCreditNoteSequences =
    "SELECT CAST(substr(credit_note_number, ?3) AS INTEGER) AS n FROM credit_notes "
    "WHERE credit_note_number >= ?1 AND credit_note_number < ?2";

// The sequence numbers of one year's quotes of a company (the numbers are
// unique per company): ?1 "OFF-2026-", ?2 the text just past every number
// with that prefix ("OFF-2026."), ?3 the position after it, ?4 the company;
// the numbers' own index finds them.
constexpr const char* kHeldOfferteSequences =
    "SELECT CAST(substr(offerte_number, ?3) AS INTEGER) AS n FROM offertes "
    "WHERE company_id = ?4 AND offerte_number >= ?1 AND offerte_number < ?2";

// The company's counter of the year goes up to the number given, never
// down, so that a program of an earlier release, which counts on from it,
// never draws a number given here.
constexpr const char* kCountCreditNotesUpTo =
    "INSERT INTO credit_note_sequences (company_id, year, last_number) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(company_id, year) DO UPDATE SET last_number = max(last_number, excluded.last_number)";
constexpr const char* kCountOffertesUpTo =
    "INSERT INTO offerte_sequences (company_id, year, last_number) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(company_id, year) DO UPDATE SET last_number = max(last_number, excluded.last_number)";

// The text just past every number that starts with `prefix` (which ends in
// its dash): "CN-2026-" gives "CN-2026.", so the prefix's numbers are the
// texts from the prefix up to it, a range the numbers' index walks.
std::string past_prefix(std::string prefix) {
  prefix.back() = '-' + 1;
  return prefix;
}

// The year as the counters key it (a date's year always has its digits; a
// year that is none counts as 2024).
int64_t counter_year(std::string_view year) {
  const std::string text(year);
  char* end = nullptr;
  const int64_t key = std::strtoll(text.c_str(), &end, 10);
  return end == text.c_str() || *end != '\0' ? 2024 : key;
}

// The series' next number, with the company's counter of the year moved up
// to it by `count_up`.
Result<std::string> draw_counted(Connection& conn, const NumberSeries& series, const char* count_up,
                                 const std::string& company_id, std::string_view year) {
  auto n = free_sequence(conn, series);
  if (!n) return std::move(n).take_error();
  auto counted = execute(conn, count_up, {company_id, counter_year(year), *n});
  if (!counted) return std::move(counted).take_error();
  return series_number(series, *n);
}

}  // namespace

std::string series_number(const NumberSeries& series, int64_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < static_cast<size_t>(series.width)) digits.insert(0, series.width - digits.size(), '0');
  return series.prefix + digits;
}

Result<int64_t> free_sequence(Connection& conn, const NumberSeries& series) {
  auto has_left = [&](int64_t n) { return number_has_left(conn, series.kind, series_number(series, n)); };
  // The first number above `n` that has not left the program.
  auto first_not_left_from = [&](int64_t n) -> Result<int64_t> {
    for (;; ++n) {
      auto left = has_left(n);
      if (!left) return std::move(left).take_error();
      if (!*left) return n;
    }
  };
  struct Held {
    int64_t count = 0;
    int64_t highest = 0;
  };
  // Nearly always the series is whole (1 to its highest, each once) and its
  // next number lies above it: one pass over the year's numbers in the index.
  auto held = query_single_row(conn, "SELECT COUNT(DISTINCT n), COALESCE(MAX(n), 0) FROM (" + series.held + ") WHERE n >= 1",
                               series.params, [](const Row& r) -> Result<Held> {
                                 Held h;
                                 RowScan scan(r);
                                 scan.int64(0, h.count);
                                 scan.int64(1, h.highest);
                                 return scan.finish(std::move(h));
                               });
  if (!held) return std::move(held).take_error();
  if (held->count == held->highest) return first_not_left_from(held->highest + 1);
  // A hole: the lowest one that no number left the program by.
  int64_t expected = 1;
  std::optional<int64_t> found;
  auto walked = collect_rows(conn, "SELECT DISTINCT n FROM (" + series.held + ") WHERE n >= 1 ORDER BY n",
                             series.params, [&](const Row& r) -> Status {
                               if (found) return ok_status();
                               auto n = r.int64(0);
                               if (!n) return std::move(n).take_error();
                               for (; expected < *n; ++expected) {
                                 auto left = has_left(expected);
                                 if (!left) return std::move(left).take_error();
                                 if (!*left) {
                                   found = expected;
                                   return ok_status();
                                 }
                               }
                               expected = *n + 1;
                               return ok_status();
                             });
  if (!walked) return std::move(walked).take_error();
  if (found) return *found;
  return first_not_left_from(expected);
}

std::string next_invoice_number(Connection& conn, std::string_view year) {
  const std::string prefix = "INV-" + std::string(year) + "-";
  // "INV-2026-" matches as LIKE "INV-2026-%" would (ASCII letters in either
  // case), in the words of the numbering index.
  const NumberSeries series =
      prefix.size() == 9
          ? NumberSeries{DocumentKind::Invoice, prefix, 4, kHeldInvoiceSequences, {prefix}}
          : NumberSeries{DocumentKind::Invoice, prefix, 4, kHeldInvoiceSequencesAnyPrefix,
                         {prefix, static_cast<int64_t>(prefix.size()) + 1}};
  auto n = free_sequence(conn, series);
  return series_number(series, n ? *n : 1);
}

Result<std::string> next_credit_note_number(Connection& conn, const std::string& company_id, std::string_view year) {
  const std::string prefix = "CN-" + std::string(year) + "-";
  const NumberSeries series{DocumentKind::CreditNote, prefix, 4, kHeldCreditNoteSequences,
                            {prefix, past_prefix(prefix), static_cast<int64_t>(prefix.size()) + 1}};
  return draw_counted(conn, series, kCountCreditNotesUpTo, company_id, year);
}

Result<std::string> next_offerte_number(Connection& conn, const std::string& company_id, std::string_view prefix,
                                        std::string_view year) {
  const std::string full = std::string(prefix) + "-" + std::string(year) + "-";
  const NumberSeries series{DocumentKind::Offerte, full, 3, kHeldOfferteSequences,
                            {full, past_prefix(full), static_cast<int64_t>(full.size()) + 1, company_id}};
  return draw_counted(conn, series, kCountOffertesUpTo, company_id, year);
}

}  // namespace brevaan::db
