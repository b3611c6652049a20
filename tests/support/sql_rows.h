// The rows of one query as text, one string a row, its values joined by
// "|", for comparing what a database holds.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace brevaan::testing {

enum class RowValues {
  // Each value with its stored type: "NULL", "i:12", "r:1.5" (a REAL with
  // 17 significant digits, so two different doubles never print alike),
  // "t:text", "b:<size>" for a BLOB.
  Typed,
  // "NULL", and every other value as SQLite's own text of it.
  Plain,
};

// A statement that does not prepare adds a test failure and gives no rows.
std::vector<std::string> query_rows(sqlite3* db, const std::string& sql, RowValues values = RowValues::Typed);

}  // namespace brevaan::testing
