/*
 * Exercises the sequence functions In, Intersect and First with tables of inputs and expected
 * results. In answers with a bool and treats unsuitable input as no match, whereas Intersect and
 * First return a result whose error text is compared word for word. They also differ in what they
 * take for a sequence: In and First accept a text, Intersect refuses one, and First follows a
 * reference that In does not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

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

TEST(CollIn, FamiliesAndKindsAtTheEdges) {
  struct Case {
    Value l, v;
    bool want;
    const char* what;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Signed integers and floats match by value across widths, so Int8(2) is found among Int64
  // elements, but strings must also agree in type. Unsigned values fail even against an equal
  // element of the same type. With a text as the first argument the question is whether it
  // contains the second.
  const Case cases[] = {
      {List(types::Int64(), {Int64(1), Int64(2)}), Int8(2), true, "widths differ, value matches"},
      {List(types::Uint(), {Uint(1), Uint(2)}), Uint(2), false, "unsigned never matches"},
      {Anys({Str("a"), Str("b")}), Str("a"), true, "interface slots match by what they hold"},
      {Anys({Int64(1), Int8(2)}), Int(2), true, "held integers of any width"},
      {Anys({Float32(1.5)}), Float64(1.5), true, "held floats"},
      {Anys({Str("12")}), Int(12), false, "held values keep their families"},
      {Anys({Html("a")}), Str("a"), false, "held strings keep their types"},
      {Anys({Nil(), Uint(1)}), Uint(1), false, "empty slots and unsigned match nothing"},
      {Ref(Strings({"a"})), Str("a"), false, "a reference is not followed"},
      {StrMap(types::Int(), {{"a", Int(1)}}), Str("a"), false, "a map holds nothing"},
      {Str("abc"), Str(""), true, "the empty text is in every text"},
      {Str("abc"), Html("b"), false, "the types of the texts differ"},
      {List(types::SafeHTML(), {Html("b")}), Html("b"), true, "identical named string types"},
      {Strings({"b"}), Html("b"), false, "string list, trusted string"},
      {Floats({nan}), Float64(nan), false, "NaN equals nothing"},
      {Floats({0.0}), Float64(-0.0), true, "zeros of both signs"},
      {List(types::Float32(), {Float32(1.5)}), Float64(1.5), true, "float widths"},
      {Nil(), Str("a"), false, "absent list"},
      {Strings({"a"}), Nil(), false, "absent value"},
  };
  for (const Case& c : cases) EXPECT_EQ(In(c.l, c.v), c.want) << c.what;
}

TEST(CollIntersect, EachValueOnceInTheOrderOfTheFirst) {
  struct Case {
    Value a, b, want;
  };
  // The first list decides order, element type and which duplicates are dropped; the second is
  // only searched. For {4, 1, 2} and {2, 4}, 4 is kept, 1 is not found and 2 is kept, giving {4,
  // 2}. NaN is in both float lists and still drops out, since it equals nothing.
  const Case cases[] = {
      {Ints({1, 1, 2}), Ints({1}), Ints({1})},
      {Ints({1, 2}), Ints({2, 2}), Ints({2})},
      {Ints({4, 1, 2}), Ints({2, 4}), Ints({4, 2})},
      {Strings({"b", "a", "b"}), Strings({"a", "b"}), Strings({"b", "a"})},
      // A match across widths keeps the element of the first list, in its type.
      {Ints({1, 2}), List(types::Int64(), {Int64(2)}), Ints({2})},
      {Floats({0.0, std::nan("")}), Floats({-0.0, std::nan("")}), Floats({0.0})},
      // An array gives a list of its element type.
      {Array(types::Int(), {Int(1), Int(2)}), Ints({2}), Ints({2})},
      // Elements in interface slots match by the values they hold.
      {Anys({Int(1)}), Anys({Int(1)}), Anys({Int(1)})},
      {Anys({Str("b"), Int(1), Str("a"), Str("b")}), Strings({"a", "b"}),
       Anys({Str("b"), Str("a")})},
      {Strings({"a", "b"}), Anys({Str("b"), Int(1)}), Strings({"b"})},
      {Anys({Str("1"), Html("a")}), Anys({Int(1), Str("a")}), Anys({})},
  };
  for (const Case& c : cases) {
    Result<Value> r = Intersect(c.a, c.b);
    ASSERT_TRUE(r.ok()) << errText(r);
    EXPECT_TRUE(value::DeepEqual(r.value, c.want))
        << value::Sprintf("%v and %v gave %#v", c.a, c.b, r.value);
  }
}

TEST(CollIntersect, EmptyListsStayPresentAndNonListsFail) {
  Result<Value> r = Intersect(Ints({}), Ints({}));
  ASSERT_TRUE(r.ok());
  // Two empty lists give an empty list that is present, not a nil one. DeepEqual tells the two
  // apart, so the tables that compare with it notice a nil result as well.
  EXPECT_FALSE(r.value.isNil());
  EXPECT_FALSE(value::DeepEqual(r.value, NilList(types::Int())));
  // Each argument is checked, and the message names the type of the one that cannot be iterated,
  // whichever side it is on.
  EXPECT_EQ(errText(Intersect(Int(5), Ints({1}))), "can't iterate over int");
  EXPECT_EQ(errText(Intersect(Ints({1}), Str("x"))), "can't iterate over string");
}

TEST(CollFirst, TextsListsAndArrays) {
  struct Case {
    Value limit, seq, want;
  };
  const Value list78 = Ints({7, 8});
  // A count beyond the length is cut down to it, so 10 of "abc" gives all three characters, and a
  // fractional count is truncated, so 2.9 takes two elements. A text keeps its type even when the
  // cut falls inside a tag.
  const Case cases[] = {
      {Int(2), Str("abcd"), Str("ab")},
      {Int(10), Str("abc"), Str("abc")},
      {Int(1), Html("<b>"), Html("<")},
      {Int(1), Ref(list78), Ints({7})},
      {Float64(2.9), Ints({1, 2, 3}), Ints({1, 2})},
      // An array held by value and one reached through a reference both give lists.
      {Int(2), Array(types::Int(), {Int(1), Int(2), Int(3)}), Ints({1, 2})},
      {Int(2), Ref(Array(types::Int(), {Int(1), Int(2), Int(3)})), Ints({1, 2})},
  };
  for (const Case& c : cases) {
    Result<Value> r = First(c.limit, c.seq);
    ASSERT_TRUE(r.ok()) << errText(r);
    EXPECT_TRUE(value::DeepEqual(r.value, c.want))
        << value::Sprintf("first %v of %v gave %#v", c.limit, c.seq, r.value);
  }
  // A list's first elements are shared, not copied.
  Result<Value> shared = First(Int(1), list78);
  // The table would pass with a copied list too; only the equal storage shows that no elements
  // were copied. Whoever changes the storage of the result or of the source must reckon with the
  // other seeing it.
  EXPECT_EQ(shared.value.storageId(), list78.storageId());
}

TEST(CollFirst, Refusals) {
  struct Case {
    Value limit, seq;
    const char* want;
  };
  // Zero is refused just like a negative count, although a count that is too large is not. The
  // later rows use a count of 1, so their refusals come from the sequence: a nil list and an
  // absent value share one message, and the reference to an integer is named as *int.
  const Case cases[] = {
      {Int(0), Ints({1}), "can't return negative/empty count of items from sequence"},
      {Int(-3), Ints({1}), "can't return negative/empty count of items from sequence"},
      {Int(1), NilRef(value::SliceOf(types::Int())), "can't iterate over a nil value"},
      {Int(1), Nil(), "can't iterate over a nil value"},
      {Int(1), StrMap(types::Int(), {}), "can't iterate over map[string]int"},
      {Int(1), Ref(Int(3)), "can't iterate over *int"},
  };
  for (const Case& c : cases) {
    Result<Value> r = First(c.limit, c.seq);
    EXPECT_EQ(errText(r), c.want);
    EXPECT_FALSE(r.value.valid());
  }
  // The conversion error of the count passes through unchanged.
  EXPECT_EQ(errText(First(Str("x"), Ints({1}))), convert::ToIntE(Str("x")).err.message());
}

// Arguments swapped: the message quotes the data it was given, cut short.
TEST(CollFirst, SwappedArgumentsQuoteTheListShortly) {
  // Printed in full, each of the 1000 maps would take more than 40 bytes, over 40,000 in all, so
  // the size limit at the end can only hold if the message is cut.
  std::vector<Value> posts;
  for (int i = 0; i < 1000; ++i) {
    posts.push_back(StrMap(types::Any(), {{"title", Str("post number " + std::to_string(i))}}));
  }
  const Value list = value::MakeList(value::SliceOf(types::Any()), posts);
  std::string msg = errText(First(list, Int(3)));
  const std::string head = "Unable to Cast []interface {}{map[string]interface {}{\"title\":";
  // substr stops at the end of a shorter message, so a wrong text shows up as a plain mismatch.
  EXPECT_EQ(msg.substr(0, head.size()), head);
  // The ending must survive the cut, because it carries the type, the element count and the target
  // type.
  EXPECT_TRUE(msg.ends_with("... ([]interface {}, 1000 elements) to int")) << msg;
  EXPECT_LE(msg.size(), 300u) << msg;
}

}  // namespace
}  // namespace folio::tpl
