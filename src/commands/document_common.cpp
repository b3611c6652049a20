/*
 * Date, number and reference checks shared by document commands. Dates travel as "YYYY-MM-DD"
 * text: the checks first establish that shape, after which plain text comparison gives calendar
 * order, and only adding days goes through a day count. Refusals come back as an error holding the
 * text to show, while a failing database lookup passes on its own error.
 */
#include "commands/document_common.h"

#include <chrono>
#include <cstdio>

#include "base/clock.h"
#include "database/rows.h"

namespace brevaan {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back
// (H. Hinnant's civil-date algorithms, on 64-bit integers).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its end.
  y -= m <= 2;
  // Rounds down for negative years too: year -1 lands in era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Months run from March as 0, and (153 * month + 2) / 5 gives the days before it: April is 1, so
  // 155 / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. That date has era 4
  // and day 135080 in it: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing, so the era's last day, 146096, becomes 145999 / 365 =
  // 399 and not year 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = yoe + era * 400 + (m <= 2);
}

// Reads `n` digits without a bounds check, so the caller must know that `from + n` fits in the
// text. On failure `out` holds the digits read so far.
bool digits(std::string_view s, size_t from, size_t n, int64_t& out) {
  out = 0;
  for (size_t i = from; i < from + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

// The month indexes the table directly and must be 1 to 12. Century years are leap only when
// divisible by 400: 2000 is, 1900 is not.
int64_t days_in_month(int64_t y, int64_t m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::string unknown_status_text(const std::string& status) { return "Onbekende status: " + status + "."; }

std::string document_year(std::string_view date) { return std::string(date.substr(0, 4)); }

// The width is a minimum: with width 4, 7 becomes "0007" and 12345 stays whole.
std::string document_number(std::string_view prefix, int64_t n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(n));
  std::string out(prefix);
  out += buf;
  return out;
}

// Counts from the local day, not the UTC one. Going through the day number carries over month and
// year ends: 2025-01-30 plus 3 gives 2025-02-02.
std::string local_date_after_days(int64_t days) {
  const std::string today = clock::today_local();
  int64_t y = 0, m = 0, d = 0;
  digits(today, 0, 4, y);
  digits(today, 5, 2, m);
  digits(today, 8, 2, d);
  civil_from_days(days_from_civil(y, m, d) + days, y, m, d);
  char buf[72];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                static_cast<long long>(d));
  return buf;
}

bool is_calendar_date(std::string_view text) {
  // The length test comes first, because the index reads and digit reads after it rely on ten
  // characters.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int64_t y = 0, m = 0, d = 0;
  if (!digits(text, 0, 4, y) || !digits(text, 5, 2, m) || !digits(text, 8, 2, d)) return false;
  // The month is tested before days_in_month uses it as an index.
  return m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

Status check_calendar_date(std::string_view text, const char* refusal) {
  if (is_calendar_date(text)) return ok_status();
  return Error{refusal};
}

Result<std::string> payment_moment(std::string_view date, std::string_view document_date,
                                   const char* before_document) {
  if (!is_calendar_date(date)) return Error{kPaymentDateInvalidText};
  // "YYYY-MM-DD" texts order as their days.
  if (date > std::string_view(clock::today_local())) return Error{kPaymentDateInFutureText};
  // The comparison is skipped when the document's own date is not a calendar date, since text
  // order means nothing then. Payment on the document's day itself is accepted.
  if (is_calendar_date(document_date) && date < document_date) return Error{before_document};
  // Noon UTC keeps the same calendar day when shown in a zone less than twelve hours from UTC.
  return std::string(date) + "T12:00:00+00:00";
}

namespace {

// Needs at least four characters; both callers test the calendar date first.
bool plausible_year(std::string_view date) {
  int64_t y = 0;
  return digits(date, 0, 4, y) && y >= kFirstDocumentYear && y <= kLastDocumentYear;
}

}  // namespace

Status check_document_date(std::string_view text, const char* refusal, const char* noun) {
  if (!is_calendar_date(text)) return Error{refusal};
  if (!plausible_year(text)) {
    return Error{std::string(noun) + " moet tussen " + std::to_string(kFirstDocumentYear) + " en " +
                 std::to_string(kLastDocumentYear) + " liggen."};
  }
  return ok_status();
}

// Equal dates pass. Both texts must already have the fixed-width shape, or the comparison does not
// follow the calendar.
Status check_not_before(std::string_view later, const char* later_noun, std::string_view date,
                        const char* date_noun) {
  // "YYYY-MM-DD" texts sort as the days they name.
  if (later >= date) return ok_status();
  return Error{std::string(later_noun) + " (" + std::string(later) + ") ligt vóór " + date_noun + " (" +
               std::string(date) + ")."};
}

// Accepts a bare date or a date with a full time and zone; a time without a zone is refused.
bool is_real_moment(std::string_view text) {
  if (text.size() < 10 || !is_calendar_date(text.substr(0, 10)) || !plausible_year(text)) return false;
  if (text.size() == 10) return true;
  // THH:MM:SS, an optional fraction, then Z or ±HH:MM.
  if (text.size() < 20 || (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') return false;
  int64_t h = 0, mi = 0, sec = 0;
  if (!digits(text, 11, 2, h) || !digits(text, 14, 2, mi) || !digits(text, 17, 2, sec)) return false;
  if (h > 23 || mi > 59 || sec > 60) return false;  // 60: a leap second
  // The shortest full form, "2025-03-01T12:00:00Z", has 20 characters, so position 19 exists: a
  // dot, or the start of the zone.
  size_t i = 19;
  if (text[i] == '.') {
    const size_t start = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // A dot must be followed by at least one digit.
    if (i == start) return false;
  }
  const std::string_view zone = text.substr(i);
  if (zone == "Z" || zone == "z") return true;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
  int64_t zh = 0, zm = 0;
  return digits(zone, 1, 2, zh) && digits(zone, 4, 2, zm) && zh <= 23 && zm <= 59;
}

namespace {

// Whether the row exists; a failing lookup answers its own text.
Result<bool> exists(db::Connection& conn, const char* sql, const std::string& id) {
  auto n = db::query_single_int64(conn, sql, {id});
  if (!n) return std::move(n).take_error();
  return *n != 0;
}

}  // namespace

// An unknown company counts zero rows and so answers false, not an error.
Result<bool> company_under_kor(db::Connection& conn, const std::string& company_id) {
  auto kor = db::query_single_int64(conn, "SELECT COUNT(*) FROM companies WHERE id = ? AND is_kor", {company_id});
  if (!kor) return std::move(kor).take_error();
  return *kor > 0;
}

std::string kor_issue_text(std::string_view document, size_t line_number, std::string_view description, double rate) {
  // The description's first line, trimmed and cut to a few words.
  std::string_view first = description.substr(0, description.find_first_of("\r\n"));
  while (!first.empty() && (first.front() == ' ' || first.front() == '\t')) first.remove_prefix(1);
  while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) first.remove_suffix(1);
  std::string named(first);
  constexpr size_t kLongest = 40;
  if (named.size() > kLongest) {
    // Cuts at a character boundary: while the byte at the cut continues a UTF-8 character, the cut
    // moves back. A two-byte character on bytes 39 and 40 is left out whole.
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(named[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    named = named.substr(0, cut) + "…";
  }
  // The rate the Dutch way: "21", "5,5".
  char buf[32];
  // The fixed decimals guarantee a point where stripping zeros stops: "20.00" becomes "20." and
  // then "20", never "2".
  std::snprintf(buf, sizeof buf, "%.2f", rate);
  std::string rate_text = buf;
  while (!rate_text.empty() && rate_text.back() == '0') rate_text.pop_back();
  if (!rate_text.empty() && rate_text.back() == '.') rate_text.pop_back();
  for (char& c : rate_text)
    if (c == '.') c = ',';
  // Only the exact word "factuur" selects the wording about mailing; any other document gets the
  // one about converting.
  const bool invoice = document == "factuur";
  return "Regel " + std::to_string(line_number) + (named.empty() ? "" : " (\u201E" + named + "\u201C)") + " rekent " +
         rate_text + "% btw, maar uw bedrijf valt onder de kleineondernemersregeling (KOR): deze " +
         std::string(document) + " kan zo niet worden " +
         (invoice ? "verzonden, geëxporteerd of gemaild" : "verzonden, geëxporteerd of omgezet") +
         ". Zet de regel op 0% btw.";
}

// No relation at all is valid; only an id that is given must exist.
Status check_relation(db::Connection& conn, const OptText& business_id) {
  if (!business_id) return ok_status();
  auto business = exists(conn, "SELECT COUNT(*) FROM businesses WHERE id = ?", *business_id);
  if (!business) return std::move(business).take_error();
  if (!*business) return Error{kUnknownRelationText};
  return ok_status();
}

// Checks company, relation and contact in that order and answers the first refusal. The company is
// required, the other two may be absent.
Status check_references(db::Connection& conn, const std::string& company_id, const OptText& business_id,
                        const OptText& contact_id) {
  auto company = exists(conn, "SELECT COUNT(*) FROM companies WHERE id = ?", company_id);
  if (!company) return std::move(company).take_error();
  if (!*company) return Error{kUnknownCompanyText};
  if (auto s = check_relation(conn, business_id); !s) return s;
  if (contact_id) {
    auto contact = exists(conn, "SELECT COUNT(*) FROM business_contacts WHERE id = ?", *contact_id);
    if (!contact) return std::move(contact).take_error();
    if (!*contact) return Error{kUnknownContactText};
  }
  return ok_status();
}

}  // namespace brevaan
