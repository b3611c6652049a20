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
// before `today` (a parameter such as "?1", today's local date) reads
// "overdue" unless it is credited in full (its total above 0 and nothing
// left to pay); every other row its stored word.
std::string invoice_effective_status_sql(std::string_view alias, std::string_view today);

// The standing the row `alias` shows on every screen: "credited" for one
// still sent or overdue by its stored word whose total above 0 its sent
// credit notes cover in full (it asks nothing), else its effective status.
std::string invoice_standing_sql(std::string_view alias, std::string_view today);

// What may still be credited on the row `alias`: once issued, its total less
// the totals of all its credit notes, drafts included, never below 0 (the
// credit limit's room); 0 for a draft or a cancelled invoice never issued.
std::string invoice_creditable_sql(std::string_view alias);

// The SELECT of the Invoice record's columns from invoices as the lists give
// them (the effective status, the outstanding amount, the standing, what
// may still be credited and whether it was issued), ending in "FROM
// invoices " so that a WHERE or ORDER BY may follow.
std::string invoice_list_select(std::string_view today);

}  // namespace brevaan::db
