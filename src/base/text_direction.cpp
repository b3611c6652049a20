#include "base/text_direction.h"

#include <cstddef>

namespace brevaan::base {

namespace {

// Right-to-left scripts (Hebrew, Arabic, Syriac, Thaana, NKo and their
// neighbours, their presentation forms, the right-to-left blocks beyond the
// first plane) and the explicit direction controls. Broad on purpose: a code
// point counted here that does not need it only gets an isolate it does not
// need.
bool turns_direction(char32_t cp) {
  return (cp >= 0x0590 && cp <= 0x08FF) || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
         (cp >= 0x10800 && cp <= 0x10FFF) || (cp >= 0x1E800 && cp <= 0x1EFFF);
}

bool holds_direction_change(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0xC0) continue;  // ASCII, or a continuation byte
    const size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    if (i + extra >= text.size()) break;  // a cut-off last character
    char32_t cp = lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (turns_direction(cp)) return true;
    i += extra;
  }
  return false;
}

}  // namespace

void append_isolated(std::string& out, std::string_view line) {
  if (!holds_direction_change(line)) {
    out += line;
    return;
  }
  size_t begin = 0, end = line.size();
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  out += line.substr(0, begin);
  out += "\xE2\x81\xA8";  // U+2068 FIRST STRONG ISOLATE
  out += line.substr(begin, end - begin);
  out += "\xE2\x81\xA9";  // U+2069 POP DIRECTIONAL ISOLATE
  out += line.substr(end);
}

std::string isolate_direction(std::string_view line) {
  std::string out;
  append_isolated(out, line);
  return out;
}

}  // namespace brevaan::base
