// Generic JSON form of records. A record is a plain struct plus one
// descriptor (`Descriptor<R>`) listing its fields in declaration order; the
// code below walks that descriptor to write the record, match member names,
// read the object and array forms and lists, and report the first error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/json.h"
#include "records/result.h"

namespace brevaan::records {

// ------------------------------------------------------------ descriptors

template <class R, class M>
struct Field {
  // Written into JSON unescaped and compared byte for byte when reading. A view owns no text, so
  // the key must outlive the descriptor.
  std::string_view key;
  M R::*member;
  // When false, default_value is only a value-initialised filler that the readers never copy into
  // a record.
  bool has_default = false;
  M default_value{};
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
  return Field<R, M>{key, member, false, M{}};
}
template <class R, class M>
Field<R, M> field_with_default(std::string_view key, M R::*member, M value) {
  return Field<R, M>{key, member, true, std::move(value)};
}

// Specialised once per record: `static constexpr std::string_view name`,
// and `static const auto& fields()` returning a tuple of Field<>.
template <class R>
struct Descriptor;

// True once a Descriptor specialisation with a `name` exists: the primary template is only
// declared, so without one the expression is ill-formed and this version is chosen. The
// specialisation must be visible before the first use for R, because an instantiated trait does
// not change afterwards.
template <class R, class = void>
struct is_record : std::false_type {};
template <class R>
struct is_record<R, std::void_t<decltype(Descriptor<R>::name)>> : std::true_type {};

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T> struct is_vector<std::vector<T>> : std::true_type {};

// The call to fields() sits inside decltype and is not run, so the count is a compile-time
// constant even if fields() is not constexpr. The decay strips the const reference that
// tuple_size_v would not accept.
template <class R>
constexpr size_t field_count() {
  return std::tuple_size_v<std::decay_t<decltype(Descriptor<R>::fields())>>;
}

// ------------------------------------------------------------ error texts

std::string invalid_type(const json::Value& found, std::string_view expected);
std::string invalid_type_text(std::string_view found, std::string_view expected);
// Used for an integer of the right kind that does not fit the field's width; a value of the wrong
// kind gets invalid_type.
std::string invalid_value(const json::Value& found, std::string_view expected);
std::string invalid_length(size_t count, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

template <class R>
std::string struct_text() {
  return "struct " + std::string(Descriptor<R>::name);
}
template <class R>
std::string struct_with_elements_text() {
  constexpr size_t n = field_count<R>();
  return "struct " + std::string(Descriptor<R>::name) + " with " + std::to_string(n) +
         (n == 1 ? " element" : " elements");
}

// ------------------------------------------------------------ writing

template <class R> void write(std::string& out, const R& r);
// Declared ahead because writing is mutually recursive: a record writes its fields, and a field
// may be a record or a list of records.
template <class R> void write_list(std::string& out, const std::vector<R>& list);

namespace detail {

// Picks the writer at compile time from the exact field type. Types outside these branches, such
// as uint32_t or float, stop at the static_assert. A vector's elements must themselves be records,
// since write_list calls write for each.
template <class T>
void write_field_value(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    json::write_string(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    json::write_bool(out, v);
  } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, int32_t>) {
    json::write_i64(out, v);
  } else if constexpr (std::is_same_v<T, double>) {
    json::write_f64(out, v);
  } else if constexpr (is_optional<T>::value) {
    // An empty optional still gets its key, with null as the value, so the set of names written
    // does not depend on the data.
    if (v) write_field_value(out, *v);
    else out += "null";
  } else if constexpr (is_vector<T>::value) {
    write_list(out, v);
  } else {
    static_assert(is_record<T>::value, "unsupported field type");
    write(out, v);
  }
}

}  // namespace detail

// Appends the record's compact JSON object.
template <class R>
void write(std::string& out, const R& r) {
  out += '{';
  bool first = true;
  // The comma fold runs left to right, which gives declaration order; `first` decides whether a
  // comma precedes the key. Keys are appended raw, so they may not contain characters that JSON
  // needs escaped.
  std::apply(
      [&](const auto&... f) {
        ((out += first ? "\"" : ",\"", first = false, out.append(f.key), out += "\":",
          detail::write_field_value(out, r.*(f.member))),
         ...);
      },
      Descriptor<R>::fields());
  out += '}';
}

template <class R>
void write_list(std::string& out, const std::vector<R>& list) {
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    // Measured after the comma, so the difference is the first record's own length. With 11
    // records, an empty buffer at the start and a first record of 100 bytes, the size is 101 and
    // the reserve is 101 + 108 * 10 * 9 / 8 = 1316 bytes. It is only an estimate: longer records
    // later on still grow the string.
    size_t before = out.size();
    write(out, list[i]);
    // Size the buffer once from the first record instead of regrowing it.
    if (i == 0 && list.size() > 1) out.reserve(out.size() + (out.size() - before + 8) * (list.size() - 1) * 9 / 8);
  }
  out += ']';
}

