// Internal storage blocks behind values. Not part of the public interface.
#pragma once

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/hash.h"
#include "value/bytes.h"
#include "value/value.h"

namespace folio::value {

// Private constructor helper: fills a value field by field.
struct ValueAccess {
  // Writes v into an arena slot of a document as a value the document keeps alive.
  static void placeInner(Value* slot, const Value& v) {
    new (slot) Value();
    slot->type_ = v.type_;
    slot->owner_ = v.owner_;
    slot->u_ = v.u_;
    slot->len_ = v.len_;
    slot->flags_ = (v.flags_ & Value::kBorrowed) | (v.owner_ ? Value::kInner : 0);
  }
  static Value make(const Type* t, detail::Storage* owner, uint32_t len, uint32_t flags) {
    Value v;
    v.type_ = t;
    v.owner_ = owner;
    v.len_ = len;
    v.flags_ = flags;
    v.adopt();
    return v;
  }
  static Value slotRef(const Type* t, detail::Storage* owner, Value* slot, bool addressable) {
    Value v = make(t, owner, 0, Value::kIndirect | (addressable ? Value::kAddressable : 0));
    v.u_.slot = slot;
    return v;
  }
  static Value::U& u(Value& v) { return v.u_; }
  static const Value::U& u(const Value& v) { return v.u_; }
  static detail::Storage* owner(const Value& v) { return v.owner_; }
  static uint32_t len(const Value& v) { return v.len_; }
  static const Value& data(const Value& v) { return v.data(); }
  static bool indirect(const Value& v) { return v.flags_ & Value::kIndirect; }
};
using VA = ValueAccess;

}  // namespace folio::value

namespace folio::value::detail {

// The bytes follow the block in the same allocation: one allocation per string, none wasted.
struct StrStorage final : Storage {
  static StrStorage* Make(std::string_view s) {
    void* mem = ::operator new(sizeof(StrStorage) + s.size());
    auto* st = new (mem) StrStorage();
    if (!s.empty()) std::memcpy(st->bytes(), s.data(), s.size());
    return st;
  }
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
  // Blocks are made by Make only, so they are freed as the raw allocation they are.
  static void operator delete(void* p) { ::operator delete(p); }

 private:
  StrStorage() = default;
};

// Elements of a list or an array, or the fields of a record.
struct ElemsStorage final : Storage {
  std::vector<Value> elems;
};

// The target of a reference made to a fresh value.
struct CellStorage final : Storage {
  explicit CellStorage(Value value) : v(std::move(value)) {}
  Value v;
};

struct FuncStorage final : Storage {
  explicit FuncStorage(FuncFn f) : fn(std::move(f)) {}
  FuncFn fn;
};

// A key of a map with its KeyHash, which is compared before the key itself.
struct MapKey {
  Value key;
  size_t hash = 0;
};

size_t KeyHash(const Value& key);
bool KeyEqual(const Value& a, const Value& b);
// KeyHash of a string key of type t, from the hash of its text (text::Hash).
size_t StringKeyHash(const Type* t, size_t textHash);

// The keys of a map in insertion order. Small sets are searched by comparing the stored hashes;
// larger ones through an open-addressing index of key positions. Maps of a document with the same
// keys in the same order share one set (the pages of a list usually share their layout), so a map
// of the document costs its elements alone. The arrays belong to whoever made the set: a
// MapStorage, or a document.
struct MapKeys {
  static constexpr uint32_t kNone = UINT32_MAX;
  MapKey* keys = nullptr;
  uint32_t size = 0;
  uint32_t nslots = 0;        // a power of two, or 0 for a small set
  uint32_t* slots = nullptr;  // key position + 1; 0 is empty

  static constexpr size_t kLinear = 8;
  // Slots for a set of n keys (0 when it is searched linearly).
  static size_t SlotsFor(size_t n) {
    if (n <= kLinear) return 0;
    size_t s = 16;
    while (s < n * 4) s *= 2;
    return s;
  }

  // The position of key (of hash h), or kNone.
  uint32_t find(const Value& key, size_t h) const {
    return find(h, [&](const MapKey& e) { return e.hash == h && KeyEqual(e.key, key); });
  }

