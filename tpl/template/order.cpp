/*
 * Orders numbers of mixed kinds without rounding, and reads instants out of time values. numberOf
 * sorts a value into signed, unsigned or float, and compareNumbers then picks a comparison for the
 * pair; turning large integers into doubles would make neighbours equal. A NaN gives unordered.
 * Both readers return false for values of another kind and leave the output untouched.
 */
#include "tpl/template/detail/order.h"

#include <cmath>

#include "convert/time.h"

namespace folio::tpl::detail {

namespace {

using value::Kind;
using Ord = std::partial_ordering;

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

template <class T> Ord compareSame(T a, T b) {
  return a < b ? Ord::less : a > b ? Ord::greater : Ord::equivalent;
}

// An integer against a float: the float's integral part decides, then its fraction.
Ord signedVsFloat(int64_t i, double f) {
  if (std::isnan(f)) return Ord::unordered;
  // The range tests must precede the cast, which is undefined for a float outside int64_t. -2^63
  // itself fits and passes on.
  if (f >= kTwo63) return Ord::less;
  if (f < -kTwo63) return Ord::greater;
  double t = std::trunc(f);
  Ord o = compareSame(i, static_cast<int64_t>(t));
  if (o != Ord::equivalent) return o;
  // Here i equals t, so t stands for it: for -2 against -2.5, t is -2 and the answer is greater.
  return compareSame(t, f);
}

Ord unsignedVsFloat(uint64_t u, double f) {
  if (std::isnan(f)) return Ord::unordered;
  if (f < 0) return Ord::greater;
  if (f >= kTwo64) return Ord::less;
  double t = std::trunc(f);
  Ord o = compareSame(u, static_cast<uint64_t>(t));
  if (o != Ord::equivalent) return o;
  return compareSame(t, f);
}

Ord reverse(Ord o) {
  if (o == Ord::less) return Ord::greater;
  if (o == Ord::greater) return Ord::less;
  return o;
}

}  // namespace

bool numberOf(const value::Value& v, Number& out) {
  Kind k = v.kind();
  if (value::IsSigned(k)) {
    out.sort = Number::Sort::Signed;
    out.i = v.asInt();
  } else if (value::IsUnsigned(k)) {
    out.sort = Number::Sort::Unsigned;
    out.u = v.asUint();
  } else if (value::IsFloat(k)) {
    out.sort = Number::Sort::Float;
    out.f = v.asFloat();
  } else {
    return false;
  }
  return true;
}

std::partial_ordering compareNumbers(const Number& a, const Number& b) {
  using S = Number::Sort;
  switch (a.sort) {
    case S::Signed:
      if (b.sort == S::Signed) return compareSame(a.i, b.i);
      if (b.sort == S::Float) return signedVsFloat(a.i, b.f);
      // A negative integer is settled first, as the cast would turn -1 into the largest uint64_t.
      return a.i < 0 ? Ord::less : compareSame(static_cast<uint64_t>(a.i), b.u);
    case S::Unsigned:
      if (b.sort == S::Unsigned) return compareSame(a.u, b.u);
      if (b.sort == S::Float) return unsignedVsFloat(a.u, b.f);
      // The swapped call lands in a branch that answers directly, so this recurses only once.
      return reverse(compareNumbers(b, a));
    case S::Float:
      if (b.sort == S::Float) return a.f <=> b.f;
      return reverse(compareNumbers(b, a));
  }
  return Ord::unordered;
}

bool isTime(const value::Value& v) {
  return v.kind() == Kind::Struct && v.type() == convert::TimeType();
}

bool instantOf(const value::Value& v, Instant& out) {
  if (!isTime(v)) return false;
  // The fields in their declared order: seconds, then nanoseconds.
  out.sec = v.field(0).asInt();
  out.nsec = v.field(1).asInt();
  return true;
}

}  // namespace folio::tpl::detail
