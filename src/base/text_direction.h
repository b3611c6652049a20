// Bidi isolates for user text: a line that holds a right-to-left character or
// a direction control is wrapped so it can reorder only itself. The PDF markup
// escapes every line through it, and a contact's name isolates each part.
#pragma once

#include <string>
#include <string_view>

namespace brevaan::base {

// A line that holds a right-to-left character or a direction control
// (embedding, override, isolate, their terminators, the RLM and ALM marks)
// comes back as a bidi isolate: its leading and trailing blanks, and between
// them U+2068 FIRST STRONG ISOLATE, the rest and U+2069 POP DIRECTIONAL
// ISOLATE. It then takes its direction from its own first strong character
// and can reorder only itself: an unterminated right-to-left override in a
// name no longer turns the text after it around. Every other line (all
// left-to-right text) comes back unchanged. Plain text in, plain text out.
std::string isolate_direction(std::string_view line);

// The same, appended to `out`.
void append_isolated(std::string& out, std::string_view line);

}  // namespace brevaan::base
