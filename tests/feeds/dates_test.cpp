/*
 * Checks how DateFormat turns a layout and a time value into text, and that Now gives the current
 * local time. The tables feed DateFormat times built from wall clock fields, references, integers
 * taken as Unix seconds, and date texts. Each result goes through errText, which reads "ok" on
 * success and otherwise gives the message that the error table compares.
 */
#include <gtest/gtest.h>
#include <time.h>

#include "tests/feeds/run.h"
#include "tpl/template/feeds.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using convert::Time;
using testing::errText;
using namespace value::lit;
namespace types = value::types;

// The fields are wall clock time in the given zone, and offset is its distance from UTC in
// seconds, positive to the east: 3600 is +01:00. With an empty zone name, %Z falls back to UTC at
// offset 0 and to digits such as -0530 otherwise.
Value at(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s, std::string zone,
         int64_t offset, int64_t ns = 0) {
  return value::ValueOf(Time::FromCivil(y, mo, d, h, mi, s, ns, std::move(zone), offset));
}

TEST(DateFormat, DirectivesReadTheTimeInItsOwnZone) {
  // 10:20:30 at one hour east is 09:20:30 UTC, which is why %s gives 1425201630 and the Int row
  // with that number prints 09:20:30. March 1 is day 31 + 28 + 1 = 60, padded to 060 by %j but not
  // by %-j.
  const Value cet = at(2015, 3, 1, 10, 20, 30, "CET", 3600);
  struct Case {
    const char* layout;
    Value time;
    const char* want;
  } cases[] = {
      {"%Y-%m-%d %H:%M:%S", cet, "2015-03-01 10:20:30"},
      {"%F %T", cet, "2015-03-01 10:20:30"},
      {"%a %A %b %B %y %j [%e]", cet, "Sun Sunday Mar March 15 060 [ 1]"},
      {"%-d/%-m %-H:%M %-j", at(2015, 3, 1, 9, 5, 0, "", 0), "1/3 9:05 60"},
      {"%z %:z %Z", cet, "+0100 +01:00 CET"},
      {"%z %:z %Z", at(2015, 3, 1, 10, 0, 0, "", -(5 * 3600 + 30 * 60)), "-0530 -05:30 -0530"},
      {"%Z", at(2015, 3, 1, 10, 0, 0, "", 0), "UTC"},
      {"%I %p|", at(2015, 3, 1, 0, 1, 0, "", 0), "12 AM|"},
      {"%I %p|", at(2015, 3, 1, 12, 1, 0, "", 0), "12 PM|"},
      {"%I %p|", at(2015, 3, 1, 23, 1, 0, "", 0), "11 PM|"},
      {"%j %a", at(2016, 12, 31, 0, 0, 0, "", 0), "366 Sat"},
      {"%s|%%|100%%", cet, "1425201630|%|100%"},
      // Wall clock past midnight in its zone, the day before in UTC.
      {"%F %a", at(2015, 3, 1, 0, 30, 0, "CET", 3600), "2015-03-01 Sun"},
      {"rfc3339", cet, "2015-03-01T10:20:30+01:00"},
      {"iso8601", at(2015, 3, 1, 10, 20, 30, "UTC", 0, 250'000'000), "2015-03-01T10:20:30Z"},
      {"rss", cet, "Sun, 01 Mar 2015 10:20:30 +0100"},
      {"rfc1123z", Ref(cet), "Sun, 01 Mar 2015 10:20:30 +0100"},
      // Unix seconds of any integer kind, in UTC; date texts as configuration holds them.
      {"%F %T %Z", Int(1425201630), "2015-03-01 09:20:30 UTC"},
      {"%F", Uint32(0), "1970-01-01"},
      {"%F %T", Int64(-1), "1969-12-31 23:59:59"},
      {"rfc3339", Str("2015-03-01"), "2015-03-01T00:00:00Z"},
      {"%d %b %Y %H:%M %z", Str("01 Mar 15 10:20 +0100"), "01 Mar 2015 10:20 +0100"},
      {"no directives", cet, "no directives"},
  };
  for (const Case& c : cases) {
    auto r = DateFormat(c.layout, c.time);
    EXPECT_EQ(errText(r), "ok") << c.layout;
    EXPECT_EQ(r.value, c.want) << c.layout;
  }
}

TEST(DateFormat, ErrorsNameTheDirectiveOrTheTime) {
  // A valid date, so the rows that use it can fail only through their layout. The later rows pair
  // the valid layout %Y with a value that can't become a time.
  const Value t = Str("2015-03-01");
  struct Case {
    const char* layout;
    Value time;
    const char* want;
  } cases[] = {
      {"%Y %Q", t, R"(unknown directive "%Q" in date layout "%Y %Q")"},
      {"50%", t, R"(unknown directive "%" in date layout "50%")"},
      {"%-", t, R"(unknown directive "%-" in date layout "%-")"},
      {"%-a", t, R"(unknown directive "%-a" in date layout "%-a")"},
      {"%:d", t, R"(unknown directive "%:d" in date layout "%:d")"},
      {"%Y", Str("2015-13-01"),
       "Could not parse Date/Time format: Unable to parse date: 2015-13-01"},
      {"%Y", Bool(true), "Unable to Cast true to Time"},
      {"%Y", Nil(), "Unable to Cast <nil> to Time"},
      {"%Y", Uint64(UINT64_MAX), "18446744073709551615 is out of range for a Unix time"},
  };
  for (const Case& c : cases) EXPECT_EQ(errText(DateFormat(c.layout, c.time)), c.want) << c.layout;
}

TEST(Now, IsTheCurrentInstantInTheLocalZone) {
  // Clock readings on both sides bracket the call, so the test holds even if a second ticks over
  // in between.
  const time_t before = ::time(nullptr);
  const Time t = Now();
  const time_t after = ::time(nullptr);
  EXPECT_GE(t.Unix(), before);
  EXPECT_LE(t.Unix(), after);
  struct tm local;
  ASSERT_TRUE(::localtime_r(&before, &local));
  EXPECT_EQ(t.offset, local.tm_gmtoff);
  // The instant is kept in $t so both sides read the same one; two calls of now could fall in
  // different seconds. The print turns the number into text to match what dateFormat returns.
  EXPECT_EQ(testing::run(R"({{ $t := now }}{{ eq (dateFormat "%s" $t) (print $t.Unix) }})"),
            "true");
}

}  // namespace
}  // namespace folio::tpl
