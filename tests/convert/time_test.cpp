// Points in time, StringToDate's layouts and field rules, and the container conversions.
#include "convert/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "convert/convert.h"
#include "logging/logging.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::convert {
namespace {

using namespace value::lit;
namespace types = value::types;

// Sets TZ for one test and restores it after.
class ZoneTest : public ::testing::Test {
 protected:
  // Changing the variable is not enough: tzset makes the C library read it again, so local time
  // follows the new zone at once.
  void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  void SetUp() override {
    const char* old = std::getenv("TZ");
    // The text is copied because the pointer from getenv may become invalid with the setenv in
    // SetZone. An unset variable is kept apart from an empty one.
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    // Starting from UTC makes zone abbreviations and texts without a zone give the same result on
    // every machine. Tests that need another zone call SetZone themselves.
    SetZone("UTC");
  }
  // A variable that was not set before is removed, not set to an empty text, since the C library
  // may treat the two differently.
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> saved_;
};

using StringToDateTest = ZoneTest;

// Shows how each kind of zone comes out. A numeric offset has no name and is printed twice, as in
// "+0100 +0100". An abbreviation the local zone does not know keeps its name but gets offset 0, so
// CET under UTC prints "+0000 CET". GMT with a number does carry its offset: GMT-11 is -1100. Text
// without a zone is UTC.
TEST_F(StringToDateTest, EveryLayoutInOrder) {
  struct Case {
    const char* in;
    const char* want;  // Time::String()
  };
  // A two-digit year of 68 reads as 2068 and 69 as 1969. A day that the month lacks rolls over:
  // February 2015 has 28 days, so the 30th becomes March 2, and in leap year 2016 it becomes March
  // 1. Day 00 is the last day of the month before. The weekday has to be a known name but is not
  // compared with the date, so "Fri" is accepted for a Sunday. Fraction digits after the ninth are
  // cut off.
  const Case cases[] = {
      {"2015-03-01T10:20:30+01:00", "2015-03-01 10:20:30 +0100 +0100"},
      {"2015-03-01T10:20:30Z", "2015-03-01 10:20:30 +0000 UTC"},
      {"2015-03-01T10:20:30.250Z", "2015-03-01 10:20:30.25 +0000 UTC"},
      {"2015-03-01T10:20:30", "2015-03-01 10:20:30 +0000 UTC"},
      {"Sun, 01 Mar 2015 10:20:30 +0100", "2015-03-01 10:20:30 +0100 +0100"},
      {"Sun, 01 Mar 2015 10:20:30 CET", "2015-03-01 10:20:30 +0000 CET"},
      {"01 Mar 15 10:20 +0100", "2015-03-01 10:20:00 +0100 +0100"},
      {"01 Mar 15 10:20 CET", "2015-03-01 10:20:00 +0000 CET"},
      {"Sun Mar 1 10:20:30 2015", "2015-03-01 10:20:30 +0000 UTC"},
      {"Sun Mar  1 10:20:30 2015", "2015-03-01 10:20:30 +0000 UTC"},
      {"Sun Mar 1 10:20:30 CET 2015", "2015-03-01 10:20:30 +0000 CET"},
      {"Sun Mar 01 10:20:30 +0100 2015", "2015-03-01 10:20:30 +0100 +0100"},
      {"2015-03-01 10:20:30Z", "2015-03-01 10:20:30 +0000 UTC"},
      {"2015-03-01 10:20:30-05:30", "2015-03-01 10:20:30 -0530 -0530"},
      {"2015-03-01", "2015-03-01 00:00:00 +0000 UTC"},
      {"01 Mar 2015", "2015-03-01 00:00:00 +0000 UTC"},
      // Field rules.
      {"01 Mar 70 10:20 +0100", "1970-03-01 10:20:00 +0100 +0100"},
      {"01 Mar 69 10:20 +0100", "1969-03-01 10:20:00 +0100 +0100"},
      {"01 Mar 68 10:20 +0100", "2068-03-01 10:20:00 +0100 +0100"},
      {"2015-02-30", "2015-03-02 00:00:00 +0000 UTC"},
      {"2016-02-30", "2016-03-01 00:00:00 +0000 UTC"},
      {"2015-03-00", "2015-02-28 00:00:00 +0000 UTC"},
      {"2015-01-00", "2014-12-31 00:00:00 +0000 UTC"},
      {"Fri, 01 mAR 2015 1:02:03 UTC", "2015-03-01 01:02:03 +0000 UTC"},
      {"Sun, 01 Mar 2015 10:20:30 GMT+3", "2015-03-01 10:20:30 +0300 GMT+3"},
      {"Sun, 01 Mar 2015 10:20:30 GMT-11", "2015-03-01 10:20:30 -1100 GMT-11"},
      {"Sun, 01 Mar 2015 10:20:30 GMT", "2015-03-01 10:20:30 +0000 GMT"},
      {"Sun, 01 Mar 2015 10:20:30 ChST", "2015-03-01 10:20:30 +0000 ChST"},
      {"Sun, 01 Mar 2015 10:20:30 AEST", "2015-03-01 10:20:30 +0000 AEST"},
      {"2015-03-01T10:20:30.123456789123Z", "2015-03-01 10:20:30.123456789 +0000 UTC"},
  };
  for (const Case& c : cases) {
    auto r = StringToDate(c.in);
    // An assertion that ends the test, because the value of a failed parse has nothing useful to
    // compare.
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.err.message();
    EXPECT_EQ(r.value.String(), c.want) << c.in;
  }
  // Fraction digits count from the left, so ".250" is 250 million nanoseconds and not 250.
  EXPECT_EQ(StringToDate("2015-03-01T10:20:30.250Z").value.Nanosecond(), 250'000'000);
}

TEST_F(StringToDateTest, TextsNoLayoutReads) {
  // Marks the limits of the leniency above. Days run up to 31 whatever the month, so March 32
  // fails where February 30 was read. Month names ignore case, but the abbreviation "cet" must be
  // in capitals, and "ABCD" is refused although the four-letter AEST is read. The T layout wants a
  // colon in its offset, and a trailing space is enough to fail.
  for (const char* in : {"", "2015-13-01", "2015-00-10", "2015-03-32", "2015-3-01",
                         "2015-03-01T24:00:00", "2015-03-01T10:60:00", "2015-03-01T10:20:60",
                         "2015-03-01T10:20:30.Z", "2015-03-01T10:20:30+0100", "2015-03-01 ",
                         "Sun, 01 Mar 2015 10:20:30 ABCD", "Sun, 01 Mar 2015 10:20:30 cet",
                         "Sun, 01 Foo 2015 10:20:30 CET", "Xyz, 01 Mar 2015 10:20:30 CET",
                         "Sun Mar   1 10:20:30 2015", "2015-03-01T10:20:30+24:00", "not a date"}) {
    auto r = StringToDate(in);
    EXPECT_FALSE(r.ok()) << in << " read as " << r.value.String();
    // The message is read only if there is an error, so a text that parses by mistake shows up as
    // a mismatch. The input is quoted unchanged, including its trailing space.
    EXPECT_EQ(r.err ? r.err.message() : "", std::string("Unable to parse date: ") + in);
    EXPECT_TRUE(r.value.IsZero());
  }
}

// The same text can give another instant under another TZ, because an abbreviation is looked up in
// the local zone. These names need the system's time zone data to be installed.
TEST_F(StringToDateTest, LocalAbbreviationTakesTheLocalOffset) {
  SetZone("Europe/Berlin");
  EXPECT_EQ(StringToDate("Sun, 01 Mar 2015 10:20:30 CET").value.String(),
            "2015-03-01 10:20:30 +0100 CET");
  EXPECT_EQ(StringToDate("Mon, 01 Jun 2015 10:20:30 CEST").value.String(),
            "2015-06-01 10:20:30 +0200 CEST");
  // Only the abbreviation in effect at that date is the local zone's.
  EXPECT_EQ(StringToDate("Mon, 01 Jun 2015 10:20:30 CET").value.String(),
            "2015-06-01 10:20:30 +0000 CET");
  EXPECT_EQ(StringToDate("Sun, 01 Mar 2015 10:20:30 EST").value.String(),
            "2015-03-01 10:20:30 +0000 EST");
  SetZone("America/New_York");
  EXPECT_EQ(StringToDate("Sun Mar 1 10:20:30 EST 2015").value.String(),
            "2015-03-01 10:20:30 -0500 EST");
  // 10:20:30 at five hours behind UTC is 15:20:30 UTC, which confirms that the offset moves the
  // instant and is not just printed.
  EXPECT_EQ(StringToDate("Sun Mar 1 10:20:30 EST 2015").value.Unix(), 1425223230);
}

// A default Time is the first second of year 1 in UTC, not the Unix epoch. That is 719162 days
// before 1970, times 86400 seconds, which gives -62135596800.
TEST(Time, ZeroAndFields) {
  Time zero;
  EXPECT_EQ(zero.String(), "0001-01-01 00:00:00 +0000 UTC");
  EXPECT_EQ(zero.Year(), 1);
  EXPECT_EQ(zero.Unix(), -62135596800);
  // The fields are wall-clock time and the offset is in seconds east of UTC. Unix therefore
  // subtracts it: 10:20:30 at +3600 is 09:20:30 UTC.
  Time t = Time::FromCivil(2015, 3, 1, 10, 20, 30, 5, "CET", 3600);
  EXPECT_EQ(t.Unix(), 1425201630);
  // Packs three fields into one number, so one check covers them all: 2015 * 10000 + 3 * 100 + 1 =
  // 20150301.
  EXPECT_EQ(t.Year() * 10000 + t.Month() * 100 + t.Day(), 20150301);
  EXPECT_EQ(t.Hour() * 10000 + t.Minute() * 100 + t.Second(), 102030);
  EXPECT_EQ(Time::FromUnix(0).String(), "1970-01-01 00:00:00 +0000 UTC");
  // Years before 1 are kept as negative numbers and not clamped.
  EXPECT_EQ(Time::FromCivil(-1, 12, 31, 23, 59, 59, 0, "", 0).Year(), -1);
}

// The struct form has to give the same Time as the positional one, including the rollover of days
// past the end of the month.
TEST(Time, CivilFieldsByName) {
  EXPECT_EQ(Time::FromCivil({.year = 2015,
                             .month = 3,
                             .day = 1,
                             .hour = 10,
                             .minute = 20,
                             .second = 30,
                             .nanosecond = 5,
                             .zone = "CET",
                             .offset = 3600}),
            Time::FromCivil(2015, 3, 1, 10, 20, 30, 5, "CET", 3600));
  EXPECT_EQ(Time::FromCivil({}), Time());  // every field defaults to the zero time's
  EXPECT_EQ(Time::FromCivil({.year = 2015, .month = 2, .day = 30}).String(),
            "2015-03-02 00:00:00 +0000 UTC");
}

TEST(Time, SysTimeRoundTrips) {
  using namespace std::chrono;
  struct Case {
    const char* name;
    Time t;
    const char* text;
  };
  // The last row is negative with a fraction. 23:00:59 at half an hour behind UTC is 23:30:59 UTC,
  // or Unix second -1741, and the nanosecond is counted forward from there.
  const Case cases[] = {
      {"epoch", Time::FromUnix(0), "1970-01-01 00:00:00 +0000 UTC"},
      {"fraction and zone", Time::FromCivil({2015, 3, 1, 10, 20, 30, 250'000'000, "CET", 3600}),
       "2015-03-01 10:20:30.25 +0100 CET"},
      {"before 1970",
       Time::FromCivil({.year = 1969,
                        .month = 12,
                        .day = 31,
                        .hour = 23,
                        .second = 59,
                        .nanosecond = 1,
                        .offset = -1800}),
       "1969-12-31 23:00:59.000000001 -0030 -0030"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.t.String(), c.text) << c.name;
    auto sys = c.t.ToSysTime();
    // Conversion to nanoseconds can fail for distant years, so the value is used only after this
    // check.
    ASSERT_TRUE(sys.ok()) << c.name << ": " << sys.err.message();
    // The total is the seconds times a billion plus a fraction that is never negative. For the
    // last row this is -1741 * 10^9 + 1, so rounding the seconds toward zero would be off by one
    // second.
    EXPECT_EQ(duration_cast<nanoseconds>(sys.value.time_since_epoch()).count(),
              c.t.Unix() * 1'000'000'000 + c.t.Nanosecond())
        << c.name;
    // The zone goes back in where the sys_time cannot hold it.
    EXPECT_EQ(Time::FromSysTime(sys.value, c.t.ZoneName(), c.t.ZoneOffset()), c.t) << c.name;
    // Whole seconds lose both the fraction and the zone, so only the Unix second is compared.
    EXPECT_EQ(Time::FromSysTime(c.t.ToSysSeconds()).Unix(), c.t.Unix()) << c.name;
  }
  // Other precisions: days and microseconds, before and after 1970.
  EXPECT_EQ(Time::FromSysTime(sys_days(2015y / March / 1)).String(),
            "2015-03-01 00:00:00 +0000 UTC");
  // One microsecond before the epoch needs a borrow: second -1 with 999999 microseconds, not
  // second 0 with a negative fraction.
  EXPECT_EQ(Time::FromSysTime(sys_time<microseconds>(microseconds(-1))).String(),
            "1969-12-31 23:59:59.999999 +0000 UTC");
  // Nanoseconds do not reach year 1; seconds do.
  EXPECT_EQ(Time().ToSysTime().err.message(),
            "time 0001-01-01 00:00:00 +0000 UTC is outside the range of std::chrono::nanoseconds");
  // A signed 64-bit count of nanoseconds from 1970 ends in April 2262. January 1 of 2262 still
  // fits and January 1 of 2263 does not.
  EXPECT_FALSE(Time::FromCivil({.year = 2263}).ToSysTime().ok());
  EXPECT_TRUE(Time::FromCivil({.year = 2262}).ToSysTime().ok());
  EXPECT_EQ(Time::FromSysTime(Time().ToSysSeconds()), Time());
}

// A Time wrapped as a dynamic value keeps its type name, prints through its own String and offers
// its methods by name.
TEST(Time, IsARecordOfTheValueModel) {
  Time t = StringToDate("2015-03-01T10:20:30+01:00").value;
  Value v = value::ValueOf(t);
  EXPECT_EQ(v.type()->name(), "time.Time");
  EXPECT_EQ(value::Sprintf("%v", v), "2015-03-01 10:20:30 +0100 +0100");
  EXPECT_TRUE(value::DeepEqual(v, value::ValueOf(StringToDate("2015-03-01T10:20:30+01:00").value)));
  // Both texts name the same instant, yet the values differ because the zone is part of the
  // comparison.
  EXPECT_FALSE(value::DeepEqual(v, value::ValueOf(StringToDate("2015-03-01T09:20:30Z").value)));
  value::BoundMethod year = v.methodByName("Year");
  ASSERT_TRUE(year.found());
  // The method returns its year as Int64. Comparing with Int(2015) would test against another
  // type.
  EXPECT_TRUE(value::DeepEqual(year.call({}).first, Int64(2015)));
  EXPECT_FALSE(v.methodByName("sec").found());
}

using ToTimeTest = ZoneTest;

TEST_F(ToTimeTest, Conversions) {
  auto ok = ToTimeE(Str("2015-03-01T10:20:30+01:00"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value.ZoneOffset(), 3600);
  Time t = ok.value;
  // A reference to a Time is followed, and a Time passes through unchanged, zone included.
  EXPECT_EQ(ToTimeE(Ref(value::ValueOf(t))).value, t);
  EXPECT_EQ(ToTimeE(value::ValueOf(t)).value, t);

  auto bad = ToTimeE(Str("2015-13-01"));
  // The message of StringToDate is wrapped, and errors of this conversion end with a newline,
  // which the comparison includes.
  EXPECT_EQ(bad.err.message(),
            "Could not parse Date/Time format: Unable to parse date: 2015-13-01\n");
  EXPECT_TRUE(bad.value.IsZero());
  // A number is not read as Unix seconds; text and Time values are the inputs accepted here.
  EXPECT_EQ(ToTimeE(Int(5)).err.message(), "Unable to Cast 5 to Time\n");
  EXPECT_EQ(ToTimeE(Nil()).err.message(), "Unable to Cast <nil> to Time\n");
  EXPECT_TRUE(ToTime(Str("not a date")).IsZero());
}

// Every E form writes one DEBUG line naming the type it dispatched on.
TEST(ContainerConversions, LogTheirEntry) {
  // This test has no fixture, so it sets the process-wide handle and threshold itself and has to
  // put them back.
  auto sink = std::make_shared<logging::BufferSink>();
  logging::SetOutHandle(sink);
  logging::SetStdoutThreshold(logging::LevelDebug);
  (void)ToTimeE(Ref(Str("2015-03-01")));
  (void)ToStringMapE(Nil());
  (void)ToStringMapStringE(Int(1));
  (void)ToStringSliceE(Strings({"a"}));
  // Logging is restored before any check runs. The sink stays readable because the test holds its
  // own pointer to it.
  logging::SetStdoutThreshold(logging::LevelError);
  logging::SetOutHandle(nullptr);
  std::string text = sink->take();
  for (const char* line :
       {"ToTimeE called on type: string\n", "ToStringMapE called on type: <nil>\n",
        "ToStringMapStringE called on type: int\n", "ToStringSliceE called on type: []string\n"}) {
    // A search is used since each line starts with a date. The order and number of lines are
    // therefore not checked here.
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
}

TEST(ContainerConversions, Maps) {
  // Keys of mixed types become text, so Int 5 turns into the key "5".
  Value anyMap = Map(types::Any(), types::Any(), {{Int(5), Str("five")}, {Str("b"), Bool(true)}});
  auto sm = ToStringMapE(anyMap);
  ASSERT_TRUE(sm.ok());
  EXPECT_EQ(sm.value.type()->name(), "map[string]interface {}");
  EXPECT_EQ(value::Sprintf("%v", sm.value), "map[5:five b:true]");

  Value strMap = StrMap(types::Any(), {{"a", Int(1)}, {"b", Bool(true)}});
  // A map that already has the target type is returned without copying. A change made through the
  // result is then also seen through the argument.
  EXPECT_EQ(ToStringMapE(strMap).value.storageId(), strMap.storageId());  // the same map
  // An element that has no text form becomes "" and the conversion as a whole still succeeds, so
  // Bool(true) is lost without an error.
  auto ss = ToStringMapStringE(strMap);
  ASSERT_TRUE(ss.ok());
  EXPECT_TRUE(
      value::DeepEqual(ss.value, StrMap(types::String(), {{"a", Str("1")}, {"b", Str("")}})));
  Value strStr = StrMap(types::String(), {{"x", Str("y")}});
  EXPECT_EQ(ToStringMapStringE(strStr).value.storageId(), strStr.storageId());
  EXPECT_EQ(ToStringMapStringE(anyMap).value.type()->name(), "map[string]string");

  auto bad = ToStringMapE(Str("x"));
  EXPECT_EQ(bad.err.message(), "Unable to Cast \"x\" to map[string]interface{}");
  // A failure still gives a map of the right type with no entries, so callers of the plain form
  // can use it without a check.
  EXPECT_EQ(bad.value.len(), 0u);
  EXPECT_EQ(ToStringMap(Str("x")).type()->name(), "map[string]interface {}");
  // Maps of other element types are not recognised.
  EXPECT_FALSE(ToStringMapE(StrMap(types::Int(), {{"a", Int(1)}})).ok());
  EXPECT_EQ(ToStringMapStringE(Int(1)).err.message(), "Unable to Cast 1 to map[string]string");
}

TEST(ContainerConversions, Lists) {
  // Int64 has no text form, so the last element becomes "" while the result stays ok. The length
  // is kept, so positions still match the input.
  auto r = ToStringSliceE(Anys({Str("x"), Int(2), Float64(2.5), Int64(3)}));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(value::DeepEqual(r.value, Strings({"x", "2", "2.5", ""})));
  Value strs = Strings({"a", "b"});
  // As with maps, a list of the target type is passed on with its storage shared.
  EXPECT_EQ(ToStringSliceE(strs).value.storageId(), strs.storageId());
  auto empty = ToStringSliceE(Anys({}));
  EXPECT_TRUE(empty.ok());
  // An empty input gives a nil list with no error, so a nil result alone does not mean failure.
  EXPECT_TRUE(empty.value.isNil());
  // A typed list of ints is refused although an Int inside a list of Any is converted: the type of
  // the list decides, not its elements.
  auto ints = ToStringSliceE(Ints({1, 2}));
  EXPECT_EQ(ints.err.message(), "Unable to Cast []int{1, 2} to []string");
  EXPECT_TRUE(ints.value.isNil());
  EXPECT_TRUE(ToStringSlice(Nil()).isNil());
}

}  // namespace
}  // namespace folio::convert
