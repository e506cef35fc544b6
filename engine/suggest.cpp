/*
 * Picks the known name closest to a mistyped one and words it as a hint for an error message. The
 * caller builds a NearestName from the unknown name, passes candidates to Consider one by one,
 * then asks Hint. Between those calls the object keeps the smallest distance so far, its candidate
 * and whether another tied with it.
 */
#include "engine/detail/suggest.h"

#include <algorithm>
#include <vector>

#include "engine/lex.h"
#include "text/ascii.h"

namespace folio::engine {

namespace {

constexpr size_t kMaxLength = 64;

using text::AsciiLower;
using text::EqualFoldAscii;

size_t budgetFor(size_t length) { return length <= 5 ? 1 : length <= 8 ? 2 : 3; }

// Edits between a and b, letter case ignored, with a swap of neighbours counting as one; any
// result above `limit` is reported as limit + 1.
size_t distance(std::string_view a, std::string_view b, size_t limit) {
  size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > limit) return limit + 1;
  std::vector<size_t> before(b.size() + 1), prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    size_t rowMin = cur[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = AsciiLower(a[i - 1]) == AsciiLower(b[j - 1]) ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && AsciiLower(a[i - 1]) == AsciiLower(b[j - 2]) &&
          AsciiLower(a[i - 2]) == AsciiLower(b[j - 1])) {
        cur[j] = std::min(cur[j], before[j - 2] + 1);
      }
      rowMin = std::min(rowMin, cur[j]);
    }
    // Stopping is sound although a swap reads two rows back: a row's minimum exceeds the previous
    // row's by at most 1, so that row is at limit or more, and a swap from it adds 1.
    if (rowMin > limit) return limit + 1;
    std::swap(before, prev);
    std::swap(prev, cur);
  }
  return std::min(prev[b.size()], limit + 1);
}

}  // namespace

NearestName::NearestName(std::string_view name)
    : name_(name), bestDistance_(budgetFor(name.size()) + 1) {}

void NearestName::Consider(std::string_view known) {
  if (known == name_ || known.empty() || name_.empty()) return;
  size_t d;
  if (EqualFoldAscii(known, name_)) {
    d = 0;
  } else {
    if (name_.size() > kMaxLength || known.size() > kMaxLength) return;
    // The budget follows the part that differs, so that two paths alike but for one word
    // ("partials/inner.html", "partials/outer.html") are not taken as near.
    size_t shorter = std::min(name_.size(), known.size());
    size_t prefix = 0;
    while (prefix < shorter && AsciiLower(name_[prefix]) == AsciiLower(known[prefix])) ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && AsciiLower(name_[name_.size() - 1 - suffix]) ==
                                            AsciiLower(known[known.size() - 1 - suffix])) {
      ++suffix;
    }
    // For the two paths above, 9 characters of prefix and 7 of suffix match out of 19, so 3 differ
    // and the budget is 1. The whole length would allow 3, which is their distance.
    size_t differing = std::max(name_.size(), known.size()) - prefix - suffix;
    size_t limit = std::min({budgetFor(differing), name_.size() - 1, known.size() - 1});
    if (limit == 0) return;
    d = distance(name_, known, limit);
    if (d > limit) return;
  }
  if (d < bestDistance_) {
    bestDistance_ = d;
    best_ = known;
    ambiguous_ = false;
  } else if (d == bestDistance_ && known != best_) {
    // A closer candidate later on clears the tie, and the same name offered twice does not count
    // as one.
    ambiguous_ = true;
  }
}

std::string NearestName::Hint() const {
  std::string_view b = best();
  if (b.empty()) return {};
  return "; did you mean " + QuoteString(b) + "?";
}

}  // namespace folio::engine
