// The Time record: civil-calendar arithmetic, its record type and its conversions.
#include "convert/time.h"

#include <cstdio>
#include <limits>

#include "convert/convert.h"
#include "convert/detail/convert.h"
#include "value/lit.h"

namespace folio::convert {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// C++ division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ: floorDiv(-1, 400) is 0 - 1 = -1. Dates before an epoch depend on this rounding.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (month 1 to 12, any day).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as months of the year before, which puts the leap day at the very
  // end of the shifted year.
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  // Months count from March here (March 0, February 11), and the fraction yields the days before
  // each: April gives (153 + 2) / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01, so that
  // 1970-01-01 itself comes out as 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year, month, day;
};

// The inverse of daysFromCivil, in the same eras and March-based years.
Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999 gives year 399; without the last term it would give 400, a year too many.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  // January and February go back to the calendar year that follows the March-based one.
  return {yoe + era * 400 + (m <= 2), m, d};
}

// Seconds from 0001-01-01 to 1970-01-01.
const int64_t kUnixToInternal = -daysFromCivil(1, 1, 1) * kSecondsPerDay;

// Still counted from 0001-01-01, but as the zone's clock shows it; the calendar and clock getters
// all start from this sum.
int64_t localSeconds(const Time& t) { return t.sec + t.offset; }
Civil civil(const Time& t) {
  return civilFromDays(floorDiv(localSeconds(t) - kUnixToInternal, kSecondsPerDay));
}
// No shift to the Unix epoch is needed, since the internal count also starts at midnight. A
// negative remainder wraps into the day: -1 becomes 86399, or 23:59:59.
int64_t secondOfDay(const Time& t) {
  int64_t s = localSeconds(t) % kSecondsPerDay;
  return s < 0 ? s + kSecondsPerDay : s;
}

}  // namespace

Time Time::FromCivil(const CivilTime& c) {
  return FromCivil(c.year, c.month, c.day, c.hour, c.minute, c.second, c.nanosecond, c.zone,
                   c.offset);
}

