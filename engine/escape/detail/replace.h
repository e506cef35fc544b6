// The loop under most escapers: copy runs of harmless bytes, replace the rest.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/escape/detail/text.h"

namespace folio::engine::escape::detail {

// Replacements for ASCII bytes (empty: the byte stays as it is), and the bytes the scan must stop
// at: the replaced ones and every non-ASCII byte, which starts a code point to check.
class AsciiTable {
 public:
  static constexpr std::size_t kShort = 8;  // replacements up to this long are copied as a word

  constexpr AsciiTable() {
    for (std::size_t b = 0x80; b < stop_.size(); ++b) stop_[b] = true;
    few_.fill(static_cast<char>(0x80));  // never an ASCII byte: unused lanes match nothing new
  }
  constexpr void set(unsigned char c, std::string_view text) {
    if (!text.empty() && !stop_[c]) {
      if (nfew_ < few_.size()) few_[nfew_] = static_cast<char>(c);
      ++nfew_;
    }
    repl_[c] = text;
    stop_[c] = !text.empty();
    word_[c] = {};
    for (std::size_t k = 0; k < text.size() && k < kShort; ++k) word_[c][k] = text[k];
    maxLen_ = std::max(maxLen_, text.size());
  }
  constexpr std::string_view replacement(unsigned char c) const { return repl_[c]; }
  constexpr bool stops(unsigned char b) const { return stop_[b]; }
  // The replaced ASCII bytes, when there are few enough to compare each block against.
  constexpr bool few() const { return nfew_ <= few_.size(); }
  constexpr char fewByte(std::size_t k) const { return few_[k]; }
  constexpr std::size_t maxLength() const { return maxLen_; }
  // The replacement of c padded to kShort bytes (when maxLength() <= kShort).
  const char* word(unsigned char c) const { return word_[c].data(); }

 private:
  std::array<std::string_view, 128> repl_{};
  std::array<std::array<char, kShort>, 128> word_{};
  std::array<bool, 256> stop_{};
  std::array<char, 6> few_{};
  std::size_t nfew_ = 0;
  std::size_t maxLen_ = 0;
};

#if defined(__SSE2__)
// The bytes of 16-byte blocks that a table with few replaced bytes stops at, as a bit mask.
class BlockScan {
 public:
  explicit BlockScan(const AsciiTable& t)
      : b0_(_mm_set1_epi8(t.fewByte(0))),
        b1_(_mm_set1_epi8(t.fewByte(1))),
        b2_(_mm_set1_epi8(t.fewByte(2))),
        b3_(_mm_set1_epi8(t.fewByte(3))),
        b4_(_mm_set1_epi8(t.fewByte(4))),
        b5_(_mm_set1_epi8(t.fewByte(5))) {}
  // Stores the block at p to d as it is and returns the mask of its bytes that stop the scan.
  unsigned copyAndScan(const char* p, char* d) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, b0_), _mm_cmpeq_epi8(v, b1_));
    m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, b2_), _mm_cmpeq_epi8(v, b3_)));
    m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, b4_), _mm_cmpeq_epi8(v, b5_)));
    // The sign bit marks the non-ASCII bytes.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(m, v)));
  }

 private:
  __m128i b0_, b1_, b2_, b3_, b4_, b5_;
};
#endif

// Appends `in` to `out` with each ASCII byte that has a table entry replaced by it and each
// malformed UTF-8 byte replaced by `bad`. `wide(cp, out)` may write a replacement for a
// well-formed non-ASCII code point and return true.
template <class Wide>
void replaceEach(std::string_view in, std::string& out, const AsciiTable& table,
                 std::string_view bad, Wide wide) {
  out.reserve(out.size() + in.size());
  std::size_t run = 0, i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (!table.stops(b)) {
      ++i;
      continue;
    }
    if (b < 0x80) {
      out.append(in.substr(run, i - run));
      out.append(table.replacement(b));
      run = ++i;
      continue;
    }
    const CodePoint cp = DecodeUtf8(in, i);
    if (!cp.ok) {
      out.append(in.substr(run, i - run));
      out.append(bad);
      run = ++i;
      continue;
    }
    if (std::string tmp; wide(cp.cp, tmp)) {
      out.append(in.substr(run, i - run));
      out.append(tmp);
      i += cp.len;
      run = i;
      continue;
    }
    i += cp.len;
  }
  out.append(in.substr(run));
}

