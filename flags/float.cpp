// Float kinds: decimal text with optional fraction and exponent, or inf/infinity/nan, rounded once
// to the kind's width. Out of range gives an infinity of the text's sign and an error; a value too
// small for the width reads as zero.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "flags/value.h"
#include "value/format.h"

namespace folio::flags::detail {

namespace {

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Checks the decimal form and returns the decimal exponent of its first significant digit
// (meaningful only when some digit is not zero), or false for a malformed text.
bool decimalForm(std::string_view s, long long& magnitude) {
  size_t i = 0, digits = 0;
  long long lead = 0;
  bool seenNonZero = false, inFraction = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.' && !inFraction) {
      inFraction = true;
    } else if (c >= '0' && c <= '9') {
      ++digits;
      if (!seenNonZero && c != '0') seenNonZero = true;
      if (seenNonZero && !inFraction) ++lead;
      if (!seenNonZero && inFraction) --lead;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  long long exp = 0;
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E') return false;
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      if (exp < 1000000) exp = exp * 10 + (s[i] - '0');
    }
    if (neg) exp = -exp;
  }
  magnitude = lead + exp;
  return true;
}

}  // namespace

template <class F>
Error SetFloat(std::string_view text, F& var) {
  using Lim = std::numeric_limits<F>;
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (equalFold(s, "inf") || equalFold(s, "infinity")) {
    var = negative ? -Lim::infinity() : Lim::infinity();
    return {};
  }
  if (s.size() == text.size() && equalFold(s, "nan")) {
    var = Lim::quiet_NaN();
    return {};
  }
  long long magnitude = 0;
  if (!decimalForm(s, magnitude)) {
    var = 0;
    return Error(value::Sprintf("parsing %q: invalid syntax", text));
  }
  F f = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), f, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude > 0) {
      var = negative ? -Lim::infinity() : Lim::infinity();
      return Error(value::Sprintf("parsing %q: value out of range", text));
    }
    f = 0;
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    var = 0;
    return Error(value::Sprintf("parsing %q: invalid syntax", text));
  }
  var = negative ? -f : f;
  return {};
}

template <class F>
std::string FloatText(const F& var) {
  std::string out;
  value::AppendFloat(out, var, sizeof(F) == 4 ? 32 : 64);
  return out;
}

template Error SetFloat<float>(std::string_view, float&);
template Error SetFloat<double>(std::string_view, double&);
template std::string FloatText<float>(const float&);
template std::string FloatText<double>(const double&);

}  // namespace folio::flags::detail
