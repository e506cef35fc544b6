/*
 * Pins the template comparisons: the orderings Gt, Ge, Lt and Le, and the equality pair Eq and Ne.
 * Ordering works on numbers, so values of different kinds can meet, and compareGetFloat shows the
 * pair of doubles that two operands turn into. Two texts that both fail to parse are ordered by
 * their bytes, which parsed uses to find out whether a text is a number. Equality ignores those
 * numbers and compares type and content, so two values can order as equal and still be unequal.
 */
#include "tpl/template/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "convert/time.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using value::Value;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The field order is relied on by all and by the brace lists in the tests: gt, ge, lt, le.
struct Verdicts {
  bool gt, ge, lt, le;
};

Verdicts all(const Value& a, const Value& b) { return {Gt(a, b), Ge(a, b), Lt(a, b), Le(a, b)}; }

void expectVerdicts(const Value& a, const Value& b, Verdicts want, const std::string& what) {
  Verdicts got = all(a, b);
  EXPECT_EQ(got.gt, want.gt) << "gt " << what;
  EXPECT_EQ(got.ge, want.ge) << "ge " << what;
  EXPECT_EQ(got.lt, want.lt) << "lt " << what;
  EXPECT_EQ(got.le, want.le) << "le " << what;
}

// A time in May 2024 at the given offset from UTC in seconds. With 7200 the wall clock runs two
// hours ahead, so at(2, 1, 7200) is 23:00 UTC on the 1st, the same instant as at(1, 23, 0).
// FromCivil takes the nanoseconds before the offset, the reverse of the order here.
Value at(int64_t day, int64_t hour, int64_t offset, int64_t nsec = 0) {
  return value::ValueOf(convert::Time::FromCivil(2024, 5, day, hour, 0, 0, nsec, "", offset));
}

TEST(Ordering, VerdictsAcrossKinds) {
  // With NaN all four verdicts are false, so Le can't be written as the negation of Gt.
  const Verdicts less{false, false, true, true}, equal{false, true, false, true},
      greater{true, true, false, false}, none{false, false, false, false};
  struct Case {
    Value a, b;
    Verdicts want;
    const char* what;
  };
  const Value nan = Float64(std::nan(""));
  // Html("2") is below Str("10") because both parse, 2 < 10; as bytes the order would be the
  // reverse. "10" against "abc" is 10 against 0, since one failed text is not enough for a byte
  // comparison. Maps, lists and arrays count by length. Unsigned integers, bools, references and
  // absent values count as 0, which is why Uint(5) is below Int(1).
  const Case cases[] = {
      {Int(5), Int(5), equal, "equal ints"},
      {Str("abc"), Str("abc"), equal, "equal texts"},
      {Float64(1.5), Float64(1.5), equal, "equal floats"},
      {nan, Int(1), none, "NaN left"},
      {Int(1), nan, none, "NaN right"},
      {Str("NaN"), Str("nan"), none, "texts spelling NaN"},
      {Str("abd"), Str("abc"), greater, "text order"},
      {Str("ab"), Str("abc"), less, "a prefix is smaller"},
      {Str("\xff"), Str("a"), greater, "bytes compare unsigned"},
      {Str("abc"), Int(5), less, "failed text counts as 0"},
      {Int(5), Str("abc"), greater, "failed text counts as 0, swapped"},
      {Str("10"), Str("abc"), greater, "number against text"},
      {Str("5"), Str("0001"), greater, "leading zeros"},
      {StrMap(value::types::Int(), {}), Ints({7}), less, "lengths of map and list"},
      {Array(value::types::Int(), {Int(1), Int(2)}), Int(2), equal, "array length"},
      {Uint(5), Uint(3), equal, "unsigned counts as 0"},
      {Uint(5), Int(1), less, "unsigned against signed"},
      {Bool(true), Int(0), equal, "bool counts as 0"},
      {Ref(Int(9)), Int(0), equal, "references are not followed"},
      {Nil(), Int(-1), greater, "absent counts as 0"},
      {Int8(-3), Int16(-2), less, "narrow signed kinds"},
      {Float32(0.1), Float64(0.1), greater, "Float32 widened as stored (0.1f is above 0.1)"},
      {Int64(std::numeric_limits<int64_t>::max()), Float64(9223372036854775807.0), equal,
       "beyond 2^53 rounds to nearest"},
      {Html("2"), Str("10"), less, "trusted text parses as a number"},
      {Anys({Int(3)}).index(0), Int(2), greater, "interface slot stands for its content"},
      // Points in time by instant, whatever their zones; against anything else they count as 0.
      {at(1, 12, 0), at(2, 0, 0), less, "earlier day"},
      {at(2, 1, 7200), at(1, 23, 0), equal, "the same instant in two zones"},
      {at(2, 1, 7200), at(1, 22, 0), greater, "a later instant on an earlier wall clock"},
      {at(1, 12, 0, 1), at(1, 12, 0), greater, "a nanosecond apart"},
      {Anys({at(3, 0, 0)}).index(0), at(2, 0, 0), greater, "a time in an interface slot"},
      {at(1, 0, 0), Int(0), equal, "time against a number"},
      {at(1, 0, 0), Str("2024-05-01"), equal, "time against a date text"},
  };
  for (const Case& c : cases) expectVerdicts(c.a, c.b, c.want, c.what);
}

