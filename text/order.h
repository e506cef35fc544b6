// Ordering of texts by their bytes, made for many short texts (keys, titles, names).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace folio::text {

namespace detail {
// From this many texts on, counting passes cost less than comparisons.
inline constexpr size_t kRadixFrom = 64;

}  // namespace detail

// The positions 0..n-1 ordered by the texts textAt(i) as bytes, ascending or descending; equal
// texts keep their order (a stable sort). `textAt` returns a std::string_view that stays valid
// meanwhile.
//
// The first 16 bytes of each text, read as two big-endian words, decide most comparisons without
// reaching the texts, and all of them between texts of one length up to 16. Ties go to the
// earlier position, so the order is total and an unstable sort gives the stable order.
template <class TextAt> std::vector<uint32_t> OrderOfTexts(size_t n, TextAt textAt, bool asc) {
  struct Item {
    uint64_t hi, lo;
    uint32_t pos, len;
  };
  // The first 16 bytes, zero-padded, as two big-endian words.
  auto words = [](std::string_view s, uint64_t& hi, uint64_t& lo) {
    unsigned char b[16] = {};
    if (!s.empty()) std::memcpy(b, s.data(), std::min<size_t>(s.size(), 16));
    std::memcpy(&hi, b, 8);
    std::memcpy(&lo, b + 8, 8);
    if constexpr (std::endian::native == std::endian::little) {
      hi = __builtin_bswap64(hi);
      lo = __builtin_bswap64(lo);
    }
  };
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) {
    std::string_view t = textAt(i);
    items[i].pos = static_cast<uint32_t>(i);
    items[i].len = static_cast<uint32_t>(t.size());
    words(t, items[i].hi, items[i].lo);
  }
  std::vector<uint32_t> order(items.size());
  bool allShort =
      std::all_of(items.begin(), items.end(), [](const Item& t) { return t.len <= 16; });
  if (allShort && items.size() >= detail::kRadixFrom) {
    // Texts of up to 16 bytes are ordered by their two words and then by their length. Sorting
    // by those 17 digits, least significant first, with a stable counting pass for each gives
    // the stable order without comparisons, whose outcomes a processor cannot predict. Digits
    // that all texts share take no pass.
    // A digit: a byte of the low word (shifts 0 to 56), then of the high word, then the length.
    struct Digit {
      int word;  // 0 the length, 1 the low word, 2 the high word
      int shift;
    };
    const uint32_t flip = asc ? 0 : 0xff;  // descending: 255 - byte
    auto digitOf = [flip](const Item& t, Digit d) {
      uint64_t w = d.word == 2 ? t.hi : d.word == 1 ? t.lo : t.len;
      return static_cast<uint32_t>((w >> d.shift) & 0xff) ^ flip;
    };
    uint64_t hiDiff = 0, loDiff = 0;
    uint32_t lenDiff = 0;
    for (const Item& t : items) {
      hiDiff |= t.hi ^ items[0].hi;
      loDiff |= t.lo ^ items[0].lo;
      lenDiff |= t.len ^ items[0].len;
    }
    std::vector<Digit> digits;
    if (lenDiff) digits.push_back({0, 0});
    for (int shift = 0; shift < 64; shift += 8) {
      if ((loDiff >> shift) & 0xff) digits.push_back({1, shift});
    }
    for (int shift = 0; shift < 64; shift += 8) {
      if ((hiDiff >> shift) & 0xff) digits.push_back({2, shift});
    }
    std::vector<Item> other(items.size());
    uint32_t counts[256];
    for (Digit d : digits) {
      std::fill(std::begin(counts), std::end(counts), 0);
      for (const Item& t : items) ++counts[digitOf(t, d)];
      uint32_t at = 0;
      for (uint32_t& c : counts) at += std::exchange(c, at);
      for (const Item& t : items) other[counts[digitOf(t, d)]++] = t;
      items.swap(other);
    }
    for (size_t i = 0; i < items.size(); ++i) order[i] = items[i].pos;
    return order;
  }
  // <0, 0 or >0 as a's text sorts before, with or after b's.
  auto cmp = [&](const Item& a, const Item& b) -> int {
    if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
    if (a.len == b.len && a.len <= 16) return 0;
    return std::string_view(textAt(a.pos)).compare(textAt(b.pos));
  };
  if (asc) {
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
      int c = cmp(a, b);
      return c < 0 || (c == 0 && a.pos < b.pos);
    });
  } else {
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
      int c = cmp(a, b);
      return c > 0 || (c == 0 && a.pos < b.pos);
    });
  }
  for (size_t i = 0; i < items.size(); ++i) order[i] = items[i].pos;
  return order;
}

}  // namespace folio::text
