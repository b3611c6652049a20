// What the three sales documents (invoices, credit notes, quotes) share:
// the year of their numbers and the dates the core gives a new document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>


namespace brevaan {

// The current UTC year as four digits: document numbers take the year of
// their creation by the UTC calendar.
std::string utc_year_text();

// `prefix` followed by `n` zero-padded to at least `width` digits.
std::string document_number(std::string_view prefix, int64_t n, int width);

// The local calendar date `days` days after today ("YYYY-MM-DD"); a new
// document is dated by the calendar on the user's wall.
std::string local_date_after_days(int64_t days);

// True for a real calendar date written "YYYY-MM-DD".
bool is_calendar_date(std::string_view text);

}  // namespace brevaan
