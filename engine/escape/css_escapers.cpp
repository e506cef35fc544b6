/*
 * Makes template values fit for CSS in two ways: cssValueFilter accepts or refuses a value as a
 * whole, while cssEscape rewrites it character by character and refuses nothing. The filter first
 * runs decodeCss, because its tests must see the characters a CSS tokenizer would see, and then
 * checks the code points one by one and the letters and digits joined together. When it accepts,
 * it appends the original bytes, not the decoded ones. Both append to out, and the overloads that
 * return a string wrap the appending ones.
 */
#include "engine/escape/detail/text.h"
#include "engine/escape/escapers.h"

namespace folio::engine::escape {

namespace {

using detail::CodePoint;
using detail::DecodeUtf8;
using detail::isAsciiAlnum;
using detail::IsHexDigit;

bool isCssBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The value as the CSS tokenizer reads its escapes: "\" and 1-6 hex digits (and one blank after
// them) is that code point, "\" and any other character is the character. Returns false on
// malformed UTF-8.
bool decodeCss(std::string_view s, std::u32string& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    // A backslash before a line end or at the end of the input is no escape here. It falls through
    // and is decoded as itself, which the filter then refuses.
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] != '\n' && s[i + 1] != '\r' &&
        s[i + 1] != '\f') {
      ++i;
      if (IsHexDigit(s[i])) {
        char32_t cp = 0;
        int n = 0;
        // The limit of six digits matters: \0000411 is "A" followed by the character 1, not one
        // larger number.
        for (; n < 6 && i < s.size() && IsHexDigit(s[i]); ++n, ++i) {
          cp = cp * 16 + static_cast<char32_t>(detail::HexValue(s[i]));
        }
        if (i < s.size() && s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
          i += 2;
        } else if (i < s.size() && isCssBlank(s[i])) {
          ++i;
        }
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        out += cp;
        continue;
      }
    }
    const CodePoint cp = DecodeUtf8(s, i);
    if (!cp.ok) return false;
    out += cp.cp;
    i += cp.len;
  }
  return true;
}

// Works on decoded code points, so \3b is caught as the ";" it stands for. Blanks and non-ASCII
// text pass.
bool isRefusedInValue(char32_t c) {
  if (c < 0x20) return !(c == '\t' || c == '\n' || c == '\r' || c == '\f');
  switch (c) {
    case '"':
    case '\'':
    case '`':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '<':
    case '>':
    case ';':
    case '@':
    case '/':
    case '\\':
    case '&':
    case 0x7F: return true;
    default: return false;
  }
}

}  // namespace

void cssValueFilter(std::string_view in, std::string& out) {
  std::u32string decoded;
  bool ok = decodeCss(in, decoded);
  // Letters and digits only, lower-cased, so "Ex\70 ression" and "-moz-binding" are found.
  std::string word;
  for (std::size_t i = 0; ok && i < decoded.size(); ++i) {
    const char32_t c = decoded[i];
    if (isRefusedInValue(c)) ok = false;
    // The range test must come before the cast: U+0165 cut to one byte would read as "e".
    if (c < 0x80 && isAsciiAlnum(static_cast<char>(c))) {
      word += detail::toLowerAscii(static_cast<char>(c));
    }
  }
  if (ok && (word.find("expression") != std::string::npos ||
             word.find("mozbinding") != std::string::npos)) {
    ok = false;
  }
  out.append(ok ? in : kFilterFailsafe);
}
std::string cssValueFilter(std::string_view in) {
  std::string out;
  cssValueFilter(in, out);
  return out;
}

void cssEscape(std::string_view in, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      const CodePoint cp = DecodeUtf8(in, i);
      if (cp.ok) {
        out.append(in.substr(i, cp.len));
      } else {
        out.append(detail::kReplacementUtf8);
      }
      i += cp.len;
      continue;
    }
    ++i;
    if (isAsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == ',') {
      out += c;
      continue;
    }
    if (c == '\0') {
      out.append(detail::kReplacementUtf8);
      continue;
    }
    // Leading zeros are dropped: ";" becomes \3b and a line feed becomes \a.
    out += '\\';
    if (b >= 16) out += kHex[b >> 4];
    out += kHex[b & 15];
    // The escape would swallow a following hex digit or blank.
    if (i < in.size() && (IsHexDigit(in[i]) || isCssBlank(in[i]))) out += ' ';
  }
}
std::string cssEscape(std::string_view in) {
  std::string out;
  cssEscape(in, out);
  return out;
}

}  // namespace folio::engine::escape
