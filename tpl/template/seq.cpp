// in, intersect and first.
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "convert/convert.h"
#include "tpl/template/collections.h"
#include "tpl/template/detail/collections.h"

namespace folio::tpl {

namespace {

using value::Kind;
using value::Type;

// The families within which elements match.
enum class Family : uint8_t { None, Signed, Float, String };

Family familyOf(const Type* t) {
  if (!t) return Family::None;
  Kind k = t->kind();
  if (value::IsSigned(k)) return Family::Signed;
  if (value::IsFloat(k)) return Family::Float;
  if (k == Kind::String) return Family::String;
  return Family::None;
}

bool isList(Kind k) { return k == Kind::Array || k == Kind::Slice; }

// -0 and +0 match; a NaN matches nothing and is never stored.
double floatKey(double f) { return f == 0 ? 0.0 : f; }

// An element as matching sees it: the value an interface slot holds (so that lists of dynamic
// values, as data files give them, match by their contents), else the element itself.
Value heldBy(const Value& e) { return e.kind() == Kind::Interface ? e.dynamic() : e; }

bool sameMember(const Value& a, const Value& b) {
  switch (familyOf(a.type())) {
    case Family::Signed: return value::IsSigned(b.kind()) && a.asInt() == b.asInt();
    case Family::Float: return value::IsFloat(b.kind()) && a.asFloat() == b.asFloat();
    case Family::String: return a.type() == b.type() && a.asString() == b.asString();
    case Family::None: return false;
  }
  return false;
}

// The members of a list by family, for membership tests in constant time. Views point into the
// list's storage, which outlives the set.
class MemberSet {
 public:
  // Adds the member; false when it matches one already there (or can match nothing).
  bool insert(const Value& m) {
    switch (familyOf(m.type())) {
      case Family::Signed: return ints_.insert(m.asInt()).second;
      case Family::Float:
        return !std::isnan(m.asFloat()) && floats_.insert(floatKey(m.asFloat())).second;
      case Family::String: return strs_[m.type()].insert(m.asString()).second;
      case Family::None: return false;
    }
    return false;
  }
  bool contains(const Value& m) const {
    switch (familyOf(m.type())) {
      case Family::Signed: return ints_.count(m.asInt()) > 0;
      case Family::Float: return floats_.count(floatKey(m.asFloat())) > 0;
      case Family::String: {
        auto it = strs_.find(m.type());
        return it != strs_.end() && it->second.count(m.asString()) > 0;
      }
      case Family::None: return false;
    }
    return false;
  }

 private:
  std::unordered_set<int64_t> ints_;
  std::unordered_set<double> floats_;
  // Strings match only within their identical type.
  std::unordered_map<const Type*, std::unordered_set<std::string_view>> strs_;
};

}  // namespace

bool In(const Value& l, const Value& v) {
  Value lv = l.dynamic();
  Value vv = v.dynamic();
  if (!vv.valid()) return false;
  if (isList(lv.kind())) {
    size_t n = lv.len();
    for (size_t i = 0; i < n; ++i) {
      if (sameMember(heldBy(lv.index(i)), vv)) return true;
    }
    return false;
  }
  if (lv.kind() == Kind::String) {
    return vv.type() == lv.type() && lv.asString().find(vv.asString()) != std::string_view::npos;
  }
  return false;
}

Result<Value> Intersect(const Value& l1, const Value& l2) {
  Value a = l1.dynamic();
  Value b = l2.dynamic();
  if (!a.valid() || !b.valid()) {
    return {value::ListBuilder(value::SliceOf(value::types::Any())).finish(), {}};
  }
  if (!isList(a.kind())) return {Value(), value::Error("can't iterate over " + a.type()->name())};
  if (!isList(b.kind())) return {Value(), value::Error("can't iterate over " + b.type()->name())};

  // An array gives a list of its element type: a list of the array type cannot exist.
  const Type* resultType = a.kind() == Kind::Slice ? a.type() : value::SliceOf(a.type()->elem());
  value::ListBuilder r(resultType);
  // A match between widths (an int element against an int64 one) stores the element of `l1`,
  // which holds the same number in `l1`'s element type.
  MemberSet inB, taken;
  size_t na = a.len(), nb = b.len();
  for (size_t j = 0; j < nb; ++j) inB.insert(heldBy(b.index(j)));
  for (size_t i = 0; i < na; ++i) {
    Value e = a.index(i);
    Value m = heldBy(e);
    if (inB.contains(m) && taken.insert(m)) r.push(e);
  }
  return {r.finish(), {}};
}

Result<Value> First(const Value& limit, const Value& seq) {
  Result<int64_t> n = convert::ToIntE(limit);
  if (!n.ok()) return {Value(), n.err};
  if (n.value < 1) {
    return {Value(), value::Error("can't return negative/empty count of items from sequence")};
  }
  Value passed = seq.dynamic();
  auto [sv, isNil] = value::Indirect(passed);
  // An absent sequence has no type to name; it is as empty-handed as a nil one.
  if (isNil || !sv.valid()) return {Value(), value::Error("can't iterate over a nil value")};
  Kind k = sv.kind();
  if (k != Kind::Array && k != Kind::Slice && k != Kind::String) {
    return {Value(), value::Error("can't iterate over " + passed.type()->name())};
  }
  size_t count =
      static_cast<uint64_t>(n.value) > sv.len() ? sv.len() : static_cast<size_t>(n.value);
  if (k == Kind::Array && !sv.addressable()) {
    // An array held by value is a copy of its own: the list gets copies of its first elements.
    value::ListBuilder b(value::SliceOf(sv.type()->elem()), count);
    for (size_t i = 0; i < count; ++i) b.push(sv.index(i));
    return {b.finish(), {}};
  }
  return {sv.first(count), {}};
}

}  // namespace folio::tpl