// The number a text stands for, or nothing when it is not one: a failed text meets another
// failed text ("~", above every digit and letter) and the two compare as bytes.
std::pair<bool, double> parsed(const char* s) {
  // "abc" and "~" both fail and compare as bytes, which gives the pair (0, 1). "7." parses while
  // "~" fails, which gives (7, 0). The right side therefore tells the two outcomes apart, even for
  // a text that parses to 0.
  auto [l, r] = compareGetFloat(Str(s), Str("~"));
  if (l == 0 && r == 1) return {false, 0};
  EXPECT_EQ(r, 0) << s;
  return {true, l};
}

TEST(Ordering, SignedShortcutsAgreeWithTheFunctions) {
  // The executor decides gt .. le of two signed integers through these; past 2^53 both round.
  constexpr int64_t kBig = int64_t{1} << 53;
  // As doubles, 2^53 + 1 rounds to 2^53, so that pair must come out as a tie: Ge and Le true, Gt
  // and Lt false. The two largest int64 values both round to 2^63 and tie in the same way.
  const std::pair<int64_t, int64_t> cases[] = {{1, 2},
                                               {2, 2},
                                               {-3, 2},
                                               {kBig, kBig + 1},
                                               {INT64_MIN, INT64_MAX},
                                               {INT64_MAX, INT64_MAX - 1}};
  for (auto [a, b] : cases) {
    const Value x = Int64(a), y = Int(b);
    EXPECT_EQ(GtSigned(a, b), Gt(x, y)) << a << " " << b;
    EXPECT_EQ(GeSigned(a, b), Ge(x, y)) << a << " " << b;
    EXPECT_EQ(LtSigned(a, b), Lt(x, y)) << a << " " << b;
    EXPECT_EQ(LeSigned(a, b), Le(x, y)) << a << " " << b;
  }
}

TEST(CompareGetFloat, TextsThatSpellNumbers) {
  struct Case {
    const char* text;
    double want;
  };
  // A number too small for a double still parses, as 0, whereas one too large is a failure.
  const Case cases[] = {
      {"0001", 1},
      {"+1.5", 1.5},
      {"-2", -2},
      {".5", 0.5},
      {"7.", 7},
      {"1e3", 1000},
      {"1E-2", 0.01},
      {"-0", 0},
      {"2.5e+1", 25},
      {"inf", kInf},
      {"+Inf", kInf},
      {"-INFINITY", -kInf},
      {"infinity", kInf},
      {"1e-400", 0},
      {"4e-324", 4.9406564584124654e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const Case& c : cases) {
    auto [ok, f] = parsed(c.text);
    EXPECT_TRUE(ok) << c.text;
    EXPECT_EQ(f, c.want) << c.text;
  }
  auto [ok, f] = parsed("nAn");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::isnan(f));
}

TEST(CompareGetFloat, TextsThatAreNotNumbers) {
  // The whole text has to be a number: "1e" and "1.2.3" fail despite their valid beginnings. A
  // sign is accepted before inf but not before nan.
  for (const char* s : {"", " 1", "1 ", ".", "e5", "1e", "1e+", "+nan", "-NaN", "0x10", "1_000",
                        "abc", "1.2.3", "--1", "+", "inff", "in"}) {
    EXPECT_FALSE(parsed(s).first) << '"' << s << '"';
  }
}

TEST(CompareGetFloat, FailedTextOnOneSideCountsWithParserResult) {
  EXPECT_EQ(compareGetFloat(Str("abc"), Int(5)), std::make_pair(0.0, 5.0));
  // Too large: infinity of its sign, and still a failure (so it compares as text to a text).
  EXPECT_EQ(compareGetFloat(Str("1e400"), Int(5)), std::make_pair(kInf, 5.0));
  EXPECT_EQ(compareGetFloat(Int(5), Str("-1e400")), std::make_pair(5.0, -kInf));
  // Both texts fail, so the infinity is dropped and the bytes decide: '1' is below 'z', hence (0,
  // 1).
  EXPECT_EQ(compareGetFloat(Str("1e400"), Str("zzz")), std::make_pair(0.0, 1.0));
  EXPECT_EQ(compareGetFloat(Str("1.7976931348623159e308"), Int(0)), std::make_pair(kInf, 0.0));
  EXPECT_TRUE(Gt(Str("1e400"), Int(5)));
}

TEST(Equality, DeepAndTypeExact) {
  // The ordering would call these equal, but Int and Int64 are different types.
  EXPECT_FALSE(Eq(Int(1), Int64(1)));
  EXPECT_TRUE(Ne(Int(1), Int64(1)));
  EXPECT_TRUE(Eq(Strings({"a", "b"}), Strings({"a", "b"})));
  EXPECT_FALSE(Eq(Strings({"a", "b"}), Strings({"b", "a"})));
  EXPECT_TRUE(Eq(Nil(), Nil()));
  EXPECT_FALSE(Ne(Nil(), Nil()));
  // A nil list and an empty one differ, although both have length 0.
  EXPECT_FALSE(Eq(NilList(value::types::String()), Strings({})));
  EXPECT_TRUE(Eq(Anys({Str("x")}).index(0), Str("x")));
  // The same instant in two zones orders as equal, yet is not deeply equal.
  EXPECT_TRUE(Le(at(2, 1, 7200), at(1, 23, 0)) && Ge(at(2, 1, 7200), at(1, 23, 0)));
  EXPECT_FALSE(Eq(at(2, 1, 7200), at(1, 23, 0)));
  EXPECT_TRUE(Eq(at(2, 1, 7200), at(2, 1, 7200)));
}

}  // namespace
}  // namespace folio::tpl
