/*
 * Table-driven tests for turning dynamic values into bool, int64, double and string, in the forms
 * that return an error and the plain forms that drop it. The fixture registers four small record
 * types with the value model and sends log output to a memory buffer before each test, then puts
 * both logging settings back. Most tests walk a table of input, expected value and expected error,
 * and hand the error part to one shared helper. The remaining tests cover how far references are
 * followed, the zero results of the plain forms, and the log line written on entry. Log handle and
 * threshold are process-wide, so the tests depend on that setup and teardown pairing.
 */
#include "convert/convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <string>

#include "logging/logging.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::convert {
namespace {

using namespace value::lit;
namespace types = value::types;

// String is registered with method rather than pointerMethod, so the record and a reference to it
// both offer it.
struct Named {
  std::string N;
  std::string String() const { return "named " + N; }
};
// Offers both text methods, to settle which one wins: the table in ToStringE expects "string d",
// so String is preferred over Error.
struct Both {
  std::string N;
  std::string String() const { return "string " + N; }
  std::string Error() const { return "error " + N; }
};
// Has Error but no String, so its text can only come from Error.
struct Failure {
  std::string N;
  std::string Error() const { return "failure " + N; }
};
// String is registered for references alone. A reference converts to "ref only g", while the bare
// record is an error, which shows that the method lookup respects the registration and not just
// the C++ member.
struct RefOnly {
  std::string N;
  std::string String() const { return "ref only " + N; }
};

// SetUp calls this before each test, but the initializer of a static local runs once per process,
// so each record name is registered a single time.
void registerFixtures() {
  static bool done = [] {
    value::Record<Named>("convtest.Named")
        .field("N", &Named::N)
        .method("String", &Named::String)
        .build();
    value::Record<Both>("convtest.Both")
        .field("N", &Both::N)
        .method("String", &Both::String)
        .method("Error", &Both::Error)
        .build();
    value::Record<Failure>("convtest.Failure")
        .field("N", &Failure::N)
        .method("Error", &Failure::Error)
        .build();
    value::Record<RefOnly>("convtest.RefOnly")
        .field("N", &RefOnly::N)
        .pointerMethod("String", &RefOnly::String)
        .build();
    return true;
  }();
  (void)done;
}

// Everything the DEBUG channel writes during a test lands in `debug`.
class Convert : public ::testing::Test {
 protected:
  // Records come first because the tables build values of these types. Threshold 0 lets DEBUG
  // lines through, which the log tests below rely on.
  void SetUp() override {
    registerFixtures();
    logging::SetOutHandle(debug);
    logging::SetStdoutThreshold(0);
  }
  // Undoes both process-wide settings, so that tests run later in the same process do not log into
  // this fixture's buffer.
  void TearDown() override {
    logging::SetStdoutThreshold(logging::LevelError);
    logging::SetOutHandle(nullptr);
  }
  // The test framework builds a new fixture object for each test, so each one starts with an empty
  // buffer. It is shared because the logger is given the same sink.
  std::shared_ptr<logging::BufferSink> debug = std::make_shared<logging::BufferSink>();
};

// An expected error: its exact text, or just "some error" when the text is not ours to fix.
struct Err {
  // True when an error is expected. The text is then compared only if it is set, so a row can
  // demand failure without fixing the wording.
  bool any = false;
  std::optional<std::string> text;
};
// The default Err has any false, which makes expectErr require success.
const Err kOk{};
const Err kSomeErr{true, std::nullopt};
Err msg(std::string s) { return {true, std::move(s)}; }

// Works for any Result type because it looks at the error half alone. Callers compare the value
// themselves, also on failure, where the tables expect the zero of the target type.
template <class T> void expectErr(const Result<T>& r, const Err& want) {
  if (!want.any) {
    EXPECT_TRUE(r.ok()) << r.err.message();
  } else if (r.ok()) {
    // Reported through ADD_FAILURE, which does not stop the test, so the remaining rows still run.
    ADD_FAILURE() << "expected an error";
  } else if (want.text) {
    EXPECT_EQ(r.err.message(), *want.text);
  }
}

// Nil counts as false without an error, and an Int is true when it is not zero. The other numeric
// types in the table are refused even for 1, so the conversion goes by exact type and not by being
// a number.
TEST_F(Convert, ToBoolE) {
  struct Case {
    Value in;
    bool want;
    Err err;
  };
  // Text is matched against fixed spellings: "true", "True" and "TRUE" pass while "tRuE" does not,
  // so a case-insensitive compare would break this table. References are followed through two
  // levels, but a nil reference is an error, unlike Nil itself.
  const Case cases[] = {
      {Nil(), false, kOk},
      {Bool(true), true, kOk},
      {Bool(false), false, kOk},
      {Int(0), false, kOk},
      {Int(5), true, kOk},
      {Int(-1), true, kOk},
      {Str("1"), true, kOk},
      {Str("t"), true, kOk},
      {Str("T"), true, kOk},
      {Str("TRUE"), true, kOk},
      {Str("true"), true, kOk},
      {Str("True"), true, kOk},
      {Str("0"), false, kOk},
      {Str("f"), false, kOk},
      {Str("F"), false, kOk},
      {Str("FALSE"), false, kOk},
      {Str("false"), false, kOk},
      {Str("False"), false, kOk},
      {Str("yes"), false, kSomeErr},
      {Str("tRuE"), false, kSomeErr},
      {Str(""), false, kSomeErr},
      {Ref(Ref(Str("t"))), true, kOk},
      {Ref(Bool(true)), true, kOk},
      {Int64(5), false, msg("Unable to Cast 5 to bool")},
      {Int8(1), false, msg("Unable to Cast 1 to bool")},
      {Uint(1), false, kSomeErr},
      {Float64(1), false, msg("Unable to Cast 1 to bool")},
      {Html("true"), false, msg("Unable to Cast \"true\" to bool")},
      {Ints({1}), false, msg("Unable to Cast []int{1} to bool")},
      {NilRef(types::Bool()), false, msg("Unable to Cast (*bool)(nil) to bool")},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Rows have no names, so a failure is traced by its index and the input printed in Go syntax.
    SCOPED_TRACE(testing::Message() << "[" << i << "] " << value::GoSyntax(c.in));
    auto r = ToBoolE(c.in);
    EXPECT_EQ(r.value, c.want);
    expectErr(r, c.err);
  }
}

// Covers the signed integer widths, truncation of floats, and the number syntax accepted in text.
// Float32 and the unsigned types shown are refused, although Float64 is accepted.
TEST_F(Convert, ToIntE) {
  // kMin has two roles below: it is a true result for the text "-9223372036854775808", and the
  // fixed answer for a Float64 that is NaN or does not fit. For example 1e19 is above 2^63, about
  // 9.22e18, and gives kMin with no error. In C++ a plain cast of such a value is undefined, so
  // the range needs a check before the cast.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // A distinct type whose kind is still Int. Its row expects an error, so matching on kind instead
  // of type would wrongly accept it.
  const value::Type* myInt = value::NamedType("convtest.MyInt", value::Kind::Int);
  struct Case {
    Value in;
    int64_t want;
    Err err;
  };
  // A prefix picks the base of text: "0x1F" is 16 + 15 = 31, and a leading zero means octal, so
  // "-012" is -(8 + 2) = -10 and "08" fails because 8 is no octal digit. The sign matters at the
  // limit: "-0x8000000000000000" is exactly the minimum, while the same digits without the minus
  // are one past the maximum. Spaces, underscores, fractions and exponents are refused, so the
  // whole text has to be a plain integer.
  const Case cases[] = {
      {Int(8), 8, kOk},
      {Int64(-5), -5, kOk},
      {Int32(-7), -7, kOk},
      {Int16(-300), -300, kOk},
      {Int8(-128), -128, kOk},
      {Float64(3.99), 3, kOk},
      {Float64(-3.99), -3, kOk},
      {Float64(std::nan("")), kMin, kOk},
      {Float64(1e19), kMin, kOk},
      {Float64(-1e19), kMin, kOk},
      {Float64(std::numeric_limits<double>::infinity()), kMin, kOk},
      {Float64(-9223372036854775808.0), kMin, kOk},
      {Bool(true), 1, kOk},
      {Bool(false), 0, kOk},
      {Nil(), 0, kOk},
      {Str("0x1F"), 31, kOk},
      {Str("0X1f"), 31, kOk},
      {Str("-0x10"), -16, kOk},
      {Str("010"), 8, kOk},
      {Str("-012"), -10, kOk},
      {Str("00"), 0, kOk},
      {Str("0"), 0, kOk},
      {Str("-12"), -12, kOk},
      {Str("+7"), 7, kOk},
      {Str("9223372036854775807"), kMax, kOk},
      {Str("-9223372036854775808"), kMin, kOk},
      {Str("-0x8000000000000000"), kMin, kOk},
      {Str("0777777777777777777777"), kMax, kOk},
      {Str("08"), 0, msg("Unable to Cast \"08\" to int")},
      {Str("12abc"), 0, msg("Unable to Cast \"12abc\" to int")},
      {Str("9223372036854775808"), 0, msg("Unable to Cast \"9223372036854775808\" to int")},
      {Str("0x8000000000000000"), 0, kSomeErr},
      {Str("-9223372036854775809"), 0, kSomeErr},
      {Str("99999999999999999999999"), 0, kSomeErr},
      {Str(""), 0, msg("Unable to Cast \"\" to int")},
      {Str("-"), 0, kSomeErr},
      {Str("0x"), 0, kSomeErr},
      {Str("0xg"), 0, kSomeErr},
      {Str("0b1"), 0, kSomeErr},
      {Str("1_000"), 0, kSomeErr},
      {Str(" 1"), 0, kSomeErr},
      {Str("1 "), 0, kSomeErr},
      {Str("1.5"), 0, kSomeErr},
      {Str("1e3"), 0, kSomeErr},
      {Str("+-1"), 0, kSomeErr},
      {Float32(1.5), 0, msg("Unable to Cast 1.5 to int")},
      {Uint(1), 0, kSomeErr},
      {Uint8(1), 0, kSomeErr},
      {Value::MakeInt(myInt, 3), 0, msg("Unable to Cast 3 to int")},
      {Ref(Ref(Int(7))), 7, kOk},
      {NilRef(types::Int()), 0, msg("Unable to Cast (*int)(nil) to int")},
      {Anys({Int(9)}).index(0), 9, kOk},   // an interface slot yields what it holds
      {value::New(types::Any()), 0, kOk},  // a reference to an empty slot: absent
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "[" << i << "] " << value::GoSyntax(c.in));
    auto r = ToIntE(c.in);
    // Checked on failing rows too: an error comes with 0, never with the digits read so far, so
    // "12abc" does not leave 12 behind.
    EXPECT_EQ(r.value, c.want);
    expectErr(r, c.err);
  }
}

