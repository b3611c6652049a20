// The invoice-font command: fills the font cache of the data folder when the
// user chooses a font. It runs as a task: a download can take a minute.
#pragma once

#include <string>

#include "records/result.h"

namespace brevaan {

// Downloads the chosen font into the data folder's cache unless it is there
// already; a font that is not downloadable asks for nothing. Errors: "Data
// path not available", then the font cache's own texts.
Result<Unit> ensure_invoice_font_cached(const std::string& font_id);

}  // namespace brevaan

namespace brevaan::shell {
class CommandTable;
}

namespace brevaan {
void register_invoice_fonts_commands(shell::CommandTable& table);
}
