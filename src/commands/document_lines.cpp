// The lines of many documents of one kind in one call: what the VAT page
// needs for a period (hundreds of invoices, credit notes and expenses) in
// three reads instead of one per document.
#include "commands/document_lines.h"

#include <string_view>

#include "commands/json_rows.h"
#include "database/document_lines.h"
#include "database/record_rows.h"
#include "database/state.h"
#include "database/rows.h"
#include "records/json.h"
#include "records/records.h"
#include "shell/command_table.h"

namespace brevaan {

namespace {

template <class Kind>
Result<shell::JsonText> lines_as_json(db::Connection& conn, const std::string& ids_text) {
  return rows_as_json(conn, db::select_lines_of_many_sql<Kind>(), {ids_text}, db::read_line_row<DocumentLine<Kind>>);
}

}  // namespace

Result<shell::JsonText> get_document_lines(db::Connection& conn, const std::string& kind, const json::Value& ids) {
  if (!ids.is_array()) return Error{"De documenten moeten als lijst van id's komen."};
  for (const json::Value& id : ids.as_array()) {
    if (!id.is_string()) return Error{"De documenten moeten als lijst van id's komen."};
  }
  // The ids travel to the statement as one JSON array text.
  const std::string ids_text = json::to_string(ids);
  if (kind == "invoice") return lines_as_json<InvoiceLineKind>(conn, ids_text);
  if (kind == "credit_note") return lines_as_json<CreditNoteLineKind>(conn, ids_text);
  if (kind == "expense") return lines_as_json<ExpenseLineKind>(conn, ids_text);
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