// Differs from the bool and int conversions in that Nil and Bool are errors here. Overflow and
// underflow are also treated differently: "1e400" is an error with value 0, "1e-400" is a valid 0.
TEST_F(Convert, ToFloat64E) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Value in;
    double want;  // NaN means "not a number expected"
    Err err;
  };
  // Some rows rest on rounding. 2^53 + 1 has no exact double and rounds to the even neighbour
  // 9007199254740992, and a Float32 0.1 widens to a double that is not equal to 0.1. "0.001e312"
  // equals 1e309 and is out of range, so a check on the exponent digits alone is not what decides.
  // Infinity may carry a sign and any mix of case, but a signed NaN is refused.
  const Case cases[] = {
      {Float64(1.5), 1.5, kOk},
      {Float32(0.1), static_cast<double>(0.1f), kOk},
      {Int(3), 3, kOk},
      {Int64((int64_t{1} << 53) + 1), 9007199254740992.0, kOk},
      {Int32(-70000), -70000, kOk},
      {Int16(-300), -300, kOk},
      {Int8(-5), -5, kOk},
      {Str("1e3"), 1000, kOk},
      {Str("1E+3"), 1000, kOk},
      {Str("-2.5e-3"), -0.0025, kOk},
      {Str("+.5"), 0.5, kOk},
      {Str("5."), 5, kOk},
      {Str("0.1"), 0.1, kOk},
      {Str("-Inf"), -inf, kOk},
      {Str("inf"), inf, kOk},
      {Str("+INFINITY"), inf, kOk},
      {Str("-iNfInItY"), -inf, kOk},
      {Str("NaN"), std::nan(""), kOk},
      {Str("nan"), std::nan(""), kOk},
      {Str("1.7976931348623157e308"), std::numeric_limits<double>::max(), kOk},
      {Str("4.9e-324"), std::numeric_limits<double>::denorm_min(), kOk},
      {Str("1e-400"), 0, kOk},  // below the range reads as zero
      {Str("0e999999999999"), 0, kOk},
      {Str("1e400"), 0, msg("Unable to Cast \"1e400\" to float")},
      {Str("-1e400"), 0, kSomeErr},
      {Str("1.7976931348623159e308"), 0, kSomeErr},
      {Str("0.001e312"), 0, kSomeErr},
      {Str("+nan"), 0, kSomeErr},
      {Str("-NaN"), 0, kSomeErr},
      {Str("infin"), 0, kSomeErr},
      {Str("0x1p3"), 0, kSomeErr},
      {Str("1_0"), 0, kSomeErr},
      {Str(""), 0, kSomeErr},
      {Str("."), 0, kSomeErr},
      {Str("e5"), 0, kSomeErr},
      {Str("1e"), 0, kSomeErr},
      {Str("1e+"), 0, kSomeErr},
      {Str(" 1"), 0, kSomeErr},
      {Str("1,5"), 0, kSomeErr},
      {Nil(), 0, msg("Unable to Cast <nil> to float")},
      {Bool(true), 0, msg("Unable to Cast true to float")},
      {Uint(1), 0, kSomeErr},
      {Ref(Ref(Float64(2.5))), 2.5, kOk},
      {NilRef(types::Float64()), 0, msg("Unable to Cast (*float64)(nil) to float")},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "[" << i << "] " << value::GoSyntax(c.in));
    auto r = ToFloat64E(c.in);
    // NaN is unequal to itself, so EXPECT_EQ could not pass for these rows.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(r.value)) << r.value;
    } else {
      EXPECT_EQ(r.value, c.want);
      // 0.0 == -0.0 holds, so the equality above cannot see a lost or added minus sign.
      EXPECT_EQ(std::signbit(r.value), std::signbit(c.want));
    }
    expectErr(r, c.err);
  }
  // Negative zero keeps its sign, also when it comes from underflow, as in "-1e-400".
  EXPECT_TRUE(std::signbit(ToFloat64E(Str("-0")).value));
  EXPECT_TRUE(std::signbit(ToFloat64E(Str("-1e-400")).value));
}

