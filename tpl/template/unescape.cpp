/*
 * Copies text up to the first '&', then walks the rest, letting decodeAt replace each reference it
 * recognises and copying other bytes unchanged. Named references are found by binary search in a
 * fixed table, numeric ones are left to the text library.
 */
#include "tpl/template/unescape.h"

#include <algorithm>
#include <iterator>

#include "text/char_ref.h"
#include "text/utf8.h"

namespace folio::tpl {

namespace {

// `second` is 0 for a name that stands for a single character.
struct Entity {
  std::string_view name;
  char32_t first, second;
};

// Must stay sorted by name in byte order, since findEntity searches by halves. Names that need the
// ";" include it.
constexpr Entity kEntities[] = {
#include "tpl/template/html_entities.inc"
};

// The longest name: "CounterClockwiseContourIntegral".
constexpr std::size_t kLongestName = 31;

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
    text::NumericRef ref = text::ReadNumericRef(s, i, true);
    if (ref.len) text::AppendUtf8(out, ref.cp);
    return ref.len;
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
  // For "&notit;" the name "notit;" is unknown, then "notit" and "noti" fail and "not" matches: 4
  // bytes are consumed and "it;" stays as text.
  for (std::size_t k = end; !e && k > j; --k) {
    e = findEntity(s.substr(j, k - j));
    len = k - j;
  }
  if (!e) return 0;
  text::AppendUtf8(out, e->first);
  if (e->second) text::AppendUtf8(out, e->second);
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
      // Decoded output is not scanned again, so "&amp;lt;" becomes "&lt;".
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
