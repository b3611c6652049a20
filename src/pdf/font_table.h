// The seven font families a company can choose for its PDF documents, looked
// up by the exact id stored in the company's invoice_font.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace brevaan::pdf {

struct InvoiceFont {
  std::string_view id;
  std::string_view family;  // the family name the markup asks for
  std::span<const std::string_view> files;  // paths in the font repository, in order
};

std::span<const InvoiceFont> invoice_fonts();

// The family name for a font id; nothing for an id outside the table.
std::optional<std::string_view> invoice_font_table(std::string_view id);

}  // namespace brevaan::pdf