// Only months and nanoseconds are normalised up front: daysFromCivil needs a month from 1 to 12,
// and nsec must stay below one second. Days, hours, minutes and seconds carry over by plain
// addition.
Time Time::FromCivil(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                     int64_t second, int64_t nanos, std::string zone, int64_t offset) {
  // Must run before month is overwritten. Month 14 of 2015 becomes month 2 of 2016, and month 0
  // becomes month 12 of 2014.
  year += floorDiv(month - 1, 12);
  month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
  second += floorDiv(nanos, 1'000'000'000);
  nanos -= floorDiv(nanos, 1'000'000'000) * 1'000'000'000;
  int64_t days = daysFromCivil(year, month, 1) + (day - 1);
  Time t;
  // The wall clock minus its offset is UTC: 10:00 at offset 3600 is stored as 09:00.
  t.sec = days * kSecondsPerDay + kUnixToInternal + hour * 3600 + minute * 60 + second - offset;
  t.nsec = nanos;
  t.zone = std::move(zone);
  t.offset = offset;
  return t;
}

// The nanoseconds are stored as given, without carrying, so the caller must pass 0 to 999,999,999.
Time Time::FromUnix(int64_t unixSec, int64_t nanos) {
  Time t;
  t.sec = unixSec + kUnixToInternal;
  t.nsec = nanos;
  return t;
}

// The product is formed before nsec is added, so it has to fit by itself. Hence the lower bound
// looks at whole seconds alone and stops at -9223372036, even where nsec would bring the sum back
// into range.
value::Result<SysTime> Time::ToSysTime() const {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const int64_t unix = Unix();
  // unix * 1e9 + nsec must fit in 64 bits; nsec is never negative.
  if (unix > (kMax - nsec) / 1'000'000'000 || unix < -(kMax / 1'000'000'000)) {
    return value::Error("time " + String() + " is outside the range of std::chrono::nanoseconds");
  }
  return SysTime(std::chrono::nanoseconds(unix * 1'000'000'000 + nsec));
}

std::chrono::sys_seconds Time::ToSysSeconds() const {
  return std::chrono::sys_seconds(std::chrono::seconds(Unix()));
}

int64_t Time::Year() const { return civil(*this).year; }
int64_t Time::Month() const { return civil(*this).month; }
int64_t Time::Day() const { return civil(*this).day; }
int64_t Time::Hour() const { return secondOfDay(*this) / 3600; }
int64_t Time::Minute() const { return secondOfDay(*this) / 60 % 60; }
int64_t Time::Second() const { return secondOfDay(*this) % 60; }
int64_t Time::Unix() const { return sec - kUnixToInternal; }

std::string Time::String() const {
  Civil c = civil(*this);
  int64_t s = secondOfDay(*this);
  char buf[96];
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                        static_cast<long long>(c.year), static_cast<long long>(c.month),
                        static_cast<long long>(c.day), static_cast<long long>(s / 3600),
                        static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  std::string out(buf, static_cast<size_t>(n));
  // Nine padded digits lose their trailing zeros: 250000000 prints as ".25". Because nsec is not 0
  // here, the stripping stops at a digit before it reaches the point.
  if (nsec != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nsec));
    std::string frac(buf);
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  // The sign is printed separately, so hours and minutes come from a positive number: -5400 gives
  // "-0130". Odd seconds of an offset are not shown.
  int64_t off = offset < 0 ? -offset : offset;
  std::snprintf(buf, sizeof buf, " %c%02lld%02lld", offset < 0 ? '-' : '+',
                static_cast<long long>(off / 3600), static_cast<long long>(off / 60 % 60));
  std::string numeric(buf);
  out += numeric;
  out += ' ';
  // A bare numeric offset names the zone by the offset itself.
  out += !zone.empty() ? zone : offset == 0 ? std::string("UTC") : numeric.substr(1);
  return out;
}

// Built once, on the first call; later calls return the same pointer, which the conversions
// compare to recognise a Time. The order of the fields is a contract with Convert<Time>, which
// writes and reads them by position.
const value::Type* TimeType() {
  static const value::Type* type = value::Record<Time>("time.Time")
                                       .field("sec", &Time::sec)
                                       .field("nsec", &Time::nsec)
                                       .field("zone", &Time::zone)
                                       .field("offset", &Time::offset)
                                       .method("Year", &Time::Year)
                                       .method("Month", &Time::Month)
                                       .method("Day", &Time::Day)
                                       .method("Hour", &Time::Hour)
                                       .method("Minute", &Time::Minute)
                                       .method("Second", &Time::Second)
                                       .method("Nanosecond", &Time::Nanosecond)
                                       .method("Unix", &Time::Unix)
                                       .method("ZoneName", &Time::ZoneName)
                                       .method("ZoneOffset", &Time::ZoneOffset)
                                       .method("String", &Time::String)
                                       .build();
  return type;
}

// References are resolved first, so the log line and the type tests see the value referred to. An
// absent value matches neither branch and ends in the cast error.
Result<Time> ToTimeE(const Value& in) {
  Value v = indirect(in);
  detail::logEntry("ToTimeE called on type:", v);
  if (v.valid() && v.type() == TimeType()) {
    Time t;
    // The result can be ignored, as the type has just been checked.
    value::Convert<Time>::from(v, t);
    return {std::move(t), {}};
  }
  if (v.valid() && v.type() == value::types::String()) {
    auto r = StringToDate(v.asString());
    if (!r.ok()) {
      return {Time{}, value::Error("Could not parse Date/Time format: " + r.err.message() + "\n")};
    }
    return r;
  }
  return {Time{}, detail::unableToCast(v, "Time\n")};
}

// Drops the error; a failed cast yields the zero Time.
Time ToTime(const Value& v) { return ToTimeE(v).value; }

}  // namespace folio::convert

namespace folio::value {

// The values must stand in the order in which TimeType registers the fields.
Value Convert<convert::Time>::to(const convert::Time& t) {
  const Value fields[] = {lit::Int64(t.sec), lit::Int64(t.nsec), lit::Str(t.zone),
                          lit::Int64(t.offset)};
  return MakeRecord(type(), fields);
}

// Follows a single pointer level, and leaves out untouched when the type does not match.
bool Convert<convert::Time>::from(const Value& in, convert::Time& out) {
  Value v = in.kind() == Kind::Ptr ? in.elem() : in;
  if (v.type() != type()) return false;
  out.sec = v.field(0).dynamic().asInt();
  out.nsec = v.field(1).dynamic().asInt();
  out.zone.assign(v.field(2).dynamic().asString());
  out.offset = v.field(3).dynamic().asInt();
  return true;
}

}  // namespace folio::value
