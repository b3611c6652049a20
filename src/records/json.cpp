/*
 * Reads JSON text into a tree of Values, writes such a tree back as text, and words single values
 * for error messages. parse drives a Lexer whose cursor p_ moves forward through the text:
 * read_value picks a reader by the next token, and arrays and objects call it again one level
 * deeper. A reader that fails sets err and returns false, and its callers pass that up unchanged.
 * Objects stay sorted by name without duplicates, which lookup and comparison rely on. Reading and
 * writing check UTF-8 with the same utf8_sequence.
 */
#include "records/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "records/lexer.h"

namespace brevaan::json {

// ---------------------------------------------------------------- Value

Value::Value(int64_t v) {
  // A non-negative number is stored as UInt, the kind read_number gives it too. operator==
  // compares kinds first, so without this a 5 set from code would differ from a parsed 5.
  if (v >= 0) { kind_ = Kind::UInt; u_ = static_cast<uint64_t>(v); }
  else { kind_ = Kind::Int; i_ = v; }
}
Value::Value(std::string s) : kind_(Kind::String), s_(new std::string(std::move(s))) {}
Value::Value(Array a) : kind_(Kind::Array), a_(new Array(std::move(a))) {}

// Sorts the members by name and drops duplicates, which find and set need for their binary search.
// Both sorts are stable: equal names keep the order they were given in, so the last one given is
// the one that survives.
Value Value::object(Object members) {
  auto less = [](const Member& a, const Member& b) { return a.first < b.first; };
  if (members.size() <= 24) {
    // Small objects: a stable insertion sort in place.
    for (size_t i = 1; i < members.size(); ++i) {
      // Already in place: skips the moves, so input that arrives sorted costs one comparison per
      // member.
      if (!less(members[i], members[i - 1])) continue;
      Member m = std::move(members[i]);
      size_t j = i;
      while (j > 0 && less(m, members[j - 1])) {
        members[j] = std::move(members[j - 1]);
        --j;
      }
      members[j] = std::move(m);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), less);
  }
  // Keep the last of equal names, in place.
  size_t w = 0;
  // w counts the members kept so far. Given b=1, a=2, b=3, sorting makes a=2, b=1, b=3; the third
  // row finds b at w-1 and overwrites its value, leaving a=2, b=3. The w != r test avoids moving a
  // member onto itself.
  for (size_t r = 0; r < members.size(); ++r) {
    if (w > 0 && members[w - 1].first == members[r].first) members[w - 1].second = std::move(members[r].second);
    else if (w != r) members[w++] = std::move(members[r]);
    else ++w;
  }
  members.resize(w);
  Value v;
  v.kind_ = Kind::Object;
  v.o_ = new Object(std::move(members));
  return v;
}

Value::Value(const Value& o) { copy_from(o); }
Value::Value(Value&& o) noexcept { move_from(std::move(o)); }
Value& Value::operator=(const Value& o) {
  // The copy is made before anything is freed: a failed allocation leaves this value as it was,
  // and o may be a part of the tree being replaced.
  if (this != &o) { Value tmp(o); destroy(); move_from(std::move(tmp)); }
  return *this;
}
Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) { destroy(); move_from(std::move(o)); }
  return *this;
}
Value::~Value() { destroy(); }

void Value::destroy() {
  switch (kind_) {
    case Kind::String: delete s_; break;
    case Kind::Array: delete a_; break;
    case Kind::Object: delete o_; break;
    default: break;
  }
  // With the kind back at Null, a second destroy frees nothing.
  kind_ = Kind::Null;
}

// Copies the whole tree below o. Whatever this value held must have been destroyed before, because
// the pointers are simply overwritten; move_from has the same precondition.
void Value::copy_from(const Value& o) {
  kind_ = o.kind_;
  switch (kind_) {
    case Kind::Null: break;
    case Kind::Bool: b_ = o.b_; break;
    case Kind::UInt: u_ = o.u_; break;
    case Kind::Int: i_ = o.i_; break;
    case Kind::Float: d_ = o.d_; break;
    case Kind::String: s_ = new std::string(*o.s_); break;
    case Kind::Array: a_ = new Array(*o.a_); break;
    case Kind::Object: o_ = new Object(*o.o_); break;
  }
}

