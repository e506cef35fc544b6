// StringToDate: reading a date text against the fixed list of layouts.
#include <time.h>

#include <array>
#include <optional>
#include <string>

#include "convert/time.h"
#include "text/ascii.h"

namespace folio::convert {

namespace {

// One element of a layout: a field, or literal text that must appear exactly.
enum class Tok {
  Lit,
  Year4,      // four digits
  Year2,      // two digits; 69-99 are 1969-1999, 00-68 are 2000-2068
  Month2,     // 01-12
  MonthName,  // Jan..Dec, any case
  Weekday,    // Mon..Sun, any case; read, not checked against the date
  Day2,       // two digits
  DaySpace,   // one or two digits, after one optional extra blank
  Hour,       // one or two digits, 0-23
  Minute,     // two digits
  Second,     // two digits, then an optional fraction
  ZOrColon,   // "Z" or +hh:mm
  NumZone,    // +hhmm
  ZoneName,   // an abbreviation
};

struct Elem {
  Tok tok;
  std::string_view lit{};
};

constexpr Elem lit(std::string_view s) { return {Tok::Lit, s}; }

const std::array<std::vector<Elem>, 12>& layoutTable() {
  using T = Tok;
  // One layout a line pair, as it reads.
  // clang-format off
  static const std::array<std::vector<Elem>, 12> table = {{
      // 2015-03-01T10:20:30+01:00
      {{T::Year4}, lit("-"), {T::Month2}, lit("-"), {T::Day2}, lit("T"), {T::Hour}, lit(":"),
       {T::Minute}, lit(":"), {T::Second}, {T::ZOrColon}},
      // 2015-03-01T10:20:30
      {{T::Year4}, lit("-"), {T::Month2}, lit("-"), {T::Day2}, lit("T"), {T::Hour}, lit(":"),
       {T::Minute}, lit(":"), {T::Second}},
      // Sun, 01 Mar 2015 10:20:30 +0100
      {{T::Weekday}, lit(", "), {T::Day2}, lit(" "), {T::MonthName}, lit(" "), {T::Year4}, lit(" "),
       {T::Hour}, lit(":"), {T::Minute}, lit(":"), {T::Second}, lit(" "), {T::NumZone}},
      // Sun, 01 Mar 2015 10:20:30 CET
      {{T::Weekday}, lit(", "), {T::Day2}, lit(" "), {T::MonthName}, lit(" "), {T::Year4}, lit(" "),
       {T::Hour}, lit(":"), {T::Minute}, lit(":"), {T::Second}, lit(" "), {T::ZoneName}},
      // 01 Mar 15 10:20 +0100
      {{T::Day2}, lit(" "), {T::MonthName}, lit(" "), {T::Year2}, lit(" "), {T::Hour}, lit(":"),
       {T::Minute}, lit(" "), {T::NumZone}},
      // 01 Mar 15 10:20 CET
      {{T::Day2}, lit(" "), {T::MonthName}, lit(" "), {T::Year2}, lit(" "), {T::Hour}, lit(":"),
       {T::Minute}, lit(" "), {T::ZoneName}},
      // Sun Mar 1 10:20:30 2015
      {{T::Weekday}, lit(" "), {T::MonthName}, lit(" "), {T::DaySpace}, lit(" "), {T::Hour},
       lit(":"), {T::Minute}, lit(":"), {T::Second}, lit(" "), {T::Year4}},
      // Sun Mar 1 10:20:30 CET 2015
      {{T::Weekday}, lit(" "), {T::MonthName}, lit(" "), {T::DaySpace}, lit(" "), {T::Hour},
       lit(":"), {T::Minute}, lit(":"), {T::Second}, lit(" "), {T::ZoneName}, lit(" "),
       {T::Year4}},
      // Sun Mar 01 10:20:30 +0100 2015
      {{T::Weekday}, lit(" "), {T::MonthName}, lit(" "), {T::Day2}, lit(" "), {T::Hour}, lit(":"),
       {T::Minute}, lit(":"), {T::Second}, lit(" "), {T::NumZone}, lit(" "), {T::Year4}},
      // 2015-03-01 10:20:30Z
      {{T::Year4}, lit("-"), {T::Month2}, lit("-"), {T::Day2}, lit(" "), {T::Hour}, lit(":"),
       {T::Minute}, lit(":"), {T::Second}, {T::ZOrColon}},
      // 2015-03-01
      {{T::Year4}, lit("-"), {T::Month2}, lit("-"), {T::Day2}},
      // 01 Mar 2015
      {{T::Day2}, lit(" "), {T::MonthName}, lit(" "), {T::Year4}},
  }};
  // clang-format on
  return table;
}

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 7> kWeekdays = {"sun", "mon", "tue", "wed",
                                                       "thu", "fri", "sat"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
using text::AsciiLower;
using text::IsAsciiUpper;

// The fields read so far from one text.
struct Fields {
  int64_t year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, nsec = 0;
  bool haveZone = false;  // a numeric offset or an abbreviation was read
  int64_t offset = 0;
  std::string zone;
};

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool done() const { return i_ == s_.size(); }

  // Exactly n digits.
  std::optional<int64_t> digits(size_t n) {
    if (s_.size() - i_ < n) return std::nullopt;
    int64_t v = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = s_[i_ + k];
      if (!isDigit(c)) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    i_ += n;
    return v;
  }
  // One or two digits.
  std::optional<int64_t> shortNumber() {
    if (i_ + 1 < s_.size() && isDigit(s_[i_]) && isDigit(s_[i_ + 1])) return digits(2);
    return digits(1);
  }
  bool literal(std::string_view lit) {
    if (s_.substr(i_, lit.size()) != lit) return false;
    i_ += lit.size();
    return true;
  }
  // The position in `names` of a three-letter name, any case.
  std::optional<int64_t> name(std::span<const std::string_view> names) {
    if (s_.size() - i_ < 3) return std::nullopt;
    for (size_t k = 0; k < names.size(); ++k) {
      if (AsciiLower(s_[i_]) == names[k][0] && AsciiLower(s_[i_ + 1]) == names[k][1] &&
          AsciiLower(s_[i_ + 2]) == names[k][2]) {
        i_ += 3;
        return static_cast<int64_t>(k);
      }
    }
    return std::nullopt;
  }
  // A point and at least one digit; nanoseconds from the first nine digits.
  int64_t fraction() {
    if (i_ + 1 >= s_.size() || s_[i_] != '.' || !isDigit(s_[i_ + 1])) return 0;
    ++i_;
    int64_t ns = 0;
    int used = 0;
    while (i_ < s_.size() && isDigit(s_[i_])) {
      if (used < 9) ns = ns * 10 + (s_[i_] - '0'), ++used;
      ++i_;
    }
    for (; used < 9; ++used) ns *= 10;
    return ns;
  }
  // A sign, hh, an optional colon (when `colon`), mm: seconds east of UTC.
  std::optional<int64_t> offset(bool colon) {
    if (i_ >= s_.size() || (s_[i_] != '+' && s_[i_] != '-')) return std::nullopt;
    int64_t sign = s_[i_] == '-' ? -1 : 1;
    ++i_;
    auto hh = digits(2);
    if (!hh || (colon && !literal(":"))) return std::nullopt;
    auto mm = digits(2);
    // An offset of a day or more, or of 60 minutes, is no zone.
    if (!mm || *hh > 23 || *mm > 59) return std::nullopt;
    return sign * (*hh * 3600 + *mm * 60);
  }
  // A zone abbreviation: three upper-case letters; four or five ending in T; ChST, MeST; GMT,
  // optionally with a signed hour offset.
  std::optional<std::string> zoneName() {
    std::string_view rest = s_.substr(i_);
    if (rest.substr(0, 4) == "ChST" || rest.substr(0, 4) == "MeST") {
      i_ += 4;
      return std::string(rest.substr(0, 4));
    }
    if (rest.substr(0, 3) == "GMT") {
      size_t n = 3;
      if (rest.size() > 4 && (rest[3] == '+' || rest[3] == '-') && isDigit(rest[4])) {
        n = 5;
        if (rest.size() > 5 && isDigit(rest[5])) n = 6;
      }
      i_ += n;
      return std::string(rest.substr(0, n));
    }
    size_t n = 0;
    while (n < rest.size() && n < 6 && IsAsciiUpper(rest[n])) ++n;
    if (n == 3 || ((n == 4 || n == 5) && rest[n - 1] == 'T')) {
      i_ += n;
      return std::string(rest.substr(0, n));
    }
    return std::nullopt;
  }
  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void skip() { ++i_; }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

bool inRange(const std::optional<int64_t>& v, int64_t lo, int64_t hi) {
  return v && *v >= lo && *v <= hi;
}

// The offset of the local zone when `name` is its abbreviation at the given wall clock.
std::optional<int64_t> localOffset(const std::string& name, const Fields& f) {
  Time wall = Time::FromCivil(f.year, f.month, f.day, f.hour, f.minute, f.second, 0, "", 0);
  ::tzset();
  time_t guess = static_cast<time_t>(wall.Unix());
  struct tm tm {};
  if (!::localtime_r(&guess, &tm)) return std::nullopt;
  time_t instant = guess - tm.tm_gmtoff;
  if (!::localtime_r(&instant, &tm)) return std::nullopt;
  if (tm.tm_zone && name == tm.tm_zone) return tm.tm_gmtoff;
  return std::nullopt;
}

bool setZoneName(Fields& f, std::string name) {
  f.haveZone = true;
  if (name == "UTC") return true;
  if (auto off = localOffset(name, f)) {
    f.offset = *off;
  } else if (name.size() > 3 && name.compare(0, 3, "GMT") == 0) {
    int64_t hours = std::stoll(name.substr(4));
    if (hours > 23) return false;
    f.offset = (name[3] == '-' ? -hours : hours) * 3600;
  }
  f.zone = std::move(name);
  return true;
}

std::optional<Time> readLayout(std::string_view s, const std::vector<Elem>& layout) {
  Reader r(s);
  Fields f;
  std::optional<std::string> zone;
  for (const Elem& e : layout) {
    switch (e.tok) {
      case Tok::Lit:
        if (!r.literal(e.lit)) return std::nullopt;
        break;
      case Tok::Year4: {
        auto y = r.digits(4);
        if (!y) return std::nullopt;
        f.year = *y;
        break;
      }
      case Tok::Year2: {
        auto y = r.digits(2);
        if (!y) return std::nullopt;
        f.year = *y >= 69 ? 1900 + *y : 2000 + *y;
        break;
      }
      case Tok::Month2: {
        auto m = r.digits(2);
        if (!inRange(m, 1, 12)) return std::nullopt;
        f.month = *m;
        break;
      }
      case Tok::MonthName: {
        auto m = r.name(kMonths);
        if (!m) return std::nullopt;
        f.month = *m + 1;
        break;
      }
      case Tok::Weekday:
        if (!r.name(kWeekdays)) return std::nullopt;
        break;
      case Tok::Day2:
      case Tok::DaySpace: {
        if (e.tok == Tok::DaySpace && r.peek(' ')) r.skip();
        auto d = e.tok == Tok::Day2 ? r.digits(2) : r.shortNumber();
        if (!inRange(d, 0, 31)) return std::nullopt;
        f.day = *d;
        break;
      }
      case Tok::Hour: {
        auto h = r.shortNumber();
        if (!inRange(h, 0, 23)) return std::nullopt;
        f.hour = *h;
        break;
      }
      case Tok::Minute: {
        auto m = r.digits(2);
        if (!inRange(m, 0, 59)) return std::nullopt;
        f.minute = *m;
        break;
      }
      case Tok::Second: {
        auto sec = r.digits(2);
        if (!inRange(sec, 0, 59)) return std::nullopt;
        f.second = *sec;
        f.nsec = r.fraction();
        break;
      }
      case Tok::ZOrColon:
        if (r.literal("Z")) {
          f.haveZone = true;
          break;
        }
        [[fallthrough]];
      case Tok::NumZone: {
        auto off = r.offset(e.tok == Tok::ZOrColon);
        if (!off) return std::nullopt;
        f.haveZone = true;
        f.offset = *off;
        break;
      }
      case Tok::ZoneName:
        zone = r.zoneName();
        if (!zone) return std::nullopt;
        break;
    }
  }
  if (!r.done()) return std::nullopt;
  // The abbreviation is judged once the whole date is known: the local zone's name depends on it.
  if (zone && !setZoneName(f, std::move(*zone))) return std::nullopt;
  return Time::FromCivil(f.year, f.month, f.day, f.hour, f.minute, f.second, f.nsec,
                         std::move(f.zone), f.offset);
}

constexpr std::array<Layout, 12> kLayouts = {
    Layout::RFC3339,  Layout::ISO8601,      Layout::RFC1123Z, Layout::RFC1123,
    Layout::RFC822Z,  Layout::RFC822,       Layout::ANSIC,    Layout::UnixDate,
    Layout::RubyDate, Layout::RFC3339Blank, Layout::DateOnly, Layout::DayMonthYear,
};

}  // namespace

std::span<const Layout> DateLayouts() { return kLayouts; }

value::Result<Time> parseDateWith(std::string_view s, std::span<const Layout> layouts) {
  for (Layout l : layouts) {
    if (auto t = readLayout(s, layoutTable()[static_cast<size_t>(l)])) return {std::move(*t), {}};
  }
  return {Time{}, value::Error("Unable to parse date: " + std::string(s))};
}

value::Result<Time> StringToDate(std::string_view s) { return parseDateWith(s, kLayouts); }

}  // namespace folio::convert