template <class R>
std::string to_json(const R& r) {
  std::string out;
  write(out, r);
  return out;
}
template <class R>
std::string list_to_json(const std::vector<R>& list) {
  std::string out;
  write_list(out, list);
  return out;
}

// ------------------------------------------------------------ reading values

template <class R> Result<R> read_value(const json::Value& v);
template <class R> Result<std::vector<R>> read_list(const json::Value& v);

namespace detail {

// Converts one member value into a field; returns false with `err` set.
template <class T>
bool read_field_value(const json::Value& v, T& out, std::string& err);

inline bool read_text(const json::Value& v, std::string& out, std::string& err) {
  if (!v.is_string()) { err = invalid_type(v, "a string"); return false; }
  out = v.as_string();
  return true;
}
// Accepts only the integer kinds; a Float is refused as a wrong type even when it is whole. Int
// holds negatives and always fits, so only UInt needs a bound: 9223372036854775808 is an invalid
// value.
inline bool read_i64(const json::Value& v, int64_t& out, std::string& err) {
  if (v.kind() == json::Kind::Int) { out = v.as_int(); return true; }
  if (v.kind() == json::Kind::UInt) {
    if (v.as_uint() > static_cast<uint64_t>(INT64_MAX)) { err = invalid_value(v, "i64"); return false; }
    out = static_cast<int64_t>(v.as_uint());
    return true;
  }
  err = invalid_type(v, "i64");
  return false;
}
// Each kind needs one bound: Int is negative and can only be too low, UInt can only be too high.
// So 2147483648 is refused and -2147483648 passes.
inline bool read_i32(const json::Value& v, int32_t& out, std::string& err) {
  if (v.kind() == json::Kind::Int) {
    if (v.as_int() < INT32_MIN) { err = invalid_value(v, "i32"); return false; }
    out = static_cast<int32_t>(v.as_int());
    return true;
  }
  if (v.kind() == json::Kind::UInt) {
    if (v.as_uint() > static_cast<uint64_t>(INT32_MAX)) { err = invalid_value(v, "i32"); return false; }
    out = static_cast<int32_t>(v.as_uint());
    return true;
  }
  err = invalid_type(v, "i32");
  return false;
}
// Integers are accepted too, but beyond 2^53 they may round: 9007199254740993 becomes
// 9007199254740992.
inline bool read_f64(const json::Value& v, double& out, std::string& err) {
  if (!v.is_number()) { err = invalid_type(v, "f64"); return false; }
  out = v.as_double();
  return true;
}
inline bool read_bool(const json::Value& v, bool& out, std::string& err) {
  if (!v.is_bool()) { err = invalid_type(v, "a boolean"); return false; }
  out = v.as_bool();
  return true;
}

template <class T>
bool read_field_value(const json::Value& v, T& out, std::string& err) {
  if constexpr (std::is_same_v<T, std::string>) {
    return read_text(v, out, err);
  } else if constexpr (std::is_same_v<T, bool>) {
    return read_bool(v, out, err);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return read_i64(v, out, err);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return read_i32(v, out, err);
  } else if constexpr (std::is_same_v<T, double>) {
    return read_f64(v, out, err);
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) { out.reset(); return true; }
    // Read into a temporary so that a failed read leaves `out` as it was.
    typename T::value_type inner{};
    if (!read_field_value(v, inner, err)) return false;
    out = std::move(inner);
    return true;
  } else if constexpr (is_vector<T>::value) {
    // The nested error text is passed up unchanged, with no field name or element index added.
    auto r = read_list<typename T::value_type>(v);
    if (!r) { err = r.error(); return false; }
    out = std::move(r).value();
    return true;
  } else {
    static_assert(is_record<T>::value, "unsupported field type");
    auto r = read_value<T>(v);
    if (!r) { err = r.error(); return false; }
    out = std::move(r).value();
    return true;
  }
}

// Only finish_object asks this. In the array form a missing optional element without a default is
// an error.
template <class T>
constexpr bool is_required() {
  return !is_optional<T>::value;
}

// Calls f(field) for the field at index i.
template <class R, class F, size_t... Is>
bool with_field_at(size_t i, F&& f, std::index_sequence<Is...>) {
  const auto& fs = Descriptor<R>::fields();
  // The fields have different types, so a runtime index cannot pick one directly; the fold
  // compares it with each constant index and stops at the match. f must compile for every field
  // type. An index outside the range returns false without calling f.
  bool result = false;
  (void)((i == Is ? (result = f(std::get<Is>(fs)), true) : false) || ...);
  return result;
}

