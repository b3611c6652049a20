// Reading query results: the column kinds, the row scanner the readers are
// written with, and the two ways a query is run — `collect_rows` for a list,
// `query_single_row` (and `query_count`) for one row.
//
// A reader reads its columns by zero-based index, in ascending order, and the
// first failing column ends the row:
//
//   Result<Foo> read_foo_row(const db::Row& row) {
//     Foo f;
//     db::RowScan s(row);
//     s.text(0, f.id);
//     s.opt_text(1, f.note);
//     s.int64(2, f.amount);
//     return s.finish(std::move(f));
//   }
//
// Once a column has failed, the scanner reads nothing more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/sqlite.h"
#include "records/result.h"

namespace brevaan::db {

using OptText = std::optional<std::string>;

// The current row of a running statement. Every accessor checks the stored
// type; the failure texts name the stored type, the column index and the
// column's name as the query labels it.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt);

  int column_count() const { return count_; }
  // The column's name as the query labels it ("" for an index it lacks).
  std::string_view column_name(int i) const;

  // Strict kinds.
  Result<std::string> text(int i) const;             // TEXT; NULL and others fail
  Result<OptText> opt_text(int i) const;             // TEXT or NULL (absent)
  Result<OptText> nonempty_opt_text(int i) const;    // as opt_text; empty TEXT is absent
  Result<int64_t> int64(int i) const;                // INTEGER only
  Result<int32_t> int32(int i) const;                // INTEGER in 32-bit range
  Result<std::optional<int32_t>> opt_int32(int i) const;
  Result<std::optional<int64_t>> opt_int64(int i) const;
  Result<double> real(int i) const;                  // REAL or INTEGER
  Result<bool> boolean(int i) const;                 // INTEGER: 0 false, else true

  // A TEXT column's bytes as stored, unchecked, valid until the next step;
  // nothing for any other type or a bad index.
  std::optional<std::string_view> stored_text(int i) const;

  // Lenient kinds: every fault (NULL, a wrong type, bad UTF-8, a bad index)
  // gives the absent value and is not reported.
  OptText lenient_text(int i) const;
  OptText lenient_nonempty_text(int i) const;
  std::optional<int32_t> lenient_int32(int i) const;
  std::optional<int64_t> lenient_int64(int i) const;
  bool lenient_bool(int i) const;                    // false unless a non-zero INTEGER

 private:
  Status check_index(int i) const;
  Error type_failure(int i) const;
  Result<std::string> utf8_text(int i) const;

  sqlite3_stmt* stmt_;
  int count_;
};

// Reads columns into fields, stopping at the first failure.
class RowScan {
 public:
  explicit RowScan(const Row& row) : row_(row) {}

  void text(int i, std::string& out) { take(row_.text(i), out, i); }
  void opt_text(int i, OptText& out) { take(row_.opt_text(i), out, i); }
  void nonempty_opt_text(int i, OptText& out) { take(row_.nonempty_opt_text(i), out, i); }
  void int64(int i, int64_t& out) { take(row_.int64(i), out, i); }
  void int32(int i, int32_t& out) { take(row_.int32(i), out, i); }
  void opt_int32(int i, std::optional<int32_t>& out) { take(row_.opt_int32(i), out, i); }
  void opt_int64(int i, std::optional<int64_t>& out) { take(row_.opt_int64(i), out, i); }
  void real(int i, double& out) { take(row_.real(i), out, i); }
  void boolean(int i, bool& out) { take(row_.boolean(i), out, i); }

  void lenient_text(int i, OptText& out) { if (ok()) out = row_.lenient_text(i); }
  void lenient_nonempty_text(int i, OptText& out) { if (ok()) out = row_.lenient_nonempty_text(i); }
  void lenient_int32(int i, std::optional<int32_t>& out) { if (ok()) out = row_.lenient_int32(i); }
  void lenient_int64(int i, std::optional<int64_t>& out) { if (ok()) out = row_.lenient_int64(i); }
  void lenient_bool(int i, bool& out) { if (ok()) out = row_.lenient_bool(i); }

  // A strict text column into an optional field (always present on success).
  void text(int i, OptText& out) {
    if (!ok()) return;
    std::string s;
    text(i, s);
    if (ok()) out = std::move(s);
  }

  bool ok() const { return !error_; }

  template <class T>
  Result<T> finish(T value) {
    if (error_) return std::move(*error_);
    return value;
  }

