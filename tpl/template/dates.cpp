// dateFormat and now.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "convert/time.h"
#include "tpl/template/detail/feeds.h"
#include "tpl/template/feeds.h"
#include "value/format.h"

namespace folio::tpl {

namespace {

// Indexed by Wall::weekday, with Sunday at 0; kMonths is indexed by month - 1. The short names for
// %a and %b are the first three letters of these entries, so the output does not depend on the
// process locale.
constexpr std::string_view kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

// Rounds toward negative infinity where / truncates toward zero: floorDiv(-1, 86400) is -1, not 0,
// so the second before 1970 falls on the day before the epoch.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Counts from 1, with m in 1 to 12. The table holds the days before each month of a common year,
// and the leap day is added only from March on: 1 March 2024 gives 59 + 1 + 1 = 61.
int64_t dayOfYear(int64_t y, int64_t m, int64_t d) {
  static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return kBefore[m - 1] + d + (m > 2 && isLeap(y));
}

// The wall clock of a time in its own zone, read once per call.
struct Wall {
  int64_t year, month, day, hour, minute, second, yday, weekday;  // weekday 0 is Sunday
};

Wall wallOf(const convert::Time& t) {
  Wall w{t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second(), 0, 0};
  w.yday = dayOfYear(w.year, w.month, w.day);
  // 1970-01-01 was a Thursday.
  int64_t days = floorDiv(t.Unix() + t.offset, 86400);
  // The zone offset was added above, so days counts local days. Day 0 gives 4, Thursday; the + 7
  // and second % 7 repair a negative remainder: day -5 gives -1, then 6, Saturday.
  w.weekday = ((days + 4) % 7 + 7) % 7;
  return w;
}

// A width of 0 writes the bare number, which is how the "-" flag and %s go without padding. The
// buffer holds any int64_t (20 characters at most) as long as the widths stay small.
void appendNumber(std::string& out, int64_t n, int width, char pad) {
  char buf[32];
  int len = pad == '0' ? std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(n))
                       : std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(n));
  out.append(buf, static_cast<size_t>(len));
}

void appendOffset(std::string& out, int64_t offset, bool colon) {
  out.push_back(offset < 0 ? '-' : '+');
  // The sign is already written, so the split works on the magnitude: -12600 gives 210 minutes and
  // "-0330", or "-03:30" with the colon. Odd seconds of an offset are dropped.
  int64_t minutes = (offset < 0 ? -offset : offset) / 60;
  appendNumber(out, minutes / 60, 2, '0');
  if (colon) out.push_back(':');
  appendNumber(out, minutes % 60, 2, '0');
}

// The named layouts. RFC 3339 writes "Z" for UTC, which strftime cannot say.
constexpr std::string_view kRfc1123z = "%a, %d %b %Y %H:%M:%S %z";

void formatRfc3339(std::string& out, const convert::Time& t, const Wall& w) {
  appendNumber(out, w.year, 4, '0');
  out.push_back('-');
  appendNumber(out, w.month, 2, '0');
  out.push_back('-');
  appendNumber(out, w.day, 2, '0');
  out.push_back('T');
  appendNumber(out, w.hour, 2, '0');
  out.push_back(':');
  appendNumber(out, w.minute, 2, '0');
  out.push_back(':');
  appendNumber(out, w.second, 2, '0');
  if (t.offset == 0) {
    out.push_back('Z');
  } else {
    appendOffset(out, t.offset, true);
  }
}

value::Error unknownDirective(std::string_view directive, std::string_view layout) {
  return value::Error(value::Sprintf("unknown directive %q in date layout %q",
                                     std::string(directive), std::string(layout)));
}

