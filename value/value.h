// The dynamic value: absent, or a type and its data. 32 bytes, cheap to copy: scalars are inline,
// strings, lists, maps, records and reference targets live in shared, reference-counted storage.
// Values designate storage rather than own a private copy: a list read out of another list shares
// its elements, and an element read out of a list designates that element (and is addressable).
//
// Threads: a value and the storage it designates belong to one thread at a time, except a data
// tree frozen with `Freeze`, which any number of threads may read at once (see `Frozen`).
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/type.h"

namespace folio::value {

namespace detail {
// Base of every shared storage block. Storage belongs to one thread and is counted with plain
// arithmetic (ThreadSanitizer sees any sharing of it), except storage of a frozen tree: it carries
// kFrozen in its count, which nobody writes while it is frozen, so readers on many threads only
// ever read it. Values copied from frozen storage are borrowed (not counted); counted handles
// dropped while it is frozen are tallied apart and settled when it thaws.
struct Storage {
  static constexpr uint32_t kFrozen = 1u << 31;
  uint32_t refs = 0;
  uint32_t freezes = 0;  // Frozen handles that hold this storage
  std::atomic<uint32_t> releasedWhileFrozen{0};
  bool sealed = false;  // read-only from the start: `set` refuses it
  virtual ~Storage() = default;
  bool frozen() const { return refs & kFrozen; }
};
// For storage that is never frozen (builders' own).
inline void Retain(Storage* s) {
  if (s) ++s->refs;
}
// The last count, or a counted handle to frozen storage: off the inlined path.
void ReleaseRare(Storage* s);
inline void Release(Storage* s) {
  if (!s) return;
  uint32_t r = s->refs;
  // One comparison for the usual case: counted by others too (2 <= r) and not frozen.
  if (r - 2 < Storage::kFrozen - 2) {
    s->refs = r - 1;
  } else {
    ReleaseRare(s);
  }
}
struct MapTable;
}  // namespace detail

class Error;
struct BoundMethod;

// A text key looked up again and again (a member name known in advance), with its hash computed
// once. It refers to the text, which must outlive it.
// It also remembers where in a map it was found last, which is tried first next time; the hint is
// atomic, so one key may serve lookups on many threads.
class StringKey {
 public:
  explicit StringKey(std::string_view text);
  StringKey(const StringKey& o)
      : text_(o.text_),
        hash_(o.hash_),
        string_(o.string_),
        stringHash_(o.stringHash_),
        hint_(o.hint_.load(std::memory_order_relaxed)) {}
  StringKey& operator=(const StringKey& o) {
    text_ = o.text_, hash_ = o.hash_, string_ = o.string_, stringHash_ = o.stringHash_;
    hint_.store(o.hint_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  std::string_view text() const { return text_; }
  size_t hash() const { return hash_; }  // of the text alone

 private:
  friend class Value;
  std::string_view text_;
  size_t hash_;
  const Type* string_;  // types::String(), looked up once
  size_t stringHash_;   // the key hash as a plain string
  mutable std::atomic<uint32_t> hint_{0};
};

class Value {
 public:
  Value() noexcept = default;
  Value(const Value& o) noexcept
      : type_(o.type_), owner_(o.owner_), u_(o.u_), len_(o.len_), flags_(o.flags_ & ~kInner) {
    adopt();
  }
  Value(Value&& o) noexcept
      : type_(o.type_), owner_(o.owner_), u_(o.u_), len_(o.len_), flags_(o.flags_) {
    o.type_ = nullptr;
    o.owner_ = nullptr;
  }
  Value& operator=(const Value& o) noexcept {
    detail::Storage* old = counted() ? owner_ : nullptr;
    type_ = o.type_, owner_ = o.owner_, u_ = o.u_, len_ = o.len_, flags_ = o.flags_ & ~kInner;
    adopt();  // before the release, so that assigning a value to itself keeps it
    detail::Release(old);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      if (counted()) detail::Release(owner_);
      type_ = o.type_, owner_ = o.owner_, u_ = o.u_, len_ = o.len_, flags_ = o.flags_;
      o.type_ = nullptr;
      o.owner_ = nullptr;
    }
    return *this;
  }
  ~Value() {
    if (counted()) detail::Release(owner_);
  }

  // --- Making values -----------------------------------------------------------------------
  static Value MakeBool(bool b);
  static Value MakeInt(const Type* t, int64_t i);    // any signed kind; truncated to its width
  static Value MakeUint(const Type* t, uint64_t u);  // any unsigned kind
  static Value MakeFloat(const Type* t, double f);   // Float32 rounds to float
  static Value MakeString(std::string_view s);
  static Value MakeString(const Type* t, std::string_view s);  // a string kind type
  // A string that refers to text the caller keeps alive for as long as the value is used.
  static Value BorrowString(std::string_view s);
  static Value BorrowString(const Type* t, std::string_view s);  // a string kind type
  static Value NilOf(const Type* t);                             // nil list, map, reference or func
  static Value MakeFunc(const Type* funcType, FuncFn fn);

  // --- Inspection ---------------------------------------------------------------------------
  bool valid() const { return type_ != nullptr; }
  explicit operator bool() const = delete;
  Kind kind() const { return type_ ? type_->kind() : Kind::Invalid; }
  const Type* type() const { return type_; }
  bool addressable() const { return flags_ & kAddressable; }

  int64_t asInt() const { return data().u_.i; }    // signed kinds
  uint64_t asUint() const { return data().u_.u; }  // unsigned kinds
  double asFloat() const { return data().u_.f; }   // float kinds
  bool asBool() const { return data().u_.b; }      // Bool
  std::string_view asString() const {              // string kinds
    const Value& d = data();
    return {d.u_.s, d.len_};
  }

  size_t len() const;                     // Array, Slice, Map, String
  Value index(size_t i) const;            // Array, Slice element; String byte (Uint8)
  Value first(size_t n) const;            // Slice, addressable Array, String
  Value slice(size_t i, size_t j) const;  // Slice, addressable Array, String
  bool isNil() const;                     // Slice, Map, Ptr, Interface, Func
  Value elem() const;                     // Ptr target (addressable); Interface content
  // What an interface slot holds, in place (absent for an empty slot). REQUIRES: kind Interface.
  const Value& held() const { return *u_.slot; }
  // The elements of a list of the empty interface (Slice, Array) as they are stored: the values
  // its slots hold, in place, for as long as the list's storage lives. Empty for other lists.
  std::span<const Value> heldElems() const {
    Kind k = kind();
    if ((k != Kind::Slice && k != Kind::Array) || type_->elem()->kind() != Kind::Interface ||
        type_->elem()->hasMethods()) {
      return {};
    }
    const Value& d = data();
    return {d.u_.elems, d.len_};
  }
  // Asks for what element i (Array, Slice, i < len()) designates to be brought into the cache
  // ahead of its use: a hint for loops over large lists, with no effect on any result. A loop
  // that reads one entry of each map asks for fewer lines.
  void prefetchElem(size_t i, int lines = kPrefetchLines) const {
    const Value& e = data().u_.elems[i];
    if (!e.owner_) return;  // a scalar, or nothing to fetch
    // The first lines of a map's table and entries (about ten), a list's elements or a text.
    // Addresses past the storage are only hints: computed as numbers, never dereferenced.
    auto at = reinterpret_cast<uintptr_t>(e.u_.p);
    for (int line = 0; line < lines; ++line) {
      __builtin_prefetch(reinterpret_cast<const void*>(at + 64 * line));
    }
  }
  Value mapIndex(const Value& key) const;      // Invalid when absent
  Value mapIndex(std::string_view key) const;  // string-keyed maps
  Value mapIndex(const StringKey& key) const;  // string-keyed maps
  // The element under key as it is stored, in place (valid while the map's storage lives), or
  // null when absent: for an element type of interface kind, what the slot holds. Reading it
  // makes no value and counts nothing.
  const Value* mapFind(const StringKey& key) const;
  // mapFind for a pass over many maps (a list of pages): where a map shares its key set with the
  // one before, the position found there is taken without comparing keys. `memo` serves one
  // thread, and only while the maps it saw are alive.
  struct KeySetMemo {
    const void* keys = nullptr;
    const Type* type = nullptr;  // of the map: its key type decides the search too
    uint32_t at = 0;             // UINT32_MAX: absent
    uint32_t misses = 0;         // lookups in a key set other than the one before
  };
  const Value* mapFind(const StringKey& key, KeySetMemo& memo) const;
  std::vector<Value> mapKeys() const;  // in insertion order
  Value mapKeyAt(size_t i) const;      // entries in insertion order, i < len()
  Value mapElemAt(size_t i) const;
  Value field(size_t i) const;  // Struct
  Value fieldByIndex(std::span<const uint32_t> path) const;
  BoundMethod methodByName(std::string_view name) const;
  CallResult call(std::span<const Value> args) const;  // Func
  Value addr() const;                                  // addressable values
  // Stores a copy of v in the storage an addressable value designates; false when the value is
  // not addressable, designates frozen storage, or v does not fit its type.
  bool set(const Value& v) const;

  // The held datum as a dynamic value: an interface slot yields what it holds; the result is
  // never addressable and never of kind Interface.
  Value dynamic() const& {
    if (!type_) return {};
    if (type_->kind() == Kind::Interface || (flags_ & (kIndirect | kAddressable))) return *u_.slot;
    return *this;  // slot contents are always direct
  }
  // A temporary that is its own dynamic value passes on as it is.
  Value dynamic() && {
    if (type_ && type_->kind() != Kind::Interface && !(flags_ & (kIndirect | kAddressable))) {
      return std::move(*this);
    }
    return static_cast<const Value&>(*this).dynamic();
  }
  // A copy fit to be stored in a container slot: records and arrays are copied.
  Value storable() const;
  // Identity of the shared storage this value designates (lists, maps, records, arrays), for
  // cycle detection and same-storage tests.
  const void* storageId() const;

  // Truthiness as templates judge it: false for absent, false, zero, nil and empty.
  bool truth() const;

 private:
  friend struct ValueAccess;
  static constexpr uint32_t kAddressable = 1;
  static constexpr uint32_t kIndirect = 2;  // u_.slot designates the value in storage
  static constexpr uint32_t kBorrowed = 4;  // owner_ is frozen storage this value does not count
  // A value stored in a document's arena, kept alive by that document rather than counted; its
  // copies are counted (or borrowed) as any other. Never set outside a document.
  static constexpr uint32_t kInner = 8;
  static constexpr int kPrefetchLines = 12;  // of 64 bytes

  bool counted() const { return owner_ && !(flags_ & (kBorrowed | kInner)); }
  // Takes a share of owner_ after the fields were copied in: a count, or a borrow of frozen
  // storage (a borrowed value's storage is frozen for as long as the value may be used).
  void adopt() {
    if (!owner_) return;
    uint32_t r = owner_->refs;
    if (r & detail::Storage::kFrozen) {
      flags_ |= kBorrowed;
    } else {
      owner_->refs = r + 1;
    }
  }

  const Value& data() const { return (flags_ & kIndirect) ? *u_.slot : *this; }
  Value* findElem(const StringKey& key) const;  // string-keyed maps
  // mapFind for a map whose key set the memo has not seen last.
  const Value* mapFindNew(const StringKey& key, KeySetMemo& memo) const;

  const Type* type_ = nullptr;
  detail::Storage* owner_ = nullptr;
  union U {
    int64_t i;
    uint64_t u;
    double f;
    bool b;
    const char* s;
    Value* slot;
    Value* elems;
    detail::MapTable* map;
    void* p;
  } u_{0};
  uint32_t len_ = 0;
  uint32_t flags_ = 0;
};

static_assert(sizeof(Value) == 32, "Value should stay small");

namespace detail {
struct MapKeys;
// A map's entries: its key set, shared by maps with the same keys, and its elements in the
// order of the keys. Here rather than with the storage so that a memo's hit is read inline.
struct MapTable {
  static constexpr uint32_t kAbsent = UINT32_MAX;
  const MapKeys* keys = nullptr;
  Value* elems = nullptr;
  uint32_t size() const;
  // The element under key (of hash h), or null.
  Value* find(const Value& key, size_t h) const;
  Value* find(const Value& key) const;
};
}  // namespace detail

inline const Value* Value::mapFind(const StringKey& key, KeySetMemo& memo) const {
  const detail::MapTable* m = data().u_.map;
  if (m && m->keys == memo.keys && type_ == memo.type) {
    return memo.at == detail::MapTable::kAbsent ? nullptr : m->elems + memo.at;
  }
  return mapFindNew(key, memo);
}

// Up to two results of a call: a value, or a value and an error, or two values.
struct CallResult {
  Value first;
  Value second;
  uint8_t count = 0;
  static CallResult None() { return {}; }
  static CallResult One(Value v) { return {std::move(v), Value(), 1}; }
  static CallResult Two(Value a, Value b) { return {std::move(a), std::move(b), 2}; }
};

// A method found on a value, bound to its receiver.
struct BoundMethod {
  const MethodInfo* info = nullptr;
  Value receiver;
  bool found() const { return info != nullptr; }
  CallResult call(std::span<const Value> args) const;
};

// The error value: absent (success) or one message text. Must be looked at: a function that
// returns one may fail.
class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message) : msg_(std::move(message)) {}
  bool ok() const { return !msg_.has_value(); }
  explicit operator bool() const { return msg_.has_value(); }  // true when there is an error
  // The message; empty when there is no error.
  const std::string& message() const;
  // The error as a dynamic value of the error type (absent when ok).
  Value toValue() const;
  // The error carried by a dynamic value whose type satisfies the error interface.
  static Error FromValue(const Value& v);
  // Equal when both are absent, or both carry the same message (so an error can be compared
  // with a named one such as `flags::ErrHelp`).
  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::optional<std::string> msg_;
};

