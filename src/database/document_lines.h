// The lines of the four documents (invoices, credit notes, quotes and
// expenses), all stored alike: a table of the kind's own, the document's id
// in the kind's parent column, each line under an id of its own and the
// moment it was written. A document's lines read back in the order they were
// written, lines of the same moment by their row order.
//
//   auto lines = db::select_lines<InvoiceLineKind>(conn, invoice_id);
//   if (auto s = db::replace_lines<ExpenseLineKind>(conn, expense_id, new_lines); !s) return s;
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan::db {

// The SELECT of a kind's lines, the columns in the record's declared order:
// of the document ?1, or of the documents whose ids the JSON array text ?1
// lists, each document's lines together.
template <class Kind>
const std::string& select_lines_sql();
template <class Kind>
const std::string& select_lines_of_many_sql();

// The document's lines for the editors: id, parent id and created_at must be
// present texts.
template <class Kind>
Result<std::vector<DocumentLine<Kind>>> select_lines(Connection& conn, const std::string& parent_id);

// The document's lines for the PDFs and for copies: id, parent id and
// created_at may be absent or of another stored type (they read as absent).
template <class Kind>
Result<std::vector<DocumentLine<Kind>>> select_lenient_lines(Connection& conn, const std::string& parent_id);

namespace detail {
template <class Kind>
const std::string& insert_line_sql();
// Stores one line of the document under a new id, then the moment it is
// written.
Status insert_line(Connection& conn, const std::string& sql, const std::string& parent_id,
                   const std::string& description, double quantity, int64_t unit_price, double vat_rate,
                   int64_t total);
}  // namespace detail

// Stores `lines` as the document's, in their order: each under a new id and
// then a moment of its own, taken just before it is written. Their
// description, quantity, unit price, VAT rate and total are stored as they
// are; their own id, parent id and created_at are never used. `Line` may be
// a line of another kind (a quote's lines copied to an invoice).
template <class Kind, class Line>
Status insert_lines(Connection& conn, const std::string& parent_id, const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (auto s = detail::insert_line(conn, detail::insert_line_sql<Kind>(), parent_id, line.description,
                                     line.quantity, line.unit_price, line.vat_rate, line.total);
        !s)
      return s;
  }
  return ok_status();
}

// Removes all lines of the document.
template <class Kind>
Status delete_lines(Connection& conn, const std::string& parent_id);

// The document's lines become `lines`: all stored ones removed, then
// insert_lines. Meant for inside the caller's transaction.
template <class Kind, class Line>
Status replace_lines(Connection& conn, const std::string& parent_id, const std::vector<Line>& lines) {
  if (auto s = delete_lines<Kind>(conn, parent_id); !s) return s;
  return insert_lines<Kind>(conn, parent_id, lines);
}

}  // namespace brevaan::db
