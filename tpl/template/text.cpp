#include "tpl/template/text.h"

#include <utf8proc.h>

#include "text/case.h"

namespace folio::tpl {

namespace {

bool isSeparator(char32_t r) {
  if (r <= 0x7F) {
    bool word =
        (r >= '0' && r <= '9') || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || r == '_';
    return !word;
  }
  utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(r));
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
constexpr char32_t kSharpS = 0xDF;

char32_t upperOf(char32_t r) { return r == kSharpS ? r : text::ToUpper(r); }
char32_t titleOf(char32_t r) { return r == kSharpS ? r : text::ToTitle(r); }

}  // namespace

std::string Lower(std::string_view s) { return text::Lower(s); }

std::string Upper(std::string_view s) {
  return text::MapChars(s, [](char32_t r, char32_t) { return upperOf(r); });
}

std::string Title(std::string_view s) {
  return text::MapChars(
      s, [](char32_t r, char32_t prev) { return isSeparator(prev) ? titleOf(r) : r; });
}

}  // namespace folio::tpl
