/*
 * Filters free text down to the characters a path may hold, decoding it one character at a time
 * and dropping malformed bytes. The public functions share one filter and differ only in whether
 * they trim first, turn blanks into hyphens and lower the case.
 */
#include "helpers/path/path.h"

#include <utf8proc.h>

#include "text/case.h"
#include "text/utf8.h"

namespace folio::helpers {

namespace {

using text::AppendUtf8;
using text::DecodeUtf8;

bool isLetterOrDigit(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  // The range takes in the letter categories, which utf8proc numbers in a row. Combining marks lie
  // outside it, so an accent stored as a character of its own is dropped.
  return (c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO) || c == UTF8PROC_CATEGORY_ND;
}

bool isSpace(char32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0: return true;
  }
  // The switch already covers the white space below 0x100.
  if (cp < 0x100) return false;
  utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

std::string_view trimSpace(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    auto d = DecodeUtf8(s, b);
    if (!d.ok || !isSpace(d.cp)) break;
    b += d.len;
  }
  std::size_t e = s.size();
  while (e > b) {
    // Step back to the start of the last character.
    std::size_t start = e - 1;
    // Skips continuation bytes, going back four bytes at the most, the longest UTF-8 sequence.
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && e - start < 4) {
      --start;
    }
    auto d = DecodeUtf8(s, start);
    // The decoded character must end exactly at e; otherwise stray bytes follow it and trimming
    // stops.
    if (!d.ok || start + d.len != e || !isSpace(d.cp)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

// Appends the kept characters of s, ASCII blanks as "-" when `hyphenate`, lower-cased when
// `lower`.
void sanitizeInto(std::string_view s, bool hyphenate, bool lower, std::string& out) {
  out.reserve(out.size() + s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto d = DecodeUtf8(s, i);
    // Advances before the checks, so that a malformed sequence is stepped over as well.
    i += d.len;
    char32_t cp = d.cp;
    if (!d.ok) continue;
    // Hyphens are not merged: "a & b" loses the "&" and becomes "a--b".
    if (cp == ' ' && hyphenate) cp = '-';
    if (cp == '.' || cp == '/' || cp == '_' || cp == '-') {
      out.push_back(static_cast<char>(cp));
    } else if (isLetterOrDigit(cp)) {
      if (lower) cp = text::ToLower(cp);
      AppendUtf8(out, cp);
    }
  }
}

}  // namespace

std::string UnicodeSanitize(std::string_view s) {
  std::string out;
  sanitizeInto(s, false, false, out);
  return out;
}

std::string MakePath(std::string_view s) {
  std::string out;
  sanitizeInto(trimSpace(s), true, false, out);
  return out;
}

std::string MakePathToLower(std::string_view s) {
  std::string out;
  sanitizeInto(trimSpace(s), true, true, out);
  return out;
}

}  // namespace folio::helpers