  // find for a key of string kind `t` with the given text and hash, without making the key.
  // `hint` is where the key was found last time (maps of one document tend to share their layout);
  // it is tried first and updated on a miss.
  [[gnu::always_inline]] uint32_t findText(size_t h, const Type* t, std::string_view text,
                                           std::atomic<uint32_t>& hint) const {
    auto same = [&](const MapKey& e) __attribute__((always_inline)) {
      return e.hash == h && e.key.type() == t && SameBytes(e.key.asString(), text);
    };
    uint32_t guess = hint.load(std::memory_order_relaxed);
    if (guess < size && same(keys[guess])) return guess;
    uint32_t found = find(h, same);
    if (found != kNone) hint.store(found, std::memory_order_relaxed);
    return found;
  }

  // The position of the key of hash h that `same` accepts: by the stored hashes in a small set,
  // through the index in a larger one.
  template <class Same> [[gnu::always_inline]] uint32_t find(size_t h, Same same) const {
    if (nslots == 0) {
      for (uint32_t i = 0; i < size; ++i) {
        if (same(keys[i])) return i;
      }
      return kNone;
    }
    size_t mask = nslots - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      uint32_t s = slots[at];
      if (s == 0) return kNone;
      if (same(keys[s - 1])) return s - 1;
    }
  }

  // Puts key i (already in keys) into the index.
  void place(uint32_t i) {
    size_t mask = nslots - 1;
    size_t at = keys[i].hash & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = i + 1;
  }
};

// A map: its key set and its elements, elems[i] under keys->keys[i]. Values designate elements
// by address, so a map must not grow once values have been read from it (builders finish first).
// In a document the elements follow the table in the same block.
// MapTable is declared in value.h, where a memo's lookup is inlined.
inline uint32_t MapTable::size() const { return keys->size; }
inline Value* MapTable::find(const Value& key, size_t h) const {
  uint32_t i = keys->find(key, h);
  return i == MapKeys::kNone ? nullptr : elems + i;
}
inline Value* MapTable::find(const Value& key) const { return find(key, KeyHash(key)); }
static_assert(MapTable::kAbsent == MapKeys::kNone);

// A map that owns its table, grown by MapBuilder.
struct MapStorage final : Storage {
  MapTable table;
  MapKeys keys;
  std::vector<MapKey> ownKeys;
  std::vector<Value> ownElems;
  std::vector<uint32_t> ownSlots;

  MapStorage() { sync(); }

  void reserve(size_t n) {
    ownKeys.reserve(n);
    ownElems.reserve(n);
    sync();
  }

  void insert(Value key, Value elem) {
    size_t h = KeyHash(key);
    if (Value* e = table.find(key, h)) {
      *e = std::move(elem);
      return;
    }
    ownKeys.push_back({std::move(key), h});
    ownElems.push_back(std::move(elem));
    sync();
    if (ownKeys.size() > MapKeys::kLinear && ownKeys.size() * 2 > ownSlots.size()) {
      ownSlots.assign(MapKeys::SlotsFor(ownKeys.size()), 0);
      sync();
      for (uint32_t i = 0; i < ownKeys.size(); ++i) keys.place(i);
    } else if (!ownSlots.empty()) {
      keys.place(static_cast<uint32_t>(ownKeys.size() - 1));
    }
  }

 private:
  void sync() {
    keys.keys = ownKeys.data();
    keys.size = static_cast<uint32_t>(ownKeys.size());
    keys.slots = ownSlots.data();
    keys.nslots = static_cast<uint32_t>(ownSlots.size());
    table.keys = &keys;
    table.elems = ownElems.data();
  }
};

// A whole read-only data tree in one arena: the strings, lists and maps of a document a decoder
// read, laid out one after another and freed together. Values stored in it carry kInner: they do
// not count the document (that would keep it alive forever); copies read out count it as a whole.
// Values of other storage stored in it are held by `kept`. `set` refuses it.
struct DocStorage final : Storage {
  DocStorage() { sealed = true; }
  ~DocStorage() override;
  void* alloc(size_t bytes, size_t align = alignof(Value));
  std::vector<Value> kept;

 private:
  std::vector<char*> chunks_;
  char* at_ = nullptr;
  size_t left_ = 0;
  size_t next_ = 4096;
};

Value ElemsValue(const Type* t, ElemsStorage* s, Value* first, uint32_t n);
Storage* OwnerOf(const Value& v);

}  // namespace folio::value::detail