// Writes in[i, limit) escaped to d, which has room for (limit - i) * grow + kReplaceSlack bytes,
// and returns the end of what it wrote. Harmless bytes go over 16 at a time (a block is stored
// whole and the write position moves past its harmless prefix); replacements go over as one word.
inline constexpr std::size_t kReplaceSlack = 16 + AsciiTable::kShort;  // a block or word past
[[gnu::always_inline]] inline char* replaceSlice(std::string_view in, std::size_t& i,
                                                 std::size_t limit, char* d,
                                                 const AsciiTable& table, std::string_view bad) {
  const char* s = in.data();
  // Writes the replacement of the byte at i, which the table stops at, and moves past it.
  auto stopAt = [&] {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      std::memcpy(d, table.word(b), AsciiTable::kShort);
      d += table.replacement(b).size();
      ++i;
      return;
    }
    const CodePoint cp = DecodeUtf8(in, i);
    if (!cp.ok) {
      for (char c : bad) *d++ = c;
      ++i;
      return;
    }
    for (std::size_t k = 0; k < cp.len; ++k) *d++ = s[i + k];
    i += cp.len;
  };
#if defined(__SSE2__)
  if (table.few() && limit - i >= 16) {
    const BlockScan scan(table);
    while (i + 16 <= limit) {
      const unsigned m = scan.copyAndScan(s + i, d);
      if (m == 0) {
        i += 16;
        d += 16;
        continue;
      }
      const auto k = static_cast<std::size_t>(__builtin_ctz(m));
      i += k;
      d += k;
      stopAt();
    }
  }
#endif
  while (i < limit) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (table.stops(b)) {
      stopAt();
    } else {
      *d++ = static_cast<char>(b);
      ++i;
    }
  }
  return d;
}

// The same with no replacement of well-formed code points. For tables with short replacements the
// output is written in place: a short text through a buffer on the stack and one append, a longer
// one into room for the worst case made a slice at a time, the string cut back to what was written.
inline void replaceEach(std::string_view in, std::string& out, const AsciiTable& table,
                        std::string_view bad) {
  const std::size_t grow = std::max<std::size_t>({table.maxLength(), bad.size(), 1});
  if (grow > AsciiTable::kShort) {
    replaceEach(in, out, table, bad, [](char32_t, std::string&) { return false; });
    return;
  }
  const char* s = in.data();
  const std::size_t n = in.size();
  // A short text with nothing to replace, the common case, is copied as it is.
  if (n < 16) {
    std::size_t k = 0;
    while (k < n && !table.stops(static_cast<unsigned char>(s[k]))) ++k;
    if (k == n) {
      out.append(s, n);
      return;
    }
  }
  std::size_t i = 0;
  // Titles, names and tags: escaped on the stack, so the string is neither zero-filled for the
  // worst case nor cut back.
  constexpr std::size_t kSmall = 96;
  if (n <= kSmall) {
    char buf[kSmall * AsciiTable::kShort + kReplaceSlack];
    const char* end = replaceSlice(in, i, n, buf, table, bad);
    out.append(buf, static_cast<std::size_t>(end - buf));
    return;
  }
  constexpr std::size_t kSlice = 4096;  // input bytes per resize: bounds the room made at once
  std::size_t used = out.size();
  while (i < n) {
    const std::size_t limit = std::min(n, i + kSlice);
    out.resize(used + (limit - i) * grow + kReplaceSlack);
    char* const start = out.data();
    used = static_cast<std::size_t>(replaceSlice(in, i, limit, start + used, table, bad) - start);
  }
  out.resize(used);
}

}  // namespace folio::engine::escape::detail
