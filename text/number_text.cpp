/*
 * Reads integer and floating-point text strictly: the whole text must fit the form, or the status
 * is Syntax. ReadInteger picks the base from the prefix and accumulates digits itself. The float
 * readers share readFloat, which handles the sign and the special words, checks the form with
 * decimalForm and only then calls from_chars. When that reports a value out of range, leadExponent
 * decides between infinity and zero.
 */
#include "text/number_text.h"

#include <charconv>
#include <limits>

#include "text/ascii.h"

namespace folio::text {

namespace {

// 99 exceeds every base, so ReadInteger's one test d >= base rejects both non-digits and digits
// too large, such as '8' in base 8.
unsigned digitValue(char c) {
  int v = HexValue(c);
  return v < 0 ? 99 : static_cast<unsigned>(v);
}

// Bytes below '0' wrap to large values: '/' gives 255, so one comparison checks both ends.
bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Checks the decimal form (from_chars would also take hex and special forms). A plain scan: most
// texts that are not numbers (dates, words) fail at their first few bytes.
bool decimalForm(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && isDigit(s[i])) ++i;
  size_t digits = i;
  if (i < n && s[i] == '.') {
    size_t start = ++i;
    while (i < n && isDigit(s[i])) ++i;
    digits += i - start;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t start = i;
    while (i < n && isDigit(s[i])) ++i;
    if (i == start) return false;
  }
  return i == n;
}

// The decimal exponent of the leading significant digit of a text of the decimal form, which
// tells overflow from underflow: only asked when the value is out of range.
int64_t leadExponent(std::string_view s) {
  // In "0012" the first significant digit is at index 2, so leadPos is -2 + 4 - 1 = 1, as in
  // 1.2e1. In "0.05" it is -2.
  size_t i = 0, n = s.size(), intDigits = 0;
  int64_t leadPos = 0;
  bool significant = false;
  for (; i < n && isDigit(s[i]); ++i, ++intDigits) {
    if (!significant && s[i] != '0') {
      significant = true;
      leadPos = -static_cast<int64_t>(intDigits);
    }
  }
  if (significant) leadPos += static_cast<int64_t>(intDigits) - 1;
  if (i < n && s[i] == '.') {
    int64_t frac = 0;
    for (++i; i < n && isDigit(s[i]); ++i) {
      ++frac;
      if (!significant && s[i] != '0') {
        significant = true;
        leadPos = -frac;
      }
    }
  }
  int64_t exp = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNeg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) expNeg = s[i++] == '-';
    for (; i < n && isDigit(s[i]); ++i) {
      // Stops growing once it reaches a billion, so a very long exponent cannot overflow.
      if (exp < 1'000'000'000) exp = exp * 10 + (s[i] - '0');
    }
    if (expNeg) exp = -exp;
  }
  return leadPos + exp;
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
  // Only the special forms begin with a letter.
  if (!s.empty() && !isDigit(s[0]) && s[0] != '.') {
    if (EqualFoldAscii(s, "inf") || EqualFoldAscii(s, "infinity")) return {TextRead::Ok, inf};
    // Equal sizes mean no sign was removed, so "+nan" is refused.
    if (s.size() == text.size() && EqualFoldAscii(s, "nan")) {
      return {TextRead::Ok, Lim::quiet_NaN()};
    }
    return {};
  }
  if (!decimalForm(s)) return {};
  F f = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), f, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // "1e400" gives 400 and reads as infinity; "1e-400" gives -400 and reads as zero.
    if (leadExponent(s) > 0) return {TextRead::Range, inf};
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
  // A lone "0" stays decimal, "017" is 15 in base 8, and "0x" leaves no digits and is a syntax
  // error.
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
    // Tested before multiplying, since v * base + d could wrap. The loop goes on after an
    // overflow, so a bad digit later still makes it Syntax rather than Range.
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
