/*
 * Builds and runs the SQL for the lines of four kinds of document from one set of templates. A
 * kind supplies its parent column and LineTable its table; the text is put together once per kind
 * and then reused. Reading, deleting and inserting pass their values as bound parameters. The
 * template bodies live here, so the list at the end must instantiate them for each kind that other
 * files use.
 */
#include "database/document_lines.h"

#include <utility>

#include "base/clock.h"
#include "database/record_rows.h"
#include "database/rows.h"

namespace brevaan::db {

namespace {

// The table of each kind's lines; the parent column is the kind's parent key.
template <class Kind> struct LineTable;
// The general template has no body, so a kind without a table here fails to compile. The names go
// into the SQL text unbound and must stay constants.
template <> struct LineTable<InvoiceLineKind> { static constexpr std::string_view name = "invoice_lines"; };
template <> struct LineTable<CreditNoteLineKind> { static constexpr std::string_view name = "credit_note_lines"; };
template <> struct LineTable<OfferteLineKind> { static constexpr std::string_view name = "offerte_lines"; };
template <> struct LineTable<ExpenseLineKind> { static constexpr std::string_view name = "expense_lines"; };

// Both selects start from this one column list, so their rows have the same shape.
template <class Kind>
std::string columns_and_table() {
  return "SELECT id, " + std::string(Kind::parent_key) +
         ", description, quantity, unit_price, vat_rate, total, created_at FROM " + std::string(LineTable<Kind>::name);
}

template <class Kind>
std::string where_parent() {
  return " WHERE " + std::string(Kind::parent_key) + " = ?1";
}

}  // namespace

template <class Kind>
const std::string& select_lines_sql() {
  // rowid settles the order of lines that carry the same created_at.
  static const std::string sql = columns_and_table<Kind>() + where_parent<Kind>() + " ORDER BY created_at, rowid";
  return sql;
}

// ?1 is a JSON array of parent ids, such as ["a","b"], so one fixed statement serves any number of
// documents. An id given twice does not repeat its lines, and an empty array gives no rows.
// Sorting by parent first keeps each document's lines together, in the order of the ids and not of
// the array.
template <class Kind>
const std::string& select_lines_of_many_sql() {
  static const std::string sql = [] {
    const std::string parent(Kind::parent_key);
    return columns_and_table<Kind>() + " WHERE " + parent + " IN (SELECT value FROM json_each(?1)) ORDER BY " +
           parent + ", created_at, rowid";
  }();
  return sql;
}

template <class Kind>
Result<std::vector<DocumentLine<Kind>>> select_lines(Connection& conn, const std::string& parent_id) {
  return collect_rows(conn, select_lines_sql<Kind>(), {parent_id}, read_line_row<DocumentLine<Kind>>);
}

// Runs the same SQL as select_lines(); only the row reader differs.
template <class Kind>
Result<std::vector<DocumentLine<Kind>>> select_lenient_lines(Connection& conn, const std::string& parent_id) {
  return collect_rows(conn, select_lines_sql<Kind>(), {parent_id}, read_lenient_line_row<DocumentLine<Kind>>);
}

// A parent without lines is no failure, and the number of rows removed is not passed on.
template <class Kind>
Status delete_lines(Connection& conn, const std::string& parent_id) {
  static const std::string sql = "DELETE FROM " + std::string(LineTable<Kind>::name) + where_parent<Kind>();
  auto removed = execute(conn, sql, {parent_id});
  if (!removed) return std::move(removed).take_error();
  return ok_status();
}

namespace detail {

// The eight placeholders are filled by position in insert_line(); a column added or moved here
// must change there too.
template <class Kind>
const std::string& insert_line_sql() {
  static const std::string sql = "INSERT INTO " + std::string(LineTable<Kind>::name) + " (id, " +
                                 std::string(Kind::parent_key) +
                                 ", description, quantity, unit_price, vat_rate, total, created_at) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  return sql;
}

// Takes the SQL ready-made, so one plain function serves all kinds. The id and created_at are made
// here for each line. It opens no transaction, so lines that must be stored together need one from
// the caller.
Status insert_line(Connection& conn, const std::string& sql, const std::string& parent_id,
                   const std::string& description, double quantity, int64_t unit_price, double vat_rate,
                   int64_t total) {
  std::string id = clock::new_uuid();
  std::string moment = clock::now_rfc3339();
  auto r = execute(conn, sql, {id, parent_id, description, quantity, unit_price, vat_rate, total, moment});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

}  // namespace detail

// Explicit instantiations: a template missing here compiles where it is called but fails at
// linking. insert_line() is no template and needs no entry.
#define BREVAAN_LINE_KIND(Kind)                                                                  \
  template const std::string& select_lines_sql<Kind>();                                          \
  template const std::string& select_lines_of_many_sql<Kind>();                                  \
  template Result<std::vector<DocumentLine<Kind>>> select_lines<Kind>(Connection&, const std::string&); \
  template Result<std::vector<DocumentLine<Kind>>> select_lenient_lines<Kind>(Connection&,           \
                                                                              const std::string&);   \
  template Status delete_lines<Kind>(Connection&, const std::string&);                           \
  template const std::string& detail::insert_line_sql<Kind>();
// A new kind needs a line here as well as its LineTable.
BREVAAN_LINE_KIND(InvoiceLineKind)
BREVAAN_LINE_KIND(CreditNoteLineKind)
BREVAAN_LINE_KIND(OfferteLineKind)
BREVAAN_LINE_KIND(ExpenseLineKind)
#undef BREVAAN_LINE_KIND

}  // namespace brevaan::db
