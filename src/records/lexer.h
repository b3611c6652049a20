// The byte-level JSON reader shared by the value parser and the record text
// readers: tokens, strings, numbers, literals and skipping, with the error
// texts and " at line L column C" positions of the command channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/json.h"

namespace brevaan::json {

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  // Skips blanks (space, tab, LF, CR) and gives the next byte, or -1 at the end.
  int peek_token() {
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') { ++p_; continue; }
      return static_cast<unsigned char>(c);
    }
    return -1;
  }
  int peek() const { return p_ < s_.size() ? static_cast<unsigned char>(s_[p_]) : -1; }
  void bump() { ++p_; }
  bool at_end() const { return p_ >= s_.size(); }
  size_t pos() const { return p_; }

  // Error at the byte under the reader (the byte counts into the column).
  Error peek_error(std::string_view text) const { return error_at(p_ < s_.size() ? p_ + 1 : p_, text); }
  // Error just after what the reader has consumed.
  Error error(std::string_view text) const { return error_at(p_, text); }
  Error error_at(size_t end, std::string_view text) const;
  // Adds the position suffix to a text made elsewhere (record errors).
  Error with_position(std::string text) const { return error_at(p_, text); }

  // Reads a string whose opening quote is under the reader. On failure `err`
  // is set and false returned.
  bool read_string(std::string& out, Error& err);
  // Reads a number starting under the reader ('-' or a digit).
  bool read_number(Value& out, Error& err);
  // Reads the rest of a literal whose first letter is under the reader.
  bool read_literal(std::string_view word, Error& err);
  // Reads any value; depth counts the enclosing containers.
  bool read_value(Value& out, Error& err, int depth);
  // Skips a well-formed value.
  bool skip_value(Error& err, int depth);

  // Reads a list (`close` is ']') or an object ('}') whose opening bracket is
  // under the reader, through its closing one: `item(c)` reads each element
  // or member, c being the next byte (-1 at the end); commas between them,
  // none after the last.
  template <class Item>
  bool read_items(char close, Error& err, Item&& item) {
    ++p_;
    int c = peek_token();
    if (c == close) { ++p_; return true; }
    for (;;) {
      if (!item(c)) return false;
      c = peek_token();
      if (c == -1) {
        err = error(close == ']' ? "EOF while parsing a list" : "EOF while parsing an object");
        return false;
      }
      if (c == close) { ++p_; return true; }
      if (c != ',') { err = peek_error(std::string("expected `,` or `") + close + "`"); return false; }
      ++p_;
      c = peek_token();
      if (c == close) { err = peek_error("trailing comma"); return false; }
    }
  }

 private:
  bool read_hex4(uint32_t& out, Error& err);
  bool read_array(Value& out, Error& err, int depth);
  bool read_object(Value& out, Error& err, int depth);

  std::string_view s_;
  size_t p_ = 0;
};

}  // namespace brevaan::json
