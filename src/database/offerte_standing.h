// Where a quote stands, in the words of SQL, for every statement that reads
// quotes as the screens and the PDF show them: a sent quote whose end date
// has passed reads "verlopen".
#pragma once

#include <string>
#include <string_view>

namespace brevaan::db {

// The status the row of offertes shows: a stored "verstuurd" whose
// valid_until lies before `today` (a parameter such as "?1" holding today's
// date by the user's own calendar) reads "verlopen"; every other row its
// stored word.
std::string offerte_effective_status_sql(std::string_view today);

// The SELECT of the Offerte record's columns from offertes, the ninth the
// effective status, ending in "FROM offertes " so that a WHERE or ORDER BY
// may follow.
std::string offerte_list_select(std::string_view today);

}  // namespace brevaan::db
