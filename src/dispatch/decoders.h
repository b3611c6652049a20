// Argument decoding: one named argument of a command call read into the
// kind its handler takes. A failure is the text
// "invalid args `KEY` for command `CMD`: ..." that the command table answers
// as the call's error value; the command body then never runs. A value read
// whole with a text past its field's bound is refused in Dutch, naming the
// field (records/text_bounds.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "records/json.h"
#include "records/record.h"
#include "records/records.h"
#include "records/result.h"
#include "records/text_bounds.h"

namespace brevaan {

// What an argument decoder sees of a command call.
struct CommandCall {
  std::string_view command;
  const json::Value* args = nullptr;  // the arguments object
  bool bytes_payload = false;         // the call carried raw bytes instead of JSON
};

// "invalid args `KEY` for command `CMD`: " + text
std::string wrap_arg_error(std::string_view key, std::string_view command, std::string_view text);

// Looks up `key` in the call's arguments: the member, or the unwrapped
// argument-level error text.
Result<const json::Value*> lookup_arg(const CommandCall& call, std::string_view key);

namespace detail {

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T> struct is_vector<std::vector<T>> : std::true_type {};

// Reads one present JSON value as T; the error is the JSON reader's message.
template <class T>
Result<T> read_present(const json::Value& v) {
  if constexpr (std::is_same_v<T, json::Value>) {
    return v;
  } else if constexpr (records::is_record<T>::value) {
    return records::read_value<T>(v);
  } else if constexpr (is_vector<T>::value) {
    return records::read_list<typename T::value_type>(v);
  } else {
    static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                      std::is_same_v<T, bool> || std::is_same_v<T, double>,
                  "unsupported argument kind");
    T out{};
    std::string err;
    if (!records::detail::read_field_value(v, out, err)) return Error{std::move(err)};
    return out;
  }
}

// Every text of a decoded argument within its bound (records/text_bounds.h):
// the Dutch refusal naming the first field past it, the argument's own key
// for a text argument.
template <class T>
Status within_text_bounds(std::string_view key, const T& v) {
  if constexpr (std::is_same_v<T, json::Value>) {
    return ok_status();
  } else {
    if (auto refusal = records::detail::field_too_long(key, v)) return Error{std::move(*refusal)};
    return ok_status();
  }
}

}  // namespace detail

// The argument `key` of the call as T: a record (object or array form), a
// list of records, a JSON value, text, a whole number or true/false. An
// std::optional<T> is absent for a missing key or null; any other kind
// requires the key.
template <class T>
Result<T> decode_arg(const CommandCall& call, std::string_view key) {
  if constexpr (detail::is_optional<T>::value) {
    using Inner = typename T::value_type;
    if (call.bytes_payload) {
      auto m = lookup_arg(call, key);  // the bytes-payload reason
      return Error{wrap_arg_error(key, call.command, m.error())};
    }
    const json::Value* v = call.args ? call.args->find(key) : nullptr;
    if (!v || v->is_null()) return T{};
    auto r = detail::read_present<Inner>(*v);
    if (!r) return Error{wrap_arg_error(key, call.command, r.error())};
    if (auto bounded = detail::within_text_bounds(key, *r); !bounded) return std::move(bounded).take_error();
    return T{std::move(r).value()};
  } else {
    auto m = lookup_arg(call, key);
    if (!m) return Error{wrap_arg_error(key, call.command, m.error())};
    auto r = detail::read_present<T>(**m);
    if (!r) return Error{wrap_arg_error(key, call.command, r.error())};
    if (auto bounded = detail::within_text_bounds(key, *r); !bounded) return std::move(bounded).take_error();
    return r;
  }
}

// An optional argument the program's own screens add to a command (a
// list's `limit`, `withCounts`, an `invoiceId` asking for one record): read
// and refused as every other optional argument is, absent or null being
// nothing, so that a command refuses all its arguments in one form.
template <class T>
Result<std::optional<T>> decode_added_arg(const CommandCall& call, std::string_view key) {
  return decode_arg<std::optional<T>>(call, key);
}

}  // namespace brevaan
