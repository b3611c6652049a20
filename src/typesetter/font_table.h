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

// Which of those files a document's text can reach. Every face given to the
// engine is parsed before the first page is set (the CJK collection alone
// is 5 MB), so a document gets only the faces its characters may need:
//   None     every character is Latin (up to U+017F) or common punctuation,
//            which the engine's own Libertinus Serif has;
//   Symbols  another character, but none of the CJK blocks: the DejaVu faces;
//   All      a character of the CJK blocks (or anything past U+2BFF, or
//            bytes that are not UTF-8): DejaVu and WenQuanYi Micro Hei.
enum class FallbackNeed { None, Symbols, All };
FallbackNeed fallback_need(std::string_view text);
std::vector<std::string> fallback_font_files(std::string_view text);

}  // namespace brevaan::pdf