// A value or an error; made implicitly from either (`return v;`, `return Error("...")`), or from
// both where a function returns what it has together with its error.
template <class T> struct [[nodiscard]] Result {
  T value{};
  Error err;

  Result() = default;
  Result(T v) : value(std::move(v)) {}    // NOLINT: implicit by design
  Result(Error e) : err(std::move(e)) {}  // NOLINT: implicit by design
  Result(T v, Error e) : value(std::move(v)), err(std::move(e)) {}
  bool ok() const { return err.ok(); }
};

// Builds a list of a given list type, element by element, without copying the list each time.
class ListBuilder {
 public:
  explicit ListBuilder(const Type* sliceType, size_t reserve = 0);
  ~ListBuilder();
  ListBuilder(const ListBuilder&) = delete;
  ListBuilder& operator=(const ListBuilder&) = delete;
  const Type* elemType() const;
  // The value must be assignable to the element type (or the element type is an interface).
  void push(const Value& v);
  // Pushes from[i] for each i of positions, in their order (a selection or an ordering of a
  // list's elements), with the room for all of them made at once.
  void pushEach(std::span<const Value> from, std::span<const uint32_t> positions);
  size_t size() const;
  Value finish();  // a present list (empty when nothing was pushed)

 private:
  struct Impl;
  Impl* impl_;
};

