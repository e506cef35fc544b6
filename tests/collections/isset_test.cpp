/*
 * Runs IsSet and ReturnWhenSet over tables of container and key pairs, covering lists, maps,
 * references, nil values and a plain text. IsSet answers with a bare bool, so a pair that cannot
 * be looked up is simply not set, while ReturnWhenSet hands back the element found or an empty
 * text. The two do not accept the same pairs: references and maps keyed by an interface type work
 * only in ReturnWhenSet, and index -1 counts as set only in IsSet.
 */
#include <gtest/gtest.h>

#include "tests/collections/helpers.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using value::Value;
namespace types = value::types;

TEST(CollIsSet, IndexesAndKeys) {
  const Value list = Strings({"a", "b", "c"});
  // The entry "empty" is present but holds nil, which tells a key without a value from the absent
  // key "y".
  const Value params = StrMap(types::Any(), {{"x", Int(1)}, {"empty", Nil()}});
  const Value anyKeyed = Map(types::Any(), types::Int(), {{Str("a"), Int(1)}});
  struct Case {
    Value a, key;
    bool want;
  };
  // A list index is held against the upper end only: with three elements 2 is set and 3 is not,
  // yet -1 is. Signed integers of other widths serve as an index, while unsigned ones and numeric
  // texts do not.
  const Case cases[] = {
      {list, Int(0), true},
      {list, Int(2), true},
      {list, Int(3), false},
      {list, Int(-1), true},
      {list, Int8(1), true},
      {list, Uint(1), false},
      {list, Str("1"), false},
      {list, Nil(), false},
      {Ref(list), Int(0), false},
      {params, Str("x"), true},
      {params, Str("y"), false},
      {params, Str("empty"), true},
      {params, Int(1), false},
      {params, Nil(), false},
      {anyKeyed, Str("a"), false},
      {Value::NilOf(value::MapOf(types::String(), types::Int())), Str("a"), false},
      {Str("abc"), Int(0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSet(c.a, c.key), c.want) << value::Sprintf("isset %v %#v", c.a, c.key);
  }
}

TEST(CollReturnWhenSet, OnlyNumbersAndTextsOfTheirOwnKind) {
  const Value list = Ints({1, 2, 3});
  struct Case {
    Value a, key, want;
  };
  // Numbers come back widened and texts as plain strings: Int8(-4) becomes Int64(-4), Float32(1.5)
  // becomes Float64(1.5) and the HTML text loses its type. A bad index, a truth value and a nil
  // all give the empty text, so a caller cannot tell them apart.
  const Case cases[] = {
      {list, Int(3), Str("")},
      {list, Int(-1), Str("")},
      {list, Int64(1), Str("")},
      // An element in an interface slot counts by the value it holds.
      {Anys({Int(1), Str("a")}), Int(1), Str("a")},
      {Anys({Int(1), Str("a")}), Int(0), Int64(1)},
      {Anys({Bool(true), Nil()}), Int(0), Str("")},
      {Anys({Bool(true), Nil()}), Int(1), Str("")},
      {StrMap(types::Any(), {{"a", Str("x")}}), Str("a"), Str("x")},
      {StrMap(types::Any(), {{"a", Float64(2.5)}}), Str("a"), Float64(2.5)},
      {Map(types::Any(), types::Int(), {{Str("a"), Int(7)}}), Str("a"), Int64(7)},
      {List(types::Int8(), {Int8(-4)}), Int(0), Int64(-4)},
      {List(types::Float32(), {Float32(1.5)}), Int(0), Float64(1.5)},
      {List(types::SafeHTML(), {Html("<b>")}), Int(0), Str("<b>")},
      {Ref(Ref(list)), Int(0), Int64(1)},
      {StrMap(types::Int(), {{"a", Int(1)}}), Nil(), Str("")},
      {Nil(), Int(0), Str("")},
  };
  for (const Case& c : cases) {
    Value got = ReturnWhenSet(c.a, c.key);
    EXPECT_TRUE(value::DeepEqual(got, c.want))
        << value::Sprintf("echoParam %v %#v gave %#v", c.a, c.key, got);
  }
}

}  // namespace
}  // namespace folio::tpl
