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
// With `rows`, how many rows the statement gives, the text is sized by what
// its first rows take instead, `reserve` only the guess for those: a guess
// too small for the whole list would double its text once it is nearly
// written (both copies resident at that moment), and each field a record
// gains makes a fixed guess smaller.
// The first failing row or step fails the whole answer.
template <class Reader>
Result<shell::JsonText> rows_as_json(db::Connection& conn, std::string_view sql, const db::Params& params,
                                     Reader&& reader, std::size_t reserve = 0, std::size_t rows = 0) {
  constexpr std::size_t kSample = 64;
  const bool sized_by_sample = rows > 4 * kSample;
  shell::JsonText out;
  out.text.reserve(sized_by_sample ? reserve / rows * kSample : reserve);
  if (!sized_by_sample) ready_large_buffer(out.text.data(), out.text.capacity());
  out.text += '[';
  bool first = true;
  std::size_t written = 0;
  auto all = db::collect_rows(conn, sql, params, [&](const db::Row& row) -> Status {
    auto record = reader(row);
    if (!record) return std::move(record).take_error();
    if (!first) out.text += ',';
    first = false;
    records::write(out.text, *record);
    if (sized_by_sample && ++written == kSample) {
      // The rest at the sample's own size and an eighth more; the block
      // allocated now is many times the sample's, so it is the size asked.
      const std::size_t each = out.text.size() / kSample + 1;
      out.text.reserve(out.text.size() + (rows - kSample) * each * 9 / 8 + 2);
      ready_large_buffer(out.text.data(), out.text.capacity());
    }
    return ok_status();
  });
  if (!all) return std::move(all).take_error();
  out.text += ']';
  return out;
}

}  // namespace brevaan
