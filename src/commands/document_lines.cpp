// The lines of many documents of one kind in one call: what the VAT page
// needs for a period (hundreds of invoices, credit notes and expenses) in
// three reads instead of one per document.
#include "commands/document_lines.h"

#include <string_view>

#include "database/record_rows.h"
#include "database/state.h"
#include "database/rows.h"
#include "records/json.h"
#include "records/records.h"
#include "shell/command_table.h"

namespace brevaan {

namespace {

// The ids travel to the statement as one JSON array text; each document's
// lines come in the order its own line command gives them.
constexpr const char* kInvoiceLines =
    "SELECT id, invoice_id, description, quantity, unit_price, vat_rate, total, created_at "
    "FROM invoice_lines WHERE invoice_id IN (SELECT value FROM json_each(?1)) "
    "ORDER BY invoice_id, created_at, rowid";
constexpr const char* kCreditNoteLines =
    "SELECT id, credit_note_id, description, quantity, unit_price, vat_rate, total, created_at "
    "FROM credit_note_lines WHERE credit_note_id IN (SELECT value FROM json_each(?1)) "
    "ORDER BY credit_note_id, created_at, rowid";
constexpr const char* kExpenseLines =
    "SELECT id, expense_id, description, quantity, unit_price, vat_rate, total, created_at "
    "FROM expense_lines WHERE expense_id IN (SELECT value FROM json_each(?1)) "
    "ORDER BY expense_id, created_at, rowid";

template <class Line>
Result<shell::JsonText> write_lines(db::Connection& conn, const char* sql, const std::string& ids) {
  shell::JsonText out;
  out.text += '[';
  bool first = true;
  auto rows = db::collect_rows(conn, sql, {ids}, [&](const db::Row& row) -> Status {
    auto line = db::read_line_row<Line>(row);
    if (!line) return std::move(line).take_error();
    if (!first) out.text += ',';
    first = false;
    records::write(out.text, *line);
    return ok_status();
  });
  if (!rows) return std::move(rows).take_error();
  out.text += ']';
  return out;
}

}  // namespace

Result<shell::JsonText> get_document_lines(db::Connection& conn, const std::string& kind, const json::Value& ids) {
  if (!ids.is_array()) return Error{"De documenten moeten als lijst van id's komen."};
  for (const json::Value& id : ids.as_array()) {
    if (!id.is_string()) return Error{"De documenten moeten als lijst van id's komen."};
  }
  const std::string ids_text = json::to_string(ids);
  if (kind == "invoice") return write_lines<InvoiceLine>(conn, kInvoiceLines, ids_text);
  if (kind == "credit_note") return write_lines<CreditNoteLine>(conn, kCreditNoteLines, ids_text);
  if (kind == "expense") return write_lines<ExpenseLine>(conn, kExpenseLines, ids_text);
  return Error{"Onbekende documentsoort: " + kind};
}

void register_document_lines_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_document_lines", params(db_conn(), arg<std::string>("kind"), arg<json::Value>("ids")),
             [](db::Connection& conn, const std::string& kind, const json::Value& ids) {
               return get_document_lines(conn, kind, ids);
             });
}

}  // namespace brevaan
