// Integer kinds: optional sign (signed widths only), then base 16 ("0x"), base 8 (leading "0") or
// base 10; the whole text must be digits of that base.
#include <cstdint>
#include <limits>
#include <string>

#include "flags/value.h"
#include "value/format.h"

namespace folio::flags::detail {

namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

enum class Read { Ok, Syntax, Range };

// The magnitude of the digits, saturated at the largest uint64 (Range).
Read readMagnitude(std::string_view digits, uint64_t& out) {
  unsigned base = 10;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  } else if (digits.size() >= 2 && digits[0] == '0') {
    base = 8;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return Read::Syntax;
  uint64_t v = 0;
  bool overflow = false;
  for (char c : digits) {
    unsigned d = static_cast<unsigned>(digitValue(c));
    if (d >= base) return Read::Syntax;
    if (v > (std::numeric_limits<uint64_t>::max() - d) / base) {
      overflow = true;
    } else {
      v = v * base + d;
    }
  }
  out = overflow ? std::numeric_limits<uint64_t>::max() : v;
  return overflow ? Read::Range : Read::Ok;
}

Error readError(std::string_view text, Read r) {
  return Error(value::Sprintf(
      r == Read::Syntax ? "parsing %q: invalid syntax" : "parsing %q: value out of range", text));
}

}  // namespace

template <class I>
Error SetInteger(std::string_view text, I& var) {
  using Lim = std::numeric_limits<I>;
  std::string_view digits = text;
  bool negative = false;
  if constexpr (Lim::is_signed) {
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
  }
  uint64_t mag = 0;
  Read r = readMagnitude(digits, mag);
  if (r == Read::Syntax) {
    var = 0;
    return readError(text, r);
  }
  if constexpr (Lim::is_signed) {
    const uint64_t maxPos = static_cast<uint64_t>(Lim::max());
    if (!negative && (r == Read::Range || mag > maxPos)) {
      var = Lim::max();
      return readError(text, Read::Range);
    }
    if (negative && (r == Read::Range || mag > maxPos + 1)) {
      var = Lim::min();
      return readError(text, Read::Range);
    }
    var = negative ? static_cast<I>(-static_cast<int64_t>(mag - 1) - 1) : static_cast<I>(mag);
    if (negative && mag == 0) var = 0;
  } else {
    if (r == Read::Range || mag > static_cast<uint64_t>(Lim::max())) {
      var = Lim::max();
      return readError(text, Read::Range);
    }
    var = static_cast<I>(mag);
  }
  return {};
}

template <class I>
std::string IntegerText(const I& var) {
  return std::to_string(var);
}

template <class I>
value::Value IntegerGet(const I& var) {
  if constexpr (sizeof(I) == 2) {
    return value::Value::MakeUint(value::types::Uint16(), var);
  } else {
    return value::Value::MakeUint(value::types::Uint32(), var);
  }
}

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
