// The longest text each field may hold: a bound no real document reaches
// (a name, an address, a line's description, the notes, the format
// settings), so that no text can make a list, an export or the appearance
// preview slow. A field is known by its key on the channel; the bound
// counts characters (UTF-8 code points). Every record a command takes is
// walked through its descriptor, nested records and lists of lines
// included, and the first text past its bound is refused with a Dutch
// sentence naming the field.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/record.h"

namespace brevaan::records {

struct TextBound {
  std::string_view label;  // the field's name in Dutch
  size_t max_chars = 0;
};

// The bound of the field `key` (snake_case as in the records, or the
// camelCase of a command's own argument); a key not listed gets the bound of
// a long text.
TextBound text_bound(std::string_view key);

// The number of characters of UTF-8 text (bytes that start one).
size_t char_count(std::string_view text);

// The refusal of `text` in the field `key` when it is past its bound:
// "Het veld 'naam' is te lang: 10000 tekens, ten hoogste 200."
std::optional<std::string> text_too_long(std::string_view key, std::string_view text);

// The refusal of the first text of `r` (and of the records and lists in it)
// past its bound; nothing when all are within theirs.
template <class R>
std::optional<std::string> first_text_too_long(const R& r);

namespace detail {

template <class T>
std::optional<std::string> field_too_long(std::string_view key, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return text_too_long(key, v);
  } else if constexpr (is_optional<T>::value) {
    if (!v) return std::nullopt;
    return field_too_long(key, *v);
  } else if constexpr (is_vector<T>::value) {
    for (const auto& e : v) {
      if (auto r = field_too_long(key, e)) return r;
    }
    return std::nullopt;
  } else if constexpr (is_record<T>::value) {
    return first_text_too_long(v);
  } else {
    return std::nullopt;
  }
}

}  // namespace detail

template <class R>
std::optional<std::string> first_text_too_long(const R& r) {
  std::optional<std::string> out;
  std::apply([&](const auto&... f) { (void)((out = detail::field_too_long(f.key, r.*(f.member))) || ...); },
             Descriptor<R>::fields());
  return out;
}

}  // namespace brevaan::records
