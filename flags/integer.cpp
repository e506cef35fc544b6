// Integer kinds: integer text (text/number_text.h), signed only for the signed widths, stored
// within the width's range.
#include <cstdint>
#include <limits>
#include <string>

#include "flags/value.h"
#include "text/number_text.h"

namespace folio::flags::detail {

using text::TextRead;

// Writes var on failure as well: 0 for malformed text, the nearest limit when out of range. For
// int8_t, "300" stores 127 and returns an error.
template <class I> Error SetInteger(std::string_view text, I& var) {
  using Lim = std::numeric_limits<I>;
  const text::IntegerRead r = text::ReadInteger(text, Lim::is_signed);
  if (r.status == TextRead::Syntax) {
    var = 0;
    return ReadError(text, false);
  }
  const bool overflow = r.status == TextRead::Range;
  // Magnitudes are compared as uint64_t, which holds the maximum of every instantiated width.
  const uint64_t maxPos = static_cast<uint64_t>(Lim::max());
  if (!r.negative && (overflow || r.magnitude > maxPos)) {
    var = Lim::max();
    return ReadError(text, true);
  }
  if constexpr (Lim::is_signed) {
    if (r.negative) {
      // The negative side reaches one further than the positive: 128 is allowed for int8_t, where
      // maxPos is 127. This branch exists only for signed types, so maxPos + 1 cannot wrap.
      if (overflow || r.magnitude > maxPos + 1) {
        var = Lim::min();
        return ReadError(text, true);
      }
      // -(m - 1) - 1 stays within range for the magnitude of the smallest value.
      var = r.magnitude == 0 ? 0 : static_cast<I>(-static_cast<int64_t>(r.magnitude - 1) - 1);
      return {};
    }
  }
  var = static_cast<I>(r.magnitude);
  return {};
}

// to_string has no 8-bit overload; int8_t and uint8_t are promoted to int and print as numbers,
// not characters.
template <class I> std::string IntegerText(const I& var) { return std::to_string(var); }

template <class I> value::Value IntegerGet(const I& var) {
  if constexpr (sizeof(I) == 2) {
    return value::Value::MakeUint(value::types::Uint16(), var);
  } else {
    return value::Value::MakeUint(value::types::Uint32(), var);
  }
}

// The template bodies are visible only in this file, so each width used by a kind in value.h needs
// an instantiation here to link.
#define FOLIO_INTEGER_WIDTH(I)                        \
  template Error SetInteger<I>(std::string_view, I&); \
  template std::string IntegerText<I>(const I&);
FOLIO_INTEGER_WIDTH(int8_t)
FOLIO_INTEGER_WIDTH(int32_t)
FOLIO_INTEGER_WIDTH(int64_t)
FOLIO_INTEGER_WIDTH(uint8_t)
FOLIO_INTEGER_WIDTH(uint16_t)
FOLIO_INTEGER_WIDTH(uint32_t)
FOLIO_INTEGER_WIDTH(uint64_t)
#undef FOLIO_INTEGER_WIDTH
template value::Value IntegerGet<uint16_t>(const uint16_t&);
template value::Value IntegerGet<uint32_t>(const uint32_t&);

}  // namespace folio::flags::detail
