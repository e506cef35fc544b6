/*
 * Checks checkCondition, which tells whether one value stands in a given relation to another.
 * Operands that cannot be compared answer false without an error, whereas an unknown operator is
 * an error whatever they are. False can therefore mean either "no" or "no answer", and an operator
 * and its negation may both be false for the same pair. The tables cover plain comparison and
 * membership, unknown operators, and then numbers, truth values and times under six operators.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "convert/time.h"
#include "tests/collections/helpers.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using testing::errText;
using value::Value;
namespace types = value::types;

TEST(CollCondition, OperandsItCannotCompareAnswerFalse) {
  struct Case {
    Value v;
    const char* op;
    Value mv;
    bool want;
  };
  // An integer is neither "in" nor "not in" another integer, since the right side is no list.
  // Empty lists differ by element type: "not in" is false for an empty list of integers but true
  // for an empty list of strings.
  const Case cases[] = {
      {Int(123), "eq", Int64(123), false},  // the types are not identical
      {Str("a"), "<", Str("ab"), true},
      {Str("b"), ">", Str("ab"), true},
      {Str("\xff"), ">", Str("z"), true},  // bytes order unsigned
      {Int(-5), "<", Int(3), true},
      {Int8(2), "==", Int8(2), true},
      {Html("x"), "==", Html("x"), true},
      {Int(5), "not in", Ints({}), false},
      {Str("x"), "not in", Strings({}), true},
      {Str("foo"), "in", Str("foo"), true},
      {Int(123), "in", Int(123), false},
      {Int(123), "not in", Int(123), false},
      {Int64(1), "in", Ints({1}), false},  // the element type differs
      {Int(2), "in", Array(types::Int(), {Int(1), Int(2)}), true},
      {Str("b"), "in", Strings({"c", "a", "b"}), true},
      {Str("b"), "<", Strings({"c"}), false},        // a list only serves membership
      {Ref(Int(4)), ">", Int(3), true},              // references are followed
      {Anys({Int(1)}).index(0), "=", Int(1), true},  // and interface slots
      // A list of dynamic values offers the held elements of the type of `v`.
      {Str("b"), "in", Anys({Int(1), Str("b")}), true},
      {Int(1), "in", Anys({Int64(1), Str("1")}), false},
      {Int(1), "in", Anys({Int64(1), Int(1)}), true},
      {Str("x"), "not in", Anys({Int(1), Str("y")}), true},
      {Str("y"), "not in", Anys({Int(1), Str("y")}), false},
      {Int(5), "not in", Anys({Str("5")}), false},  // no integers: no answer either way
  };
  for (const Case& c : cases) {
    // A row reads as value, operator, value, but the call takes the operator last.
    Result<bool> r = checkCondition(c.v, c.mv, c.op);
    ASSERT_TRUE(r.ok()) << errText(r);
    EXPECT_EQ(r.value, c.want) << value::Sprintf("%v %s %v", c.v, c.op, c.mv);
  }
}

TEST(CollCondition, UnknownOperatorsAreErrorsWhateverTheOperands) {
  // Pairs that compare, pairs that do not and an absent value, so the operator cannot be judged
  // only after the types have matched.
  const std::pair<Value, Value> operands[] = {
      {Float64(1.5), Float64(1.5)}, {Int(123), Int(123)},
      {Str("a"), Strings({"a"})},   {Nil(), Int(1)},
      {Int(123), Int64(123)},       {Str("a"), Ints({1})},
  };
  for (const auto& [v, mv] : operands) {
    // Operators are matched exactly: "EQ" fails on its case and "gt " on its trailing space.
    for (const char* op : {"op", "EQ", "gt "}) {
      EXPECT_EQ(errText(checkCondition(v, mv, op)), "no such an operator")
          << value::Sprintf("%v %s %v", v, op, mv);
    }
  }
}

// Floats, an integer against a float, truth values and points in time, under every operator.
TEST(CollCondition, NumbersTruthValuesAndTimesCompareByValue) {
  const Value t1 = value::ValueOf(convert::Time::FromCivil(2020, 5, 1, 10, 0, 0, 0, "CET", 3600));
  const Value t1utc = value::ValueOf(convert::Time::FromCivil(2020, 5, 1, 9, 0, 0, 0, "", 0));
  // Later than t1utc only in the part below the second, so a comparison by whole seconds would
  // call them equal.
  const Value t2 = value::ValueOf(convert::Time::FromCivil(2020, 5, 1, 9, 0, 0, 1, "", 0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Value v, mv;
    // The answers under =, !=, >=, >, <=, <.
    bool eq, ne, ge, gt, le, lt;
  };
  // Turning the integer into a double would give wrong answers here: 2^53 + 1 rounds to 2^53 and
  // the largest int64, 2^63 - 1, rounds to 2^63, so both rows would come out equal. NaN satisfies
  // only !=, even against itself. Truth values answer only = and !=, so true >= true is false.
  // Kinds that do not meet are false under all six operators, != included.
  const Case cases[] = {
      {Float64(4.5), Float64(4.5), true, false, true, false, true, false},
      {Float64(4.8), Float64(4.5), false, true, true, true, false, false},
      {Float32(0.5), Float64(0.5), true, false, true, false, true, false},
      {Int(5), Float64(4.5), false, true, true, true, false, false},
      {Float64(4.5), Int(5), false, true, false, false, true, true},
      {Int(4), Float64(4.0), true, false, true, false, true, false},
      {Int64(-3), Float32(-2.5), false, true, false, false, true, true},
      // Exact: the float 2^53 is below the integer 2^53 + 1.
      {Int((int64_t{1} << 53) + 1), Float64(9007199254740992.0), false, true, true, true, false,
       false},
      {Int(std::numeric_limits<int64_t>::max()), Float64(9223372036854775808.0), false, true, false,
       false, true, true},
      {Float64(nan), Float64(nan), false, true, false, false, false, false},
      {Int(1), Float64(nan), false, true, false, false, false, false},
      {Bool(true), Bool(true), true, false, false, false, false, false},
      {Bool(false), Bool(true), false, true, false, false, false, false},
      // Points in time by instant: 10:00 at +01:00 is 09:00 UTC.
      {t1, t1utc, true, false, true, false, true, false},
      {t2, t1, false, true, true, true, false, false},
      {t1, t2, false, true, false, false, true, true},
      // Kinds that still do not meet: integers of two types, unsigned, texts against numbers.
      {Int(1), Int64(1), false, false, false, false, false, false},
      {Uint(1), Float64(1), false, false, false, false, false, false},
      {Str("5"), Float64(5), false, false, false, false, false, false},
      {Bool(true), Int(1), false, false, false, false, false, false},
      {t1, Str("2020-05-01"), false, false, false, false, false, false},
  };
  // The same index picks the operator here and the expected answer in want below, so the two lists
  // must keep one order, which is also that of the fields in Case.
  const char* ops[] = {"=", "!=", ">=", ">", "<=", "<"};
  for (const Case& c : cases) {
    const bool want[] = {c.eq, c.ne, c.ge, c.gt, c.le, c.lt};
    for (int k = 0; k < 6; ++k) {
      Result<bool> r = checkCondition(c.v, c.mv, ops[k]);
      ASSERT_TRUE(r.ok()) << errText(r);
      EXPECT_EQ(r.value, want[k]) << value::Sprintf("%v %s %v", c.v, ops[k], c.mv);
    }
    // Membership is not answered for these.
    EXPECT_FALSE(checkCondition(c.v, c.mv, "in").value);
    // Both forms are false, so "not in" is not simply the opposite of "in" when the right side is
    // no list.
    EXPECT_FALSE(checkCondition(c.v, c.mv, "not in").value);
  }
}

}  // namespace
}  // namespace folio::tpl
