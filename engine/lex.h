// The lexer of the template language, and the decoding of its literals. The lexer hands out
// tokens one at a time; their text is a view into the source. Trim markers are applied to the
// text tokens and comments are dropped here, so the parser never sees either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/node.h"

namespace folio::engine {

enum class TokenKind : uint8_t {
  Error,  // text: the message; the lexer gives only Eof after it
  Eof,
  Text,
  LeftDelim,   // {{ or {{-
  RightDelim,  // }} or -}} with the white space before it
  Space,       // white space inside an action (line feeds included)
  Identifier,
  Field,     // .Name (text includes the dot)
  Variable,  // $ or $name
  Dot,
  Declare,  // :=
  Assign,   // =
  Pipe,
  LeftParen,
  RightParen,
  Comma,
  String,     // "..." as written
  RawString,  // `...` as written
  Char,       // '.' as written
  Number,     // as written; checked by ParseNumber
  Bool,
  Nil,
  // Keywords.
  If,
  Else,
  End,
  Range,
  With,
  Define,
  Template,
  Block,
  Break,
  Continue,
};

struct Token {
  TokenKind kind = TokenKind::Eof;
  Pos pos;
  std::string_view text;
};

class Lexer {
 public:
  explicit Lexer(std::string_view source) : src_(source) {}
  Token Next();

 private:
  Token LexText();
  Token LexAction();
  Token LexNumber();
  Token LexQuoted(char quote, const char* unterminated);
  Token LexWord(TokenKind kind, size_t end);
  Token Emit(TokenKind kind, size_t start, size_t end);
  Token Fail(size_t at, std::string message);
  Pos PosAt(size_t offset);
  bool AtRightDelim(size_t at) const;
  bool AtTerminator(size_t at) const;

  std::string_view src_;
  size_t pos_ = 0;
  bool in_action_ = false;
  bool trim_text_ = false;  // the last action ended with -}}
  bool done_ = false;
  int paren_depth_ = 0;
  size_t action_start_ = 0;
  // Line bookkeeping for PosAt, which is asked for offsets in increasing order.
  size_t line_scan_ = 0;
  size_t line_start_ = 0;
  uint32_t line_ = 1;
  std::string error_;
};

// The value of a "..." or `...` literal as written; nullopt on a bad escape.
std::optional<std::string> UnquoteString(std::string_view quoted);
// The code point of a '.' literal as written; nullopt unless it holds exactly one character.
std::optional<char32_t> UnquoteChar(std::string_view quoted);
// Fills the value fields of `n` from its text; false when the text is not a number.
bool ParseNumber(NumberNode& n);
// A double-quoted literal holding `s` (inverse of UnquoteString).
std::string QuoteString(std::string_view s);

}  // namespace folio::engine
