// in, intersect and first.
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "convert/convert.h"
#include "tpl/template/collections.h"
#include "tpl/template/collections_internal.h"

namespace folio::tpl {

namespace {

using value::Kind;
using value::Type;

// The families within which elements match.
enum class Family : uint8_t { None, Signed, Float, String };

Family familyOf(const Type* t) {
  Kind k = t->kind();
  if (value::IsSigned(k)) return Family::Signed;
  if (value::IsFloat(k)) return Family::Float;
  if (k == Kind::String) return Family::String;
  return Family::None;
}

bool isList(Kind k) { return k == Kind::Array || k == Kind::Slice; }

// -0 and +0 match; a NaN matches nothing and is never stored.
double floatKey(double f) { return f == 0 ? 0.0 : f; }

}  // namespace

bool In(const Value& l, const Value& v) {
  Value lv = l.dynamic();
  Value vv = v.dynamic();
  if (!vv.valid()) return false;
  if (isList(lv.kind())) {
    // Every element has the list's element type, so its family is known once.
    const Type* et = lv.type()->elem();
    size_t n = lv.len();
    switch (familyOf(et)) {
      case Family::Signed: {
        if (!value::IsSigned(vv.kind())) return false;
        int64_t want = vv.asInt();
        for (size_t i = 0; i < n; ++i) {
          if (lv.index(i).asInt() == want) return true;
        }
        return false;
      }
      case Family::Float: {
        if (!value::IsFloat(vv.kind())) return false;
        double want = vv.asFloat();
        for (size_t i = 0; i < n; ++i) {
          if (lv.index(i).asFloat() == want) return true;
        }
        return false;
      }
      case Family::String: {
        if (vv.type() != et) return false;
        std::string_view want = vv.asString();
        for (size_t i = 0; i < n; ++i) {
          if (lv.index(i).asString() == want) return true;
        }
        return false;
      }
      case Family::None:
        return false;
    }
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
  const Type* ea = a.type()->elem();
  const Type* eb = b.type()->elem();
  Family fa = familyOf(ea);
  // Matches are between the same family; strings also need the identical type. A match between
  // widths (an int element against an int64 one) stores the element of `l1`, which holds the same
  // number in `l1`'s element type.
  if (fa == Family::None || fa != familyOf(eb) || (fa == Family::String && ea != eb)) {
    return {r.finish(), {}};
  }
  size_t na = a.len(), nb = b.len();
  switch (fa) {
    case Family::Signed: {
      std::unordered_set<int64_t> in2, taken;
      in2.reserve(nb);
      for (size_t j = 0; j < nb; ++j) in2.insert(b.index(j).asInt());
      for (size_t i = 0; i < na; ++i) {
        Value e = a.index(i);
        int64_t x = e.asInt();
        if (in2.count(x) && taken.insert(x).second) r.push(e);
      }
      break;
    }
    case Family::Float: {
      std::unordered_set<double> in2, taken;
      in2.reserve(nb);
      for (size_t j = 0; j < nb; ++j) {
        double y = b.index(j).asFloat();
        if (!std::isnan(y)) in2.insert(floatKey(y));
      }
      for (size_t i = 0; i < na; ++i) {
        Value e = a.index(i);
        double x = e.asFloat();
        if (std::isnan(x)) continue;
        if (in2.count(floatKey(x)) && taken.insert(floatKey(x)).second) r.push(e);
      }
      break;
    }
    case Family::String: {
      std::unordered_set<std::string_view> in2, taken;
      in2.reserve(nb);
      for (size_t j = 0; j < nb; ++j) in2.insert(b.index(j).asString());
      for (size_t i = 0; i < na; ++i) {
        Value e = a.index(i);
        std::string_view x = e.asString();
        if (in2.count(x) && taken.insert(x).second) r.push(e);
      }
      break;
    }
    case Family::None:
      break;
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
