// Reading number text, shared by the conversions and the command-line flag values:
//   integer text  an optional sign, then "0x"/"0X" and hex digits (base 16), "0" and more digits
//                 (base 8), or decimal digits; nothing else may follow
//   float text    an optional sign, decimal digits with an optional fraction and exponent; or
//                 "inf", "infinity" (signed or not) or "nan" (unsigned), in any letter case
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace folio::text {

enum class TextRead { Ok, Syntax, Range };

struct IntegerRead {
  TextRead status = TextRead::Syntax;
  bool negative = false;
  // The digits' value; the largest uint64 when they exceed 64 bits (status Range).
  uint64_t magnitude = 0;
};
// Reads integer text; without allowSign a sign is a syntax error.
IntegerRead ReadInteger(std::string_view text, bool allowSign);

template <class F> struct FloatRead {
  TextRead status = TextRead::Syntax;
  // Rounded once to F. Range: an infinity of the text's sign. A value too small for F reads as
  // zero. Syntax: 0.
  F value = 0;
};
FloatRead<double> ReadFloat64(std::string_view text);
// A look at the first eight bytes for callers that read many texts which are seldom numbers:
// false for texts that begin with digits followed by a byte no number has there (as a date
// "2019-03-04" does), which ReadFloat64 and ReadFloat32 refuse; true for the others.
inline bool MayBeFloat(std::string_view text) {
  if (text.size() < 8 || std::endian::native != std::endian::little) return true;
  uint64_t x;
  std::memcpy(&x, text.data(), 8);
  // A byte b is a digit when b ^ '0' < 10: adding 0x76 then sets its top bit only for the
  // others. A carry reaches only later bytes, so the first byte flagged is the first non-digit.
  uint64_t t = x ^ 0x3030303030303030u;
  uint64_t nonDigits = ((t + 0x7676767676767676u) | t) & 0x8080808080808080u;
  int at = std::countr_zero(nonDigits) / 8;  // 8: all eight are digits
  if (at == 0 || at == 8) return true;
  char c = text[static_cast<size_t>(at)];
  return c == '.' || c == 'e' || c == 'E';
}
FloatRead<float> ReadFloat32(std::string_view text);

}  // namespace folio::text
