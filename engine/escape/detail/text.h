// Byte- and code-point-level helpers for the scanners and escapers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/ascii.h"
#include "text/utf8.h"

namespace folio::engine::escape::detail {

using text::AppendUtf8;
using text::CodePoint;
using text::DecodeUtf8;
using text::kReplacementChar;
using text::kReplacementUtf8;

inline bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
using text::HexValue;
using text::IsHexDigit;
inline char toLowerAscii(char c) { return text::AsciiLower(c); }
// The blanks of the HTML tokenizer.
inline bool isHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return text::EqualFoldAscii(a, b);
}
// Whether s has `lowerLit` at position i, ignoring ASCII case.
inline bool hasAtIgnoreCase(std::string_view s, std::size_t i, std::string_view lowerLit) {
  return i <= s.size() && s.size() - i >= lowerLit.size() &&
         equalsIgnoreCase(s.substr(i, lowerLit.size()), lowerLit);
}

inline std::string toLowerAscii(std::string_view s) { return text::LowerAscii(s); }

// The text an attribute value means to the browser: character references decoded (numeric ones,
// and the named ones that stand for ASCII punctuation and blanks, which are all that can change
// how JavaScript, CSS or a URL is read). Unknown references stay as written.
std::string decodeEntities(std::string_view s);

}  // namespace folio::engine::escape::detail
