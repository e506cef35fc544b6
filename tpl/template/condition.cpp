// The condition operators of `where`: signed integers of one type and strings compared, numbers
// of any float and signed kinds by value, truth values for equality, points in time by instant,
// and membership of a value in a list of its own type or of a text in a text.
#include <algorithm>
#include <compare>

#include "tpl/template/collections.h"
#include "tpl/template/detail/collections.h"

namespace folio::tpl {

namespace detail {

namespace {

using value::Kind;

// A three-way outcome under an ordering operator; an unordered pair (a NaN) differs only.
bool holds(CondOp op, std::partial_ordering o) {
  switch (op) {
    case CondOp::Eq: return o == 0;
    case CondOp::Ne: return o != 0;
    case CondOp::Ge: return o >= 0;
    case CondOp::Gt: return o > 0;
    case CondOp::Le: return o <= 0;
    case CondOp::Lt: return o < 0;
    default: return false;
  }
}

template <class T> bool compare(CondOp op, const T& a, const T& b) {
  switch (op) {
    case CondOp::Eq: return a == b;
    case CondOp::Ne: return a != b;
    case CondOp::Ge: return a >= b;
    case CondOp::Gt: return a > b;
    case CondOp::Le: return a <= b;
    case CondOp::Lt: return a < b;
    default: return false;
  }
}

}  // namespace

// Operators are matched exactly: `where` lower-cases before it gets here.
CondOp ParseCondOp(std::string_view name) {
  struct Entry {
    std::string_view name;
    CondOp op;
  };
  static constexpr Entry kOps[] = {
      {"", CondOp::Eq},          {"=", CondOp::Eq},  {"==", CondOp::Eq}, {"eq", CondOp::Eq},
      {"!=", CondOp::Ne},        {"<>", CondOp::Ne}, {"ne", CondOp::Ne}, {">=", CondOp::Ge},
      {"ge", CondOp::Ge},        {">", CondOp::Gt},  {"gt", CondOp::Gt}, {"<=", CondOp::Le},
      {"le", CondOp::Le},        {"<", CondOp::Lt},  {"lt", CondOp::Lt}, {"in", CondOp::In},
      {"not in", CondOp::NotIn},
  };
  for (const Entry& e : kOps) {
    if (e.name == name) return e.op;
  }
  return CondOp::Unknown;
}

Condition::Condition(const Value& mv, std::string_view op) : op_(ParseCondOp(op)) {
  auto [m, isNil] = value::Indirect(mv);
  mv_ = std::move(m);
  usable_ = mv_.valid() && !isNil;
  if (!usable_) return;
  Kind k = mv_.kind();
  if ((value::IsSigned(k) || value::IsFloat(k)) && numberOf(mv_, number_)) {
    scalar_ = Scalar::Number;
  } else if (k == Kind::Bool) {
    scalar_ = Scalar::Bool;
  } else if (instantOf(mv_, instant_)) {
    scalar_ = Scalar::Time;
  }
}

// Numbers where a float takes part (two integers of one type are compared as integers, of two
// types not at all), truth values of one type for equality only, points in time by instant.
// Membership is not answered for them.
bool Condition::compareScalar(const Value& v) const {
  if (op_ == Op::In || op_ == Op::NotIn) return false;
  Kind k = v.kind();
  switch (scalar_) {
    case Scalar::Number: {
      Number n;
      if (!value::IsSigned(k) && !value::IsFloat(k)) return false;
      if (!value::IsFloat(k) && number_.sort != Number::Sort::Float) return false;
      numberOf(v, n);
      return holds(op_, compareNumbers(n, number_));
    }
    case Scalar::Bool:
      if (v.type() != mv_.type() || (op_ != Op::Eq && op_ != Op::Ne)) return false;
      return (v.asBool() == mv_.asBool()) == (op_ == Op::Eq);
    case Scalar::Time: {
      Instant t;
      return instantOf(v, t) && holds(op_, t <=> instant_);
    }
    case Scalar::None: break;
  }
  return false;
}

// The operand lists hold the elements of the type of `v`. In a list of dynamic values the
// elements are looked through to the values they hold, and those of that type are taken.
void Condition::collectLists(const Type* want) {
  collectedFor_ = want;
  ints_.clear();
  strs_.clear();
  bool signedKind = value::IsSigned(want->kind());
  if (!signedKind && want->kind() != Kind::String) return;
  size_t n = mv_.len();
  for (size_t i = 0; i < n; ++i) {
    Value e = mv_.index(i);
    if (e.kind() == Kind::Interface) e = e.dynamic();
    if (e.type() != want) continue;
    if (signedKind) {
      ints_.push_back(e.asInt());
    } else {
      strs_.push_back(e.asString());
    }
  }
  std::sort(ints_.begin(), ints_.end());
  std::sort(strs_.begin(), strs_.end());
}

Result<bool> Condition::operator()(const Value& value) {
  // A misspelt operator is reported whatever the data, so that it never passes for no match.
  if (op_ == Op::Unknown) return {false, value::Error("no such an operator")};
  if (!value.valid() || !usable_) return {false, {}};
  std::pair<Value, bool> walked;
  const Value* at = value::IndirectInPlace(value);
  if (!at) {
    walked = value::Indirect(value);
    if (walked.second) return {false, {}};
    at = &walked.first;
  }
  const Value& v = *at;

  // The operand slots of the two sides; a list match value fills the list slots instead.
  bool hasInts = false, hasStrs = false, fromList = false;
  int64_t iv = 0, imv = 0;
  std::string_view sv, smv;
  Kind vk = v.kind();
  if (v.type() == mv_.type()) {
    if (value::IsSigned(vk)) {
      hasInts = true;
      iv = v.asInt();
      imv = mv_.asInt();
    } else if (vk == Kind::String) {
      hasStrs = true;
      sv = v.asString();
      smv = mv_.asString();
    } else {
      return {compareScalar(v), {}};
    }
  } else if (scalar_ != Scalar::None) {
    return {compareScalar(v), {}};
  } else {
    Kind mk = mv_.kind();
    if (mk != Kind::Array && mk != Kind::Slice) return {false, {}};
    const Type* et = mv_.type()->elem();
    if (et != v.type() && et->kind() != Kind::Interface) return {false, {}};
    fromList = true;
    if (collectedFor_ != v.type()) collectLists(v.type());
    if (value::IsSigned(vk)) {
      iv = v.asInt();
    } else if (vk == Kind::String) {
      sv = v.asString();
    }
  }

  switch (op_) {
    case Op::In:
    case Op::NotIn: {
      bool r = false;
      if (value::IsSigned(vk) && fromList && !ints_.empty()) {
        r = std::binary_search(ints_.begin(), ints_.end(), iv);
      } else if (vk == Kind::String && (fromList || hasStrs)) {
        if (fromList) {
          if (!strs_.empty()) r = std::binary_search(strs_.begin(), strs_.end(), sv);
        } else {
          r = smv.find(sv) != std::string_view::npos;
        }
      } else {
        return {false, {}};
      }
      return {op_ == Op::In ? r : !r, {}};
    }
    default:
      if (hasInts) return {compare(op_, iv, imv), {}};
      if (hasStrs) return {compare(op_, sv, smv), {}};
      return {false, {}};
  }
}

}  // namespace detail

Result<bool> checkCondition(const Value& v, const Value& mv, std::string_view op) {
  return detail::Condition(mv, op)(v);
}

}  // namespace folio::tpl
