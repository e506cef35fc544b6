/*
 * Checks how the flag kinds turn text into values and back, mostly through setText, which drives a
 * KindValue without a flag set. What a failed Set leaves behind matters as much as the error:
 * integers out of range store the nearest limit, malformed numbers and bad durations store zero,
 * and addresses and masks keep their old value. The tests that do use a FlagSet cover type names,
 * binding to variables, typed reads by flag name and the text of defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "flags/flagset.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::flags {
namespace {

// Sets a flag of kind K to `text`; reports the error text ("" for none) and the text read back.
template <class K> struct Outcome {
  std::string err;
  typename K::Var var;
  std::string text;
};
// A failing Set may overwrite the variable, so callers pass an initial value that differs from the
// expected one where they need to tell "written" from "left alone".
template <class K> Outcome<K> setText(std::string_view text, typename K::Var initial = {}) {
  typename K::Var var = initial;
  // Bound to the local variable, so what Set stores can be returned both as a value and as text.
  KindValue<K> v(&var);
  Error err = v.Set(text);
  return {err ? err.message() : "", var, v.String()};
}

TEST(FlagValues, TypeNames) {
  FlagSet fs("t", ErrorReturn);
// Defines one flag for each kind in the list, named after the kind itself; for Bool it becomes
// fs.Bool("Bool", {}, "").
#define FOLIO_DEFINE_ONE(K) fs.K(#K, {}, "");
  FOLIO_FLAG_KINDS(FOLIO_DEFINE_ONE)
#undef FOLIO_DEFINE_ONE
  std::string names;
  fs.VisitAll([&](Flag& f) { names += f.Name + ":" + f.Value->Type() + " "; });
  // A kind added to the list has to be added here too. Names are ordered as text, which puts Int64
  // before Int8.
  EXPECT_EQ(names,
            "Bool:bool Duration:duration Float32:float32 Float64:float64 IP:ip IPMask:ipMask "
            "Int:int Int32:int32 Int64:int64 Int8:int8 String:string Uint:uint Uint16:uint16 "
            "Uint32:uint32 Uint64:uint64 Uint8:uint8 ");
}

TEST(FlagValues, DefinersBindVariables) {
  FlagSet fs("t", ErrorReturn);
  int32_t mine = 9;
  fs.Int32VarP(&mine, "n", "n", 7, "");
  EXPECT_EQ(mine, 7);  // the default is stored in the caller's variable
  // The 0x prefix selects base 16, so 0x10 is stored as 16.
  EXPECT_FALSE(fs.Parse({"-n", "0x10"}));
  EXPECT_EQ(mine, 16);
  uint16_t* port = fs.Uint16("port", 80, "");
  EXPECT_EQ(fs.Lookup("port")->DefValue, "80");
  EXPECT_FALSE(fs.Parse({"--port=8080"}));
  EXPECT_EQ(*port, 8080);
  auto* getter = dynamic_cast<Getter*>(fs.Lookup("port")->Value.get());
  ASSERT_NE(getter, nullptr);
  EXPECT_TRUE(value::DeepEqual(getter->Get(), value::lit::Uint16(8080)));
  // Getter is optional: the value of this int32 flag doesn't implement it, so the result of the
  // cast has to be checked for null.
  EXPECT_EQ(dynamic_cast<Getter*>(fs.Lookup("n")->Value.get()), nullptr);
}

TEST(FlagValues, TypedAccessWithoutCasts) {
  FlagSet fs("t", ErrorReturn);
  int64_t* port = fs.IntP("port", "p", 1313, "");
  fs.Bool("draft", false, "");
  fs.String("title", "x", "");
  fs.Duration("wait", Duration(0), "");
  fs.Uint8("level", 3, "");
  ASSERT_FALSE(fs.Parse({"-p", "8080", "--draft", "--wait=1s"}));

  const Flag& p = *fs.Lookup("port");
  // The type must match the stored one exactly. An "int" flag is held as int64_t, so asking for
  // int32_t gives null instead of a converted number.
  EXPECT_EQ(p.as<int64_t>(), port);  // the bound variable itself
  EXPECT_EQ(p.as<int32_t>(), nullptr);
  EXPECT_EQ(p.as<std::string>(), nullptr);
  EXPECT_EQ(Flag{}.as<int64_t>(), nullptr);  // a flag without a value

  struct Case {
    // A label for failure messages, not always a flag's name.
    const char* name;
    std::function<std::string(const FlagSet&)> get;
    std::string want;
  };
  auto show = [](const auto& r) {
    return r.ok() ? value::Sprintf("%v", value::ValueOf(r.value)) : "error: " + r.err.message();
  };
  // Get doesn't widen either: level holds 3, which would fit an int64_t, but reading it as one is
  // an error that names the flag's own type. An unknown name gets the same message as Set gives.
  const Case cases[] = {
      {"port", [&](const FlagSet& f) { return show(f.Get<int64_t>("port")); }, "8080"},
      {"draft", [&](const FlagSet& f) { return show(f.Get<bool>("draft")); }, "true"},
      {"title", [&](const FlagSet& f) { return show(f.Get<std::string>("title")); }, "x"},
      {"level", [&](const FlagSet& f) { return show(f.Get<uint8_t>("level")); }, "3"},
      {"wait",
       [&](const FlagSet& f) {
         auto r = f.Get<Duration>("wait");
         return r.ok() ? DurationString(r.value) : r.err.message();
       },
       "1s"},
      {"port as bool", [&](const FlagSet& f) { return show(f.Get<bool>("port")); },
       "error: flag --port is of type int"},
      {"level as int", [&](const FlagSet& f) { return show(f.Get<int64_t>("level")); },
       "error: flag --level is of type uint8"},
      {"unknown", [&](const FlagSet& f) { return show(f.Get<bool>("nope")); },
       "error: no such flag -nope"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.get(fs), c.want) << c.name;
}

// A 0x or 0X prefix means base 16 and a leading 0 means base 8, so 017 is 15 and 08 fails on the
// digit 8. Bad syntax stores 0; a number beyond 64 bits stores the nearest limit and still reports
// an error.
TEST(FlagValues, IntegerText) {
  using I = kinds::Int;
  struct Case {
    const char* in;
    int64_t stored;
    bool ok;
  };
  const Case cases[] = {
      {"0x1f", 31, true},
      {"0X1F", 31, true},
      {"017", 15, true},
      {"-5", -5, true},
      {"+7", 7, true},
      {"0", 0, true},
      {"-0", 0, true},
      {"12a", 0, false},
      {"08", 0, false},
      {"", 0, false},
      {"0x", 0, false},
      {" 1", 0, false},
      {"1_000", 0, false},
      {"1.0", 0, false},
      {"--1", 0, false},
      {"9223372036854775807", std::numeric_limits<int64_t>::max(), true},
      {"9223372036854775808", std::numeric_limits<int64_t>::max(), false},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), true},
      {"-9223372036854775809", std::numeric_limits<int64_t>::min(), false},
      {"0xffffffffffffffffffff", std::numeric_limits<int64_t>::max(), false},
  };
  for (const Case& c : cases) {
    // No row expects 99, so a failing Set that left the variable alone would be noticed.
    auto o = setText<I>(c.in, 99);
    EXPECT_EQ(o.var, c.stored) << c.in;
    EXPECT_EQ(o.err.empty(), c.ok) << c.in << ": " << o.err;
  }
  EXPECT_EQ(setText<I>("12a").err, "parsing \"12a\": invalid syntax");
  EXPECT_EQ(setText<I>("9223372036854775808").err,
            "parsing \"9223372036854775808\": value out of range");
}

// The limits are those of the kind's own width: 200 becomes 127 as an int8, and 300 becomes 255 as
// a uint8. Clamping doesn't hide the problem, because an error is reported as well.
TEST(FlagValues, NarrowAndUnsignedWidthsStoreNearestLimit) {
  EXPECT_EQ(setText<kinds::Int8>("200").var, 127);
  EXPECT_EQ(setText<kinds::Int8>("-200").var, -128);
  EXPECT_EQ(setText<kinds::Int8>("-128").err, "");
  EXPECT_EQ(setText<kinds::Int32>("2147483648").var, 2147483647);
  EXPECT_EQ(setText<kinds::Uint8>("300").var, 255);
  EXPECT_NE(setText<kinds::Uint8>("300").err, "");
  // Starts from 5 to show that 0 is really written.
  EXPECT_EQ(setText<kinds::Uint8>("-1", 5).var, 0);
  // Unsigned kinds refuse the leading plus that Int accepts in "+7".
  EXPECT_NE(setText<kinds::Uint8>("+1").err, "");
  EXPECT_EQ(setText<kinds::Uint16>("0xffff").text, "65535");
  EXPECT_EQ(setText<kinds::Uint32>("4294967296").var, 4294967295u);
  EXPECT_EQ(setText<kinds::Uint64>("18446744073709551615").text, "18446744073709551615");
  EXPECT_EQ(setText<kinds::Uint64>("18446744073709551616").var,
            std::numeric_limits<uint64_t>::max());
  // A leading 0 selects base 8 for unsigned kinds too: 010 is 8.
  EXPECT_EQ(setText<kinds::Uint>("010").var, 8u);
}

TEST(FlagValues, BoolAndString) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_TRUE(setText<kinds::Bool>(t).var) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    // Starts from true, so a false result must have come from Set.
    auto o = setText<kinds::Bool>(f, true);
    EXPECT_FALSE(o.var) << f;
    EXPECT_EQ(o.err, "");
  }
  // An unknown word stores false as well as failing, so the earlier true is lost.
  auto yes = setText<kinds::Bool>("yes", true);
  EXPECT_FALSE(yes.var);
  EXPECT_NE(yes.err, "");
  // Mixed case is not among the accepted spellings.
  EXPECT_EQ(setText<kinds::Bool>("tRuE").text, "false");
  // The literal becomes a string_view through its char pointer, which ends at the first NUL, so
  // Set is given only "any ".
  EXPECT_EQ(setText<kinds::String>("any \0 text").text, "any ");
  EXPECT_EQ(setText<kinds::String>("").err, "");
}

// Overflow stores an infinity and reports an error, while underflow such as 1e-400 quietly gives
// 0. Unlike the integer kinds, this one refuses 0x10, and NaN may not carry a sign. On output,
// 100000 stays in full and 1e6 becomes 1e+06; likewise 0.0001 stays and 2.5e-05 keeps its
// exponent.
TEST(FlagValues, FloatText) {
  struct Case {
    const char* in;
    std::string text64;  // String() of the float64 kind after Set
    bool ok;
  };
  const Case cases[] = {
      {"1.5", "1.5", true},        {"1e6", "1e+06", true},
      {"100000", "100000", true},  {"2.5e-05", "2.5e-05", true},
      {"0.0001", "0.0001", true},  {"-0", "-0", true},
      {".5", "0.5", true},         {"5.", "5", true},
      {"1E3", "1000", true},       {"inf", "+Inf", true},
      {"-Infinity", "-Inf", true}, {"+INF", "+Inf", true},
      {"NaN", "NaN", true},        {"-nan", "0", false},
      {"1e400", "+Inf", false},    {"-1e400", "-Inf", false},
      {"1e-400", "0", true},       {"abc", "0", false},
      {"1e", "0", false},          {"", "0", false},
      {"0x10", "0", false},        {"1.2.3", "0", false},
      {"infinit", "0", false},     {"1e+", "0", false},
  };
  for (const Case& c : cases) {
    auto o = setText<kinds::Float64>(c.in, 7);
    // Compared as text because NaN doesn't equal itself and -0 equals 0, so comparing numbers
    // would miss both.
    EXPECT_EQ(o.text, c.text64) << c.in;
    EXPECT_EQ(o.err.empty(), c.ok) << c.in << ": " << o.err;
  }
  // Shortest text at the kind's width; range at the kind's width.
  EXPECT_EQ(setText<kinds::Float32>("0.1").text, "0.1");
  // 16777217 is 2^24 + 1, which a float can't hold; it is rounded to 16777216.
  EXPECT_EQ(setText<kinds::Float32>("16777217").text, "1.6777216e+07");
  // Fits a double but lies above the largest float, about 3.4e38, so it overflows at this width.
  auto big = setText<kinds::Float32>("1e39");
  EXPECT_TRUE(std::isinf(big.var) && big.var > 0);
  EXPECT_NE(big.err, "");

  FlagSet fs("t", ErrorReturn);
  fs.Float64("million", 1000000, "");
  fs.Float64("half", 0.5, "");
  // The stored default is in the same form as String() gives, not as the number was written in the
  // code.
  EXPECT_EQ(fs.Lookup("million")->DefValue, "1e+06");
  EXPECT_EQ(fs.Lookup("half")->DefValue, "0.5");
}

// Each number needs a unit, except a lone 0, and a sign may stand only at the start. Parts add up,
// even with the same unit: 1m1m is 120 seconds, printed as 2m0s. Microseconds are accepted as "us"
// but printed with the micro sign, the bytes c2 b5. The smallest int64 is valid although its
// positive counterpart is one nanosecond too large, and a value out of range stores 0, not the
// limit as integers do.
TEST(FlagValues, DurationText) {
  struct Case {
    const char* in;
    int64_t nanos;
    const char* text;  // String() afterwards; null: Set fails and stores 0
  };
  const Case cases[] = {
      {"1h30m", 5400000000000, "1h30m0s"},
      {"90s", 90000000000, "1m30s"},
      {"1.5ms", 1500000, "1.5ms"},
      {"1h2m3.5s", 3723500000000, "1h2m3.5s"},
      {"45s", 45000000000, "45s"},
      {"60s", 60000000000, "1m0s"},
      {"0", 0, "0"},
      {"-0", 0, "0"},
      {"0s", 0, "0"},
      {"2us", 2000, "2\xc2\xb5s"},
      {"2\xc2\xb5s", 2000, "2\xc2\xb5s"},
      {"1.001\xc2\xb5s", 1001, "1.001\xc2\xb5s"},
      {"999ns", 999, "999ns"},
      {"-1.5h", -5400000000000, "-1h30m0s"},
      {".5s", 500000000, "500ms"},
      {"1.s", 1000000000, "1s"},
      {"1m1m", 120000000000, "2m0s"},
      {"2562047h47m16.854775807s", std::numeric_limits<int64_t>::max(), "2562047h47m16.854775807s"},
      {"-2562047h47m16.854775808s", std::numeric_limits<int64_t>::min(),
       "-2562047h47m16.854775808s"},
      {"2562047h47m16.854775808s", 0, nullptr},
      {"10", 0, nullptr},
      {"", 0, nullptr},
      {"1 s", 0, nullptr},
      {"1d", 0, nullptr},
      {"s", 0, nullptr},
      {".s", 0, nullptr},
      {"1h-2m", 0, nullptr},
      {"99999999999999999999999h", 0, nullptr},
  };
  for (const Case& c : cases) {
    // No row expects 77, so the 0 of the failing rows must have been written by Set.
    auto o = setText<kinds::Duration>(c.in, Duration(77));
    EXPECT_EQ(o.var.count(), c.nanos) << c.in;
    if (c.text) {
      EXPECT_EQ(o.err, "") << c.in;
      EXPECT_EQ(o.text, c.text) << c.in;
    } else {
      EXPECT_EQ(o.err, std::string("invalid duration \"") + c.in + "\"");
    }
  }
}

// The longest run of zero groups is shortened to "::", and the first one when two are equally
// long: 2001:DB8:0:0:1:0:0:1 becomes 2001:db8::1:0:0:1. A single zero group is written out. An
// IPv4 address mapped into IPv6 prints in dotted form, but ::102:304 lacks the ffff group and
// stays as it is.
TEST(FlagValues, IPAddresses) {
  struct Case {
    const char* in;
    const char* text;  // null: fails
  };
  const Case cases[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"2001:db8:0:0:0:0:0:1", "2001:db8::1"},
      {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      {"::", "::"},
      {"::1", "::1"},
      {"::ffff:10.0.0.1", "10.0.0.1"},
      {"::102:304", "::102:304"},
      {"fe80::1:0:0:0", "fe80::1:0:0:0"},
      {"1:0:0:1:0:0:0:1", "1:0:0:1::1"},
      {"300.1.1.1", nullptr},
      {"1.2.3", nullptr},
      {"01.2.3.4", nullptr},
      {"1.2.3.4 ", nullptr},
      {"fe80::1%eth0", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // A real address to start from, to show that a failed Set keeps it, where the numeric kinds
    // would store 0 or a limit.
    IP old = ParseIP("10.1.1.1");
    auto o = setText<kinds::IP>(c.in, old);
    if (c.text) {
      EXPECT_EQ(o.err, "") << c.in;
      EXPECT_EQ(o.text, c.text) << c.in;
    } else {
      EXPECT_EQ(o.err, std::string("failed to parse IP: \"") + c.in + "\"");
      EXPECT_EQ(o.text, "10.1.1.1");  // unchanged
    }
  }
  // Without an earlier address a failed Set leaves the value empty, which prints as <nil>.
  EXPECT_EQ(setText<kinds::IP>("300.1.1.1").text, "<nil>");
  // Text far longer than an address has to end in an ordinary error.
  std::string huge(100000, '1');
  EXPECT_NE(setText<kinds::IP>(huge).err, "");

  // With no variable to bind to, Set and Get still have to work, and before the first Set the
  // result is a nil byte list.
  KindValue<kinds::IP> v(nullptr);
  EXPECT_TRUE(
      value::DeepEqual(v.Get(), value::Value::NilOf(value::SliceOf(value::types::Uint8()))));
  ASSERT_FALSE(v.Set("1.2.3.4"));
  value::Value got = v.Get();
  ASSERT_EQ(got.len(), 16u);
  EXPECT_EQ(got.index(10).asUint(), 0xffu);
  EXPECT_EQ(got.index(15).asUint(), 4u);
}

TEST(FlagValues, IPMasks) {
  // Masks print as two hex digits for each byte, without dots.
  EXPECT_EQ(setText<kinds::IPMask>("255.255.255.0").text, "ffffff00");
  EXPECT_EQ(setText<kinds::IPMask>("255.255.255").err, "failed to parse IP mask: \"255.255.255\"");
  // As with addresses, the old mask survives a failed Set.
  EXPECT_EQ(setText<kinds::IPMask>("255.255.255", ParseIPv4Mask("255.0.0.0")).text, "ff000000");
  // For IPv6 text the last four bytes of the address become the mask: the groups ff00 and 0000
  // give ff000000.
  EXPECT_EQ(setText<kinds::IPMask>("::ff00:0").text, "ff000000");
  EXPECT_FALSE(ParseIPv4Mask("nope").has_value());
  IPMask m = ParseIPv4Mask("10.20.30.40");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ((*m)[0], 10);
  EXPECT_EQ((*m)[3], 40);
  KindValue<kinds::IPMask> v(nullptr);
  EXPECT_EQ(v.String(), "<nil>");
  ASSERT_FALSE(v.Set("255.255.0.0"));
  // A mask has four bytes, unlike the 16 of an address.
  EXPECT_EQ(v.Get().len(), 4u);
}

}  // namespace
}  // namespace folio::flags
