/*
 * Reads one numeric character reference in a single pass: prefix, digits, optional semicolon, then
 * corrections to the code point. The caller advances by the returned length, and 0 means no
 * reference was found.
 */
#include "text/char_ref.h"

#include "text/ascii.h"
#include "text/utf8.h"

namespace folio::text {

namespace {

// Indexed by cp - 0x80. Entries such as 0x81 stand for themselves.
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

}  // namespace

NumericRef ReadNumericRef(std::string_view s, std::size_t i, bool windows1252) {
  std::size_t j = i + 1;
  if (j >= s.size() || s[j] != '#') return {};
  ++j;
  const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
  if (hex) ++j;
  const std::size_t digits = j;
  char32_t cp = 0;
  for (; j < s.size(); ++j) {
    int d = hex ? HexValue(s[j]) : (s[j] >= '0' && s[j] <= '9' ? s[j] - '0' : -1);
    if (d < 0) break;
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
    if (cp > 0x10FFFF) cp = 0x110000;  // saturates: stays invalid, never overflows
  }
  // "&#;" and "&#x" have no digits and are no reference.
  if (j == digits) return {};
  if (j < s.size() && s[j] == ';') ++j;
  // For example "&#128;" is 0x80 and becomes U+20AC.
  if (windows1252 && cp >= 0x80 && cp <= 0x9F) cp = kWindows1252[cp - 0x80];
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  return {j - i, cp};
}

}  // namespace folio::text
