// Deep equality and the key equality of maps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>

#include "value/detail/storage.h"

namespace folio::value {

namespace detail {

namespace {
// Hashes and compares map keys, orders them for sorted output, and compares whole values in depth.
// KeyHash and KeyEqual form a pair: a lookup tests the stored hash before the key, so keys that
// KeyEqual accepts must hash alike, and a change to one needs the same change in the other.
// deepEqual walks two values together, sharing one set of visited pairs throughout the recursion,
// and its map case comes back to key lookup through mapIndex. KeyLess is a separate order by kind
// and then content, used to sort key positions.
void mixInto(size_t& h, size_t x) { h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }
}  // namespace

// The type seeds the hash because KeyEqual separates equal texts of different string types. Type
// addresses go in, so the result holds only within one process.
size_t StringKeyHash(const Type* t, size_t textHash) {
  size_t h = std::hash<const void*>{}(t);
  mixInto(h, textHash);
  return h;
}

size_t KeyHash(const Value& v) {
  size_t h = std::hash<const void*>{}(v.type());
  auto mix = [&](size_t x) { mixInto(h, x); };
  switch (v.kind()) {
    case Kind::Invalid: return 0;
    case Kind::Bool: mix(v.asBool()); break;
    case Kind::Int:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64: mix(std::hash<int64_t>{}(v.asInt())); break;
    case Kind::Uint:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64: mix(std::hash<uint64_t>{}(v.asUint())); break;
    case Kind::Float32:
    case Kind::Float64: {
      double f = v.asFloat();
      // Zero and negative zero compare equal in KeyEqual, so both mix in 0. A NaN equals nothing,
      // itself included, so a lookup never finds it.
      mix(f == 0 ? 0 : std::hash<double>{}(f));
      break;
    }
    case Kind::String: return StringKeyHash(v.type(), text::Hash(v.asString()));
    case Kind::Array:
    case Kind::Struct: {
      size_t n = v.kind() == Kind::Array ? v.len() : v.type()->fields().size();
      for (size_t i = 0; i < n; ++i) {
        Value e = v.kind() == Kind::Array ? v.index(i) : v.field(i);
        // An interface slot hashes as the value it holds; KeyEqual unwraps in the same way.
        mix(KeyHash(e.dynamic()));
      }
      break;
    }
    case Kind::Ptr: mix(std::hash<const void*>{}(v.storageId())); break;
    default: break;
  }
  return h;
}

bool KeyEqual(const Value& a, const Value& b) {
  // The switch reads only the kind of a, and b is indexed by the size of a, so the types must
  // match first.
  if (a.type() != b.type()) return false;
  switch (a.kind()) {
    case Kind::Invalid: return true;
    case Kind::Bool: return a.asBool() == b.asBool();
    case Kind::Int:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64: return a.asInt() == b.asInt();
    case Kind::Uint:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64: return a.asUint() == b.asUint();
    case Kind::Float32:
    case Kind::Float64: return a.asFloat() == b.asFloat();
    case Kind::String: return a.asString() == b.asString();
    case Kind::Array:
    case Kind::Struct: {
      size_t n = a.kind() == Kind::Array ? a.len() : a.type()->fields().size();
      for (size_t i = 0; i < n; ++i) {
        Value x = a.kind() == Kind::Array ? a.index(i) : a.field(i);
        Value y = b.kind() == Kind::Array ? b.index(i) : b.field(i);
        if (!KeyEqual(x.dynamic(), y.dynamic())) return false;
      }
      return true;
    }
    // Pointers match by identity: two pointers to separate but equal values are different keys.
    case Kind::Ptr: return a.storageId() == b.storageId();
    // Kinds without a case never match, even against themselves.
    default: return false;
  }
}

}  // namespace detail

namespace {

// The type belongs to the pair so that the same two addresses met under another type are still
// compared.
struct Visit {
  const void* a;
  const void* b;
  const Type* t;
  bool operator<(const Visit& o) const { return std::tie(a, b, t) < std::tie(o.a, o.b, o.t); }
};

// Cycles can only be met at unbounded depth, so pairs are remembered only past a depth that
// ordinary data rarely reaches; that keeps the common case free of bookkeeping.
constexpr int kTrackDepth = 16;

bool deepEqual(const Value& x, const Value& y, std::set<Visit>& visited, int depth) {
  if (!x.valid() || !y.valid()) return x.valid() == y.valid();
  if (x.type() != y.type()) return false;
  Kind k = x.kind();

  // Shared storage and cycles: only for kinds that designate storage.
  switch (k) {
    case Kind::Map:
    case Kind::Slice:
    case Kind::Ptr:
    case Kind::Struct:
    case Kind::Array: {
      bool addressable = k == Kind::Map || k == Kind::Slice || k == Kind::Ptr ||
                         (x.addressable() && y.addressable());
      if (addressable) {
        const void* a = x.storageId();
        const void* b = y.storageId();
        if (a && b) {
          // Shared storage settles equality without a descent, so a list holding NaN equals
          // itself. Slices must also agree in length, since 3 and 5 elements may share one
          // storage.
          if (a == b && (k != Kind::Slice || x.len() == y.len())) return true;
          if (depth >= kTrackDepth) {
            // Ordering the addresses makes (a, b) and (b, a) one entry.
            Visit v{a < b ? a : b, a < b ? b : a, x.type()};
            // A pair met again is taken as equal, which ends a cycle; a real difference elsewhere
            // still returns false. Two lists that hold themselves through an interface enter the
            // set at depth 16 and stop at 18.
            if (!visited.insert(v).second) return true;
          }
        }
      }
      break;
    }
    default: break;
  }

  switch (k) {
    case Kind::Bool: return x.asBool() == y.asBool();
    case Kind::Int:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64: return x.asInt() == y.asInt();
    case Kind::Uint:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64: return x.asUint() == y.asUint();
    case Kind::Float32:
    case Kind::Float64: return x.asFloat() == y.asFloat();
    case Kind::String: return x.asString() == y.asString();
    case Kind::Slice:
      // A nil slice differs from a present empty one, though both have length 0.
      if (x.isNil() != y.isNil()) return false;
      [[fallthrough]];
    case Kind::Array: {
      if (x.len() != y.len()) return false;
      for (size_t i = 0; i < x.len(); ++i) {
        if (!deepEqual(x.index(i), y.index(i), visited, depth + 1)) return false;
      }
      return true;
    }
    case Kind::Map: {
      if (x.isNil() != y.isNil()) return false;
      if (x.len() != y.len()) return false;
      for (size_t i = 0; i < x.len(); ++i) {
        // Insertion order doesn't matter. With equal lengths and distinct keys, finding each key
        // of x in y makes a reverse pass needless.
        Value other = y.mapIndex(x.mapKeyAt(i));
        if (!other.valid() || !deepEqual(x.mapElemAt(i), other, visited, depth + 1)) return false;
      }
      return true;
    }
    case Kind::Struct: {
      size_t n = x.type()->fields().size();
      for (size_t i = 0; i < n; ++i) {
        if (!deepEqual(x.field(i), y.field(i), visited, depth + 1)) return false;
      }
      return true;
    }
    case Kind::Ptr:
      if (x.isNil() || y.isNil()) return x.isNil() && y.isNil();
      return deepEqual(x.elem(), y.elem(), visited, depth + 1);
    case Kind::Interface:
      if (x.isNil() || y.isNil()) return x.isNil() && y.isNil();
      return deepEqual(x.elem(), y.elem(), visited, depth + 1);
    // Two functions are equal only when both are nil.
    case Kind::Func: return x.isNil() && y.isNil();
    case Kind::Invalid: return true;
  }
  return false;
}

}  // namespace

bool KeyLess(const Value& a, const Value& b) {
  Value x = a.dynamic(), y = b.dynamic();
  // Keys of different kinds sort by the order of the Kind enum, whatever their contents.
  if (x.kind() != y.kind()) return x.kind() < y.kind();
  switch (x.kind()) {
    case Kind::Int:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64: return x.asInt() < y.asInt();
    case Kind::Uint:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64: return x.asUint() < y.asUint();
    case Kind::Float32:
    case Kind::Float64: return x.asFloat() < y.asFloat();
    case Kind::String: return x.asString() < y.asString();
    case Kind::Bool: return !x.asBool() && y.asBool();
    // Structs, pointers and other kinds without an order tie here.
    default: return false;
  }
}

std::vector<size_t> SortedKeyOrder(const Value& map) {
  std::vector<size_t> order(map.len());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts positions, not keys: "b", "a", "c" gives 1, 0, 2. Stability leaves tied keys in map
  // order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return KeyLess(map.mapKeyAt(a), map.mapKeyAt(b)); });
  return order;
}

bool DeepEqual(const Value& a, const Value& b) {
  std::set<Visit> visited;
  return deepEqual(a.dynamic(), b.dynamic(), visited, 0);
}

}  // namespace folio::value
