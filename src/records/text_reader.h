// Reading a record straight from JSON text (config.json, telemetry.json, the
// release manifest): the text is read once from front to back, so members
// are met in document order, a repeated member is an error, nothing but
// blanks may follow the record, and every error ends with its position.
#pragma once

#include <string_view>

#include "records/lexer.h"
#include "records/record.h"

namespace brevaan::records {

namespace text_detail {

// True for an optional that holds a record. It is told apart from other optionals because the
// record inside is read from the text itself, not through a json::Value.
template <class T> struct is_optional_record : std::false_type {};
template <class T> struct is_optional_record<std::optional<T>> : is_record<T> {};

// Declared ahead because read_field and read_record call each other for nested records.
template <class R>
bool read_record(json::Lexer& lx, R& r, Error& err, int depth);

template <class T>
bool read_field(json::Lexer& lx, T& out, Error& err, int depth) {
  if constexpr (is_record<T>::value) {
    return read_record(lx, out, err, depth);
  } else if constexpr (is_optional_record<T>::value) {
    // One peeked character decides: a value that starts with `n` must be `null`, and a misspelled
    // one fails here without being tried as a record.
    if (lx.peek_token() == 'n') {
      if (!lx.read_literal("null", err)) return false;
      out.reset();
      return true;
    }
    // Filled apart and moved in only on success, so a failed read leaves `out` as it was.
    typename T::value_type inner{};
    if (!read_record(lx, inner, err, depth)) return false;
    out = std::move(inner);
    return true;
  } else {
    // Scalars and lists: read the value, then convert it by the field's type.
    json::Value v;
    if (!lx.read_value(v, err, depth)) return false;
    std::string text;
    // The conversion's message has no position of its own; the lexer adds the one it has reached
    // after reading the value.
    if (!detail::read_field_value(v, out, text)) {
      err = lx.with_position(std::move(text));
      return false;
    }
    return true;
  }
}

// Each member is taken as key, repeat check, colon and value, straight into the field the key
// matches. `filled` has one flag per descriptor field, and finish_object gets the flags at the end
// to deal with the fields that did not occur.
template <class R>
bool read_object_text(json::Lexer& lx, R& r, Error& err, int depth) {
  constexpr size_t N = field_count<R>();
  std::array<bool, N> filled{};
  bool first = true;
  if (!lx.read_items('}', err, [&](int c) {
        if (c == -1) {
          // `first` tells an end of text right after the opening brace from one after an earlier
          // member; the messages differ.
          err = lx.error(first ? "EOF while parsing an object" : "EOF while parsing a value");
          return false;
        }
        first = false;
        if (c != '"') { err = lx.peek_error("key must be a string"); return false; }
        std::string key;
        if (!lx.read_string(key, err)) return false;
        int idx = match_key<R>(key);
        // A repeat is refused before its value is read. Only keys that match a field are tracked,
        // so an unknown key may occur twice.
        if (idx >= 0 && filled[static_cast<size_t>(idx)]) {
          err = lx.with_position(duplicate_field(key));
          return false;
        }
        c = lx.peek_token();
        if (c == -1) { err = lx.error("EOF while parsing an object"); return false; }
        if (c != ':') { err = lx.peek_error("expected `:`"); return false; }
        lx.bump();
        // The value of an unknown key is dropped but still has to be read past, so a malformed one
        // fails the whole record.
        if (idx < 0) return lx.skip_value(err, depth + 1);
        bool ok = detail::with_field_at<R>(
            static_cast<size_t>(idx),
            [&](const auto& f) { return read_field(lx, r.*(f.member), err, depth + 1); },
            std::make_index_sequence<N>{});
        if (ok) filled[static_cast<size_t>(idx)] = true;
        return ok;
      }))
    return false;
  std::string text;
  if (!finish_object(r, filled, text)) { err = lx.with_position(std::move(text)); return false; }
  return true;
}

// A record may also be written as an array of its field values in declared order. Once `]` is met,
// the fields left over take their defaults, and the first without one is an error. With three
// fields of which only the last has a default, `[1,2]` is accepted, while `[1]` fails with length
// 1.
template <class R>
bool read_array_text(json::Lexer& lx, R& r, Error& err, int depth) {
  lx.bump();  // '['
  size_t count = 0;
  bool closed = false;
  // A `return` inside the fold leaves only the step for one field; this flag makes the later steps
  // do nothing after a failure.
  bool ok = true;
  std::apply(
      [&](const auto&... f) {
        ((ok ? (void)([&] {
           if (!closed) {
             int c = lx.peek_token();
             if (count > 0 && c != ']') {
               if (c == -1) { err = lx.error("EOF while parsing a list"); ok = false; return; }
               if (c != ',') { err = lx.peek_error("expected `,` or `]`"); ok = false; return; }
               lx.bump();
               c = lx.peek_token();
               if (c == ']') { err = lx.peek_error("trailing comma"); ok = false; return; }
             }
             if (c == ']') {
               lx.bump();
               closed = true;
             } else if (c == -1) {
               err = lx.error(count > 0 ? "EOF while parsing a value" : "EOF while parsing a list");
               ok = false;
               return;
             }
           }
           if (closed) {
             if (f.has_default) { r.*(f.member) = f.default_value; return; }
             err = lx.with_position(invalid_length(count, struct_with_elements_text<R>()));
             ok = false;
             return;
           }
           if (!read_field(lx, r.*(f.member), err, depth + 1)) { ok = false; return; }
           ++count;
         }())
             : (void)0),
         ...);
      },
      Descriptor<R>::fields());
  if (!ok) return false;
  // `closed` means the bracket came early and defaults filled the rest. Otherwise each field took
  // an element and the bracket is still due.
  if (closed) return true;
  int c = lx.peek_token();
  if (c == ']') { lx.bump(); return true; }
  if (c == -1) { err = lx.error("EOF while parsing a list"); return false; }
  if (c == ',') {
    lx.bump();
    if (lx.peek_token() == ']') { err = lx.peek_error("trailing comma"); return false; }
  }
  // One element too many ends here: for two fields, `[1,2,3]` is refused at the 3.
  err = lx.peek_error("trailing characters");
  return false;
}

// The depth is checked before the bracket is consumed, which bounds the recursion. It starts at 0,
// so kMaxDepth nested records pass and the next is refused.
template <class R>
bool read_record(json::Lexer& lx, R& r, Error& err, int depth) {
  int c = lx.peek_token();
  if (c == -1) { err = lx.error("EOF while parsing a value"); return false; }
  if ((c == '{' || c == '[') && depth >= json::kMaxDepth) {
    err = lx.peek_error("recursion limit exceeded");
    return false;
  }
  if (c == '{') return read_object_text(lx, r, err, depth);
  if (c == '[') return read_array_text(lx, r, err, depth);
  // The wrong kind of value is still read whole, so a syntax error inside it is reported ahead of
  // the type mismatch.
  json::Value v;
  if (!lx.read_value(v, err, depth)) return false;
  err = lx.with_position(invalid_type(v, struct_text<R>()));
  return false;
}

}  // namespace text_detail

template <class R>
Result<R> read_text(std::string_view text) {
  json::Lexer lx(text);
  R r{};
  Error err;
  if (!text_detail::read_record(lx, r, err, 0)) return err;
  if (lx.peek_token() != -1) return lx.peek_error("trailing characters");
  return r;
}

}  // namespace brevaan::records
