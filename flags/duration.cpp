// Duration kind: a signed sequence of number-and-unit groups ("1h2m3.5s", "-1.5ms"), or "0".
#include <cstdint>
#include <limits>
#include <string>

#include "flags/value.h"
#include "value/format.h"

namespace folio::flags {

namespace {

struct Unit {
  std::string_view name;
  uint64_t nanos;
};
// Longer names first, so that "ms" is not read as "m" followed by "s".
constexpr Unit kUnits[] = {{"ns", 1},
                           {"us", 1000},
                           {"\xc2\xb5s", 1000},  // micro sign
                           {"\xce\xbcs", 1000},  // Greek small mu
                           {"ms", 1000000},
                           {"s", 1000000000ull},
                           {"m", 60ull * 1000000000ull},
                           {"h", 3600ull * 1000000000ull}};

Error invalid(std::string_view text) { return Error(value::Sprintf("invalid duration %q", text)); }

// Appends the digits of v / 10^prec, with the fraction trimmed of trailing zeros.
void appendFixed(std::string& out, uint64_t v, int prec) {
  uint64_t scale = 1;
  for (int i = 0; i < prec; ++i) scale *= 10;
  out += std::to_string(v / scale);
  uint64_t frac = v % scale;
  if (frac == 0) return;
  std::string digits = std::to_string(frac);
  digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  out += "." + digits;
}

}  // namespace

std::string DurationString(Duration d) {
  int64_t n = d.count();
  if (n == 0) return "0";
  std::string out = n < 0 ? "-" : "";
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (u < 1000) {
    out += std::to_string(u) + "ns";
  } else if (u < 1000000) {
    appendFixed(out, u, 3);
    out += "\xc2\xb5s";
  } else if (u < 1000000000) {
    appendFixed(out, u, 6);
    out += "ms";
  } else {
    uint64_t hours = u / (3600ull * 1000000000ull);
    uint64_t minutes = u / (60ull * 1000000000ull) % 60;
    uint64_t secNanos = u % (60ull * 1000000000ull);
    if (hours > 0) out += std::to_string(hours) + "h";
    if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
    appendFixed(out, secNanos, 9);
    out += "s";
  }
  return out;
}

namespace detail {

Error SetDuration(std::string_view text, Duration& var) {
  var = Duration(0);
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return {};
  if (s.empty()) return invalid(text);
  // Sum in nanoseconds as an unsigned magnitude; one past the largest int64 is allowed so that
  // the most negative duration reads.
  const uint64_t limit =
      static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  uint64_t total = 0;
  while (!s.empty()) {
    uint64_t whole = 0;
    size_t i = 0;
    bool digits = false, overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      digits = true;
      if (whole > (limit - 9) / 10)
        overflow = true;
      else
        whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    // The fraction is kept to 18 digits, enough for any unit's nanoseconds.
    uint64_t frac = 0, fracScale = 1;
    if (i < s.size() && s[i] == '.') {
      ++i;
      for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        digits = true;
        if (fracScale < 1000000000000000000ull) {
          frac = frac * 10 + static_cast<uint64_t>(s[i] - '0');
          fracScale *= 10;
        }
      }
    }
    if (!digits || overflow) return invalid(text);
    s.remove_prefix(i);
    const Unit* unit = nullptr;
    for (const Unit& u : kUnits) {
      if (s.substr(0, u.name.size()) == u.name) {
        unit = &u;
        break;
      }
    }
    if (!unit) return invalid(text);
    s.remove_prefix(unit->name.size());
    if (whole > limit / unit->nanos) return invalid(text);
    uint64_t part = whole * unit->nanos;
    // frac / fracScale of the unit, rounded down; computed without overflow in 128 bits.
    part += static_cast<uint64_t>(static_cast<unsigned __int128>(frac) * unit->nanos / fracScale);
    if (part > limit || total > limit - part) return invalid(text);
    total += part;
  }
  var = Duration(negative ? static_cast<int64_t>(0 - total) : static_cast<int64_t>(total));
  return {};
}

std::string DurationText(const Duration& var) { return DurationString(var); }

}  // namespace detail

}  // namespace folio::flags
