#include "tpl/template/unescape.h"

#include <algorithm>
#include <iterator>

#include "value/utf8.h"

namespace folio::tpl {

namespace {

struct Entity {
  std::string_view name;
  char32_t first, second;
};

constexpr Entity kEntities[] = {
#include "tpl/template/html_entities.inc"
};

// The longest name: "CounterClockwiseContourIntegral".
constexpr std::size_t kLongestName = 31;

// Numeric references to C1 controls mean the Windows-1252 characters of those bytes.
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

const Entity* findEntity(std::string_view name) {
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                             [](const Entity& e, std::string_view n) { return e.name < n; });
  return it != std::end(kEntities) && it->name == name ? it : nullptr;
}

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Decodes the reference at s[i] == '&' into out; returns the bytes consumed, 0 for none.
std::size_t decodeAt(std::string_view s, std::size_t i, std::string& out) {
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == '#') {
    ++j;
    const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
    if (hex) ++j;
    std::size_t start = j;
    char32_t cp = 0;
    bool tooBig = false;
    for (; j < s.size(); ++j) {
      char c = s[j];
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        break;
      }
      if (cp > 0x10FFFF) {
        tooBig = true;
      } else {
        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
      }
    }
    if (j == start) return 0;
    if (j < s.size() && s[j] == ';') ++j;
    if (cp >= 0x80 && cp <= 0x9F) cp = kWindows1252[cp - 0x80];
    if (tooBig || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      cp = value::utf8::kReplacementChar;
    }
    value::utf8::appendUtf8(out, cp);
    return j - i;
  }
  std::size_t end = j;
  while (end < s.size() && end - j < kLongestName && isAlnum(s[end])) ++end;
  if (end == j) return 0;
  // The whole name with ";" first, then the longest prefix the standard accepts without one.
  const Entity* e = nullptr;
  std::size_t len = 0;
  if (end < s.size() && s[end] == ';') {
    e = findEntity(s.substr(j, end + 1 - j));
    len = end + 1 - j;
  }
  for (std::size_t k = end; !e && k > j; --k) {
    e = findEntity(s.substr(j, k - j));
    len = k - j;
  }
  if (!e) return 0;
  value::utf8::appendUtf8(out, e->first);
  if (e->second) value::utf8::appendUtf8(out, e->second);
  return 1 + len;
}

}  // namespace

std::string UnescapeHtml(std::string_view s) {
  std::size_t amp = s.find('&');
  if (amp == std::string_view::npos) return std::string(s);
  std::string out(s.substr(0, amp));
  out.reserve(s.size());
  for (std::size_t i = amp; i < s.size();) {
    if (s[i] == '&') {
      if (std::size_t used = decodeAt(s, i, out)) {
        i += used;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

}  // namespace folio::tpl
