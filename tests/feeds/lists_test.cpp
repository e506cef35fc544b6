/*
 * Checks the list, dict, append and uniq template functions, mostly by direct calls whose outcome
 * is turned into one string holding the type and the value. The type has to be part of it because
 * append and uniq keep a typed list where they can, and the value alone prints the same for
 * []string and []interface {}. Failures become text as well, so one table can hold both outcomes.
 * A single case runs a whole template, to show append fed by a pipeline.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/feeds/run.h"
#include "tpl/template/feeds.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using testing::errText;
using testing::run;
using namespace value::lit;
namespace types = value::types;

// The printed type and value of a result, or its error.
template <class R> std::string typed(const R& r) {
  if (!r.ok()) return "error: " + r.err.message();
  return value::Sprintf("%T %v", r.value, r.value);
}

TEST(SliceAndDict, BuildNewContainers) {
  const Value args[] = {Str("a"), Int(1), Html("<b>")};
  Value s = List(args);
  EXPECT_EQ(value::Sprintf("%T %v", s, s), "[]interface {} [a 1 <b>]");
  EXPECT_TRUE(value::DeepEqual(List({}), Anys({})));  // empty, not nil

  // The Html value serves as a string key, and a repeated key takes the later value: b=2, a=x, b=3
  // leaves a:x and b:3.
  const Value kv[] = {Str("b"), Int(2), Html("a"), Str("x"), Str("b"), Int(3)};
  EXPECT_EQ(typed(Dict(kv)), "map[string]interface {} map[a:x b:3]");
  EXPECT_EQ(typed(Dict({})), "map[string]interface {} map[]");
  const Value odd[] = {Str("a"), Int(1), Str("b")};
  EXPECT_EQ(typed(Dict(odd)), "error: dict takes key and value pairs, got 3 arguments");
  // Positions in the message count from 1, so the bad key at index 2 is reported as argument 3.
  const Value badKey[] = {Str("a"), Int(1), Int(2), Int(3)};
  EXPECT_EQ(typed(Dict(badKey)), "error: dict keys must be strings, got int at argument 3");
  const Value nilKey[] = {Nil(), Int(1)};
  EXPECT_EQ(typed(Dict(nilKey)), "error: dict keys must be strings, got <nil> at argument 1");
}

// The list comes last, where a pipeline puts it, and the arguments before it are added in their
// order. One element that doesn't fit the list's type turns the whole result into []interface {}.
TEST(Append, KeepsTheListTypeWhenTheElementsFit) {
  const Value tags = Strings({"a", "b"});
  struct Case {
    const char* what;
    std::vector<Value> args;
    const char* want;
  } cases[] = {
      {"strings to strings", {Str("c"), Str("d"), tags}, "[]string [a b c d]"},
      {"nothing appended", {tags}, "[]string [a b]"},
      {"an int to strings", {Int(1), tags}, "[]interface {} [a b 1]"},
      {"a trusted string is not a string", {Html("c"), tags}, "[]interface {} [a b c]"},
      {"a list is one element", {Strings({"c"}), tags}, "[]interface {} [a b [c]]"},
      {"anything to interfaces", {Int(1), Anys({Str("x")})}, "[]interface {} [x 1]"},
      {"to a nil list", {Int(1), NilList(types::Int())}, "[]int [1]"},
      {"to an array", {Int(3), Array(types::Int(), {Int(1), Int(2)})}, "[]int [1 2 3]"},
      {"through a reference", {Str("c"), Ref(tags)}, "[]string [a b c]"},
      {"to a string", {Str("x"), Str("y")}, "error: can't append to string"},
      {"to nothing", {Str("x"), Nil()}, "error: can't append to a nil value"},
      {"no arguments", {}, "error: append needs a list to append to"},
  };
  for (const Case& c : cases) EXPECT_EQ(typed(Append(c.args)), c.want) << c.what;
  EXPECT_EQ(value::Sprintf("%v", tags), "[a b]");  // unchanged
  // The range yields 0, 1 and 2; the pipe supplies $l as the last argument, and the result has to
  // be assigned back because append returns a new list.
  EXPECT_EQ(run(R"({{ $l := list }}{{ range 3 }}{{ $l = $l | append . }}{{ end }}{{ $l }})"),
            "[0 1 2]");
}

// Type counts in the comparison: Int(1), Int64(1), Str("1") and Html("1") all print as 1 yet stay
// four elements, while the second Int(1) and the second Str("1") go.
TEST(Uniq, KeepsTheFirstOfDeeplyEqualElements) {
  struct Case {
    const char* what;
    Value list;
    const char* want;
  } cases[] = {
      {"ints", Ints({3, 1, 3, 2, 1}), "[]int [3 1 2]"},
      {"types differ", Anys({Int(1), Int64(1), Str("1"), Int(1), Html("1"), Str("1")}),
       "[]interface {} [1 1 1 1]"},
      {"floats: -0 is 0, NaN is never equal", Floats({0, -0.0, std::nan(""), std::nan("")}),
       "[]float64 [0 NaN NaN]"},
      {"lists and maps deeply",
       Anys({Ints({1}), StrMap(types::Int(), {{"a", Int(1)}}), Ints({1}),
             StrMap(types::Int(), {{"a", Int(1)}}), Ints({2})}),
       "[]interface {} [[1] map[a:1] [2]]"},
      {"empty", Strings({}), "[]string []"},
      {"an array gives a list", Array(types::String(), {Str("a"), Str("a")}), "[]string [a]"},
      {"not a list", Int(1), "error: can't iterate over int"},
      {"nothing", Nil(), "error: can't iterate over a nil value"},
  };
  for (const Case& c : cases) EXPECT_EQ(typed(Uniq(c.list)), c.want) << c.what;
}

// With 1,000 distinct values, comparing each element with those already kept could take about 200
// million deep comparisons. No time limit is asserted, so a slow method shows only as a long run.
TEST(Uniq, ScalesToLongLists) {
  value::ListBuilder b(value::SliceOf(types::Int()), 200'000);
  for (int i = 0; i < 200'000; ++i) b.push(Int(i % 1000));
  auto r = Uniq(b.finish());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.len(), 1000u);
}

}  // namespace
}  // namespace folio::tpl