class MapBuilder {
 public:
  explicit MapBuilder(const Type* mapType);
  ~MapBuilder();
  MapBuilder(const MapBuilder&) = delete;
  MapBuilder& operator=(const MapBuilder&) = delete;
  void set(const Value& key, const Value& elem);  // a later key replaces an earlier one
  void reserve(size_t entries);                   // room for that many entries
  Value finish();  // the map built so far; the builder starts a new, empty one

 private:
  void start();
  const Type* type_;
  Value map_;  // absent until the first entry or finish
};

// A present list of the given list type holding copies of the values.
Value MakeList(const Type* sliceType, std::span<const Value> elems);
Value MakeArray(const Type* arrayType, std::span<const Value> elems);
// A record of a record type from its field values, in declared order.
Value MakeRecord(const Type* recordType, std::span<const Value> fields);
// A reference to a new storage cell holding a copy of v.
Value NewRef(const Value& v);
// A reference to a new zero value of type t.
Value New(const Type* t);
Value Zero(const Type* t);
Value Append(const Value& list, const Value& v);

bool DeepEqual(const Value& a, const Value& b);

// The order in which maps are printed and ranged over: numbers by value, strings by bytes, false
// before true; keys of other kinds keep their insertion order.
bool KeyLess(const Value& a, const Value& b);
// The entry positions of a map (for mapKeyAt/mapElemAt) in KeyLess order.
std::vector<size_t> SortedKeyOrder(const Value& map);

