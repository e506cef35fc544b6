/*
 * Checks Apply, which calls a template function, found by name, on each element of a sequence and
 * gathers the results in a list. Arguments equal to the placeholder are replaced by the current
 * element and the others are passed as they are. One table pins results, the other the error texts
 * and which check comes first.
 */
#include <gtest/gtest.h>

#include "convert/convert.h"
#include "tests/collections/helpers.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using testing::errText;
using value::Value;
namespace types = value::types;

class CollApply : public ::testing::Test {
 protected:
  // gtest calls this once before the first test of the suite, not before each test.
  static void SetUpTestSuite() { testing::startLibrary(); }
};

TEST_F(CollApply, ThePlaceholderStandsForEachElement) {
  struct Case {
    Value seq;
    const char* fn;
    std::vector<Value> args;
    Value want;
  };
  // For 1 and 2, "eq" with "." and 2 asks 1 == 2, then 2 == 2, which gives false, true.
  const Case cases[] = {
      {Ints({1, 2}), "eq", {Str("."), Str(".")}, Anys({Bool(true), Bool(true)})},
      {Ints({1, 2}), "eq", {Str("."), Int(2)}, Anys({Bool(false), Bool(true)})},
      {Ints({}), "chomp", {Str(".")}, Anys({})},
      {Ref(Strings({"a\n"})), "chomp", {Str(".")}, Anys({Str("a")})},
      // Only the plain String "." is the placeholder.
      {Ints({1}), "chomp", {Html(".")}, Anys({Str(".")})},
      {Array(types::Int(), {Int(3)}), "replace", {Str("."), Int(3), Str("x")}, Anys({Str("x")})},
  };
  for (const Case& c : cases) {
    Result<Value> r = Apply(c.seq, c.fn, c.args);
    ASSERT_TRUE(r.ok()) << c.fn << ": " << errText(r);
    EXPECT_TRUE(value::DeepEqual(r.value, c.want)) << c.fn << value::Sprintf(": %#v", r.value);
  }
}

TEST_F(CollApply, Refusals) {
  // Serves two refusals: by itself it is no sequence, and as an element it has no text form for
  // chomp to work on.
  const Value noStringer = Rec(checks::tstNoStringer{});
  struct Case {
    Result<Value> got;
    std::string want;
  };
  // The calls run while the table is built; the loop below only compares their outcomes.
  const Case cases[] = {
      {Apply(Strings({"a"}), "apply", {Str(".")}), "can't apply myself (no turtles allowed)"},
      {Apply(NilRef(types::Error()), "chomp", {Str(".")}), "can't iterate over a nil value"},
      {Apply(Strings({"a"}), "dobedobedo", {Str(".")}), "can't find function dobedobedo"},
      // The name is looked up before the sequence is looked at.
      {Apply(noStringer, "dobedobedo", {Str(".")}), "can't find function dobedobedo"},
      {Apply(Ints({}), "dobedobedo", {Str(".")}), "can't find function dobedobedo"},
      {Apply(noStringer, "chomp", {Str(".")}), "can't apply over tpl.tstNoStringer"},
      {Apply(List(noStringer.type(), {noStringer}), "chomp", {Str(".")}),
       convert::ToStringE(noStringer).err.message()},
      {Apply(Strings({"a"}), "chomp", {Str("."), Str(".")}),
       "wrong number of args for chomp: want 1 got 2"},
      {Apply(Anys({Int(1)}), "trim", {Str("x"), Str(".")}),
       "wrong type for value; expected string; got int"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errText(c.got), c.want);
    EXPECT_FALSE(c.got.value.valid());
  }
  // An absent sequence gives an empty list whatever the name.
  Result<Value> none = Apply(Nil(), "apply", {});
  // The name "apply" is refused for a real list above, so the absent sequence must be noticed
  // before the name is judged.
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(value::DeepEqual(none.value, Anys({})));
}

}  // namespace
}  // namespace folio::tpl
