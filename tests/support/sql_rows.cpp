/*
 * Runs one SQL text and turns its result into strings. query_rows prepares the statement, steps
 * through the rows and hands each column to typed_value or plain_value, as the caller asked.
 */
#include "support/sql_rows.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brevaan::testing {

namespace {

std::string typed_value(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return "NULL";
    case SQLITE_INTEGER: return "i:" + std::to_string(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: {
      std::ostringstream os;
      os.precision(17);
      os << sqlite3_column_double(st, i);
      return "r:" + os.str();
    }
    case SQLITE_TEXT: return "t:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
    default: return "b:" + std::to_string(sqlite3_column_bytes(st, i));
  }
}

std::string plain_value(sqlite3_stmt* st, int i) {
  // SQLite hands back a null pointer as the text of a NULL, and a std::string cannot be built from
  // one, so NULL is answered before the text is read.
  if (sqlite3_column_type(st, i) == SQLITE_NULL) return "NULL";
  return reinterpret_cast<const char*>(sqlite3_column_text(st, i));
}

}  // namespace

std::vector<std::string> query_rows(sqlite3* db, const std::string& sql, RowValues values) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  // On a failed prepare SQLite leaves st null, so the early return has nothing to finalize.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    return out;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string line;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i) line += '|';
      line += values == RowValues::Typed ? typed_value(st, i) : plain_value(st, i);
    }
    out.push_back(line);
  }
  sqlite3_finalize(st);
  return out;
}

}  // namespace brevaan::testing
