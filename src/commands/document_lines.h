// The lines of many documents of one kind at once, for the VAT page.
#pragma once

#include <string>

#include "database/sqlite.h"
#include "records/json.h"
#include "records/result.h"
#include "shell/command_table.h"

namespace brevaan {

// The lines of the documents whose ids `ids` lists (a JSON array of texts),
// `kind` "invoice", "credit_note" or "expense": one list, each document's
// lines together in the order its own line command gives them. Ids without
// lines, or without a document, add nothing.
Result<shell::JsonText> get_document_lines(db::Connection& conn, const std::string& kind, const json::Value& ids);

void register_document_lines_commands(shell::CommandTable& table);

}  // namespace brevaan
