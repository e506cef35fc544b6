// Internals shared by the collection functions: member lookup prepared once per name and
// condition tests prepared once per match value, so that `where` does per element only what
// depends on the element; and the reading of lists of data maps in place and ahead of use, which
// `where` and `sort` share.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/value.h"

namespace folio::tpl::detail {

using value::Result;
using value::Type;
using value::Value;

// Whether two texts are the same bytes. Keys and short values are compared inline: a library
// call costs more than the comparison.
inline bool SameText(std::string_view a, std::string_view b) {
  size_t n = a.size();
  if (n != b.size()) return false;
  const char *p = a.data(), *q = b.data();
  // Two loads from each side that together cover the text, overlapping in the middle.
  auto same = [&](auto word) {
    decltype(word) x1, x2, y1, y2;
    std::memcpy(&x1, p, sizeof word);
    std::memcpy(&y1, q, sizeof word);
    std::memcpy(&x2, p + n - sizeof word, sizeof word);
    std::memcpy(&y2, q + n - sizeof word, sizeof word);
    return ((x1 ^ y1) | (x2 ^ y2)) == 0;
  };
  if (n >= 8) return n <= 16 ? same(uint64_t{}) : a == b;
  if (n >= 4) return same(uint32_t{});
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

// A map entry under a name known in advance. Maps read from one data file mostly hold their keys
// in one order, so the position the entry was found at last is tried first, and the map is
// searched only when the entry there has another key. Maps with keys of interface type are
// always searched.
class EntryLookup {
 public:
  // The entry of `m` (a map whose key type strings are assignable to) under `key`, or absent.
  Value operator()(const Value& m, const value::StringKey& key) {
    if (m.type()->key()->kind() != value::Kind::String) return m.mapIndex(key);
    size_t n = m.len();
    if (pos_ < n && SameText(m.mapKeyAt(pos_).asString(), key.text())) return m.mapElemAt(pos_);
    Value e = m.mapIndex(key);
    if (e.valid() && n <= kLearn) {
      for (size_t i = 0; i < n; ++i) {
        if (SameText(m.mapKeyAt(i).asString(), key.text())) {
          pos_ = i;
          break;
        }
      }
    }
    return e;
  }
  // Asks for the lines of the entry the next lookup in `m` tries first to be brought into cache,
  // where the map hands out where its entries live without reading them (elements in interface
  // slots, as data files give them).
  void prefetch(const Value& m) const {
    if (m.kind() != value::Kind::Map || m.type()->elem()->kind() != value::Kind::Interface ||
        pos_ >= m.len()) {
      return;
    }
    auto at = reinterpret_cast<uintptr_t>(&m.mapElemAt(pos_).held());
    __builtin_prefetch(reinterpret_cast<const void*>(at - 32));  // the key before the element
    __builtin_prefetch(reinterpret_cast<const void*>(at));
  }

 private:
  static constexpr size_t kLearn = 16;  // larger maps are searched through their index
  size_t pos_ = 0;
};

// The elements of a list of interface slots in place, when the list lays them out one after the
// other (as lists do): the values the slots hold, without a handle made for each slot. Empty
// when the list is of another element type.
inline std::span<const Value> HeldInPlace(const Value& list) {
  if (list.kind() != value::Kind::Slice || list.type()->elem()->kind() != value::Kind::Interface ||
      list.type()->elem()->numMethods() > 0) {
    return {};
  }
  size_t n = list.len();
  if (n == 0) return {};
  const Value* first = &list.index(0).held();
  if (&list.index(n - 1).held() != first + (n - 1)) return {};
  return {first, n};
}

// Asks for the head of a map's storage block to be brought into cache. (A second request for
// the next line, which the head sometimes reaches into, costs more than it saves.)
inline void PrefetchStorage(const Value& v) {
  if (v.kind() != value::Kind::Map) return;
  __builtin_prefetch(v.storageId());
}

// Member lookup of one name (the rules of evaluateSubElem). What the lookup does depends only on
// the type passed in, the type reached by following references, its addressability and whether a
// nil was met, so the decision is kept for the last such combination and reused while elements
// keep arriving with it.
class MemberLookup {
 public:
  explicit MemberLookup(std::string name) : name_(std::move(name)), key_(name_) {}
  // The key refers to the name's own text, so it is made anew for the moved name.
  MemberLookup(MemberLookup&& o) noexcept
      : name_(std::move(o.name_)),
        key_(name_),
        plan_(std::move(o.plan_)),
        planned_(o.planned_),
        entry_(o.entry_) {}
  MemberLookup& operator=(MemberLookup&&) = delete;
  Result<Value> operator()(const Value& obj);
  // Whether the decision kept is to read the map entry under the name, for an object of type
  // `typ` that reaches `reached` in place (no reference or nil on the way): the lookup of such an
  // object is then the entry of `reached` under the name, which a caller may read itself (with
  // `entry`, which tries the position the entry was found at last first).
  bool readsEntry(const Type* typ, const Value& reached) const {
    return planned_ && plan_.op == Op::MapEntry && plan_.typ == typ &&
           plan_.reached == reached.type() && plan_.addressable == reached.addressable() &&
           !plan_.isNil;
  }
  Value entry(const Value& map) { return entry_(map, key_); }
  const EntryLookup& entryLookup() const { return entry_; }

 private:
  enum class Op : uint8_t { Method, IfaceMethod, Field, MapEntry, Fail };
  struct Plan {
    const Type* typ = nullptr;      // as passed in
    const Type* reached = nullptr;  // after following references and interface slots
    bool addressable = false;
    bool isNil = false;
    Op op = Op::Fail;
    bool viaAddr = false;      // the method is called through a reference to the value
    bool errorResult = false;  // the method's second result is an error
    const value::MethodInfo* method = nullptr;
    const value::FieldPath* field = nullptr;
    std::string error;
  };
  void makePlan(const Type* typ, const Value& reached, bool isNil);
  Result<Value> callResult(const value::CallResult& r, const Type* typ) const;

  std::string name_;
  value::StringKey key_;  // name_ as a map key
  Plan plan_;
  bool planned_ = false;
  EntryLookup entry_;
};

// The condition operators, by the names they are written with.
enum class CondOp : uint8_t { Eq, Ne, Ge, Gt, Le, Lt, In, NotIn, Unknown };
CondOp ParseCondOp(std::string_view name);

// The condition operators with the match value and operator fixed (the rules of
// checkCondition). The operand lists drawn from a list match value are collected once.
class Condition {
 public:
  Condition(const Value& mv, std::string_view op);
  Result<bool> operator()(const Value& v);
  // For an equality or inequality test against a text: the text's type, its bytes in `text` and
  // whether the test is inequality. A value of exactly that type is kept when its bytes equal
  // `text` (differ, for inequality); any other value needs operator(). Null for other tests.
  const Type* textTest(std::string_view& text, bool& negate) const {
    if (!usable_ || mv_.kind() != value::Kind::String || (op_ != Op::Eq && op_ != Op::Ne)) {
      return nullptr;
    }
    text = mv_.asString();
    negate = op_ == Op::Ne;
    return mv_.type();
  }

 private:
  using Op = CondOp;
  void collectLists(const Type* want);

  Value mv_;             // after indirect
  bool usable_ = false;  // mv valid and no nil met
  Op op_;
  const Type* collectedFor_ = nullptr;  // the element type the lists were collected for
  std::vector<int64_t> ints_;           // sorted, for membership
  std::vector<std::string_view> strs_;  // sorted; views into mv_'s storage
};

// Lower-cases `op` and trims white space at both ends, as `where` reads its operator argument.
std::string NormalizeOperator(std::string_view op);

}  // namespace folio::tpl::detail