template <class R, size_t... Is>
int match_key_impl(std::string_view name, std::index_sequence<Is...>) {
  const auto& fs = Descriptor<R>::fields();
  // The fold stops at the first match, so if a descriptor listed one key twice, the later field
  // would never be filled by name.
  int found = -1;
  (void)((std::get<Is>(fs).key == name ? (found = static_cast<int>(Is), true) : false) || ...);
  return found;
}

}  // namespace detail

// Index of the field whose key equals `name` byte for byte, or -1 (skip).
template <class R>
int match_key(std::string_view name) {
  return detail::match_key_impl<R>(name, std::make_index_sequence<field_count<R>()>{});
}

// Checks the required fields in declaration order after the members were read;
// fills defaults. Returns the first missing one's error text, or empty.
template <class R>
bool finish_object(R& r, const std::array<bool, field_count<R>()>& filled, std::string& err) {
  // After the first missing field the remaining steps are skipped, so later defaults are not
  // filled and the record must be discarded.
  bool ok = true;
  size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        ((ok ? (void)([&] {
           using M = std::decay_t<decltype(r.*(f.member))>;
           // Defaults apply to absent members only. An explicit null counts as filled: it empties
           // an optional field and was already refused for other types.
           if (!filled[i]) {
             if (f.has_default) r.*(f.member) = f.default_value;
             else if (detail::is_required<M>()) { err = missing_field(f.key); ok = false; }
           }
           ++i;
         }())
             : (void)0),
         ...);
      },
      Descriptor<R>::fields());
  return ok;
}

// Members come in the order of their name bytes, so with two bad values the one whose name sorts
// first is reported, whatever the declaration order. Missing fields are looked for only after
// every present member was read.
template <class R>
Result<R> read_object(const json::Object& members) {
  constexpr size_t N = field_count<R>();
  // An absent optional without a default keeps whatever this initialisation gives it.
  R r{};
  std::array<bool, N> filled{};
  std::string err;
  for (const auto& member : members) {
    const std::string& name = member.first;
    const json::Value& value = member.second;
    int idx = match_key<R>(name);
    // Unknown names are skipped without looking at their value.
    if (idx < 0) continue;
    if (filled[static_cast<size_t>(idx)]) return Error{duplicate_field(name)};
    bool ok = detail::with_field_at<R>(
        static_cast<size_t>(idx),
        [&](const auto& f) { return detail::read_field_value(value, r.*(f.member), err); },
        std::make_index_sequence<N>{});
    if (!ok) return Error{std::move(err)};
    filled[static_cast<size_t>(idx)] = true;
  }
  if (!finish_object(r, filled, err)) return Error{std::move(err)};
  return r;
}

// Matches elements to fields by position, so only trailing fields can be left out, and each of
// those needs a default. With three fields, no defaults and two elements, the error has length 2
// and expects "with 3 elements"; that number is the full field count even when some have defaults.
template <class R>
Result<R> read_array(const json::Array& elements) {
  constexpr size_t N = field_count<R>();
  R r{};
  std::string err;
  bool ok = true;
  size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        ((ok ? (void)([&] {
           if (i >= elements.size()) {
             if (f.has_default) r.*(f.member) = f.default_value;
             else { err = invalid_length(elements.size(), struct_with_elements_text<R>()); ok = false; }
           } else if (!detail::read_field_value(elements[i], r.*(f.member), err)) {
             ok = false;
           }
           ++i;
         }())
             : (void)0),
         ...);
      },
      Descriptor<R>::fields());
  if (!ok) return Error{std::move(err)};
  // Checked last, so a bad element among the first N is reported before the surplus.
  if (elements.size() > N) return Error{invalid_length(elements.size(), "fewer elements in array")};
  return r;
}

// Object form, array form, or the invalid-type error "struct <Name>".
template <class R>
Result<R> read_value(const json::Value& v) {
  if (v.is_object()) return read_object<R>(v.as_object());
  if (v.is_array()) return read_array<R>(v.as_array());
  return Error{invalid_type(v, struct_text<R>())};
}

// Null is refused like any other non-array; an empty list has to be given as []. The first bad
// element ends the reading and no partial list is returned.
template <class R>
Result<std::vector<R>> read_list(const json::Value& v) {
  if (!v.is_array()) return Error{invalid_type(v, "a sequence")};
  std::vector<R> out;
  out.reserve(v.as_array().size());
  for (const auto& e : v.as_array()) {
    auto r = read_value<R>(e);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(r).value());
  }
  return out;
}

}  // namespace brevaan::records
