/*
 * Pins how two template values combine under + - * / and under the modulo functions, through
 * tables of operands and expected results. doArithmetic, Mod and ModBool hand back a value
 * together with an error, and the tables of successes and refusals settle the error before they
 * look at the value. doArithmetic gives a Value whose kind belongs to the expectation, while Mod
 * gives a plain integer and ModBool a bool.
 */
#include "tpl/template/arith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "value/format.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using value::Value;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr uint64_t kUmax = std::numeric_limits<uint64_t>::max();

// Prints the type beside the value, so that Int(0) and Int64(0) can be told apart in a failure.
std::string show(const Value& v) { return value::Sprintf("%#v (%T)", v, v); }

TEST(DoArithmetic, ResultKindsFollowTheSlots) {
  struct Case {
    Value a;
    char op;
    Value b;
    Value want;
  };
  // Narrow operands widen first: Int8 100 + 100 gives Int64 200, not a wrapped -56. At 64 bits
  // results wrap, so Uint 2 - 3 gives the largest uint64. Two zeros under + or - give Int(0) even
  // when they are floats or unsigned, while a zero under * or / yields the wide kind of its
  // operands.
  const Case cases[] = {
      {Uint(2), '-', Uint(3), Uint64(kUmax)},
      {Uint(3), '-', Uint(5), Uint64(kUmax - 1)},
      {Int8(100), '+', Int8(100), Int64(200)},
      {Int16(-300), '*', Int32(1000), Int64(-300000)},
      {Float32(1.5), '+', Int(1), Float64(2.5)},
      {Float32(0.5), '*', Float32(0.25), Float64(0.125)},
      {Int64(kMax), '+', Int(1), Int64(kMin)},
      {Int64(kMin), '-', Int(1), Int64(kMax)},
      {Int64(kMin), '*', Int(-1), Int64(kMin)},
      {Int64(kMin), '/', Int(-1), Int64(kMin)},
      {Int(-7), '/', Int(2), Int64(-3)},
      {Uint64(kUmax), '+', Uint8(1), Uint64(0)},
      {Uint64(kUmax), '+', Int(-1), Int64(-2)},  // negative side: the unsigned one reinterpreted
      {Int(-3), '+', Uint(0), Int64(-3)},
      {Int(0), '+', Float64(2.5), Float64(2.5)},
      {Float64(0.0), '+', Int(0), Int(0)},
      {Uint(0), '*', Uint(7), Uint64(0)},
      {Uint8(0), '-', Uint16(0), Int(0)},
      {Int(0), '/', Int(5), Int64(0)},
      {Float64(0.0), '/', Int(5), Float64(0)},
      {Uint(0), '/', Uint(5), Uint64(0)},
      {Uint64(kUmax), '+', Float64(1), Float64(18446744073709551616.0)},  // converted unsigned
      {Anys({Int(3)}).index(0), '+', Int(2), Int64(5)},
      {Html("a"), '+', Str("b"), Str("ab")},
      {Str(""), '+', Str(""), Str("")},
  };
  for (const Case& c : cases) {
    auto res = doArithmetic(c.a, c.b, c.op);
    std::string what = show(c.a) + " " + c.op + " " + show(c.b);
    ASSERT_TRUE(res.ok()) << what << ": " << res.err.message();
    EXPECT_TRUE(value::DeepEqual(res.value, c.want))
        << what << " gave " << show(res.value) << ", want " << show(c.want);
  }
}

// Two zeros under + give Int(0), so a NaN taken for zero would come back as an integer; it has to
// stay a Float64 NaN.
TEST(DoArithmetic, NaNCountsAsNonZero) {
  const Value nan = Float64(std::nan(""));
  for (char op : {'+', '*'}) {
    auto l = doArithmetic(nan, Int(0), op);
    ASSERT_TRUE(l.ok()) << op;
    EXPECT_EQ(l.value.kind(), value::Kind::Float64);
    EXPECT_TRUE(std::isnan(l.value.asFloat()));
  }
  auto r = doArithmetic(Int(0), nan, '/');  // a NaN divisor is not zero
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(std::isnan(r.value.asFloat()));
  // Division looks at the divisor's slot only.
  EXPECT_EQ(doArithmetic(nan, Int(0), '/').err.message(), "Can't divide the value by 0");
}

