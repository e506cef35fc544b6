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
    if (s.size() >= 8 && std::endian::native == std::endian::little) {
      // Loads of eight bytes: the second ends with the text, and its bytes before the eighth
      // are shifted out.
      std::memcpy(&hi, s.data(), 8);
      lo = 0;
      if (s.size() >= 16) {
        std::memcpy(&lo, s.data() + 8, 8);
      } else if (s.size() > 8) {
        std::memcpy(&lo, s.data() + s.size() - 8, 8);
        lo >>= 8 * (16 - s.size());
      }
    } else {
      unsigned char b[16] = {};
      if (!s.empty()) std::memcpy(b, s.data(), std::min<size_t>(s.size(), 16));
      std::memcpy(&hi, b, 8);
      std::memcpy(&lo, b + 8, 8);
    }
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
    // by digits of those bits, least significant first, with a stable counting pass for each
    // gives the stable order without comparisons, whose outcomes a processor cannot predict.
    // Bits that all texts share take no part: each digit is a window of bits that starts at the
    // lowest varying bit not yet covered, so that texts alike but for a few characters (dates,
    // numbered names) take few passes. Windows are wider for more texts, up to 4096 counts.
    const int width = std::clamp(static_cast<int>(std::bit_width(items.size())) - 1, 8, 12);
    const uint64_t mask = (uint64_t{1} << width) - 1;
    const uint64_t flip = asc ? 0 : mask;  // descending: each digit reversed
    uint64_t diff[3] = {};                 // of the length, the low word, the high word
    for (const Item& t : items) {
      diff[0] |= t.len ^ items[0].len;
      diff[1] |= t.lo ^ items[0].lo;
      diff[2] |= t.hi ^ items[0].hi;
    }
    std::vector<Item> other(items.size());
    std::vector<uint32_t> counts(size_t{1} << width);
    auto pass = [&](auto wordOf, int shift) {
      auto digitOf = [&](const Item& t) {
        return static_cast<uint32_t>(((wordOf(t) >> shift) & mask) ^ flip);
      };
      std::fill(counts.begin(), counts.end(), 0);
      for (const Item& t : items) ++counts[digitOf(t)];
      uint32_t at = 0;
      for (uint32_t& c : counts) at += std::exchange(c, at);
      for (const Item& t : items) other[counts[digitOf(t)]++] = t;
      items.swap(other);
    };
    for (int word = 0; word < 3; ++word) {
      for (uint64_t d = diff[word]; d;) {
        int shift = std::countr_zero(d);
        if (word == 0) pass([](const Item& t) -> uint64_t { return t.len; }, shift);
        if (word == 1) pass([](const Item& t) { return t.lo; }, shift);
        if (word == 2) pass([](const Item& t) { return t.hi; }, shift);
        d &= ~(mask << shift);
      }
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
