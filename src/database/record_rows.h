// Records read from rows by their descriptors: column i fills field i, in
// the record's declared order. The reading of a field follows its type;
// only optional text columns have a choice, and that choice is what sets the
// strict readers apart from the lenient ones:
//
//   read_record_row<R>          optional columns may be NULL; everything strict
//   read_lenient_record_row<R>  optional text and optional int32 lenient (NULL
//                               or a wrong stored type reads as absent);
//                               everything else strict
//   read_line_row<L>            a document line for the lists: id, parent id
//                               and created_at must be present texts
//   read_lenient_line_row<L>    a document line for the PDFs: id, parent id
//                               and created_at lenient
//
// The SELECT lists the record's columns in declared order:
//
//   db::collect_rows(conn, "SELECT id, expense_id, description, quantity, unit_price, vat_rate, "
//                          "total, created_at FROM expense_lines WHERE expense_id = ?",
//                    {id}, db::read_line_row<ExpenseLine>);
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/rows.h"
#include "records/records.h"

namespace brevaan::db {

// How a row reader takes the optional columns.
enum class OptionalText {
  Nullable,  // NULL is absent, a value of the column's type present, any other stored type fails
  Required,  // optional text must be a present text
  Lenient,   // a value of the column's type is present, anything else absent
};

// A look at each row a descriptor reader is about to read: the record's name,
// its field keys in declared order and the row, whose column names the test of
// the record shapes holds to those keys. Unset in the program.
using RowShapeWatch = void (*)(std::string_view record, const std::vector<std::string_view>& keys, const Row& row);
inline std::atomic<RowShapeWatch> row_shape_watch{nullptr};

namespace detail {

template <OptionalText Opt, class T>
void scan_field(RowScan& s, int i, T& out) {
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if constexpr (Opt == OptionalText::Nullable) s.opt_text(i, out);
    else if constexpr (Opt == OptionalText::Required) s.text(i, out);
    else s.lenient_text(i, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    s.text(i, out);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    s.int64(i, out);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    s.int32(i, out);
  } else if constexpr (std::is_same_v<T, std::optional<int32_t>>) {
    if constexpr (Opt == OptionalText::Lenient) s.lenient_int32(i, out);
    else s.opt_int32(i, out);
  } else if constexpr (std::is_same_v<T, std::optional<int64_t>>) {
    if constexpr (Opt == OptionalText::Lenient) s.lenient_int64(i, out);
    else s.opt_int64(i, out);
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    std::optional<int64_t> v;
    s.opt_int64(i, v);
    out = v ? std::optional<bool>(*v != 0) : std::nullopt;
  } else if constexpr (std::is_same_v<T, double>) {
    s.real(i, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    s.boolean(i, out);
  } else {
    static_assert(sizeof(T) == 0, "field type has no column kind");
  }
}

template <class R>
std::vector<std::string_view> field_keys() {
  return std::apply([](const auto&... f) { return std::vector<std::string_view>{f.key...}; },
                    records::Descriptor<R>::fields());
}

template <OptionalText Opt, class R>
Result<R> read_described_row(const Row& row) {
  if (RowShapeWatch watch = row_shape_watch.load(std::memory_order_relaxed))
    watch(records::Descriptor<R>::name, field_keys<R>(), row);
  R r{};
  RowScan s(row);
  int i = 0;
  std::apply([&](const auto&... f) { (scan_field<Opt>(s, i++, r.*(f.member)), ...); },
             records::Descriptor<R>::fields());
  return s.finish(std::move(r));
}

template <class T> struct is_document_line : std::false_type {};
template <class K> struct is_document_line<DocumentLine<K>> : std::true_type {};

}  // namespace detail

template <class R>
Result<R> read_record_row(const Row& row) {
  return detail::read_described_row<OptionalText::Nullable, R>(row);
}

template <class R>
Result<R> read_lenient_record_row(const Row& row) {
  return detail::read_described_row<OptionalText::Lenient, R>(row);
}

template <class L>
Result<L> read_line_row(const Row& row) {
  static_assert(detail::is_document_line<L>::value, "a document line");
  return detail::read_described_row<OptionalText::Required, L>(row);
}

template <class L>
Result<L> read_lenient_line_row(const Row& row) {
  static_assert(detail::is_document_line<L>::value, "a document line");
  return detail::read_described_row<OptionalText::Lenient, L>(row);
}

}  // namespace brevaan::db