void Value::move_from(Value&& o) noexcept {
  kind_ = o.kind_;
  switch (kind_) {
    case Kind::Null: break;
    case Kind::Bool: b_ = o.b_; break;
    case Kind::UInt: u_ = o.u_; break;
    case Kind::Int: i_ = o.i_; break;
    case Kind::Float: d_ = o.d_; break;
    case Kind::String: s_ = o.s_; break;
    case Kind::Array: a_ = o.a_; break;
    case Kind::Object: o_ = o.o_; break;
  }
  // The pointer now has two holders. Turning the source into Null leaves this value as sole owner,
  // so the source's destructor does not free it again.
  o.kind_ = Kind::Null;
}

// Integers beyond 2^53 may be rounded. A value that is not a number gives 0.0, so check the kind
// first where that matters.
double Value::as_double() const {
  switch (kind_) {
    case Kind::UInt: return static_cast<double>(u_);
    case Kind::Int: return static_cast<double>(i_);
    case Kind::Float: return d_;
    default: return 0.0;
  }
}

// Binary search over the sorted members. Null means either that the name is absent or that this is
// not an object. The pointer leads into this value and does not outlive a change to it.
const Value* Value::find(std::string_view name) const {
  if (kind_ != Kind::Object) return nullptr;
  auto it = std::lower_bound(o_->begin(), o_->end(), name,
                             [](const Member& m, std::string_view n) { return std::string_view(m.first) < n; });
  if (it != o_->end() && it->first == name) return &it->second;
  return nullptr;
}

// A value of another kind is thrown away and becomes an empty object first. Inserting at the lower
// bound keeps the members sorted, and an existing name has its value replaced.
void Value::set(std::string name, Value v) {
  if (kind_ != Kind::Object) { destroy(); kind_ = Kind::Object; o_ = new Object(); }
  auto it = std::lower_bound(o_->begin(), o_->end(), name,
                             [](const Member& m, const std::string& n) { return m.first < n; });
  if (it != o_->end() && it->first == name) it->second = std::move(v);
  else o_->insert(it, Member(std::move(name), std::move(v)));
}

bool Value::operator==(const Value& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return b_ == o.b_;
    case Kind::UInt: return u_ == o.u_;
    case Kind::Int: return i_ == o.i_;
    // Equal bits make a NaN equal to its own copy, which == alone would deny; the second test
    // makes 0.0 and -0.0 equal. UInt 1 and Float 1.0 still differ, by kind.
    case Kind::Float: return std::memcmp(&d_, &o.d_, sizeof d_) == 0 || d_ == o.d_;
    case Kind::String: return *s_ == *o.s_;
    case Kind::Array: return *a_ == *o.a_;
    case Kind::Object: return *o_ == *o.o_;
  }
  return false;
}

// ---------------------------------------------------------------- Lexer

Error Lexer::error_at(size_t end, std::string_view text) const {
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < end && i < s_.size(); ++i) {
    if (s_[i] == '\n') { ++line; line_start = i + 1; }
  }
  size_t column = end >= line_start ? end - line_start : 0;
  std::string out(text);
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return Error{std::move(out)};
}

namespace {

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits the code point into groups of six bits behind a lead byte that tells the length: U+20AC
// becomes E2 82 AC. Surrogates are not checked here; read_string has already paired or refused
// them.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the well-formed UTF-8 sequence at s[i] (lead byte >= 0x80), or
// 0 when it is malformed; `valid_prefix` gets the number of bytes that form
// the longest valid start of a sequence (used for U+FFFD replacement).
size_t utf8_sequence(std::string_view s, size_t i, size_t& valid_prefix) {
  // Past the end this gives -1, below every allowed range, so a sequence cut off by the end of the
  // text counts as malformed.
  auto b = [&](size_t k) -> int { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1; };
  int c0 = b(0);
  size_t need;
  // Bounds for the second byte only. E0 and F0 raise the lower one to refuse overlong forms, ED
  // lowers the upper one to refuse surrogates, and F4 lowers it to stop at U+10FFFF. Lead bytes C0
  // and C1 could only be overlong and are refused outright.
  int lo = 0x80, hi = 0xBF;
  if (c0 >= 0xC2 && c0 <= 0xDF) need = 1;
  else if (c0 >= 0xE0 && c0 <= 0xEF) { need = 2; if (c0 == 0xE0) lo = 0xA0; if (c0 == 0xED) hi = 0x9F; }
  else if (c0 >= 0xF0 && c0 <= 0xF4) { need = 3; if (c0 == 0xF0) lo = 0x90; if (c0 == 0xF4) hi = 0x8F; }
  else { valid_prefix = 1; return 0; }
  valid_prefix = 1;
  for (size_t k = 1; k <= need; ++k) {
    int c = b(k);
    int l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    // For E2 82 20 the first two bytes fit and the third does not, so valid_prefix stays 2 and the
    // caller resumes at the 20.
    if (c < l || c > h) return 0;
    valid_prefix = k + 1;
  }
  return need + 1;
}

}  // namespace

