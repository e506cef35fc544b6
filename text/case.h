// Unicode case mapping: the simple (one character to one character) mappings of the Unicode
// tables. Texts are decoded by the rule of utf8.h; an invalid unit is copied unchanged.
#pragma once

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace folio::text {

char32_t ToLower(char32_t cp);
char32_t ToUpper(char32_t cp);
char32_t ToTitle(char32_t cp);

// Every character of s mapped by map(cp, prev), prev being the character before it (a space at
// the start, U+FFFD after an invalid unit).
template <class Map> std::string MapChars(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  char32_t prev = ' ';
  for (size_t i = 0; i < s.size();) {
    CodePoint d = DecodeUtf8(s, i);
    if (d.ok) {
      AppendUtf8(out, map(d.cp, prev));
    } else {
      out.push_back(s[i]);
    }
    prev = d.cp;
    i += d.len;
  }
  return out;
}

// s lower- or upper-cased; ASCII is mapped without the tables.
std::string Lower(std::string_view s);
std::string Upper(std::string_view s);

}  // namespace folio::text
