// The JSON shape of every record as its descriptor gives it: the keys in
// declared order and the type of each. `brevaan-invoke --list-records` prints
// it, and the web application's contract test holds its record interfaces to
// it.
#pragma once

#include <string>

namespace brevaan::records {

// A JSON array sorted by record name of
//   {"name": "Invoice", "fields": [{"key": "id", "type": "text"}, …]}
// where a type is "text", "optional text", "i64", "i32", "optional i32",
// "f64", "boolean", a record's name, "optional " and a record's name, or
// "list of " and a record's name.
std::string record_shapes_json();

}  // namespace brevaan::records
