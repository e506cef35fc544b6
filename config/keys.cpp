/*
 * Changes the letter case of UTF-8 text, one code point at a time. Both directions run the same
 * loop and differ only in the Unicode mapping and the ASCII range they hand it.
 */
#include "config/detail/keys.h"

#include <utf8proc.h>

namespace folio::config::detail {

namespace {

template <class Map>
std::string mapCase(std::string_view s, Map map, char asciiFrom, char asciiTo) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  const auto n = static_cast<utf8proc_ssize_t>(s.size());
  for (utf8proc_ssize_t i = 0; i < n;) {
    char c = s[static_cast<size_t>(i)];
    // Keys are nearly always ASCII; only the rest goes through the Unicode tables.
    if (static_cast<unsigned char>(c) < 0x80) {
      // When lowering, 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'.
      out.push_back(c >= asciiFrom && c <= asciiFrom + 25 ? static_cast<char>(c - asciiFrom + asciiTo)
                                                           : c);
      ++i;
      continue;
    }
    utf8proc_int32_t cp;
    utf8proc_ssize_t len = utf8proc_iterate(p + i, n - i, &cp);
    // A byte that starts no valid sequence is copied as it is and skipped alone, so malformed text
    // neither stalls the loop nor loses bytes.
    if (len <= 0) {
      out.push_back(c);
      ++i;
      continue;
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t w = utf8proc_encode_char(map(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(w));
    i += len;
  }
  return out;
}

}  // namespace

std::string lower(std::string_view s) {
  return mapCase(s, [](utf8proc_int32_t c) { return utf8proc_tolower(c); }, 'A', 'a');
}

std::string upper(std::string_view s) {
  return mapCase(s, [](utf8proc_int32_t c) { return utf8proc_toupper(c); }, 'a', 'A');
}

}  // namespace folio::config::detail
