// Points in time: an instant with nanosecond resolution and a zone (a name and an offset from
// UTC), registered with the value model as the record type "time.Time". Its fields are not
// reachable from templates; its methods are: Year, Month, Day, Hour, Minute, Second, Nanosecond
// (the wall clock in its own zone), Unix (seconds since 1970-01-01 UTC), ZoneName, ZoneOffset
// (seconds east of UTC) and String ("2015-03-01 10:20:30.25 +0100 CET"), which is also how it
// prints. Two times are equal (eq, deep equality) when instant, zone name and offset are equal.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "value/bind.h"
#include "value/value.h"

namespace folio::convert {

// A wall-clock reading in a zone, for Time::FromCivil:
//   Time::FromCivil({.year = 2015, .month = 3, .day = 1, .hour = 10, .zone = "CET", .offset =
//   3600})
struct CivilTime {
  int64_t year = 1;
  int64_t month = 1;  // 1 to 12
  int64_t day = 1;
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
  int64_t nanosecond = 0;
  std::string zone{};  // abbreviation; empty for a bare offset
  int64_t offset = 0;  // seconds east of UTC
};

// An instant as the standard library's clock holds it, to the nanosecond.
using SysTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct Time {
  // Seconds since 0001-01-01 00:00:00 UTC; the zero Time is that instant, at offset 0.
  int64_t sec = 0;
  int64_t nsec = 0;    // 0 to 999,999,999
  std::string zone;    // abbreviation ("CET", "UTC"); empty for a bare numeric offset
  int64_t offset = 0;  // seconds east of UTC

  // A time from its wall clock in a zone. Fields beyond their ranges carry over: day 0 is the
  // last day of the previous month, February 30 is March 2 (or 1 in a leap year).
  static Time FromCivil(const CivilTime& c);
  static Time FromCivil(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                        int64_t second, int64_t nsec, std::string zone, int64_t offset);
  static Time FromUnix(int64_t unixSec, int64_t nsec = 0);
  // The instant of a clock reading of any precision (finer than nanoseconds is truncated toward
  // the past), shown in the given zone; a sys_time holds no zone of its own.
  template <class D>
  static Time FromSysTime(std::chrono::sys_time<D> tp, std::string zone = {}, int64_t offset = 0) {
    const auto s = std::chrono::floor<std::chrono::seconds>(tp);
    const auto ns = std::chrono::floor<std::chrono::nanoseconds>(tp - s);
    Time t = FromUnix(s.time_since_epoch().count(), ns.count());
    t.zone = std::move(zone);
    t.offset = offset;
    return t;
  }
  // The instant as a sys_time (zone and offset are dropped; they stay in ZoneName and
  // ZoneOffset). Nanoseconds reach from 1677 to 2262: a time outside is an error, the zero time
  // among them. ToSysSeconds covers every Time and drops the fraction.
  value::Result<SysTime> ToSysTime() const;
  std::chrono::sys_seconds ToSysSeconds() const;

  int64_t Year() const;
  int64_t Month() const;  // 1 to 12
  int64_t Day() const;
  int64_t Hour() const;
  int64_t Minute() const;
  int64_t Second() const;
  int64_t Nanosecond() const { return nsec; }
  int64_t Unix() const;
  std::string ZoneName() const { return zone; }
  int64_t ZoneOffset() const { return offset; }
  std::string String() const;
  bool IsZero() const { return sec == 0 && nsec == 0; }

  friend bool operator==(const Time&, const Time&) = default;
};

// The record type of Time in the value model.
const value::Type* TimeType();

// The twelve layouts StringToDate tries, in order: RFC 3339, ISO 8601 without zone, RFC 1123
// with numeric zone and with zone name, RFC 822 with numeric zone and with zone name, ANSI C,
// Unix date, Ruby date, RFC 3339 with a blank, ISO 8601 date, and "02 Jan 2006".
enum class Layout {
  RFC3339,
  ISO8601,
  RFC1123Z,
  RFC1123,
  RFC822Z,
  RFC822,
  ANSIC,
  UnixDate,
  RubyDate,
  RFC3339Blank,
  DateOnly,
  DayMonthYear,
};
std::span<const Layout> DateLayouts();

// Reads s with the first layout that takes all of it; "Unable to parse date: s" when none does.
value::Result<Time> parseDateWith(std::string_view s, std::span<const Layout> layouts);
value::Result<Time> StringToDate(std::string_view s);

// A Time (or a reference to one) unchanged; a string through StringToDate. Messages:
// "Could not parse Date/Time format: <why>\n" and "Unable to Cast <literal> to Time\n".
value::Result<Time> ToTimeE(const value::Value& v);
Time ToTime(const value::Value& v);

}  // namespace folio::convert

namespace folio::value {
template <> struct Convert<convert::Time> {
  static const Type* type() { return convert::TimeType(); }
  static Value to(const convert::Time& t);
  static bool from(const Value& v, convert::Time& out);
};
}  // namespace folio::value
