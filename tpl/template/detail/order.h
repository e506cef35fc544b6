// Exact orders the comparison functions, the condition operators and sort share: numbers of any
// kinds by their values, and points in time by their instants.
#pragma once

#include <compare>
#include <cstdint>

#include "value/value.h"

namespace folio::tpl::detail {

// A signed, unsigned or floating number, read once.
struct Number {
  enum class Sort : uint8_t { Signed, Unsigned, Float } sort = Sort::Signed;
  union {
    int64_t i;
    uint64_t u;
    double f;
  };
  Number() : i(0) {}
};
// False for a value that is not a number.
bool numberOf(const value::Value& v, Number& out);
// By value, without rounding either side (2^53 + 1 is more than the float 2^53); unordered when a
// NaN takes part.
std::partial_ordering compareNumbers(const Number& a, const Number& b);

// The instant of a point in time: seconds and nanoseconds since the zero time, in UTC.
struct Instant {
  int64_t sec = 0;
  int64_t nsec = 0;
  friend auto operator<=>(const Instant&, const Instant&) = default;
};
bool isTime(const value::Value& v);
// False for a value that is not a point in time.
bool instantOf(const value::Value& v, Instant& out);

}  // namespace folio::tpl::detail
