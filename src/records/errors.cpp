/*
 * Words the faults found while reading JSON into records, one fixed sentence per kind of fault.
 * Nothing here fails or keeps state; the caller supplies what it expected.
 */
#include "records/record.h"

namespace brevaan::records {

std::string invalid_type_text(std::string_view found, std::string_view expected) {
  std::string s = "invalid type: ";
  s += found;
  s += ", expected ";
  s += expected;
  return s;
}

// The found value is described by json::found_text: the number 5 gives "invalid type: integer `5`,
// expected " and then the expectation.
std::string invalid_type(const json::Value& found, std::string_view expected) {
  return invalid_type_text(json::found_text(found), expected);
}

std::string invalid_value(const json::Value& found, std::string_view expected) {
  std::string s = "invalid value: ";
  s += json::found_text(found);
  s += ", expected ";
  s += expected;
  return s;
}

std::string invalid_length(size_t count, std::string_view expected) {
  std::string s = "invalid length ";
  s += std::to_string(count);
  s += ", expected ";
  s += expected;
  return s;
}

std::string missing_field(std::string_view key) {
  std::string s = "missing field `";
  s += key;
  s += '`';
  return s;
}

std::string duplicate_field(std::string_view key) {
  std::string s = "duplicate field `";
  s += key;
  s += '`';
  return s;
}

}  // namespace brevaan::records
