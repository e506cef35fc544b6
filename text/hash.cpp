#include "text/hash.h"

#include <cstdint>
#include <cstring>

namespace folio::text {

// Keys are mostly short words: eight bytes at a time, multiplied in.
size_t Hash(std::string_view text) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  const char* p = text.data();
  size_t n = text.size();
  uint64_t h = n * kMul;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * kMul;
  }
  return static_cast<size_t>(h ^ (h >> 29));
}

}  // namespace folio::text