TEST(DoArithmetic, Refusals) {
  const char* kApply = "Can't apply the operator to the values";
  const char* kZero = "Can't divide the value by 0";
  const char* kOp = "There is no such an operation";
  struct Case {
    Value a;
    char op;
    Value b;
    const char* want;
  };
  // Operand kinds are judged before the operator: Str % Str is refused for its operands, but Int %
  // Int for the operator. A zero divisor is refused even under a zero dividend, and -0.0 counts
  // because it equals 0.
  const Case cases[] = {
      {Bool(true), '+', Int(1), kApply},
      {Int(1), '+', Bool(false), kApply},
      {Ints({1}), '+', Int(1), kApply},
      {Int(1), '*', StrMap(value::types::Int(), {{"a", Int(1)}}), kApply},
      {Ref(Int(3)), '+', Int(1), kApply},
      {Int(3), '+', Ref(Int(1)), kApply},
      {Nil(), '+', Int(1), kApply},
      {Int(1), '-', Nil(), kApply},
      {Int(3), '+', Str("foo"), kApply},
      {Str("foo"), '-', Str("bar"), kApply},
      {Str("foo"), '%', Str("bar"), kApply},
      {Bool(true), '%', Int(1), kApply},
      {Int(3), '/', Int(0), kZero},
      {Float64(3), '/', Float64(-0.0), kZero},
      {Uint(0), '/', Int(0), kZero},
      {Int(-3), '/', Uint(0), kZero},
      {Int(3), '%', Int(2), kOp},
      {Float64(1), '^', Float64(1), kOp},
      {Int(0), '\0', Int(0), kOp},
  };
  for (const Case& c : cases) {
    auto res = doArithmetic(c.a, c.b, c.op);
    std::string what = show(c.a) + " " + c.op + " " + show(c.b);
    ASSERT_FALSE(res.ok()) << what;
    EXPECT_EQ(res.err.message(), c.want) << what;
    // A refused operation leaves the value invalid, not zero.
    EXPECT_FALSE(res.value.valid()) << what;
  }
}

TEST(Mod, RemainderTakesTheSignOfTheDividend) {
  struct Case {
    Value a, b;
    int64_t want;
  };
  // The quotient is cut towards zero: -7 is 3 * -2 with -1 left over. The smallest int64 divided
  // by -1 has no int64 quotient, and a plain % on that pair is undefined in C++, yet the answer
  // must be 0.
  const Case cases[] = {
      {Int(-7), Int(3), -1},      {Int(7), Int(-3), 1},      {Int(-7), Int(-3), -1},
      {Int(5), Int(-1), 0},       {Int64(kMin), Int(-1), 0}, {Int64(kMin), Int(kMax), -1},
      {Int8(-128), Int16(7), -2}, {Int32(9), Int64(4), 1},
  };
  for (const Case& c : cases) {
    auto res = Mod(c.a, c.b);
    ASSERT_TRUE(res.ok()) << show(c.a) << " mod " << show(c.b);
    EXPECT_EQ(res.value, c.want) << show(c.a) << " mod " << show(c.b);
  }
}

TEST(Mod, Refusals) {
  const char* kInt = "Modulo operator can't be used with non integer value";
  struct Case {
    Value a, b;
    const char* want;
  };
  const Case cases[] = {
      {Uint(3), Int(2), kInt},
      {Int(3), Uint8(2), kInt},
      {Float64(4), Int(2), kInt},
      {Str("4"), Int(2), kInt},
      {Nil(), Int(2), kInt},
      {Int(3), Int8(0), "The number can't be divided by zero at modulo operation"},
  };
  for (const Case& c : cases) {
    auto res = Mod(c.a, c.b);
    ASSERT_FALSE(res.ok()) << show(c.a) << " mod " << show(c.b);
    EXPECT_EQ(res.err.message(), c.want);
    EXPECT_EQ(res.value, 0);
    auto b = ModBool(c.a, c.b);  // passes the same error on
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.err.message(), c.want);
    // An indivisible pair gives false as well, so only the error tells a failure from a remainder.
    EXPECT_FALSE(b.value);
  }
}

TEST(ModBool, TrueWhenDivisible) {
  EXPECT_TRUE(ModBool(Int(-6), Int(3)).value);
  EXPECT_FALSE(ModBool(Int(-7), Int(3)).value);
  EXPECT_TRUE(ModBool(Int64(kMin), Int(-1)).value);
}

}  // namespace
}  // namespace folio::tpl
