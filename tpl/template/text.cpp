#include "tpl/template/text.h"

#include <utf8proc.h>

namespace folio::tpl {

namespace {

// Applies `map` to every decoded character; invalid bytes pass through unchanged.
template <class F>
std::string mapRunes(std::string_view s, F map) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t n = static_cast<utf8proc_ssize_t>(s.size());
  utf8proc_ssize_t i = 0;
  utf8proc_int32_t prev = ' ';
  while (i < n) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t len = utf8proc_iterate(p + i, n - i, &cp);
    if (len <= 0) {
      out.push_back(s[static_cast<size_t>(i)]);
      prev = 0xFFFD;
      ++i;
      continue;
    }
    utf8proc_int32_t mapped = map(cp, prev);
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t w = utf8proc_encode_char(mapped, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(w));
    prev = cp;
    i += len;
  }
  return out;
}

bool isSeparator(utf8proc_int32_t r) {
  if (r <= 0x7F) {
    bool word = (r >= '0' && r <= '9') || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') ||
                r == '_';
    return !word;
  }
  utf8proc_category_t c = utf8proc_category(r);
  bool letter = c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO;
  bool digit = c == UTF8PROC_CATEGORY_ND;
  if (letter || digit) return false;
  // White space beyond ASCII: the separators and the Unicode white-space controls.
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP ||
         r == 0x85;
}

// The case library gives ß (U+00DF) the capital ẞ (U+1E9E) as its upper and title case, but
// Unicode gives ß no single-character upper or title case, so a character mapped by itself stays
// ß. It is the only character whose simple mapping the library overrides.
constexpr utf8proc_int32_t kSharpS = 0xDF;

utf8proc_int32_t upperOf(utf8proc_int32_t r) { return r == kSharpS ? r : utf8proc_toupper(r); }
utf8proc_int32_t titleOf(utf8proc_int32_t r) { return r == kSharpS ? r : utf8proc_totitle(r); }

}  // namespace

std::string Lower(std::string_view s) {
  return mapRunes(s, [](utf8proc_int32_t r, utf8proc_int32_t) { return utf8proc_tolower(r); });
}

std::string Upper(std::string_view s) {
  return mapRunes(s, [](utf8proc_int32_t r, utf8proc_int32_t) { return upperOf(r); });
}

std::string Title(std::string_view s) {
  return mapRunes(s, [](utf8proc_int32_t r, utf8proc_int32_t prev) {
    return isSeparator(prev) ? titleOf(r) : r;
  });
}

}  // namespace folio::tpl
