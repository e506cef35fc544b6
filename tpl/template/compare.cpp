#include "tpl/template/compare.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

#include "tpl/template/detail/order.h"

namespace folio::tpl {

namespace {

using value::Kind;

bool equalFold(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Parses the whole text as a 64-bit float. Accepted: [+-] digits [. digits] [(e|E) [+-] digits]
// with at least one mantissa digit, "inf" and "infinity" with an optional sign, and "nan", in any
// letter case. A malformed text gives 0, a finite number too large gives infinity of its sign;
// both are failures. Too small a number is not: it rounds to zero or a subnormal.
bool parseFloat(std::string_view s, double& out) {
  out = 0;
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equalFold(body, "inf") || equalFold(body, "infinity")) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (body.size() == s.size() && equalFold(body, "nan")) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }

  // Syntax check, noting the decimal exponent of the leading non-zero digit so that a number out
  // of range can be told too large from too small.
  size_t i = 0;
  size_t intDigits = 0, fracDigits = 0;
  int64_t lead = 0;
  bool nonZero = false;
  for (; i < body.size() && isDigit(body[i]); ++i) {
    if (!nonZero && body[i] != '0') {
      nonZero = true;
      lead = -static_cast<int64_t>(intDigits);  // minus the zeros before it; digits added below
    }
    ++intDigits;
  }
  if (nonZero) lead += static_cast<int64_t>(intDigits) - 1;
  if (i < body.size() && body[i] == '.') {
    for (++i; i < body.size() && isDigit(body[i]); ++i) {
      ++fracDigits;
      if (!nonZero && body[i] != '0') {
        nonZero = true;
        lead = -static_cast<int64_t>(fracDigits);
      }
    }
  }
  if (intDigits + fracDigits == 0) return false;
  int64_t exp = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool expNeg = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) expNeg = body[i++] == '-';
    size_t start = i;
    while (i < body.size() && isDigit(body[i])) {
      if (exp < 1000000) exp = exp * 10 + (body[i] - '0');  // saturates far beyond any range
      ++i;
    }
    if (i == start) return false;
    if (expNeg) exp = -exp;
  }
  if (i != body.size()) return false;

  // from_chars takes no plus sign; it reads the rest exactly as checked above.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  double v = 0;
  auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v, std::chars_format::general);
  if (ec == std::errc()) {
    out = v;
    return true;
  }
  if (ec == std::errc::result_out_of_range && nonZero && lead + exp >= 0) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return false;
  }
  out = neg ? -0.0 : 0.0;
  return ec == std::errc::result_out_of_range;
}

// The float an operand stands for; for a text that is not a number, also the text.
double reduce(const value::Value& v, std::string_view& text, bool& isText, uint8_t& family) {
  using F = OrderOperand;
  constexpr int64_t kExact = int64_t{1} << 53;
  isText = false;
  switch (v.kind()) {
    case Kind::Int:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64: {
      int64_t i = v.asInt();
      family = i >= -kExact && i <= kExact ? F::kNumber : F::kWideNumber;
      return static_cast<double>(i);
    }
    case Kind::Float32:
    case Kind::Float64:
      family = F::kNumber;
      return v.asFloat();
    case Kind::Array:
    case Kind::Slice:
    case Kind::Map:
      family = F::kOther;
      return static_cast<double>(v.len());
    case Kind::String: {
      double f = 0;
      family = F::kOther;
      if (!parseFloat(v.asString(), f)) {
        text = v.asString();
        isText = true;
        family = F::kText;
      }
      return f;
    }
    case Kind::Uint:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64:
      family = F::kWideNumber;
      return 0;
    case Kind::Bool:
      family = F::kBool;
      return 0;
    default:
      family = detail::isTime(v) ? F::kTime : F::kOther;
      return 0;
  }
}

}  // namespace

OrderOperand reduceOperand(const value::Value& v) {
  OrderOperand op;
  op.number = reduce(v, op.text, op.isText, op.family);
  return op;
}

std::pair<double, double> compareReduced(const OrderOperand& a, const OrderOperand& b) {
  if (a.isText && b.isText) {
    int c = a.text.compare(b.text);
    if (c < 0) return {0, 1};
    if (c == 0) return {0, 0};
    return {1, 0};
  }
  return {a.number, b.number};
}

std::pair<double, double> compareGetFloat(const value::Value& a, const value::Value& b) {
  // Operands arrive as a template hands them over: an interface slot stands for what it holds.
  // Read in place: the slot's contents are direct, and the operands are only read.
  const value::Value& av = a.kind() == Kind::Interface ? a.held() : a;
  const value::Value& bv = b.kind() == Kind::Interface ? b.held() : b;
  // Two integers, the usual case, stand for themselves.
  if (value::IsSigned(av.kind()) && value::IsSigned(bv.kind())) {
    return {static_cast<double>(av.asInt()), static_cast<double>(bv.asInt())};
  }
  // Two points in time order by instant, reported like two texts.
  detail::Instant at, bt;
  if (detail::instantOf(av, at) && detail::instantOf(bv, bt)) {
    if (at < bt) return {0, 1};
    if (at == bt) return {0, 0};
    return {1, 0};
  }
  return compareReduced(reduceOperand(av), reduceOperand(bv));
}

bool Eq(const value::Value& x, const value::Value& y) {
  return value::DeepEqual(x.dynamic(), y.dynamic());
}
bool Ne(const value::Value& x, const value::Value& y) { return !Eq(x, y); }

bool Gt(const value::Value& a, const value::Value& b) {
  auto [l, r] = compareGetFloat(a, b);
  return l > r;
}
bool Ge(const value::Value& a, const value::Value& b) {
  auto [l, r] = compareGetFloat(a, b);
  return l >= r;
}
bool Lt(const value::Value& a, const value::Value& b) {
  auto [l, r] = compareGetFloat(a, b);
  return l < r;
}
bool Le(const value::Value& a, const value::Value& b) {
  auto [l, r] = compareGetFloat(a, b);
  return l <= r;
}

}  // namespace folio::tpl
