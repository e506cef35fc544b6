#include "tpl/template/compare.h"

#include <cstdint>
#include <string_view>

#include "text/number_text.h"
#include "tpl/template/detail/order.h"

namespace folio::tpl {

namespace {

using value::Kind;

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
    case Kind::Float64: family = F::kNumber; return v.asFloat();
    case Kind::Array:
    case Kind::Slice:
    case Kind::Map: family = F::kOther; return static_cast<double>(v.len());
    case Kind::String: {
      // A text too large for a float stands for the infinity of its sign, but still orders as a
      // text against another text.
      std::string_view s = v.asString();
      double f = 0;
      if (text::MayBeFloat(s)) {
        text::FloatRead<double> r = text::ReadFloat64(s);
        if (r.status == text::TextRead::Ok) {
          family = F::kOther;
          return r.value;
        }
        f = r.value;
      }
      text = s;
      isText = true;
      family = F::kText;
      return f;
    }
    case Kind::Uint:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64: family = F::kWideNumber; return 0;
    case Kind::Bool: family = F::kBool; return 0;
    default: family = detail::isTime(v) ? F::kTime : F::kOther; return 0;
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

// As compareGetFloat reduces two signed integers: to floats.
bool GtSigned(int64_t a, int64_t b) { return static_cast<double>(a) > static_cast<double>(b); }
bool GeSigned(int64_t a, int64_t b) { return static_cast<double>(a) >= static_cast<double>(b); }
bool LtSigned(int64_t a, int64_t b) { return static_cast<double>(a) < static_cast<double>(b); }
bool LeSigned(int64_t a, int64_t b) { return static_cast<double>(a) <= static_cast<double>(b); }

}  // namespace folio::tpl
