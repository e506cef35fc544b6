#include "text/number_text.h"

#include <charconv>
#include <limits>

#include "text/ascii.h"

namespace folio::text {

namespace {

unsigned digitValue(char c) {
  int v = HexValue(c);
  return v < 0 ? 99 : static_cast<unsigned>(v);
}

// Checks the decimal form (from_chars would also take hex and special forms) and gives the
// decimal exponent of the leading significant digit, which tells overflow from underflow.
bool decimalForm(std::string_view s, int64_t& leadExponent) {
  size_t i = 0, n = s.size(), digits = 0, intDigits = 0;
  int64_t leadPos = 0;
  bool significant = false;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits, ++intDigits) {
    if (!significant && s[i] != '0') {
      significant = true;
      leadPos = -static_cast<int64_t>(intDigits);
    }
  }
  if (significant) leadPos += static_cast<int64_t>(intDigits) - 1;
  if (i < n && s[i] == '.') {
    int64_t frac = 0;
    for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
      ++frac;
      if (!significant && s[i] != '0') {
        significant = true;
        leadPos = -frac;
      }
    }
  }
  if (digits == 0) return false;
  int64_t exp = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNeg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) expNeg = s[i++] == '-';
    size_t start = i;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
      if (exp < 1'000'000'000) exp = exp * 10 + (s[i] - '0');
    }
    if (i == start) return false;
    if (expNeg) exp = -exp;
  }
  leadExponent = leadPos + exp;
  return i == n;
}

template <class F> FloatRead<F> readFloat(std::string_view text) {
  using Lim = std::numeric_limits<F>;
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const F inf = negative ? -Lim::infinity() : Lim::infinity();
  if (EqualFoldAscii(s, "inf") || EqualFoldAscii(s, "infinity")) return {TextRead::Ok, inf};
  if (s.size() == text.size() && EqualFoldAscii(s, "nan")) return {TextRead::Ok, Lim::quiet_NaN()};
  int64_t leadExponent = 0;
  if (!decimalForm(s, leadExponent)) return {};
  F f = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), f, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (leadExponent > 0) return {TextRead::Range, inf};
    f = 0;
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    return {};
  }
  return {TextRead::Ok, negative ? -f : f};
}

}  // namespace

IntegerRead ReadInteger(std::string_view text, bool allowSign) {
  IntegerRead r;
  std::string_view s = text;
  if (allowSign && !s.empty() && (s[0] == '+' || s[0] == '-')) {
    r.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return r;
  uint64_t v = 0;
  bool overflow = false;
  for (char c : s) {
    unsigned d = digitValue(c);
    if (d >= base) return r;
    if (v > (std::numeric_limits<uint64_t>::max() - d) / base) {
      overflow = true;
    } else {
      v = v * base + d;
    }
  }
  r.status = overflow ? TextRead::Range : TextRead::Ok;
  r.magnitude = overflow ? std::numeric_limits<uint64_t>::max() : v;
  return r;
}

FloatRead<double> ReadFloat64(std::string_view text) { return readFloat<double>(text); }
FloatRead<float> ReadFloat32(std::string_view text) { return readFloat<float>(text); }

}  // namespace folio::text
