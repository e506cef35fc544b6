#include <gtest/gtest.h>

#include <cmath>

#include "value/format.h"
#include "value/lit.h"

namespace folio::value {
namespace {

using namespace lit;

struct Named {
  std::string A;
  std::string B;
  std::string String() const { return "A: " + A + ", B: " + B; }
};

const Type* namedType() {
  static const Type* t = Record<Named>("test.Named")
                             .field("A", &Named::A)
                             .field("B", &Named::B)
                             .method("String", &Named::String)
                             .build();
  return t;
}

struct Plain {
  std::string a;
  long long N = 0;
};
const Type* plainType() {
  static const Type* t =
      Record<Plain>("test.Plain").field("a", &Plain::a).field("N", &Plain::N).build();
  return t;
}

const Type* const kRegistered[] = {namedType(), plainType()};

TEST(Format, DefaultForms) {
  namedType();
  plainType();
  struct Row {
    Value v;
    const char* want;
  } rows[] = {
      {Int(-5), "-5"},
      {Uint64(18446744073709551615ull), "18446744073709551615"},
      {Float64(1.5), "1.5"},
      {Float64(5), "5"},
      {Float64(123456), "123456"},
      {Float64(1234567), "1.234567e+06"},
      {Float64(0.00001), "1e-05"},
      {Float64(0.0001), "0.0001"},
      {Float64(std::nan("")), "NaN"},
      {Float64(-INFINITY), "-Inf"},
      {Float32(0.1), "0.1"},
      {Str("text"), "text"},
      {Html("<b>"), "<b>"},
      {Bool(true), "true"},
      {Ints({1, 2, 3}), "[1 2 3]"},
      {Anys({Int(1), Str("a"), Nil()}), "[1 a <nil>]"},
      {StrMap(types::Int(), {{"b", Int(2)}, {"a", Int(1)}}), "map[a:1 b:2]"},
      {Rec(Plain{"x", 3}), "{x 3}"},
      {Ref(Rec(Plain{"x", 3})), "&{x 3}"},
      {Rec(Named{"foo", "bar"}), "A: foo, B: bar"},
      {Ref(Rec(Named{"foo", "bar"})), "A: foo, B: bar"},
      {List(namedType(), {Rec(Named{"a", "b"})}), "[A: a, B: b]"},
      {Nil(), "<nil>"},
      {NilRef(types::Int()), "<nil>"},
      {NilList(types::Int()), "[]"},
      {Error("bad").toValue(), "bad"},
  };
  for (const auto& r : rows) EXPECT_EQ(Sprintf("%v", r.v), r.want) << r.want;
}

TEST(Format, Verbs) {
  EXPECT_EQ(Sprintf("[%d] %s: %v", 3, "name", Ints({1})), "[3] name: [1]");
  EXPECT_EQ(Sprintf("%q", "a\"b\n"), "\"a\\\"b\\n\"");
  EXPECT_EQ(Sprintf("%t %x %X %c %%", true, 255, 255, 0x263A), "true ff FF \xe2\x98\xba %");
  EXPECT_EQ(Sprintf("%x", "hi"), "6869");
  EXPECT_EQ(Sprintf("%T %T %T", Int64(1), Strings({}), Nil()), "int64 []string <nil>");
  EXPECT_EQ(Sprintf("%5d|%-4s|%05d|%.2f", 42, "ab", -3, 3.14159), "   42|ab  |-0003|3.14");
  EXPECT_EQ(Sprintf("%s", Error("oops")), "oops");
}

TEST(Format, MisfitsAreMarked) {
  EXPECT_EQ(Sprintf("%d", "abc"), "%!d(string=abc)");
  EXPECT_EQ(Sprintf("%d"), "%!d(MISSING)");
  EXPECT_EQ(Sprintf("x", 1), "x%!(EXTRA int=1)");
  EXPECT_EQ(Sprintf("%d", Nil()), "%!d(<nil>)");
}

TEST(Format, GoSyntax) {
  plainType();
  EXPECT_EQ(GoSyntax(Str("12abc")), "\"12abc\"");
  EXPECT_EQ(GoSyntax(Int64(5)), "5");
  EXPECT_EQ(GoSyntax(Ints({1, 2})), "[]int{1, 2}");
  EXPECT_EQ(GoSyntax(NilList(types::Int())), "[]int(nil)");
  EXPECT_EQ(GoSyntax(StrMap(types::Int(), {{"a", Int(1)}})), "map[string]int{\"a\":1}");
  EXPECT_EQ(GoSyntax(Rec(Plain{"x", 3})), "test.Plain{a:\"x\", N:3}");
  EXPECT_EQ(GoSyntax(Ref(Rec(Plain{"x", 3}))), "&test.Plain{a:\"x\", N:3}");
  EXPECT_EQ(GoSyntax(NilRef(types::Int())), "(*int)(nil)");
  EXPECT_EQ(GoSyntax(Anys({Nil()})), "[]interface {}{interface {}(nil)}");
  EXPECT_EQ(GoSyntax(Nil()), "<nil>");
}

TEST(Format, SelfContainingDataEnds) {
  Value list = Anys({Int(1)});
  ASSERT_TRUE(list.index(0).set(list));
  std::string text = Sprintf("%v", list);
  EXPECT_NE(text.find("..."), std::string::npos);
  list.index(0).set(Nil());  // reference counting does not collect cycles
}

TEST(Format, SprintSpacing) {
  EXPECT_EQ(Sprint("a", 1, 2, "b"), "a1 2b");
  EXPECT_EQ(Sprintln("a", 1), "a 1\n");
}

TEST(Format, PositionalFloats) {
  EXPECT_EQ(FormatFloatPositional(3), "3");
  EXPECT_EQ(FormatFloatPositional(0.1), "0.1");
  EXPECT_EQ(FormatFloatPositional(1e21), "1000000000000000000000");
  EXPECT_EQ(FormatFloatPositional(INFINITY), "+Inf");
}

}  // namespace
}  // namespace folio::value
