// The lines of many documents of one kind in one call: what the VAT page
// needs for a period (hundreds of invoices, credit notes and expenses) in
// three reads instead of one per document.
#include "commands/document_lines.h"

#include <string_view>

#include "commands/json_rows.h"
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

}  // namespace

Result<shell::JsonText> get_document_lines(db::Connection& conn, const std::string& kind, const json::Value& ids) {
  if (!ids.is_array()) return Error{"De documenten moeten als lijst van id's komen."};
  for (const json::Value& id : ids.as_array()) {
    if (!id.is_string()) return Error{"De documenten moeten als lijst van id's komen."};
  }
  const std::string ids_text = json::to_string(ids);
  if (kind == "invoice") return rows_as_json(conn, kInvoiceLines, {ids_text}, db::read_line_row<InvoiceLine>);
  if (kind == "credit_note") {
    return rows_as_json(conn, kCreditNoteLines, {ids_text}, db::read_line_row<CreditNoteLine>);
  }
  if (kind == "expense") return rows_as_json(conn, kExpenseLines, {ids_text}, db::read_line_row<ExpenseLine>);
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