// Takes exactly four hex digits and leaves the cursor behind them; `out` is written only on
// success.
bool Lexer::read_hex4(uint32_t& out, Error& err) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    if (p_ >= s_.size()) { err = error("EOF while parsing a string"); return false; }
    int d = hex_digit(static_cast<unsigned char>(s_[p_]));
    if (d < 0) { err = peek_error("invalid escape"); return false; }
    ++p_;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

// Expects the cursor on the opening quote and leaves it behind the closing one. On failure `out`
// may hold the part read so far.
bool Lexer::read_string(std::string& out, Error& err) {
  ++p_;  // opening quote
  out.clear();
  // Start of the plain bytes not yet copied. Each branch that consumes something else must move it
  // to p_, or those bytes would be appended again in their raw form.
  size_t run = p_;
  for (;;) {
    // Copy plain bytes in one go.
    while (p_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[p_]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    out.append(s_.data() + run, p_ - run);
    if (p_ >= s_.size()) { err = error("EOF while parsing a string"); return false; }
    unsigned char c = static_cast<unsigned char>(s_[p_]);
    if (c == '"') { ++p_; return true; }
    if (c < 0x20) { err = peek_error("control character (\\u0000-\\u001F) found while parsing a string"); return false; }
    if (c >= 0x80) {
      size_t prefix;
      size_t n = utf8_sequence(s_, p_, prefix);
      if (n == 0) { err = error_at(p_ + prefix, "invalid unicode code point"); return false; }
      out.append(s_.data() + p_, n);
      p_ += n;
      run = p_;
      continue;
    }
    // Escape.
    ++p_;
    if (p_ >= s_.size()) { err = error("EOF while parsing a string"); return false; }
    char e = s_[p_++];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        uint32_t cp;
        if (!read_hex4(cp, err)) return false;
        // A low surrogate may only come second, so one standing first has no partner and is
        // refused.
        if (cp >= 0xDC00 && cp <= 0xDFFF) { err = error("lone leading surrogate in hex escape"); return false; }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (p_ >= s_.size()) { err = error("EOF while parsing a string"); return false; }
          if (s_[p_] != '\\') { err = peek_error("unexpected end of hex escape"); return false; }
          ++p_;
          if (p_ >= s_.size()) { err = error("EOF while parsing a string"); return false; }
          if (s_[p_] != 'u') { err = peek_error("unexpected end of hex escape"); return false; }
          ++p_;
          uint32_t lo;
          if (!read_hex4(lo, err)) return false;
          if (lo < 0xDC00 || lo > 0xDFFF) { err = error("lone leading surrogate in hex escape"); return false; }
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default: err = error("invalid escape"); return false;
    }
    run = p_;
  }
}

