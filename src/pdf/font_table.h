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

// The families every document's text falls back to, in order, after its
// chosen font: the engine's Libertinus Serif, DejaVu Serif (symbols and what
// else Libertinus lacks), AR PL UMing (Chinese in a serif face like the text,
// used when its file is among the fonts given: it is not in the fixed list,
// see the README), then DejaVu Sans and WenQuanYi Micro Hei (CJK) for what
// no serif face here covers.
std::span<const std::string_view> fallback_font_families();

// The files of those families: a fixed list from Debian's font packages that
// scripts/setup.sh installs, never looked up on the system. Only the files
// present are given.
std::vector<std::string> fallback_font_files();

}  // namespace brevaan::pdf
