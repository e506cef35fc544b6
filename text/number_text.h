// Reading number text, shared by the conversions and the command-line flag values:
//   integer text  an optional sign, then "0x"/"0X" and hex digits (base 16), "0" and more digits
//                 (base 8), or decimal digits; nothing else may follow
//   float text    an optional sign, decimal digits with an optional fraction and exponent; or
//                 "inf", "infinity" (signed or not) or "nan" (unsigned), in any letter case
#pragma once

#include <cstdint>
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
FloatRead<float> ReadFloat32(std::string_view text);

}  // namespace folio::text
