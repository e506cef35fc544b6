/*
 * Cuts template source into tokens and decodes the literals among them. Next works in one of two
 * modes, which in_action_ selects: LexText runs up to an opening delimiter, LexAction then yields
 * the tokens inside it until the closing one. Emit moves pos_ past the token it returns, while
 * Fail stores the message and sets done_, which ends the stream. Scanning is looser than decoding:
 * quoted and numeric tokens keep their source spelling, and UnquoteString, UnquoteChar and
 * ParseNumber later accept or refuse it.
 */
#include "engine/lex.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "text/ascii.h"
#include "text/utf8.h"

namespace folio::engine {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes of multi-byte UTF-8 sequences count as letters, so names may use any script.
bool IsAlnum(char c) {
  // Where char is signed, bytes from 0x80 up are negative, so the test below needs the unsigned
  // value.
  auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || c == '_' || IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A reserved word and its token kind. Both "true" and "false" give Bool, so the token's text has
// to tell them apart.
struct Keyword {
  std::string_view word;
  TokenKind kind;
};
constexpr Keyword kKeywords[] = {
    {"if", TokenKind::If},
    {"else", TokenKind::Else},
    {"end", TokenKind::End},
    {"range", TokenKind::Range},
    {"with", TokenKind::With},
    {"define", TokenKind::Define},
    {"template", TokenKind::Template},
    {"block", TokenKind::Block},
    {"break", TokenKind::Break},
    {"continue", TokenKind::Continue},
    {"nil", TokenKind::Nil},
    {"true", TokenKind::Bool},
    {"false", TokenKind::Bool},
};

// U+0021 '!' style, for messages about a stray character.
std::string DescribeChar(char c) {
  // The longest result, such as U+0021 '!', is 10 characters plus the terminator.
  char buf[16];
  auto u = static_cast<unsigned char>(c);
  // Control bytes are shown by number alone, so 0x01 gives U+0001 and the message stays printable.
  if (u >= 0x20 && u < 0x7f) {
    std::snprintf(buf, sizeof buf, "U+%04X '%c'", u, c);
  } else {
    std::snprintf(buf, sizeof buf, "U+%04X", u);
  }
  return buf;
}

using text::HexValue;

// Length of the valid UTF-8 sequence at s[i] and its code point; 0 when it is not one.
size_t validAt(std::string_view s, size_t i, char32_t& cp) {
  text::CodePoint c = text::DecodeUtf8(s, i);
  // cp is not written on failure, so DecodeOne sets the value of a stray byte itself.
  if (!c.ok) return 0;
  cp = c.cp;
  return c.len;
}

// One character of a quoted literal body starting at s[i]; advances i. `raw_byte` marks \x and
// octal escapes (and stray bytes that are not UTF-8), which stand for one byte, not a code point.
bool DecodeOne(std::string_view s, size_t& i, char quote, char32_t& value, bool& raw_byte) {
  raw_byte = false;
  // s[i] is read without a check, so callers must pass i < s.size().
  if (s[i] != '\\') {
    size_t len = validAt(s, i, value);
    if (len == 0) {
      value = static_cast<unsigned char>(s[i]);
      raw_byte = true;
      len = 1;
    }
    i += len;
    return true;
  }
  if (i + 1 >= s.size()) return false;
  char e = s[i + 1];
  // Steps over the backslash and its letter before the escape is known, so the hex and octal
  // branches start reading at s[i]. On failure i may already have moved; both callers give up
  // then.
  i += 2;
  auto hex = [&](size_t count) {
    if (i + count > s.size()) return false;
    value = 0;
    for (size_t k = 0; k < count; ++k) {
      int h = HexValue(s[i + k]);
      if (h < 0) return false;
      value = value * 16 + static_cast<char32_t>(h);
    }
    i += count;
    return true;
  };
  // Single-letter escapes, as pairs of letter and meaning.
  static constexpr std::string_view kSimple = "a\ab\bf\fn\nr\rt\tv\v\\\\";
  // Stepping by two compares e with the letters alone, not with the meanings stored between them.
  for (size_t k = 0; k < kSimple.size(); k += 2) {
    if (kSimple[k] == e) {
      value = static_cast<unsigned char>(kSimple[k + 1]);
      return true;
    }
  }
  switch (e) {
    case '\'':
    // A quote may be escaped only in its own kind of literal: \' is refused inside "..." and \"
    // inside '...'.
    case '"': value = static_cast<char32_t>(e); return e == quote;
    case 'x': raw_byte = true; return hex(2);
    case 'u':
    case 'U':
      if (!hex(e == 'u' ? 4 : 8)) return false;
      // Surrogate halves and values above U+10FFFF are not characters and have no UTF-8 form.
      return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    default: break;
  }
  // The first octal digit is already in e, so two more must remain from s[i] on.
  if (e < '0' || e > '7' || i + 2 > s.size()) return false;
  value = static_cast<char32_t>(e - '0');
  for (size_t k = 0; k < 2; ++k) {
    char o = s[i + k];
    if (o < '0' || o > '7') return false;
    value = value * 8 + static_cast<char32_t>(o - '0');
  }
  i += 2;
  raw_byte = true;
  // Three octal digits can exceed a byte: \101 is 64 + 0 + 1 = 65, \377 is 255, but \400 is 256
  // and is refused.
  return value <= 0xFF;
}

// Underscores may only separate digits, or follow a base prefix.
bool UnderscoresOk(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  // Holds the class of the previous character. In 1_000 it goes '0', '_', '0' and the text passes;
  // 1__0 fails at the second underscore, 1_.5 at the point, and 1_ at the final test.
  char saw = '^';  // '0': digit or prefix, '_': underscore, '!': anything else
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x' || p == 'o' || p == 'b') {
      i = 2;
      // The prefix counts as a digit, which is what lets 0x_1F through.
      saw = '0';
      hex = p == 'x';
    }
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (IsDigit(c) || (hex && HexValue(c) >= 0)) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

// Records a float and, when it is whole and in range, its integer forms too: 1e3 also gets 1000 as
// signed and unsigned, 2.5 stays a float, and 1e19 fits just the unsigned form. is_int is not set
// here, and IdealConstant looks at that flag.
void SetFromFloat(NumberNode& n, double f) {
  n.has_float = true;
  n.float_value = f;
  if (std::trunc(f) != f) return;
  // The upper bound is strict because it is 2^63, one more than the largest int64_t. That maximum
  // has no exact double, and casting an out-of-range double is undefined.
  if (f >= -9223372036854775808.0 && f < 9223372036854775808.0) {
    n.has_int = true;
    n.int_value = static_cast<int64_t>(f);
  }
  if (f >= 0 && f < 18446744073709551616.0) {
    n.has_uint = true;
    n.uint_value = static_cast<uint64_t>(f);
  }
}

// Expects digits without sign, prefix or underscores; `neg` carries the sign. Digits are read as
// hex and then held against the base, so 8 in an octal number is refused. An empty s, as left by a
// bare 0x, is refused too.
bool ParseInteger(NumberNode& n, std::string_view s, int base, bool neg) {
  if (s.empty()) return false;
  uint64_t mag = 0;
  bool overflow = false;
  double approx = 0;
  for (char c : s) {
    int d = HexValue(c);
    if (d < 0 || d >= base) return false;
    approx = approx * base + d;
    auto ud = static_cast<uint64_t>(d);
    // Tests before multiplying, since the product itself would wrap. In base 10, with mag
    // 1844674407370955161, a next digit 5 still fits and gives 2^64 - 1, while 6 lowers the limit
    // to 1844674407370955160 and sets overflow.
    if (!overflow &&
        mag > (std::numeric_limits<uint64_t>::max() - ud) / static_cast<uint64_t>(base)) {
      overflow = true;
    }
    if (!overflow) mag = mag * static_cast<uint64_t>(base) + ud;
  }
  n.is_int = true;
  n.has_float = true;
  // Too large for 64 bits: the number still counts as an integer but gets just a float value, so
  // has_int and has_uint are not set.
  if (overflow) {
    // The running approx may round at many digits; from_chars gives the nearest double in one
    // step.
    if (base == 10) std::from_chars(s.data(), s.data() + s.size(), approx);
    n.float_value = neg ? -approx : approx;
    return true;
  }
  n.float_value = neg ? -static_cast<double>(mag) : static_cast<double>(mag);
  constexpr uint64_t kMaxInt = std::numeric_limits<int64_t>::max();
  if (!neg) {
    n.has_uint = true;
    n.uint_value = mag;
    if (mag <= kMaxInt) {
      n.has_int = true;
      n.int_value = static_cast<int64_t>(mag);
    }
  } else if (mag <= kMaxInt + 1) {
    // A negative magnitude may reach 2^63, one beyond the positive limit. That value cannot be
    // negated as an int64_t, so the minimum is named outright.
    n.has_int = true;
    n.int_value =
        mag == kMaxInt + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(mag);
    // With a minus sign, zero alone is marked as having an unsigned form.
    n.has_uint = mag == 0;
  }
  return true;
}

}  // namespace

// ---- Lexer ----

Token Lexer::Next() {
  // Once done_ is set, further calls keep returning Eof at the end of the source.
  if (done_) return Token{TokenKind::Eof, PosAt(src_.size()), {}};
  return in_action_ ? LexAction() : LexText();
}

Pos Lexer::PosAt(size_t offset) {
  if (offset < line_scan_) {  // only errors look back, to the start of their action
    // The scan cannot run backwards, so an earlier offset restarts the count from the top.
    line_scan_ = line_start_ = 0;
    line_ = 1;
  }
  for (; line_scan_ < offset; ++line_scan_) {
    if (src_[line_scan_] == '\n') {
      ++line_;
      line_start_ = line_scan_ + 1;
    }
  }
  return Pos{static_cast<uint32_t>(offset), line_, static_cast<uint32_t>(offset - line_start_)};
}

Token Lexer::Emit(TokenKind kind, size_t start, size_t end) {
  Token t{kind, PosAt(start), src_.substr(start, end - start)};
  // Scanning resumes at `end`. LexText overrides this when it has trimmed the text.
  pos_ = end;
  return t;
}

// The message is stored first because the token's text is a view into error_. That view holds only
// while this lexer lives, and done_ keeps a later failure from overwriting it.
Token Lexer::Fail(size_t at, std::string message) {
  error_ = std::move(message);
  done_ = true;
  return Token{TokenKind::Error, PosAt(at), error_};
}

// `at` may equal the source length, which compares an empty rest, but must not exceed it, or
// substr throws.
bool Lexer::AtRightDelim(size_t at) const { return src_.substr(at).starts_with("}}"); }

// Tells whether a word may end here. The dot lets $x.Name split into a Variable and a Field; a
// minus is not in the list, so a-b is an error and not a subtraction.
bool Lexer::AtTerminator(size_t at) const {
  // The end of the source passes, so the next call reports the unclosed action instead of a bad
  // character.
  if (at >= src_.size()) return true;
  char c = src_[at];
  if (IsSpace(c)) return true;
  switch (c) {
    case '.':
    case ',':
    case '|':
    case ':':
    case ')':
    case '(':
    case '=': return true;
    default: return AtRightDelim(at);
  }
}

Token Lexer::LexText() {
  const size_t n = src_.size();
  // Comments produce no token, so the loop goes round again after one.
  for (;;) {
    // Must run before the search, so that the text token starts after the trimmed white space.
    if (trim_text_) {
      while (pos_ < n && IsSpace(src_[pos_])) ++pos_;
      trim_text_ = false;
    }
    size_t d = src_.find("{{", pos_);
    if (d == std::string_view::npos) {
      // The next call finds pos_ at the end and returns Eof.
      if (pos_ < n) return Emit(TokenKind::Text, pos_, n);
      done_ = true;
      return Token{TokenKind::Eof, PosAt(n), {}};
    }
    // "{{- " trims the text before; "{{-3" is the number -3.
    bool trim = d + 3 < n && src_[d + 2] == '-' && IsSpace(src_[d + 3]);
    size_t end = d;
    if (trim) {
      while (end > pos_ && IsSpace(src_[end - 1])) --end;
    }
    if (end > pos_) {
      Token t = Emit(TokenKind::Text, pos_, end);
      // Jumps over the white space just trimmed. The next call finds the same "{{" with no text
      // before it and goes on to the delimiter.
      pos_ = d;
      return t;
    }
    size_t after = d + (trim ? 3 : 2);
    size_t c = after;
    if (trim) {
      while (c < n && IsSpace(src_[c])) ++c;
    }
    if (!src_.substr(c).starts_with("/*")) {
      in_action_ = true;
      paren_depth_ = 0;
      // Kept so that an action still open at the end of the source is reported at its "{{".
      action_start_ = d;
      return Emit(TokenKind::LeftDelim, d, after);
    }
    size_t close = src_.find("*/", c + 2);
    if (close == std::string_view::npos) return Fail(d, "unclosed comment");
    size_t k = close + 2;
    if (AtRightDelim(k)) {
      pos_ = k + 2;
      continue;
    }
    size_t w = k;
    while (w < n && IsSpace(src_[w])) ++w;
    if (w == k || !src_.substr(w).starts_with("-}}")) {
      return Fail(d, "comment ends before closing delimiter");
    }
    pos_ = w + 3;
    // Takes effect on the next turn of the loop, on the text after the comment.
    trim_text_ = true;
  }
}

Token Lexer::LexAction() {
  const size_t n = src_.size();
  if (pos_ >= n) return Fail(action_start_, "unclosed action");
  char c = src_[pos_];
  // White space is looked at first because it may belong to a trimming delimiter. In "{{x -}}" the
  // space and "-}}" become one RightDelim; otherwise the minus would reach LexNumber.
  if (IsSpace(c)) {
    size_t e = pos_;
    while (e < n && IsSpace(src_[e])) ++e;
    if (!src_.substr(e).starts_with("-}}")) return Emit(TokenKind::Space, pos_, e);
    if (paren_depth_ > 0) return Fail(pos_, "unclosed left paren");
    in_action_ = false;
    trim_text_ = true;
    return Emit(TokenKind::RightDelim, pos_, e + 3);
  }
  if (AtRightDelim(pos_)) {
    if (paren_depth_ > 0) return Fail(pos_, "unclosed left paren");
    in_action_ = false;
    return Emit(TokenKind::RightDelim, pos_, pos_ + 2);
  }
  switch (c) {
    case '=': return Emit(TokenKind::Assign, pos_, pos_ + 1);
    case ':':
      if (pos_ + 1 < n && src_[pos_ + 1] == '=') return Emit(TokenKind::Declare, pos_, pos_ + 2);
      return Fail(pos_, "expected :=");
    case '|': return Emit(TokenKind::Pipe, pos_, pos_ + 1);
    case ',': return Emit(TokenKind::Comma, pos_, pos_ + 1);
    case '(': ++paren_depth_; return Emit(TokenKind::LeftParen, pos_, pos_ + 1);
    case ')':
      if (paren_depth_ == 0) return Fail(pos_, "unexpected right paren");
      --paren_depth_;
      return Emit(TokenKind::RightParen, pos_, pos_ + 1);
    case '"': return LexQuoted('"', "unterminated quoted string");
    case '\'': return LexQuoted('\'', "unterminated character constant");
    case '`': {
      // Backslashes mean nothing here and line feeds are allowed, unlike in LexQuoted.
      size_t e = src_.find('`', pos_ + 1);
      if (e == std::string_view::npos) return Fail(pos_, "unterminated raw quoted string");
      return Emit(TokenKind::RawString, pos_, e + 1);
    }
    case '$': {
      // No name need follow: a lone $ is a Variable too.
      size_t e = pos_ + 1;
      while (e < n && IsAlnum(src_[e])) ++e;
      return LexWord(TokenKind::Variable, e);
    }
    case '.': {
      // Comes before the field scan, because IsAlnum accepts digits and .5 would otherwise become
      // a Field.
      if (pos_ + 1 < n && IsDigit(src_[pos_ + 1])) return LexNumber();
      size_t e = pos_ + 1;
      while (e < n && IsAlnum(src_[e])) ++e;
      if (e == pos_ + 1) return Emit(TokenKind::Dot, pos_, e);
      return LexWord(TokenKind::Field, e);
    }
    default: break;
  }
  // Digits also satisfy IsAlnum, so numbers have to be taken before words.
  if (c == '+' || c == '-' || IsDigit(c)) return LexNumber();
  if (IsAlnum(c)) {
    size_t e = pos_;
    while (e < n && IsAlnum(src_[e])) ++e;
    std::string_view word = src_.substr(pos_, e - pos_);
    TokenKind kind = TokenKind::Identifier;
    for (const Keyword& k : kKeywords) {
      // The whole word has to match, so "iffy" stays an Identifier.
      if (k.word == word) kind = k.kind;
    }
    return LexWord(kind, e);
  }
  return Fail(pos_, "unrecognized character in action: " + DescribeChar(c));
}

// Emits the word from pos_ to `end` if a terminator follows. The error points at the offending
// character, not at the word; src_[end] exists there because AtTerminator accepts the end of the
// source.
Token Lexer::LexWord(TokenKind kind, size_t end) {
  if (!AtTerminator(end)) return Fail(end, "bad character " + DescribeChar(src_[end]));
  return Emit(kind, pos_, end);
}

Token Lexer::LexQuoted(char quote, const char* unterminated) {
  const size_t n = src_.size();
  size_t e = pos_ + 1;
  for (;;) {
    if (e >= n || src_[e] == '\n') return Fail(pos_, unterminated);
    char ch = src_[e];
    // Skips the escaped byte unseen, so \" does not close the literal. Whether the escape is valid
    // is left to the unquoting functions.
    if (ch == '\\') {
      if (e + 1 >= n || src_[e + 1] == '\n') return Fail(pos_, unterminated);
      e += 2;
      continue;
    }
    ++e;
    if (ch == quote) break;
  }
  return Emit(quote == '"' ? TokenKind::String : TokenKind::Char, pos_, e);
}

// Scans anything number-like; ParseNumber decides whether it is valid.
Token Lexer::LexNumber() {
  const size_t n = src_.size();
  size_t s = pos_, e = pos_;
  // Yields '\0' past the end, which none of the scans below accept, so they stop without bounds
  // checks.
  auto at = [&](size_t i) { return i < n ? src_[i] : '\0'; };
  if (at(e) == '+' || at(e) == '-') ++e;
  int base = 10;
  if (at(e) == '0') {
    char p = static_cast<char>(at(e + 1) | 0x20);
    base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
    if (base != 10) e += 2;
  }
  // Bases 2 and 8 take all decimal digits here, so 0b12 is one token, which ParseNumber then
  // refuses.
  auto digit = [&](char c) { return c == '_' || (base == 16 ? HexValue(c) >= 0 : IsDigit(c)); };
  while (digit(at(e))) ++e;
  if (at(e) == '.') {
    ++e;
    while (digit(at(e))) ++e;
  }
  char x = static_cast<char>(at(e) | 0x20);
  // In hex, e is a digit, so the exponent letter there is p.
  if ((base == 10 && x == 'e') || (base == 16 && x == 'p')) {
    ++e;
    if (at(e) == '+' || at(e) == '-') ++e;
    while (IsDigit(at(e)) || at(e) == '_') ++e;
  }
  // A letter touching the number is an error: 3x fails with "3x" quoted in the message.
  if (e < n && IsAlnum(src_[e])) {
    return Fail(s, "bad number syntax: " + QuoteString(src_.substr(s, e + 1 - s)));
  }
  return Emit(TokenKind::Number, s, e);
}

// ---- Literals ----

std::optional<std::string> UnquoteString(std::string_view q) {
  if (q.size() < 2 || q.front() != q.back()) return std::nullopt;
  std::string_view body = q.substr(1, q.size() - 2);
  std::string out;
  if (q.front() == '`') {
    // Carriage returns are dropped, so a file with CRLF line ends means the same text.
    for (char c : body) {
      if (c == '`') return std::nullopt;
      if (c != '\r') out += c;
    }
    return out;
  }
  if (q.front() != '"') return std::nullopt;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size();) {
    char c = body[i];
    // A bare quote or line feed cannot stand in the body; both must be escaped.
    if (c == '"' || c == '\n') return std::nullopt;
    if (c != '\\') {
      // Plain bytes are copied undecoded, so text that is not UTF-8 passes through unchanged.
      out += c;
      ++i;
      continue;
    }
    char32_t v;
    bool raw_byte;
    if (!DecodeOne(body, i, '"', v, raw_byte)) return std::nullopt;
    if (raw_byte) {
      out += static_cast<char>(v);
    } else {
      text::AppendUtf8(out, v);
    }
  }
  return out;
}