// Walks the JSON number grammar itself, then picks the kind: an integer that fits becomes UInt or
// Int, anything with a fraction or exponent, or too large, becomes a double. The cursor must be on
// a minus sign or a digit.
bool Lexer::read_number(Value& out, Error& err) {
  size_t start = p_;
  bool neg = false;
  if (s_[p_] == '-') { neg = true; ++p_; }
  auto digit = [&](size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
  if (p_ >= s_.size()) { err = error("EOF while parsing a value"); return false; }
  if (!digit(p_)) { err = peek_error("invalid number"); return false; }
  size_t int_start = p_;
  bool overflow = false;
  uint64_t mag = 0;
  if (s_[p_] == '0') {
    ++p_;
    // JSON allows no leading zeros: 01 is an error, while 0, 0.5 and 0e1 pass.
    if (digit(p_)) { err = peek_error("invalid number"); return false; }
  } else {
    while (digit(p_)) {
      uint64_t d = static_cast<uint64_t>(s_[p_] - '0');
      // Tests before multiplying, so mag never wraps. Once overflow is set mag is no longer used;
      // the loop goes on only to find the end of the digits.
      if (mag > (UINT64_MAX - d) / 10) overflow = true;
      else mag = mag * 10 + d;
      ++p_;
    }
  }
  size_t int_digits = p_ - int_start;
  bool is_float = false;
  long exp10 = 0;
  if (p_ < s_.size() && s_[p_] == '.') {
    is_float = true;
    ++p_;
    if (p_ >= s_.size()) { err = error("EOF while parsing a value"); return false; }
    if (!digit(p_)) { err = peek_error("invalid number"); return false; }
    while (digit(p_)) ++p_;
  }
  if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
    is_float = true;
    ++p_;
    bool eneg = false;
    if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) { eneg = s_[p_] == '-'; ++p_; }
    if (p_ >= s_.size()) { err = error("EOF while parsing a value"); return false; }
    if (!digit(p_)) { err = peek_error("invalid number"); return false; }
    while (digit(p_)) {
      // Stops growing after six digits, so an absurdly long exponent cannot overflow exp10, while
      // the value stays far outside a double's range.
      if (exp10 < 100000) exp10 = exp10 * 10 + (s_[p_] - '0');
      ++p_;
    }
    if (eneg) exp10 = -exp10;
  }
  if (!is_float && !overflow) {
    if (!neg) { out = Value(mag); return true; }
    // Integers have no negative zero, so -0 is kept as a double to preserve its sign.
    if (mag == 0) { out = Value(-0.0); return true; }
    // The limit is 2^63, one more than INT64_MAX, so the smallest int64 still fits. The unsigned
    // subtraction avoids negating a signed value that has no positive counterpart. A larger
    // magnitude falls through to the double.
    if (mag <= static_cast<uint64_t>(INT64_MAX) + 1) {
      out = Value(static_cast<int64_t>(0 - mag));
      return true;
    }
  }
  // from_chars ignores the locale, so the decimal point is always a dot. The text was checked
  // above, so forms it would accept but JSON does not, such as inf, never get here.
  double d = 0;
  auto r = std::from_chars(s_.data() + start, s_.data() + p_, d);
  if (r.ec == std::errc::result_out_of_range) {
    // Distinguish overflow from underflow: the decimal exponent of the
    // leading digit tells which.
    long lead_exp;
    // Gives the power of ten of the first significant digit. 1e400 has one integer digit: 0 + 400
    // = 400, too large. 0.001e-400 has two zeros after the point: -3 - 400 = -403, too small.
    if (s_[int_start] != '0') {
      lead_exp = static_cast<long>(int_digits) - 1 + exp10;
    } else {
      size_t i = int_start + 1;
      long zeros = 0;
      if (i < s_.size() && s_[i] == '.') {
        ++i;
        while (i < p_ && s_[i] == '0') { ++zeros; ++i; }
      }
      lead_exp = -(zeros + 1) + exp10;
    }
    // Too large is an error; too small quietly becomes zero with its sign kept.
    if (lead_exp > 0) { err = error("number out of range"); return false; }
    d = neg ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || !std::isfinite(d)) {
    err = error("number out of range");
    return false;
  }
  out = Value(d);
  return true;
}

bool Lexer::read_literal(std::string_view word, Error& err) {
  ++p_;  // first letter already checked
  for (size_t k = 1; k < word.size(); ++k) {
    if (p_ >= s_.size()) { err = error("EOF while parsing a value"); return false; }
    if (s_[p_] != word[k]) { err = peek_error("expected ident"); return false; }
    ++p_;
  }
  return true;
}

// `depth` is the number of arrays and objects around this value. Only those two check it, so a
// plain value is accepted at the deepest level.
bool Lexer::read_value(Value& out, Error& err, int depth) {
  int c = peek_token();
  switch (c) {
    case -1: err = error("EOF while parsing a value"); return false;
    case 'n': if (!read_literal("null", err)) return false; out = Value(); return true;
    case 't': if (!read_literal("true", err)) return false; out = Value(true); return true;
    case 'f': if (!read_literal("false", err)) return false; out = Value(false); return true;
    case '"': {
      std::string s;
      if (!read_string(s, err)) return false;
      out = Value(std::move(s));
      return true;
    }
    case '[': return read_array(out, err, depth);
    case '{': return read_object(out, err, depth);
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return read_number(out, err);
      err = peek_error("expected value");
      return false;
  }
}

bool Lexer::read_array(Value& out, Error& err, int depth) {
  // Bounds the recursion, so deeply nested input ends in an error instead of exhausting the stack.
  if (depth >= kMaxDepth) { err = peek_error("recursion limit exceeded"); return false; }
  Array items;
  if (!read_items(']', err, [&](int) {
        // The item is read straight into its slot. That reference stays good because nested values
        // go into containers of their own and nothing is added to `items` meanwhile.
        items.emplace_back();
        return read_value(items.back(), err, depth + 1);
      }))
    return false;
  out = Value(std::move(items));
  return true;
}