// Int and Float64 have a text form; Int64, Int8, Uint, Float32 and Bool do not. Of the marked-up
// string types, Html converts to its content while Css, Url and HtmlAttr are errors.
TEST_F(Convert, ToStringE) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Value in;
    std::string want;
    Err err;
  };
  // Floats are written in the shortest plain decimal form without an exponent, so 1e21 becomes a 1
  // with 21 zeros. A list of Uint8 becomes its raw bytes, and 0xff passes through although it is
  // not valid UTF-8. References are followed until a type with String or Error is reached, which
  // is why RecRef(RefOnly) works and Rec(RefOnly) does not.
  const Case cases[] = {
      {Nil(), "", kOk},
      {Str("x"), "x", kOk},
      {Str(""), "", kOk},
      {Float64(3), "3", kOk},
      {Float64(0.1), "0.1", kOk},
      {Float64(-2.5), "-2.5", kOk},
      {Float64(1e21), "1000000000000000000000", kOk},
      {Float64(1.5e-7), "0.00000015", kOk},
      {Float64(std::nan("")), "NaN", kOk},
      {Float64(inf), "+Inf", kOk},
      {Float64(-inf), "-Inf", kOk},
      {Int(5), "5", kOk},
      {Int(-5), "-5", kOk},
      {Int64(5), "", msg("Unable to Cast 5 to string")},
      {Int8(5), "", kSomeErr},
      {Uint(5), "", kSomeErr},
      {Float32(1.5), "", msg("Unable to Cast 1.5 to string")},
      {Bool(true), "", msg("Unable to Cast true to string")},
      {List(types::Uint8(), {Uint8('h'), Uint8('i'), Uint8(0xff)}), "hi\xff", kOk},
      {NilList(types::Uint8()), "", kOk},
      {Strings({"a"}), "", msg("Unable to Cast []string{\"a\"} to string")},
      {Html("<b>bold</b>"), "<b>bold</b>", kOk},
      {Css("a{}"), "", msg("Unable to Cast \"a{}\" to string")},
      {Url("/x"), "", kSomeErr},
      {HtmlAttr("a"), "", kSomeErr},
      {Ref(Str("x")), "x", kOk},
      {Ref(Ref(Int(5))), "5", kOk},
      {Ref(Html("<i>")), "<i>", kOk},
      {Rec(Named{"a"}), "named a", kOk},
      {RecRef(Named{"b"}), "named b", kOk},
      {Ref(RecRef(Named{"c"})), "named c", kOk},
      {Rec(Both{"d"}), "string d", kOk},
      {Rec(Failure{"e"}), "failure e", kOk},
      {RecRef(Failure{"f"}), "failure f", kOk},
      {RecRef(RefOnly{"g"}), "ref only g", kOk},
      {Rec(RefOnly{"h"}), "", kSomeErr},  // the record itself offers no String
      {value::Error("broke 3").toValue(), "broke 3", kOk},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "[" << i << "] " << value::GoSyntax(c.in));
    auto r = ToStringE(c.in);
    EXPECT_EQ(r.value, c.want);
    expectErr(r, c.err);
  }
}