std::optional<char32_t> UnquoteChar(std::string_view q) {
  // At least three bytes means the body is not empty, so body[0] and DecodeOne have something to
  // read.
  if (q.size() < 3 || q.front() != '\'' || q.back() != '\'') return std::nullopt;
  std::string_view body = q.substr(1, q.size() - 2);
  if (body[0] == '\'' || body[0] == '\n') return std::nullopt;
  size_t i = 0;
  char32_t v;
  bool raw_byte;
  // One character must use up the body: for 'ab', i stops at 1 of 2 and the literal is refused.
  if (!DecodeOne(body, i, '\'', v, raw_byte) || i != body.size()) return std::nullopt;
  if (raw_byte && body[0] != '\\') return std::nullopt;  // a stray byte, not UTF-8
  return v;
}

bool ParseNumber(NumberNode& n) {
  std::string_view t = n.text;
  if (t.empty()) return false;
  if (t[0] == '\'') {
    std::optional<char32_t> c = UnquoteChar(t);
    if (!c) return false;
    // A character constant has a value in all the numeric forms: 'a' is 97 in each.
    n.is_int = n.is_char = n.has_int = n.has_uint = n.has_float = true;
    n.int_value = static_cast<int64_t>(*c);
    n.uint_value = *c;
    n.float_value = static_cast<double>(*c);
    return true;
  }
  if (!UnderscoresOk(t)) return false;
  // Underscores are dropped only after UnderscoresOk, which needs to see where they stood. That
  // check also refuses a text of nothing but underscores, so s[0] below exists.
  std::string clean;
  clean.reserve(t.size());
  for (char c : t) {
    if (c != '_') clean += c;
  }
  std::string_view s = clean;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  int base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
    if (base != 10) s.remove_prefix(2);
  }
  bool point = s.find('.') != std::string_view::npos;
  bool exp = s.find_first_of(base == 16 ? "pP" : "eE") != std::string_view::npos;
  if (!point && !exp) {
    // A lone 0 stays decimal. In 017 the digits give 1 * 8 + 7 = 15, and 08 fails in ParseInteger.
    if (base == 10 && s.size() > 1 && s[0] == '0') base = 8;  // 017 is octal
    return ParseInteger(n, s, base, neg);
  }
  // A hex float needs its exponent: 0x1.8p1 is 1.5 * 2 = 3, but 0x1.8 is refused. A second sign is
  // caught here because from_chars would accept a minus.
  if (base == 8 || base == 2 || (base == 16 && !exp) || s.front() == '+' || s.front() == '-') {
    return false;
  }
  double f = 0;
  auto fmt = base == 16 ? std::chars_format::hex : std::chars_format::general;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), f, fmt);
  // The whole text must be used up; 1e999 is out of range and fails through ec.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(f)) return false;
  SetFromFloat(n, neg ? -f : f);
  return true;
}

std::string QuoteString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    auto u = static_cast<unsigned char>(c);
    char32_t cp;
    // A valid multi-byte sequence is copied whole. A byte that starts none gets length 0 and falls
    // through to the \x form, which UnquoteString turns back into the same byte.
    size_t len = u >= 0x80 ? validAt(s, i, cp) : 1;
    if (len > 1) {
      out.append(s.substr(i, len));
      i += len;
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (u < 0x20 || u >= 0x7f) {
      // Exactly fits \xff and the terminator; u is unsigned, so %02x cannot print more than two
      // digits.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace folio::engine
