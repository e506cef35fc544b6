#include "convert/convert.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "convert/detail.h"
#include "logging/logging.h"
#include "value/format.h"

namespace folio::convert {

namespace types = value::types;
using value::Kind;

namespace detail {

void logEntry(std::string_view label, const Value& v) {
  logging::Logger& debug = *logging::DEBUG;
  if (!debug.enabled()) return;
  std::string line(label);
  line.push_back(' ');
  line.append(v.valid() ? std::string_view(v.type()->name()) : std::string_view("<nil>"));
  debug.output(line);
}

value::Error unableToCast(const Value& v, std::string_view to) {
  std::string msg = "Unable to Cast ";
  msg += value::GoSyntax(v);
  msg += " to ";
  msg += to;
  return value::Error(std::move(msg));
}

}  // namespace detail

namespace {

using detail::logEntry;
using detail::unableToCast;

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// A signed 64-bit integer: optional sign, then "0x"/"0X" and hex digits, or "0" and octal
// digits, or decimal digits; all of the text, within range.
std::optional<int64_t> parseInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t mag = 0;
  constexpr uint64_t limit = uint64_t{1} << 63;  // magnitude of the smallest value
  for (char c : s) {
    unsigned d = static_cast<unsigned>(digitValue(c));
    if (d >= base) return std::nullopt;
    if (mag > (limit - d) / base) return std::nullopt;
    mag = mag * base + d;
  }
  if (neg) return mag == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(mag);
  if (mag >= limit) return std::nullopt;
  return static_cast<int64_t>(mag);
}

bool equalFold(std::string_view a, std::string_view lowerB) {
  if (a.size() != lowerB.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerB[i]) return false;
  }
  return true;
}

// A 64-bit float: optional sign, digits with an optional point, an optional exponent; or "inf",
// "infinity" (signed or not) and "nan", in any case. A finite text beyond the range fails; one
// below it reads as zero.
std::optional<double> parseFloat(std::string_view s) {
  bool neg = false;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equalFold(body, "inf") || equalFold(body, "infinity")) {
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (body.size() == s.size() && equalFold(body, "nan")) {
    return std::numeric_limits<double>::quiet_NaN();
  }

  // Check the syntax ourselves: from_chars would also take hex and special forms.
  size_t i = 0, n = body.size();
  size_t digits = 0;
  // Decimal position of the leading significant digit, to tell overflow from underflow.
  int64_t leadPos = 0;
  bool seenSignificant = false;
  size_t intDigits = 0;
  while (i < n && body[i] >= '0' && body[i] <= '9') {
    if (!seenSignificant && body[i] != '0') {
      seenSignificant = true;
      leadPos = -static_cast<int64_t>(intDigits);
    }
    ++intDigits, ++digits, ++i;
  }
  if (seenSignificant) leadPos += static_cast<int64_t>(intDigits) - 1;
  if (i < n && body[i] == '.') {
    ++i;
    int64_t frac = 0;
    while (i < n && body[i] >= '0' && body[i] <= '9') {
      ++frac;
      if (!seenSignificant && body[i] != '0') {
        seenSignificant = true;
        leadPos = -frac;
      }
      ++digits, ++i;
    }
  }
  if (digits == 0) return std::nullopt;
  int64_t exp = 0;
  if (i < n && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool expNeg = false;
    if (i < n && (body[i] == '+' || body[i] == '-')) expNeg = body[i++] == '-';
    size_t start = i;
    while (i < n && body[i] >= '0' && body[i] <= '9') {
      if (exp < 1'000'000'000) exp = exp * 10 + (body[i] - '0');
      ++i;
    }
    if (i == start) return std::nullopt;
    if (expNeg) exp = -exp;
  }
  if (i != n) return std::nullopt;

  double d = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + n, d, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (leadPos + exp > 0) return std::nullopt;  // overflow
    d = 0;                                       // underflow reads as zero
  } else if (ec != std::errc() || ptr != body.data() + n) {
    return std::nullopt;
  }
  return neg ? -d : d;
}

}  // namespace

Value indirect(const Value& v) {
  Value cur = v.dynamic();
  if (cur.kind() != Kind::Ptr) return cur;
  while (cur.kind() == Kind::Ptr && !cur.isNil()) cur = cur.elem();
  return cur.dynamic();
}

