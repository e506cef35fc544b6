// Byte- and code-point-level helpers for the scanners and escapers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "value/utf8.h"

namespace folio::engine::escape::detail {

using value::utf8::appendUtf8;
using value::utf8::CodePoint;
using value::utf8::decodeUtf8;
using value::utf8::kReplacementChar;
using value::utf8::kReplacementUtf8;

inline bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
inline bool isHexDigit(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hexValue(char c) {
  if (isAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
inline char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// The blanks of the HTML tokenizer.
inline bool isHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

inline bool equalsIgnoreCase(std::string_view a, std::string_view lowerB) {
  if (a.size() != lowerB.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toLowerAscii(a[i]) != lowerB[i]) return false;
  }
  return true;
}
// Whether s has `lowerLit` at position i, ignoring ASCII case.
inline bool hasAtIgnoreCase(std::string_view s, std::size_t i, std::string_view lowerLit) {
  return i <= s.size() && s.size() - i >= lowerLit.size() &&
         equalsIgnoreCase(s.substr(i, lowerLit.size()), lowerLit);
}

inline std::string toLowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = toLowerAscii(c);
  return r;
}

// The text an attribute value means to the browser: character references decoded (numeric ones,
// and the named ones that stand for ASCII punctuation and blanks, which are all that can change
// how JavaScript, CSS or a URL is read). Unknown references stay as written.
std::string decodeEntities(std::string_view s);

}  // namespace folio::engine::escape::detail
