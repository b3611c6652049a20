/*
 * Reads typed values out of the current row of a SQLite statement and words each refusal with the
 * stored type, column index and name. The strict accessors check index and stored type before
 * fetching, because SQLite's column calls would otherwise convert the value silently. The lenient
 * ones run a strict one and drop its error. A Row keeps just the statement pointer and column
 * count, so it shows whichever row the latest step reached, and step must have answered 1 before a
 * value is read.
 */
#include "database/rows.h"

#include <sqlite3.h>

#include <cstring>

#include "records/json.h"

namespace brevaan::db {

namespace {

const char* type_name(int t) {
  switch (t) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}


}  // namespace

Row::Row(sqlite3_stmt* stmt) : stmt_(stmt), count_(sqlite3_column_count(stmt)) {}

// The view points at memory SQLite owns, so it must not outlive the statement.
std::string_view Row::column_name(int i) const {
  const char* name = i >= 0 && i < count_ ? sqlite3_column_name(stmt_, i) : nullptr;
  return name ? std::string_view(name) : std::string_view();
}

// SQLite leaves reading a column outside the result undefined, so the accessors ask here first.
Status Row::check_index(int i) const {
  if (i < 0 || i >= count_) return Error{"invalid column index " + std::to_string(i)};
  return ok_status();
}

Error Row::type_failure(int i) const {
  const char* name = sqlite3_column_name(stmt_, i);
  return Error{std::string("wrong column type ") + type_name(sqlite3_column_type(stmt_, i)) + " at index " +
               std::to_string(i) + " (" + (name ? name : "?") + ")"};
}

// Callers have already checked the index and the TEXT type. The text is fetched before its byte
// count, so that the count belongs to the UTF-8 form.
Result<std::string> Row::utf8_text(int i) const {
  const auto* p = sqlite3_column_text(stmt_, i);
  const size_t n = static_cast<size_t>(sqlite3_column_bytes(stmt_, i));
  if (!p) return std::string();
  size_t bad = json::utf8_fault(std::string_view(reinterpret_cast<const char*>(p), n));
  if (bad != std::string::npos) {
    const char* name = sqlite3_column_name(stmt_, i);
    return Error{"invalid UTF-8 in TEXT at index " + std::to_string(i) + " (" + (name ? name : "?") +
                 "): invalid byte at offset " + std::to_string(bad)};
  }
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::optional<std::string_view> Row::stored_text(int i) const {
  if (i < 0 || i >= count_ || sqlite3_column_type(stmt_, i) != SQLITE_TEXT) return std::nullopt;
  const auto* p = sqlite3_column_text(stmt_, i);
  if (!p) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
}

Result<std::string> Row::text(int i) const {
  if (auto c = check_index(i); !c) return std::move(c).take_error();
  if (sqlite3_column_type(stmt_, i) != SQLITE_TEXT) return type_failure(i);
  return utf8_text(i);
}

Result<OptText> Row::opt_text(int i) const {
  if (auto c = check_index(i); !c) return std::move(c).take_error();
  int t = sqlite3_column_type(stmt_, i);
  if (t == SQLITE_NULL) return OptText{};
  if (t != SQLITE_TEXT) return type_failure(i);
  auto s = utf8_text(i);
  if (!s) return std::move(s).take_error();
  return OptText(std::move(s).value());
}

Result<OptText> Row::nonempty_opt_text(int i) const {
  auto r = opt_text(i);
  // The three tests peel one layer each: the read succeeded, a value is present, the value is
  // empty. A failure or a NULL passes on unchanged.
  if (r && *r && (*r)->empty()) return OptText{};
  return r;
}

Result<int64_t> Row::int64(int i) const {
  if (auto c = check_index(i); !c) return std::move(c).take_error();
  if (sqlite3_column_type(stmt_, i) != SQLITE_INTEGER) return type_failure(i);
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, i));
}

Result<int32_t> Row::int32(int i) const {
  auto v = int64(i);
  if (!v) return std::move(v).take_error();
  // 2147483647 passes and 2147483648 fails; the check comes before the cast, which would otherwise
  // change the value.
  if (*v < INT32_MIN || *v > INT32_MAX) {
    return Error{"integer " + std::to_string(*v) + " out of range at index " + std::to_string(i)};
  }
  return static_cast<int32_t>(*v);
}

Result<std::optional<int32_t>> Row::opt_int32(int i) const {
  if (auto c = check_index(i); !c) return std::move(c).take_error();
  // NULL is answered here because int32 would refuse it as a wrong type.
  if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::optional<int32_t>{};
  auto v = int32(i);
  if (!v) return std::move(v).take_error();
  return std::optional<int32_t>(*v);
}

Result<std::optional<int64_t>> Row::opt_int64(int i) const {
  if (auto c = check_index(i); !c) return std::move(c).take_error();
  if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::optional<int64_t>{};
  auto v = int64(i);
  if (!v) return std::move(v).take_error();
  return std::optional<int64_t>(*v);
}

Result<double> Row::real(int i) const {
  if (auto c = check_index(i); !c) return std::move(c).take_error();
  int t = sqlite3_column_type(stmt_, i);
  if (t == SQLITE_FLOAT) return sqlite3_column_double(stmt_, i);
  // A whole number may be stored as INTEGER, so a stored 3 reads as 3.0. Beyond 2^53 the
  // conversion may round.
  if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, i));
  return type_failure(i);
}

Result<bool> Row::boolean(int i) const {
  auto v = int64(i);
  if (!v) return std::move(v).take_error();
  return *v != 0;
}

// An empty TEXT stays present here; lenient_nonempty_text turns that into absent as well.
OptText Row::lenient_text(int i) const {
  auto r = opt_text(i);
  if (!r) return std::nullopt;
  return std::move(r).value();
}

OptText Row::lenient_nonempty_text(int i) const {
  auto r = lenient_text(i);
  if (r && r->empty()) return std::nullopt;
  return r;
}

// A stored 3000000000 fails the range check in int32 and so reads as absent, not as a truncated
// number.
std::optional<int32_t> Row::lenient_int32(int i) const {
  auto r = opt_int32(i);
  if (!r) return std::nullopt;
  return *r;
}

std::optional<int64_t> Row::lenient_int64(int i) const {
  auto r = opt_int64(i);
  if (!r) return std::nullopt;
  return *r;
}

bool Row::lenient_bool(int i) const {
  auto r = boolean(i);
  return r && *r;
}

namespace detail {

Result<int> step(Statement& stmt) {
  int rc = sqlite3_step(stmt.raw());
  if (rc == SQLITE_ROW) return 1;
  if (rc == SQLITE_DONE) return 0;
  // The text is built at once, since the connection holds the error of its most recent call only.
  return Error{failure_text(sqlite3_db_handle(stmt.raw()), sqlite3_sql(stmt.raw()) ? sqlite3_sql(stmt.raw()) : "")};
}

}  // namespace detail

// A statement that yields no row fails with kNoRowText and does not count as 0; a plain SELECT
// COUNT(*) yields one row even for an empty table.
Result<int64_t> query_count(Connection& conn, std::string_view sql) {
  return query_single_row(conn, sql, {}, read_int64_col0);
}

}  // namespace brevaan::db