bool Lexer::read_object(Value& out, Error& err, int depth) {
  if (depth >= kMaxDepth) { err = peek_error("recursion limit exceeded"); return false; }
  Object members;
  if (!read_items('}', err, [&](int c) {
        if (c == -1) { err = error("EOF while parsing a value"); return false; }
        if (c != '"') { err = peek_error("key must be a string"); return false; }
        std::string key;
        if (!read_string(key, err)) return false;
        c = peek_token();
        if (c == -1) { err = error("EOF while parsing an object"); return false; }
        if (c != ':') { err = peek_error("expected `:`"); return false; }
        ++p_;
        // Names are appended as they come, duplicates included; Value::object sorts them and
        // settles repeats once the closing brace is reached.
        members.emplace_back(std::move(key), Value());
        return read_value(members.back().second, err, depth + 1);
      }))
    return false;
  out = Value::object(std::move(members));
  return true;
}

// Builds the value and drops it, so skipped input is checked as strictly as input that is used,
// depth included.
bool Lexer::skip_value(Error& err, int depth) {
  Value ignored;
  return read_value(ignored, err, depth);
}

Result<Value> parse(std::string_view text) {
  Lexer lx(text);
  Value v;
  Error err;
  if (!lx.read_value(v, err, 0)) return err;
  // One value must be the whole text: `1 2` is refused even though its first value is fine.
  if (lx.peek_token() != -1) return lx.peek_error("trailing characters");
  return v;
}

// ---------------------------------------------------------------- writing

namespace {
const char kHex[] = "0123456789abcdef";

// 0: copy, 1: two-char escape, 2: \u00XX
struct EscapeTable {
  unsigned char kind[256];
  char short_form[256];
  constexpr EscapeTable() : kind(), short_form() {
    for (int i = 0; i < 0x20; ++i) kind[i] = 2;
    constexpr int quote = '"', backslash = '\\';
    kind[quote] = 1; short_form[quote] = '"';
    kind[backslash] = 1; short_form[backslash] = '\\';
    kind[0x08] = 1; short_form[0x08] = 'b';
    kind[0x09] = 1; short_form[0x09] = 't';
    kind[0x0A] = 1; short_form[0x0A] = 'n';
    kind[0x0C] = 1; short_form[0x0C] = 'f';
    kind[0x0D] = 1; short_form[0x0D] = 'r';
    for (int i = 0x80; i < 0x100; ++i) kind[i] = 3;  // check UTF-8
  }
};
constexpr EscapeTable kEscapes;
}  // namespace

// Copies runs of unchanged bytes in one go and breaks off only at a byte that needs escaping.
// Malformed UTF-8 does not fail the write: each bad stretch becomes one U+FFFD, so the output is
// valid UTF-8 whatever `s` holds.
void write_string(std::string& out, std::string_view s) {
  out += '"';
  size_t run = 0, i = 0, n = s.size();
  const unsigned char* b = reinterpret_cast<const unsigned char*>(s.data());
  while (i < n) {
    unsigned char k = kEscapes.kind[b[i]];
    if (k == 0) { ++i; continue; }
    if (k == 3) {
      size_t prefix;
      size_t len = utf8_sequence(s, i, prefix);
      // A well-formed sequence just joins the current run.
      if (len) { i += len; continue; }
      out.append(s.data() + run, i - run);
      out += "\xEF\xBF\xBD";
      i += prefix;
      run = i;
      continue;
    }
    out.append(s.data() + run, i - run);
    if (k == 1) {
      out += '\\';
      out += kEscapes.short_form[b[i]];
    } else {
      out += "\\u00";
      out += kHex[b[i] >> 4];
      out += kHex[b[i] & 15];
    }
    ++i;
    run = i;
  }
  out.append(s.data() + run, n - run);
  out += '"';
}