// A nil reference to Named has a type that offers String but no record to call it on. Choosing the
// method by type alone would dereference nothing, so the result has to be an error with empty
// text.
TEST_F(Convert, NilReferenceWithStringMethodDoesNotCrash) {
  auto r = ToStringE(NilRef(value::LookupRecord("convtest.Named")));
  EXPECT_EQ(r.value, "");
  EXPECT_FALSE(r.ok());
}

TEST_F(Convert, IndirectStopsAtNilReferenceOrStringer) {
  Value nilRef = NilRef(types::Int());
  // Both outer references are removed and the inner nil one comes back unchanged, so callers can
  // still print its type.
  EXPECT_TRUE(value::DeepEqual(indirect(Ref(Ref(nilRef))), nilRef));
  EXPECT_TRUE(value::DeepEqual(indirect(Ref(Ref(Int(2)))), Int(2)));
  // What indirect returns for a reference is the value without its link to the storage, so it
  // cannot be addressed.
  EXPECT_FALSE(indirect(Ref(Int(2))).addressable());
  EXPECT_FALSE(indirect(Nil()).valid());

  Value named = RecRef(Named{"x"});
  Value reached = indirectToStringerOrError(Ref(named));
  EXPECT_EQ(reached.kind(), value::Kind::Ptr);  // the reference offers String: not followed
  EXPECT_TRUE(value::DeepEqual(reached, named));
  EXPECT_TRUE(value::DeepEqual(indirectToStringerOrError(Ref(Ref(Str("s")))), Str("s")));
  // Plain indirect has no stop for text methods and goes through the same reference down to the
  // record.
  EXPECT_TRUE(value::DeepEqual(indirect(named), Rec(Named{"x"})));
}