Value indirectToStringerOrError(const Value& v) {
  Value cur = v.dynamic();
  while (cur.valid()) {
    const value::Type* t = cur.type();
    if (t->isStringer() || t->isError() || cur.kind() != Kind::Ptr || cur.isNil()) break;
    cur = cur.elem();
  }
  return cur.dynamic();
}

Result<bool> ToBoolE(const Value& in) {
  Value v = indirect(in);
  logEntry("ToBoolE called on type:", v);
  if (!v.valid()) return {false, {}};
  const value::Type* t = v.type();
  if (t == types::Bool()) return {v.asBool(), {}};
  if (t == types::Int()) return {v.asInt() != 0, {}};
  if (t == types::String()) {
    std::string_view s = v.asString();
    if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
      return {true, {}};
    }
    if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
      return {false, {}};
    }
    return {false, value::Error("ParseBool: parsing " + value::Quote(s) + ": invalid syntax")};
  }
  return {false, unableToCast(v, "bool")};
}

Result<int64_t> ToIntE(const Value& in) {
  Value v = indirect(in);
  logEntry("ToIntE called on type:", v);
  if (!v.valid()) return {0, {}};
  const value::Type* t = v.type();
  if (t == types::Int() || t == types::Int64() || t == types::Int32() || t == types::Int16() ||
      t == types::Int8()) {
    return {v.asInt(), {}};
  }
  if (t == types::Float64()) {
    double f = v.asFloat();
    // A conversion beyond the range is undefined in C++; the machine's own answer is the
    // smallest value, which callers have come to see.
    constexpr double two63 = 9223372036854775808.0;
    if (std::isnan(f) || f >= two63 || f < -two63) return {std::numeric_limits<int64_t>::min(), {}};
    return {static_cast<int64_t>(f), {}};
  }
  if (t == types::Bool()) return {v.asBool() ? 1 : 0, {}};
  if (t == types::String()) {
    if (auto i = parseInt(v.asString())) return {*i, {}};
  }
  return {0, unableToCast(v, "int")};
}

Result<double> ToFloat64E(const Value& in) {
  Value v = indirect(in);
  logEntry("ToFloat64E called on type:", v);
  if (v.valid()) {
    const value::Type* t = v.type();
    if (t == types::Float64() || t == types::Float32()) return {v.asFloat(), {}};
    if (t == types::Int() || t == types::Int64() || t == types::Int32() || t == types::Int16() ||
        t == types::Int8()) {
      return {static_cast<double>(v.asInt()), {}};
    }
    if (t == types::String()) {
      if (auto f = parseFloat(v.asString())) return {*f, {}};
    }
  }
  return {0, unableToCast(v, "float")};
}

Result<std::string> ToStringE(const Value& in) {
  Value v = indirectToStringerOrError(in);
  logEntry("ToStringE called on type:", v);
  if (!v.valid()) return {};
  const value::Type* t = v.type();
  if (t == types::String()) return {std::string(v.asString()), {}};
  if (t == types::Float64()) return {value::FormatFloatPositional(v.asFloat()), {}};
  if (t == types::Int()) return {std::to_string(v.asInt()), {}};
  if (t == value::SliceOf(types::Uint8())) {
    std::string out;
    out.reserve(v.len());
    for (size_t i = 0; i < v.len(); ++i) out.push_back(static_cast<char>(v.index(i).asUint()));
    return {std::move(out), {}};
  }
  if (t == types::SafeHTML()) return {std::string(v.asString()), {}};
  const char* method = t->isStringer() ? "String" : t->isError() ? "Error" : nullptr;
  if (method) {
    value::BoundMethod m = v.methodByName(method);
    if (m.found()) {
      value::CallResult r = m.call({});
      // A method that cannot run (a nil receiver) gives no text; treat it as unconvertible.
      if (r.count >= 1 && r.first.dynamic().kind() == Kind::String) {
        return {std::string(r.first.dynamic().asString()), {}};
      }
    }
  }
  return {std::string(), unableToCast(v, "string")};
}

bool ToBool(const Value& v) { return ToBoolE(v).value; }
int64_t ToInt(const Value& v) { return ToIntE(v).value; }
double ToFloat64(const Value& v) { return ToFloat64E(v).value; }
std::string ToString(const Value& v) { return ToStringE(v).value; }

}  // namespace folio::convert
