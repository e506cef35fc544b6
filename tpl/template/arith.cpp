/*
 * Computes template arithmetic on dynamically typed values. doArithmetic classifies both operands,
 * joins two texts at once, and loads numbers into one of three slot pairs: signed, float or
 * unsigned. The operator then runs on the pair that holds a non-zero value (for division, a
 * non-zero divisor), so the choice of pair also fixes the result's type. Mod works apart from this
 * on signed integers only, and ModBool turns its remainder into a truth value.
 */
#include "tpl/template/arith.h"

#include <string>

namespace folio::tpl {

namespace {

using value::Kind;
using value::Value;

enum class Class { Signed, Unsigned, Float, String, Other };

Class classify(Kind k) {
  if (value::IsSigned(k)) return Class::Signed;
  if (value::IsUnsigned(k)) return Class::Unsigned;
  if (value::IsFloat(k)) return Class::Float;
  if (k == Kind::String) return Class::String;
  return Class::Other;
}

value::Result<Value> refuse(const char* message) { return {Value(), value::Error(message)}; }

// Integer results wrap around modulo 2^64, so signed operations run on the unsigned bits.
int64_t wrap(uint64_t u) { return static_cast<int64_t>(u); }
uint64_t bits(int64_t i) { return static_cast<uint64_t>(i); }

}  // namespace

value::Result<Value> doArithmetic(const Value& a, const Value& b, char op) {
  const Value av = a.dynamic(), bv = b.dynamic();
  // Only one pair is assigned below; the others must stay 0, because the operator step finds the
  // pair in use by testing for non-zero.
  int64_t ai = 0, bi = 0;
  double af = 0, bf = 0;
  uint64_t au = 0, bu = 0;

  const Class ac = classify(av.kind()), bc = classify(bv.kind());
  if (ac == Class::String || bc == Class::String) {
    if (ac != Class::String || bc != Class::String || op != '+') {
      return refuse("Can't apply the operator to the values");
    }
    std::string joined;
    joined.reserve(av.asString().size() + bv.asString().size());
    joined.append(av.asString()).append(bv.asString());
    return {Value::MakeString(joined), {}};
  }
  // Past this check both operands are numbers, which the default branches below rely on.
  if (ac == Class::Other || bc == Class::Other)
    return refuse("Can't apply the operator to the values");

  switch (ac) {
    case Class::Signed:
      switch (bc) {
        case Class::Signed: ai = av.asInt(), bi = bv.asInt(); break;
        case Class::Float: af = static_cast<double>(av.asInt()), bf = bv.asFloat(); break;
        // Signed 7 with unsigned 5 fills au and bu, so 7 - 5 is the Uint64 2; signed -3 with
        // unsigned 5 fills ai and bi, so the sum is the Int64 2.
        default:  // unsigned: computed unsigned unless the signed side is negative
          if (av.asInt() >= 0) {
            au = bits(av.asInt()), bu = bv.asUint();
          } else {
            ai = av.asInt(), bi = wrap(bv.asUint());
          }
          break;
      }
      break;
    case Class::Unsigned:
      switch (bc) {
        case Class::Signed:
          if (bv.asInt() >= 0) {
            au = av.asUint(), bu = bits(bv.asInt());
          } else {
            ai = wrap(av.asUint()), bi = bv.asInt();
          }
          break;
        case Class::Float: af = static_cast<double>(av.asUint()), bf = bv.asFloat(); break;
        default: au = av.asUint(), bu = bv.asUint(); break;
      }
      break;
    default:  // float
      af = av.asFloat();
      switch (bc) {
        case Class::Signed: bf = static_cast<double>(bv.asInt()); break;
        case Class::Unsigned: bf = static_cast<double>(bv.asUint()); break;
        default: bf = bv.asFloat(); break;
      }
      break;
  }

  // The first slot pair holding a non-zero value decides the result's kind; a NaN is non-zero.
  switch (op) {
    case '+':
    case '-':
    case '*': {
      auto apply = [op](auto x, auto y) { return op == '+' ? x + y : op == '-' ? x - y : x * y; };
      // Operands are tested, not the result: 2 - 2 is still an Int64 0.
      if (ai != 0 || bi != 0) {
        return {Value::MakeInt(value::types::Int64(), wrap(apply(bits(ai), bits(bi)))), {}};
      }
      if (af != 0 || bf != 0) return {Value::MakeFloat(value::types::Float64(), apply(af, bf)), {}};
      if (au != 0 || bu != 0) return {Value::MakeUint(value::types::Uint64(), apply(au, bu)), {}};
      // Reached only when both operands are zero, whatever their kinds: 0.0 + 0.0 gives an Int,
      // not a Float64.
      return {Value::MakeInt(value::types::Int(), 0), {}};
    }
    case '/':
      // Only the divisor selects the pair, since a zero dividend is valid: 0 / 5 gives the Int64
      // 0. Integer quotients truncate toward zero, so -7 / 2 is -3.
      if (bi != 0) {
        // The smallest integer divided by -1 wraps to itself instead of trapping.
        int64_t q = bi == -1 ? wrap(0 - bits(ai)) : ai / bi;
        return {Value::MakeInt(value::types::Int64(), q), {}};
      }
      if (bf != 0) return {Value::MakeFloat(value::types::Float64(), af / bf), {}};
      if (bu != 0) return {Value::MakeUint(value::types::Uint64(), au / bu), {}};
      return refuse("Can't divide the value by 0");
    default: return refuse("There is no such an operation");
  }
}

value::Result<int64_t> Mod(const Value& a, const Value& b) {
  const Value av = a.dynamic(), bv = b.dynamic();
  // Nothing is converted: floats and unsigned integers are refused, even when their value is whole
  // and small.
  if (!value::IsSigned(av.kind()) || !value::IsSigned(bv.kind())) {
    return {0, value::Error("Modulo operator can't be used with non integer value")};
  }
  const int64_t ai = av.asInt(), bi = bv.asInt();
  if (bi == 0) return {0, value::Error("The number can't be divided by zero at modulo operation")};
  // x mod -1 is 0 for every x; computing it would trap for the smallest integer.
  if (bi == -1) return {0, {}};
  return {ai % bi, {}};
}

value::Result<bool> ModBool(const Value& a, const Value& b) {
  auto res = Mod(a, b);
  // The false here carries no answer; callers must check ok() before reading it.
  if (!res.ok()) return {false, std::move(res.err)};
  return {res.value == 0, {}};
}

}  // namespace folio::tpl
