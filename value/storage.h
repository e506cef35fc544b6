// Internal storage blocks behind values. Not part of the public interface.
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "value/value.h"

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

struct MapEntry {
  Value key;
  Value elem;
  size_t hash = 0;  // KeyHash(key), compared before the key itself
};

size_t KeyHash(const Value& key);
bool KeyEqual(const Value& a, const Value& b);
// KeyHash of a string key of type t, from the hash of its text.
size_t TextHash(std::string_view text);
size_t StringKeyHash(const Type* t, size_t textHash);

// Entries keep insertion order in one vector. Small maps are searched by comparing the entries' stored hashes;
// larger ones through an open-addressing index of entry positions. Values designate entries by
// address, so a map must not grow once values have been read from it (builders finish first).
struct MapStorage final : Storage {
  std::vector<MapEntry> entries;
  std::vector<uint32_t> slots;  // entry position + 1; 0 is empty; size a power of two or 0

  static constexpr size_t kLinear = 8;

  MapEntry* find(const Value& key) { return find(key, KeyHash(key)); }
  MapEntry* find(const Value& key, size_t h) {
    if (slots.empty()) {
      for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].hash == h && KeyEqual(entries[i].key, key)) return &entries[i];
      }
      return nullptr;
    }
    size_t mask = slots.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      uint32_t s = slots[at];
      if (s == 0) return nullptr;
      if (entries[s - 1].hash == h && KeyEqual(entries[s - 1].key, key)) return &entries[s - 1];
    }
  }

  // find for a key of string kind `t` with the given text and hash, without making the key.
  MapEntry* findText(size_t h, const Type* t, std::string_view text) {
    auto same = [&](const MapEntry& e) {
      return e.hash == h && e.key.type() == t && e.key.asString() == text;
    };
    if (slots.empty()) {
      for (MapEntry& e : entries) {
        if (same(e)) return &e;
      }
      return nullptr;
    }
    size_t mask = slots.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      uint32_t s = slots[at];
      if (s == 0) return nullptr;
      if (same(entries[s - 1])) return &entries[s - 1];
    }
  }

  void insert(Value key, Value elem) {
    size_t h = KeyHash(key);
    if (MapEntry* e = find(key, h)) {
      e->elem = std::move(elem);
      return;
    }
    entries.push_back({std::move(key), std::move(elem), h});
    if (entries.size() > kLinear && entries.size() * 2 > slots.size()) {
      rehash();
    } else if (!slots.empty()) {
      place(static_cast<uint32_t>(entries.size() - 1));
    }
  }

 private:
  void place(uint32_t i) {
    size_t mask = slots.size() - 1;
    size_t at = entries[i].hash & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = i + 1;
  }
  void rehash() {
    size_t n = 16;
    while (n < entries.size() * 4) n *= 2;
    slots.assign(n, 0);
    for (uint32_t i = 0; i < entries.size(); ++i) place(i);
  }
};

const Value& DataOf(const Value& v);
Value SlotRef(const Type* t, Storage* owner, Value* slot, bool addressable);
Value ElemsValue(const Type* t, ElemsStorage* s, Value* first, uint32_t n);
Storage* OwnerOf(const Value& v);
Value* ElemsOf(const Value& v);

}  // namespace folio::value::detail
