// Internal storage blocks behind values. Not part of the public interface.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "value/value.h"

namespace folio::value::detail {

struct StrStorage final : Storage {
  explicit StrStorage(std::string_view s) : text(s) {}
  std::string text;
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
};

size_t KeyHash(const Value& key);
bool KeyEqual(const Value& a, const Value& b);

// Entries keep insertion order; a deque keeps their addresses stable while the map grows.
struct MapStorage final : Storage {
  struct Hash {
    size_t operator()(const Value* v) const { return KeyHash(*v); }
  };
  struct Eq {
    bool operator()(const Value* a, const Value* b) const { return KeyEqual(*a, *b); }
  };
  std::deque<MapEntry> entries;
  std::unordered_map<const Value*, uint32_t, Hash, Eq> index;

  MapEntry* find(const Value& key) {
    auto it = index.find(&key);
    return it == index.end() ? nullptr : &entries[it->second];
  }
  void insert(Value key, Value elem) {
    if (MapEntry* e = find(key)) {
      e->elem = std::move(elem);
      return;
    }
    entries.push_back({std::move(key), std::move(elem)});
    index.emplace(&entries.back().key, static_cast<uint32_t>(entries.size() - 1));
  }
};

const Value& DataOf(const Value& v);
Value SlotRef(const Type* t, Storage* owner, Value* slot, bool addressable);
Value ElemsValue(const Type* t, ElemsStorage* s, Value* first, uint32_t n);
Storage* OwnerOf(const Value& v);
Value* ElemsOf(const Value& v);

}  // namespace folio::value::detail