// A failed conversion looks the same as a real zero here: ToInt gives 0 for "08" just as it would
// for "0". Code that must tell them apart needs the E form.
TEST_F(Convert, PlainFormsDropTheError) {
  EXPECT_FALSE(ToBool(Str("yes")));
  EXPECT_TRUE(ToBool(Str("T")));
  EXPECT_EQ(ToInt(Str("08")), 0);
  EXPECT_EQ(ToInt(Float32(2)), 0);
  EXPECT_EQ(ToInt(Str("0x1F")), 31);
  EXPECT_EQ(ToFloat64(Nil()), 0);
  EXPECT_EQ(ToFloat64(Str("1e3")), 1000);
  EXPECT_EQ(ToString(Int64(5)), "");
  EXPECT_EQ(ToString(Int(5)), "5");
}

// The type in the line is the one left after references are followed, so Ref(Ref(Int64(7))) logs
// int64. A nil reference stays *int, and ToStringE logs *convtest.Named because it stops at a
// reference that offers String. The plain forms log under the E name, which shows that they go
// through it.
TEST_F(Convert, EachCallWritesOneDebugLine) {
  struct Case {
    std::function<void()> call;
    const char* line;
  };
  const Case cases[] = {
      {[] { (void)ToBoolE(Nil()); }, "ToBoolE called on type: <nil>"},
      {[] { (void)ToBoolE(Str("yes")); }, "ToBoolE called on type: string"},
      {[] { (void)ToIntE(Ref(Ref(Int64(7)))); }, "ToIntE called on type: int64"},
      {[] { (void)ToIntE(NilRef(types::Int())); }, "ToIntE called on type: *int"},
      {[] { (void)ToFloat64E(Str("x")); }, "ToFloat64E called on type: string"},
      {[] { (void)ToFloat64E(Int8(1)); }, "ToFloat64E called on type: int8"},
      {[] { (void)ToStringE(RecRef(Named{"n"})); }, "ToStringE called on type: *convtest.Named"},
      {[] { (void)ToStringE(Css("c")); }, "ToStringE called on type: template.CSS"},
      {[] { ToInt(Str("3")); }, "ToIntE called on type: string"},
      {[] { ToString(Nil()); }, "ToStringE called on type: <nil>"},
  };
  for (const Case& c : cases) {
    c.call();
    // The match below must cover the whole text, so each row needs the buffer emptied here. Two
    // lines from one call would fail as well.
    std::string got = debug->take();
    // The date varies, so only its digit pattern is checked. Stars and dots in type names are
    // escaped first: "*convtest.Named" becomes "\*convtest\.Named", since an unescaped star would
    // be read as a repetition. A new row with other regex characters, such as brackets, needs them
    // added to the escaped set.
    EXPECT_TRUE(std::regex_match(
        got, std::regex("DEBUG: [0-9]{4}/[0-9]{2}/[0-9]{2} " +
                        std::regex_replace(std::string(c.line), std::regex(R"([*.])"), R"(\$&)") +
                        "\n")))
        << got;
  }
}

TEST_F(Convert, NoDebugOutputAtTheUsualThreshold) {
  // SetUp opened the DEBUG channel, so it has to be closed again here before the calls. One call
  // succeeds and one fails, and neither may write.
  logging::SetStdoutThreshold(logging::LevelError);
  (void)ToIntE(Str("1"));
  (void)ToStringE(Int64(1));
  EXPECT_EQ(debug->text(), "");
}

}  // namespace
}  // namespace folio::convert
