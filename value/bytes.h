// Equality of short texts without a library call: map keys and the values compared against them
// are mostly a few bytes long, where calling memcmp costs more than the comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace folio::value {

[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b) {
  size_t n = a.size();
  if (n != b.size()) return false;
  const char *p = a.data(), *q = b.data();
  // Two loads from each side that together cover the text, overlapping in the middle.
  auto same = [&](auto word) {
    decltype(word) x1, x2, y1, y2;
    std::memcpy(&x1, p, sizeof word);
    std::memcpy(&y1, q, sizeof word);
    std::memcpy(&x2, p + n - sizeof word, sizeof word);
    std::memcpy(&y2, q + n - sizeof word, sizeof word);
    return ((x1 ^ y1) | (x2 ^ y2)) == 0;
  };
  if (n >= 8) return n <= 16 ? same(uint64_t{}) : a == b;
  if (n >= 4) return same(uint32_t{});
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

}  // namespace folio::value
