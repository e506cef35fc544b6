#include <gtest/gtest.h>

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
  const Case cases[] = {
      {Int(123), "eq", Int64(123), false},  // the types are not identical
      {Int(123), "op", Int64(123), false},  // refused before the operator is looked at
      {Float64(1.5), "=", Float64(1.5), false},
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
    Result<bool> r = checkCondition(c.v, c.mv, c.op);
    ASSERT_TRUE(r.ok()) << errText(r);
    EXPECT_EQ(r.value, c.want) << value::Sprintf("%v %s %v", c.v, c.op, c.mv);
  }
}

TEST(CollCondition, UnknownOperatorsAreErrorsOnlyPastTheOperandChecks) {
  EXPECT_EQ(errText(checkCondition(Float64(1.5), Float64(1.5), "op")), "no such an operator");
  EXPECT_EQ(errText(checkCondition(Int(123), Int(123), "EQ")), "no such an operator");
  EXPECT_EQ(errText(checkCondition(Str("a"), Strings({"a"}), "gt ")), "no such an operator");
  EXPECT_EQ(errText(checkCondition(Nil(), Int(1), "op")), "ok");
}

}  // namespace
}  // namespace folio::tpl
