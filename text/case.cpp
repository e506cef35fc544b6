/*
 * Changes letter case one code point at a time through utf8proc's tables. Whole texts go through
 * mapCase, which maps ASCII bytes directly and decodes, maps and re-encodes the rest. Lower and
 * Upper only choose the pair of mappers, and both of a pair must go in the same direction.
 */
#include "text/case.h"

#include <utf8proc.h>

#include "text/ascii.h"

namespace folio::text {

char32_t ToLower(char32_t cp) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
}
char32_t ToUpper(char32_t cp) {
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
}
char32_t ToTitle(char32_t cp) {
  return static_cast<char32_t>(utf8proc_totitle(static_cast<utf8proc_int32_t>(cp)));
}

namespace {

// Keys and names are nearly always ASCII; only the rest goes through the tables.
template <char (*Ascii)(char), char32_t (*Table)(char32_t)>
std::string mapCase(std::string_view s) {
  std::string out;
  // Only a first guess: U+023A takes two bytes but its lower case U+2C65 takes three, so out may
  // have to grow.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      out.push_back(Ascii(c));
      ++i;
      continue;
    }
    CodePoint d = DecodeUtf8(s, i);
    if (d.ok) {
      AppendUtf8(out, Table(d.cp));
    } else {
      out.push_back(c);
    }
    i += d.len;
  }
  return out;
}

char lowerAscii(char c) { return AsciiLower(c); }
char upperAscii(char c) { return AsciiUpper(c); }

}  // namespace

std::string Lower(std::string_view s) { return mapCase<lowerAscii, ToLower>(s); }
std::string Upper(std::string_view s) { return mapCase<upperAscii, ToUpper>(s); }

}  // namespace folio::text
