// list, dict, append and uniq: lists and maps built in a template.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tpl/template/feeds.h"
#include "value/format.h"

namespace folio::tpl {

namespace {

using value::Kind;

const value::Type* anyList() { return value::SliceOf(value::types::Any()); }

bool isList(Kind k) { return k == Kind::Slice || k == Kind::Array; }

// Whether `v` can be stored as an element of type `elem` without changing it.
bool fits(const Value& v, const value::Type* elem) {
  // A slot of interface type takes whatever implements the interface; otherwise the type must be
  // identical, so an int64 does not fit a list of int. An invalid value never fits, and is tested
  // before its type is read.
  if (elem->kind() == Kind::Interface) return v.valid() && v.type()->implements(elem);
  return v.valid() && v.type() == elem;
}

// A key under which deeply equal scalars meet: the type and the bits of the value. Values of
// other kinds have none and are compared one by one.
struct ScalarKey {
  // Keeps equal bits of different types apart: an int64 of -1 and a uint64 of the largest value
  // have the same eight bytes.
  const value::Type* type;
  std::string bits;
  bool operator==(const ScalarKey&) const = default;
};
struct ScalarKeyHash {
  size_t operator()(const ScalarKey& k) const {
    return std::hash<std::string>{}(k.bits) ^ (std::hash<const void*>{}(k.type) << 1);
  }
};

// False for values without such a key: NaN equals nothing, not even itself.
bool scalarKey(const Value& v, ScalarKey& key) {
  Kind k = v.kind();
  // Set before the kind is known to be usable, so after a false return `key` is partly filled and
  // must not be read.
  key.type = v.type();
  if (k == Kind::String) {
    key.bits.assign(v.asString());
    return true;
  }
  char buf[8];
  if (k == Kind::Bool) {
    key.bits.assign(1, v.asBool() ? '1' : '0');
    return true;
  }
  if (value::IsSigned(k) || value::IsUnsigned(k)) {
    uint64_t u = value::IsSigned(k) ? static_cast<uint64_t>(v.asInt()) : v.asUint();
    std::memcpy(buf, &u, sizeof u);
    key.bits.assign(buf, sizeof buf);
    return true;
  }
  if (value::IsFloat(k)) {
    double f = v.asFloat();
    if (std::isnan(f)) return false;
    if (f == 0) f = 0;  // -0 equals 0
    std::memcpy(buf, &f, sizeof f);
    key.bits.assign(buf, sizeof buf);
    return true;
  }
  return false;
}

}  // namespace

Value List(std::span<const Value> args) { return value::MakeList(anyList(), args); }

Result<Value> Dict(std::span<const Value> args) {
  // An odd count would leave the last key without a value and make args[i + 1] below run past the
  // end.
  if (args.size() % 2 != 0) {
    return value::Error(
        value::Sprintf("dict takes key and value pairs, got %d arguments", args.size()));
  }
  value::MapBuilder b(value::MapOf(value::types::String(), value::types::Any()));
  b.reserve(args.size() / 2);
  for (size_t i = 0; i < args.size(); i += 2) {
    Value key = args[i].dynamic();
    if (key.kind() != Kind::String) {
      // Arguments are counted from 1 in the message: a bad key at i = 2, the second pair, is
      // reported as argument 3.
      return value::Error(value::Sprintf("dict keys must be strings, got %s at argument %d",
                                         key.valid() ? key.type()->name() : "<nil>", i + 1));
    }
    // The key is built anew from its text, since it may come in as another type of kind String
    // while the map is keyed by the plain one.
    b.set(Value::MakeString(key.asString()), args[i + 1]);
  }
  return b.finish();
}

Result<Value> Append(std::span<const Value> args) {
  if (args.empty()) return value::Error("append needs a list to append to");
  // The list is the last argument, where a template pipeline puts it; those before it are the new
  // elements, in order. A list among them is pushed as one element, not spread.
  auto [list, isNil] = value::Indirect(args.back());
  std::span<const Value> elems = args.first(args.size() - 1);
  if (isNil || !list.valid()) return value::Error("can't append to a nil value");
  if (!isList(list.kind())) return value::Error("can't append to " + list.type()->name());
  const value::Type* elem = list.type()->elem();
  // One element that does not fit turns the result into a list of any: appending "x" to a list of
  // int gives a list of any with the ints followed by the string. Either way a new list is built.
  bool keep = true;
  for (const Value& e : elems) keep = keep && fits(e.dynamic(), elem);
  value::ListBuilder b(keep ? value::SliceOf(elem) : anyList(), list.len() + elems.size());
  for (size_t i = 0; i < list.len(); ++i) b.push(list.index(i));
  for (const Value& e : elems) b.push(e.dynamic());
  return b.finish();
}

// Keeps the first of each group of equal elements, in the order of the list. Scalars are looked up
// by key in `seen`; the rest are compared with each one kept in `others`, which grows quadratic
// for long lists of records or maps. An array gives a slice of its element type.
Result<Value> Uniq(const Value& in) {
  auto [list, isNil] = value::Indirect(in);
  if (isNil || !list.valid()) return value::Error("can't iterate over a nil value");
  if (!isList(list.kind())) return value::Error("can't iterate over " + list.type()->name());
  const size_t n = list.len();
  value::ListBuilder b(value::SliceOf(list.type()->elem()), n);
  std::unordered_map<ScalarKey, bool, ScalarKeyHash> seen;
  std::vector<Value> others;  // kept elements without a scalar key
  ScalarKey key;
  for (size_t i = 0; i < n; ++i) {
    Value e = list.index(i);
    Value d = e.dynamic();
    if (scalarKey(d, key)) {
      // emplace() inserts nothing when the key is there already, so a false second means a repeat.
      if (!seen.emplace(key, true).second) continue;
    } else {
      bool dup = false;
      for (const Value& o : others) {
        if (value::DeepEqual(o, d)) {
          dup = true;
          break;
        }
      }
      if (dup) continue;
      others.push_back(d);
    }
    // Pushes the element as the list holds it, not the unwrapped `d` used for comparing.
    b.push(e);
  }
  return b.finish();
}

}  // namespace folio::tpl