 private:
  template <class T, class U>
  void take(Result<T>&& r, U& out, int) {
    if (error_) return;
    if (!r) { error_ = std::move(r).take_error(); return; }
    out = std::move(r).value();
  }

  const Row& row_;
  std::optional<Error> error_;
};

// The no-row failure of a single-row read.
inline constexpr const char* kNoRowText = "Query returned no rows";

// `r`, with the no-row failure of a single-row read answered as `not_found`
// (the command's own words for the record it did not find); any other
// failure stays as it is.
template <class T>
Result<T> or_not_found(Result<T> r, const char* not_found) {
  if (!r && r.error() == kNoRowText) return Error{not_found};
  return r;
}

namespace detail {
template <class R> struct result_value;
template <class T> struct result_value<Result<T>> { using type = T; };
template <class Reader>
using reader_value_t = typename result_value<std::decay_t<std::invoke_result_t<Reader, const Row&>>>::type;

// Steps once: 1 on a row, 0 when done, or the step failure.
Result<int> step(Statement& stmt);
}  // namespace detail

// Steps `stmt` to its end through `reader` (a callable Row -> Result<T>) after
// binding `params`; every row's value in order, or the first failure (never
// a partial list). The statement is reset either way.
template <class Reader>
Result<std::vector<detail::reader_value_t<Reader>>> collect_rows(Statement& stmt, const Params& params,
                                                                 Reader&& reader) {
  using T = detail::reader_value_t<Reader>;
  if (auto b = stmt.bind(params); !b) {
    stmt.reset();
    return std::move(b).take_error();
  }
  std::vector<T> out;
  Row row(stmt.raw());
  for (;;) {
    auto s = detail::step(stmt);
    if (!s) {
      stmt.reset();
      return std::move(s).take_error();
    }
    if (*s == 0) break;
    auto v = reader(row);
    if (!v) {
      stmt.reset();
      return std::move(v).take_error();
    }
    out.push_back(std::move(v).value());
  }
  stmt.reset();
  return out;
}

// Prepares `sql` on the connection and collects it.
template <class Reader>
Result<std::vector<detail::reader_value_t<Reader>>> collect_rows(Connection& conn, std::string_view sql,
                                                                 const Params& params, Reader&& reader) {
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  return collect_rows(*stmt, params, std::forward<Reader>(reader));
}

// Prepares, binds, steps once and reads the first row; the prepare,
// parameter-count, step, no-row or the reader's failure otherwise.
template <class Reader>
Result<detail::reader_value_t<Reader>> query_single_row(Connection& conn, std::string_view sql,
                                                       const Params& params, Reader&& reader) {
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (auto b = stmt->bind(params); !b) {
    stmt->reset();
    return std::move(b).take_error();
  }
  auto s = detail::step(*stmt);
  if (!s) {
    stmt->reset();
    return std::move(s).take_error();
  }
  if (*s == 0) {
    stmt->reset();
    return Error{kNoRowText};
  }
  Row row(stmt->raw());
  auto v = reader(row);
  stmt->reset();
  return v;
}

// A statement without parameters whose column 0 is read as int64.
Result<int64_t> query_count(Connection& conn, std::string_view sql);

// Column 0 as int64 / text, for the one-value readers.
inline Result<int64_t> read_int64_col0(const Row& r) { return r.int64(0); }
inline Result<std::string> read_text_col0(const Row& r) { return r.text(0); }
inline Result<OptText> read_opt_text_col0(const Row& r) { return r.opt_text(0); }

// Two text columns into any struct of two text members.
template <class T, std::string T::*A, std::string T::*B>
Result<T> read_two_texts(const Row& row) {
  T v;
  RowScan s(row);
  s.text(0, v.*A);
  s.text(1, v.*B);
  return s.finish(std::move(v));
}

// Column 0 of the one row of `sql`: int64, text, or text that may be NULL.
inline Result<int64_t> query_single_int64(Connection& conn, std::string_view sql, const Params& params) {
  return query_single_row(conn, sql, params, read_int64_col0);
}
inline Result<std::string> query_single_text(Connection& conn, std::string_view sql, const Params& params) {
  return query_single_row(conn, sql, params, read_text_col0);
}
inline Result<OptText> query_single_opt_text(Connection& conn, std::string_view sql, const Params& params) {
  return query_single_row(conn, sql, params, read_opt_text_col0);
}

}  // namespace brevaan::db
