// The invoice search's list: every invoice's number and customer in the
// list's order, kept with a read connection so that a search typed while the
// invoice list is still on its way counts what it keeps in memory rather than
// through SQLite, row by row over the whole search index. The list holds for
// the file as long as no connection changed it (PRAGMA data_version, and this
// connection's own changes); a connection that keeps none that holds answers
// nothing here, and the search asks SQLite as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.h"

namespace brevaan {

// Makes sure `conn` keeps a list that holds for its file: the list that
// `previous` (another connection to the same file, not in use elsewhere)
// keeps when nothing was committed since it was read, else one read afresh
// from every invoice's number, customer and date (one pass over
// idx_invoices_search, which also brings that index into the connection's
// cache). False when the invoices could not be listed so: a number, customer
// or date that is not text, or a read that failed.
bool keep_invoice_search_list(db::Connection& conn, db::Connection* previous = nullptr);

// Whether `conn` keeps a list that still holds for its file.
bool invoice_search_list_holds(db::Connection& conn);

// What a search keeps, counted from the list `conn` keeps: the invoices
// whose number holds `term` (ASCII letters in either case, as LIKE matches;
// `term` already folded) or whose customer is one of `customers`; and the
// rowids of the first `limit` of them in the list's order (newest invoice
// date first, then the newest row). Nothing when `conn` keeps no list that
// still holds for the file.
struct ListedSearch {
  int64_t kept = 0;
  std::vector<int64_t> first;
};
std::optional<ListedSearch> search_invoice_list(db::Connection& conn, std::string_view term,
                                                const std::vector<std::string>& customers, std::size_t limit);

}  // namespace brevaan
