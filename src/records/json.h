// The JSON value model of the command channel, its parser and the low-level
// writer pieces every record writer uses.
//
// Numbers are held as one of three kinds: a non-negative integer (u64), a
// negative integer (i64) or a double. "-0" is the double negative zero; an
// integer beyond both integer ranges is a double. Objects keep their members
// sorted by the bytes of their names, each name once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/result.h"

namespace brevaan::json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;  // sorted by name bytes, names unique

enum class Kind { Null, Bool, UInt, Int, Float, String, Array, Object };

class Value {
 public:
  Value() = default;  // null
  Value(std::nullptr_t) {}  // NOLINT
  Value(bool b) : kind_(Kind::Bool), b_(b) {}  // NOLINT
  // Integers: non-negative values become UInt, negative ones Int.
  Value(int v) : Value(static_cast<int64_t>(v)) {}  // NOLINT
  Value(int64_t v);  // NOLINT
  Value(uint64_t v) : kind_(Kind::UInt), u_(v) {}  // NOLINT
  Value(double d) : kind_(Kind::Float), d_(d) {}  // NOLINT
  Value(std::string s);  // NOLINT
  Value(std::string_view s) : Value(std::string(s)) {}  // NOLINT
  Value(const char* s) : Value(std::string(s)) {}  // NOLINT
  Value(Array a);  // NOLINT
  // Takes members in any order; sorts them and keeps the last of equal names.
  static Value object(Object members);
  static Value array(Array elements) { return Value(std::move(elements)); }

  Value(const Value& o);
  Value(Value&& o) noexcept;
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept;
  ~Value();

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }
  bool is_number() const { return kind_ == Kind::UInt || kind_ == Kind::Int || kind_ == Kind::Float; }
  bool is_integer() const { return kind_ == Kind::UInt || kind_ == Kind::Int; }

  bool as_bool() const { return b_; }
  uint64_t as_uint() const { return u_; }
  int64_t as_int() const { return i_; }  // only for Kind::Int (negative)
  double as_double() const;  // any number kind, converted to the nearest double
  const std::string& as_string() const { return *s_; }
  const Array& as_array() const { return *a_; }
  Array& as_array() { return *a_; }
  const Object& as_object() const { return *o_; }

  // Object lookup by name (binary search); nullptr when absent or not an object.
  const Value* find(std::string_view name) const;
  // Sets a member of an object, keeping the order; turns null into an object.
  void set(std::string name, Value v);

  bool operator==(const Value& o) const;

 private:
  void destroy();
  void copy_from(const Value& o);
  void move_from(Value&& o) noexcept;

  Kind kind_ = Kind::Null;
  union {
    bool b_;
    uint64_t u_;
    int64_t i_;
    double d_;
    std::string* s_;
    Array* a_;
    Object* o_;
  };
};

// Deepest nesting of arrays and objects the parser accepts.
inline constexpr int kMaxDepth = 128;

// Parses one JSON text (blanks around it allowed). Errors read like
// "expected value at line 1 column 1".
Result<Value> parse(std::string_view text);

// Compact JSON text of a value (members in their held order).
std::string to_string(const Value& v);
void write_value(std::string& out, const Value& v);

// Writer pieces shared by every record writer.
void write_string(std::string& out, std::string_view s);  // escapes; bad UTF-8 becomes U+FFFD
void write_i64(std::string& out, int64_t v);
void write_u64(std::string& out, uint64_t v);
void write_f64(std::string& out, double v);  // shortest round-trip text; non-finite as null
inline void write_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and
// values above U+10FFFF included), or std::string_view::npos when all is valid.
size_t utf8_fault(std::string_view s);

// The text a 64-bit float is written as, for finite values ("21.0", "1e+16", "-0.0").
std::string format_f64(double v);

// The "found" text of a value in decoding errors: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string found_text(const Value& v);
std::string found_string(std::string_view s);  // "string \"...\"" with debug escapes

}  // namespace brevaan::json