// Position of the first byte of the first malformed sequence, or npos when the whole text is well
// formed.
size_t utf8_fault(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    if (i + 8 <= n) {  // plain ASCII eight bytes at a time
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      // ASCII bytes have their top bit clear, so one mask tests all eight. The memcpy reads them
      // without needing alignment.
      if ((w & 0x8080808080808080ULL) == 0) { i += 8; continue; }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) { ++i; continue; }
    size_t prefix;
    size_t len = utf8_sequence(s, i, prefix);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

void write_u64(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_i64(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

namespace {
// Appends the text of a finite double.
void append_f64(std::string& out, double v) {
  // signbit also catches -0.0, which v < 0 would miss; it is written as "-0.0".
  if (std::signbit(v)) { out += '-'; v = -v; }
  if (v == 0) { out += "0.0"; return; }
  char buf[40];
  // Without a precision, to_chars gives the fewest digits that read back as the same double, at
  // most 17, so `digits` is large enough.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  // buf holds d[.ddd]e[+-]XX
  char digits[24];
  int n = 0;
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int e = 0;
  // from_chars refuses a plus sign, so it is stepped over; a minus is left for it to read.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, e);
  // From 1e-5 up to below 1e16 the number is written out. 100 has digits 1 and e 2, so two zeros
  // and ".0" follow; 1234.5 has e 3 and splits after four digits; 0.00015 has e -4 and gets three
  // zeros after the point. The ".0" makes a whole number read back as a double.
  if (e >= -5 && e <= 15) {
    if (n - 1 <= e) {
      out.append(digits, static_cast<size_t>(n));
      out.append(static_cast<size_t>(e - n + 1), '0');
      out += ".0";
    } else if (e >= 0) {
      out.append(digits, static_cast<size_t>(e + 1));
      out += '.';
      out.append(digits + e + 1, static_cast<size_t>(n - e - 1));
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-e - 1), '0');
      out.append(digits, static_cast<size_t>(n));
    }
    return;
  }
  // Outside that range the exponent form is used, with its sign always written and no padding:
  // 1e+16, 1.5e-7.
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, static_cast<size_t>(n - 1));
  }
  out += 'e';
  out += e < 0 ? '-' : '+';
  out += std::to_string(e < 0 ? -e : e);
}
}  // namespace

// JSON has no NaN or infinity, so both are written as null and do not read back as numbers.
void write_f64(std::string& out, double v) {
  if (!std::isfinite(v)) { out += "null"; return; }
  append_f64(out, v);
}

// For messages, not for JSON: here NaN and the infinities keep a name.
std::string format_f64(double v) {
  std::string out;
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  append_f64(out, v);
  return out;
}

// Writes without any white space. Members come out in name order, so equal objects give the same
// text however they were filled, save for a zero's sign.
void write_value(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: write_bool(out, v.as_bool()); break;
    case Kind::UInt: write_u64(out, v.as_uint()); break;
    case Kind::Int: write_i64(out, v.as_int()); break;
    case Kind::Float: write_f64(out, v.as_double()); break;
    case Kind::String: write_string(out, v.as_string()); break;
    case Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out += ',';
        first = false;
        write_value(out, e);
      }
      out += ']';
      break;
    }
    case Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.as_object()) {
        if (!first) out += ',';
        first = false;
        write_string(out, k);
        out += ':';
        write_value(out, e);
      }
      out += '}';
      break;
    }
  }
}

std::string to_string(const Value& v) {
  std::string out;
  write_value(out, v);
  return out;
}

// ---------------------------------------------------------------- found texts

namespace {
// False for control characters, invisible marks, direction controls and private-use characters,
// which found_string then spells out so they can be seen and cannot reorder the message.
bool printable(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
  switch (cp) {
    case 0xAD: case 0x061C: case 0x180E: case 0xFEFF: return false;
    default: break;
  }
  if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
      (cp >= 0x2060 && cp <= 0x206F) || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
      (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000)
    return false;
  return true;
}
}  // namespace

std::string found_string(std::string_view s) {
  std::string out = "string \"";
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else {
      size_t prefix;
      len = utf8_sequence(s, i, prefix);
      if (len == 0) { out += "\xEF\xBF\xBD"; i += prefix; continue; }
      // Masks off the length bits of the lead byte, then adds six bits per following byte: C3 A9
      // gives 3, then 3 * 64 + 0x29 = 0xE9.
      cp = c & (0xFF >> (len + 1));
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    switch (cp) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (printable(cp)) {
          out.append(s.data() + i, len);
        } else {
          char buf[16];
          auto r = std::to_chars(buf, buf + sizeof buf, cp, 16);
          out += "\\u{";
          out.append(buf, r.ptr);
          out += '}';
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

// Scalars are described with their value, containers by kind alone, so a large array does not
// flood the message.
std::string found_text(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::UInt: return "integer `" + std::to_string(v.as_uint()) + "`";
    case Kind::Int: return "integer `" + std::to_string(v.as_int()) + "`";
    case Kind::Float: return "floating point `" + format_f64(v.as_double()) + "`";
    case Kind::String: return found_string(v.as_string());
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "";
}

}  // namespace brevaan::json
