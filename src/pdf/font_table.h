// The seven font families a company can choose for its PDF documents, looked
// up by the exact id stored in the company's invoice_font.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevaan::pdf {

struct InvoiceFont {
  std::string_view id;
  std::string_view family;  // the family name the markup asks for
  std::span<const std::string_view> files;  // paths in the font repository, in order
};

std::span<const InvoiceFont> invoice_fonts();

// The family name for a font id; nothing for an id outside the table.
std::optional<std::string_view> invoice_font_table(std::string_view id);

// The fonts every document falls back to for characters its own font lacks
// (Polish, Turkish, Greek, Cyrillic, symbols: DejaVu Sans; Chinese, Japanese,
// Korean: WenQuanYi Micro Hei): a
// fixed list of files from Debian's font packages that scripts/setup.sh
// installs, never looked up on the system. Only the files present are
// given.
std::vector<std::string> fallback_font_files();

}  // namespace brevaan::pdf