// A data tree made shareable: from construction to destruction, any number of threads may read
// the tree and every value reached from it at once, without locks and without writing to it
// (reference counts of frozen storage are not touched; `set` refuses frozen storage).
//
//   value::Frozen site = value::Freeze(std::move(data));
//   // ... threads execute templates with site.value() as their data ...
//
// Values read from a frozen tree borrow it: they must not be used after the Frozen is destroyed
// (join the readers first). Other handles to the tree's storage stay valid, and the tree is
// released when the last Frozen and the last such handle go.
// Freezing and destroying are not concurrent with readers of the tree, nor with each other.
class Frozen {
 public:
  Frozen() = default;
  ~Frozen();
  Frozen(Frozen&& o) noexcept;
  Frozen& operator=(Frozen&& o) noexcept;
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;
  const Value& value() const { return root_; }

 private:
  friend Frozen Freeze(Value v);
  void thaw();
  Value root_;
  std::vector<detail::Storage*> held_;
};
[[nodiscard]] Frozen Freeze(Value v);

// indirect: follows references and interface slots without methods. Returns the value reached and
// whether a nil reference or empty slot stopped the walk.
std::pair<Value, bool> IndirectSlow(const Value& v);
// indirect in place, where it follows only slots of the empty interface: the value reached, in
// the storage it lives in; null where a reference, a nil or a method-bearing slot needs Indirect.
[[gnu::always_inline]] inline const Value* IndirectInPlace(const Value& v) {
  const Value* p = &v;
  while (p->kind() == Kind::Interface) {
    if (!p->held().valid() || p->type()->hasMethods()) return nullptr;
    p = &p->held();
  }
  return p->kind() == Kind::Ptr ? nullptr : p;
}
// The map a member name is read from in place, for the receiver data files give: reached through
// slots of the empty interface only, a map without methods whose keys are of type string or the
// empty interface. Null for any other receiver, whose member the caller's general rules decide.
// The member itself is then mapFind (the entry as stored) or mapIndex (its slot) of the name.
[[gnu::always_inline]] inline const Value* TextKeyedMap(const Value& v) {
  const Value* in = IndirectInPlace(v);
  if (!in || in->kind() != Kind::Map || in->type()->hasMethods()) return nullptr;
  const Type* key = in->type()->key();
  Kind kk = key->kind();
  return (kk == Kind::String || kk == Kind::Interface) && !key->named() ? in : nullptr;
}
inline std::pair<Value, bool> Indirect(const Value& v) {
  Kind k = v.kind();
  if (k != Kind::Ptr && k != Kind::Interface) return {v, false};
  return IndirectSlow(v);
}
// Indirect through every interface slot, those with methods too: what a template acts on (range,
// output, the built-ins). The walk stops at a nil reference or an empty slot, reported as nil.
std::pair<Value, bool> IndirectAllSlow(const Value& v);
inline std::pair<Value, bool> IndirectAll(const Value& v) {
  Kind k = v.kind();
  if (k != Kind::Ptr && k != Kind::Interface) return {v, false};
  return IndirectAllSlow(v);
}

}  // namespace folio::value