// Copies literal bytes and expands directives in one pass. Numeric directives are tried first,
// since only they accept "-"; names, offsets and composites follow in a second switch. The first
// bad directive ends the call with an error and the partial text is dropped.
Result<std::string> formatWith(std::string_view layout, const convert::Time& t) {
  const Wall w = wallOf(t);
  std::string out;
  out.reserve(layout.size() + 16);
  for (size_t i = 0; i < layout.size(); ++i) {
    char c = layout[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    const size_t start = i;
    bool noPad = false;
    bool colon = false;
    // At most one flag is read: in "%-:z" the colon is taken as the directive letter and refused.
    if (i + 1 < layout.size() && layout[i + 1] == '-') noPad = true, ++i;
    if (!noPad && i + 1 < layout.size() && layout[i + 1] == ':') colon = true, ++i;
    // A layout that ends in "%" or in a flag, such as "100%", fails; a literal percent sign needs
    // "%%".
    if (i + 1 >= layout.size()) return unknownDirective(layout.substr(start), layout);
    char d = layout[++i];
    auto number = [&](int64_t n, int width, char pad = '0') {
      appendNumber(out, n, noPad ? 0 : width, pad);
    };
    bool numeric = true;
    switch (d) {
      case 'Y': number(w.year, 4); break;
      // C++ remainders keep the sign of the year, so 100 is added before the second %: year -1
      // gives 99.
      case 'y': number(((w.year % 100) + 100) % 100, 2); break;
      case 'm': number(w.month, 2); break;
      case 'd': number(w.day, 2); break;
      case 'e': number(w.day, 2, ' '); break;
      case 'H': number(w.hour, 2); break;
      case 'I': number(w.hour % 12 == 0 ? 12 : w.hour % 12, 2); break;
      case 'M': number(w.minute, 2); break;
      case 'S': number(w.second, 2); break;
      case 'j': number(w.yday, 3); break;
      default: numeric = false;
    }
    if (numeric) {
      if (colon) return unknownDirective(layout.substr(start, i + 1 - start), layout);
      continue;
    }
    // Past this check noPad is false, so the parts of %F and %T below are padded in full.
    if (noPad || (colon && d != 'z')) {
      return unknownDirective(layout.substr(start, i + 1 - start), layout);
    }
    switch (d) {
      case 'p': out += w.hour < 12 ? "AM" : "PM"; break;
      case 'a': out += kWeekdays[w.weekday].substr(0, 3); break;
      case 'A': out += kWeekdays[w.weekday]; break;
      case 'b': out += kMonths[w.month - 1].substr(0, 3); break;
      case 'B': out += kMonths[w.month - 1]; break;
      case 'z': appendOffset(out, t.offset, colon); break;
      case 'Z':
        // A time with a bare numeric offset has no zone name; its offset stands in for one.
        if (t.zone.empty() && t.offset == 0) {
          out += "UTC";
        } else if (t.zone.empty()) {
          appendOffset(out, t.offset, false);
        } else {
          out += t.zone;
        }
        break;
      case 'F':
        number(w.year, 4), out.push_back('-'), number(w.month, 2), out.push_back('-');
        number(w.day, 2);
        break;
      case 'T':
        number(w.hour, 2), out.push_back(':'), number(w.minute, 2), out.push_back(':');
        number(w.second, 2);
        break;
      case 's': appendNumber(out, t.Unix(), 0, '0'); break;
      case '%': out.push_back('%'); break;
      default: return unknownDirective(layout.substr(start, i + 1 - start), layout);
    }
  }
  return out;
}

// A conversion message without the line feed it ends with, which would split the template error.
value::Error withoutLineFeed(const value::Error& e) {
  std::string m = e.message();
  while (!m.empty() && m.back() == '\n') m.pop_back();
  return value::Error(std::move(m));
}

}  // namespace

Result<convert::Time> TimeOf(const Value& t) {
  Value v = value::Indirect(t).first;
  if (value::IsSigned(v.kind())) return convert::Time::FromUnix(v.asInt());
  if (value::IsUnsigned(v.kind())) {
    // A larger value would turn negative in the cast below and give a date before 1970.
    if (v.asUint() > static_cast<uint64_t>(INT64_MAX)) {
      return value::Error(value::Sprintf("%v is out of range for a Unix time", v));
    }
    return convert::Time::FromUnix(static_cast<int64_t>(v.asUint()));
  }
  Result<convert::Time> r = convert::ToTimeE(t);
  if (!r.ok()) return withoutLineFeed(r.err);
  return r;
}

// Named layouts are compared whole and case-sensitively before the text is read as a pattern;
// without that, "rss" has no "%" and would come out as the word itself.
Result<std::string> DateFormat(std::string_view layout, const Value& t) {
  Result<convert::Time> tm = TimeOf(t);
  if (!tm.ok()) return tm.err;
  if (layout == "rfc3339" || layout == "iso8601") return detail::Rfc3339(tm.value, false);
  if (layout == "rfc1123z" || layout == "rss") return formatWith(kRfc1123z, tm.value);
  return formatWith(layout, tm.value);
}

namespace detail {
std::string Rfc3339(const convert::Time& t, bool fraction) {
  std::string out;
  formatRfc3339(out, t, wallOf(t));
  if (fraction && t.nsec != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(t.nsec));
    // For nsec 120000000 the buffer reads ".120000000" and is trimmed to ".12". The test for a
    // nonzero nsec guarantees a digit that stops the loop.
    std::string_view frac(buf);
    while (frac.back() == '0') frac.remove_suffix(1);
    out.insert(19, frac);  // after YYYY-MM-DDTHH:MM:SS
  }
  return out;
}
}  // namespace detail

convert::Time Now() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  const int64_t ns = duration_cast<nanoseconds>(since).count();
  // Flooring keeps the nanosecond remainder in 0 to 999999999 even for a clock set before 1970.
  const int64_t sec = floorDiv(ns, 1'000'000'000);
  convert::Time t = convert::Time::FromUnix(sec, ns - sec * 1'000'000'000);
  time_t now = static_cast<time_t>(sec);
  struct tm local;
  if (::localtime_r(&now, &local)) {
    t.offset = local.tm_gmtoff;
    if (local.tm_zone) t.zone = local.tm_zone;
  }
  return t;
}

}  // namespace folio::tpl
