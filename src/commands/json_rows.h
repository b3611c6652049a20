// A list answer written straight from the rows of a query.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "base/large_buffer.h"
#include "database/rows.h"
#include "database/sqlite.h"
#include "dispatch/command_table.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

// The rows of `sql` as one JSON array: each row is read into its record by
// `reader` (a Row -> Result<record>) and written at once, so no list of
// records is held and the text grows in one piece (`reserve` bytes ahead,
// readied for writing when they are many).
// The first failing row or step fails the whole answer.
template <class Reader>
Result<shell::JsonText> rows_as_json(db::Connection& conn, std::string_view sql, const db::Params& params,
                                     Reader&& reader, std::size_t reserve = 0) {
  shell::JsonText out;
  out.text.reserve(reserve);
  ready_large_buffer(out.text.data(), out.text.capacity());
  out.text += '[';
  bool first = true;
  auto rows = db::collect_rows(conn, sql, params, [&](const db::Row& row) -> Status {
    auto record = reader(row);
    if (!record) return std::move(record).take_error();
    if (!first) out.text += ',';
    first = false;
    records::write(out.text, *record);
    return ok_status();
  });
  if (!rows) return std::move(rows).take_error();
  out.text += ']';
  return out;
}

}  // namespace brevaan
