/*
 * Checks the text that values turn into: default forms, format verbs, Go syntax and the shortened
 * forms used in messages. Struct rows use two C++ types described through Record, one with a
 * String method and one without. The later tests compare two routes to the same text: AppendFloat
 * against digits from std::to_chars, and AppendDefault against Sprintf with %v. A change to one
 * side of such a pair has to be matched on the other.
 */
#include "value/format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "value/lit.h"

namespace folio::value {
namespace {

using namespace lit;

// The registered String method replaces the field listing, also behind a reference and inside a
// list: "A: foo, B: bar", where Plain gives "{x 3}".
struct Named {
  std::string A;
  std::string B;
  std::string String() const { return "A: " + A + ", B: " + B; }
};

const Type* namedType() {
  // The static is built on the first call and later calls return the same pointer, so one Type
  // describes Named throughout.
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

// Builds both types during static initialisation, before a test body runs, so no test depends on
// another having registered them.
const Type* const kRegistered[] = {namedType(), plainType()};

TEST(Format, DefaultForms) {
  namedType();
  plainType();
  // Floats switch to exponent form below 1e-4 and from 1e6 up: 123456 stays plain, 1234567 does
  // not. Float32(0.1) prints the shortest digits for its own width; widened to double it would
  // need 0.10000000149011612.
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
  // Map entries print in key order, not insertion order, and a nil list prints as "[]" while a nil
  // reference prints as "<nil>".
  for (const auto& r : rows) EXPECT_EQ(Sprintf("%v", r.v), r.want) << r.want;
}

TEST(Format, Verbs) {
  EXPECT_EQ(Sprintf("[%d] %s: %v", 3, "name", Ints({1})), "[3] name: [1]");
  EXPECT_EQ(Sprintf("%q", "a\"b\n"), "\"a\\\"b\\n\"");
  EXPECT_EQ(Sprintf("%t %x %X %c %%", true, 255, 255, 0x263A), "true ff FF \xe2\x98\xba %");
  // On a string, %x writes two digits per byte: 'h' is 68, 'i' is 69.
  EXPECT_EQ(Sprintf("%x", "hi"), "6869");
  EXPECT_EQ(Sprintf("%T %T %T", Int64(1), Strings({}), Nil()), "int64 []string <nil>");
  // The width counts the sign, so -3 in five columns gets three zeros.
  EXPECT_EQ(Sprintf("%5d|%-4s|%05d|%.2f", 42, "ab", -3, 3.14159), "   42|ab  |-0003|3.14");
  EXPECT_EQ(Sprintf("%s", Error("oops")), "oops");
}

// A mismatch is reported inside the output, with the verb, type and value, and the rest of the
// text is kept. Nil has no type to name, so its marker holds only "<nil>".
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
  // A nil inside a list takes the type of its slot; a bare nil has none and stays "<nil>".
  EXPECT_EQ(GoSyntax(Anys({Nil()})), "[]interface {}{interface {}(nil)}");
  EXPECT_EQ(GoSyntax(Nil()), "<nil>");
}

// Messages quote values whole while they are short, and cut big ones at the limit (at a
// character boundary) with the type and the length after an ellipsis.
TEST(Format, MessageFormsStayShort) {
  EXPECT_EQ(MessageForm(Ints({1, 2})), "[1 2]");
  EXPECT_EQ(MessageLiteral(Str("x")), "\"x\"");
  EXPECT_EQ(MessageForm(Nil()), "<nil>");
  // The limit is inclusive: a text of exactly that many bytes is not cut.
  const std::string exact(kMessageQuoteLimit, 'a');
  EXPECT_EQ(MessageForm(Str(exact)), exact);

  std::vector<Value> many;
  for (int i = 0; i < 100000; ++i) many.push_back(Int(i));
  const Value list = MakeList(SliceOf(types::Int()), many);
  std::string form = MessageForm(list);
  EXPECT_EQ(form.substr(0, 8), "[0 1 2 3");
  EXPECT_TRUE(form.ends_with("... ([]int, 100000 elements)")) << form;
  // The limit covers the quoted part alone; the ellipsis and note come on top of it.
  EXPECT_EQ(form.size(),
            kMessageQuoteLimit + std::string_view("... ([]int, 100000 elements)").size());
  std::string literal = MessageLiteral(list);
  EXPECT_EQ(literal.substr(0, 10), "[]int{0, 1");
  EXPECT_TRUE(literal.ends_with("... ([]int, 100000 elements)")) << literal;

  // "é" is two bytes: a cut never splits it.
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\u00e9";
  std::string text = MessageForm(Str("x" + accents));
  EXPECT_TRUE(text.ends_with("... (string, 601 bytes)")) << text;
  // The leading "x" makes each "é" start at an odd offset, so a cut at an even limit would fall
  // inside one. It moves back a byte, leaving 1 + (limit - 2) bytes.
  EXPECT_EQ(text.substr(0, text.find("...")), "x" + accents.substr(0, kMessageQuoteLimit - 2));
  const Value map = StrMap(types::Int(), {{std::string(300, 'k'), Int(1)}});
  EXPECT_TRUE(MessageForm(map).ends_with("... (map[string]int, 1 entries)"));
}

TEST(Format, SelfContainingDataEnds) {
  Value list = Anys({Int(1)});
  // The list now holds itself, so printing must stop at some depth instead of recursing without
  // end.
  ASSERT_TRUE(list.index(0).set(list));
  std::string text = Sprintf("%v", list);
  EXPECT_NE(text.find("..."), std::string::npos);
  list.index(0).set(Nil());  // reference counting does not collect cycles
}

TEST(Format, SprintSpacing) {
  // Sprint puts a space only between neighbours that are both not strings, here 1 and 2; Sprintln
  // separates all operands.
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

namespace folio::value {
namespace {

// The shortest round-trip digits chosen by their decimal exponent, with no shortcut.
std::string shortestReference(double f, int bits) {
  // -0.0 compares equal to 0, so the sign has to come from signbit.
  if (f == 0) return std::signbit(f) ? "-0" : "0";
  auto digits = [&](std::chars_format fmt) {
    char buf[400];
    // The cast picks the float overload, whose shortest digits are those that identify a float,
    // often fewer than a double needs.
    auto r = bits == 32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(f), fmt)
                        : std::to_chars(buf, buf + sizeof buf, f, fmt);
    return std::string(buf, r.ptr);
  };
  std::string sci = digits(std::chars_format::scientific);
  // Reads the exponent after rounding to shortest digits: "1.234567e+06" leaves "+06", which is 6
  // and keeps the scientific form.
  int exp = std::atoi(sci.c_str() + sci.find('e') + 1);
  return exp < -4 || exp >= 6 ? sci : digits(std::chars_format::fixed);
}

TEST(Format, FloatShortcutsAgreeWithShortestDigits) {
  std::vector<double> fs = {1,        -1,   5,      42,      999999,       -999999,
                            1e6,      -1e6, 123456, 1e15,    0.5,          2.5,
                            999999.5, 1e-5, 3e-5,   1234567, 4294967296.0, 9007199254740993.0};
  std::mt19937_64 rng(6);
  for (int i = 0; i < 20000; ++i) {
    // The cast to a signed type comes before the subtraction; in unsigned arithmetic the negative
    // half would wrap to huge values.
    fs.push_back(static_cast<double>(static_cast<int64_t>(rng() % 4000000) - 2000000));
    fs.push_back(static_cast<double>(rng() % 4000000) / 4);
    fs.push_back(
        std::ldexp(static_cast<double>(rng() % 1000000), static_cast<int>(rng() % 80) - 40));
  }
  for (double f : fs) {
    for (int bits : {64, 32}) {
      // Rounding to float first gives both sides the same number, so only the formatting is
      // compared.
      double g = bits == 32 ? static_cast<float>(f) : f;
      std::string got;
      AppendFloat(got, g, bits);
      // ASSERT stops at the first mismatch, as a broken shortcut could otherwise report tens of
      // thousands of failures.
      ASSERT_EQ(got, shortestReference(g, bits)) << g << " as float" << bits;
    }
  }
}

TEST(Format, DirectDefaultFormsAgreeWithThePrinter) {
  // AppendDefault writes scalars of unnamed types itself; %v goes through the printer.
  const Value vs[] = {Int(-7),
                      Value::MakeInt(types::Int8(), -128),
                      Value::MakeUint(types::Uint64(), ~0ull),
                      Value::MakeUint(types::Uint8(), 200),
                      Float64(2.5),
                      Float64(1e21),
                      Float64(-0.0),
                      Float64(NAN),
                      Float64(INFINITY),
                      Value::MakeFloat(types::Float32(), 0.1),
                      Str("a&b"),
                      Bool(true),
                      Bool(false),
                      Value::MakeString(types::SafeHTML(), "<b>"),
                      Value::MakeInt(NamedType("test.Level", Kind::Int), 3),
                      Value(),
                      MakeList(SliceOf(types::Any()), std::vector<Value>{Int(3)}).index(0)};
  // The rows include cases a direct route could get wrong: negative zero, NaN, a named integer
  // type, a Value with no type, and a list slot of interface type that holds an Int.
  for (const Value& v : vs) {
    std::string got;
    AppendDefault(got, v);
    EXPECT_EQ(got, Sprintf("%v", v));
  }
}

}  // namespace
}  // namespace folio::value
