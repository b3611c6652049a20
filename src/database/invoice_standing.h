// Where an invoice stands, in the words of SQL, for every statement that
// reads invoices as the screens show them: the status it shows (a sent
// invoice past its due date reads "overdue", unless credited in full) and
// the amount it still asks to be paid (its total less its sent credit notes).
#pragma once

#include <string>
#include <string_view>

namespace brevaan::db {

// What the row `alias` of invoices still asks to be paid: while its stored
// status is sent or overdue, its total less the totals of its sent credit
// notes, never below 0; otherwise (draft, paid, cancelled) 0.
std::string invoice_outstanding_sql(std::string_view alias);

// The status the row `alias` shows: a stored "sent" whose due date lies
// before `today` (a parameter such as "?1", today's UTC date) reads
// "overdue" unless it is credited in full (its total above 0 and nothing
// left to pay); every other row its stored word.
std::string invoice_effective_status_sql(std::string_view alias, std::string_view today);

// The SELECT of the Invoice record's columns from invoices as the lists give
// them (the effective status, the outstanding amount), ending in "FROM
// invoices " so that a WHERE or ORDER BY may follow.
std::string invoice_list_select(std::string_view today);

}  // namespace brevaan::db
