#include "value/document.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "value/detail/storage.h"

namespace folio::value {

namespace detail {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMaxBlock = 4 * kHugePage;

// Blocks of a large document are whole huge pages where the system offers them: a document of
// 100 MB then takes 50 page faults rather than 25,000.
char* newBlock(size_t size) {
  void* p = nullptr;
  if (size >= kHugePage && size % kHugePage == 0) {
    p = std::aligned_alloc(kHugePage, size);
#ifdef MADV_HUGEPAGE
    if (p) ::madvise(p, size, MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(size);
  }
  if (!p) throw std::bad_alloc();
  return static_cast<char*>(p);
}

}  // namespace

DocStorage::~DocStorage() {
  for (char* c : chunks_) std::free(c);
}

void* DocStorage::alloc(size_t bytes, size_t align) {
  size_t pad = (align - reinterpret_cast<uintptr_t>(at_) % align) % align;
  if (bytes + pad > left_) {
    // Blocks grow with the document, so that a large one needs few of them; a request larger than
    // a block gets a block of its own.
    size_t size = std::max(bytes, next_);
    char* c = newBlock(size);
    chunks_.push_back(c);
    if (size > next_) return c;  // a block of its own: the current one stays in use
    at_ = c;
    left_ = size;
    next_ = std::min(next_ * 2, kMaxBlock);
    pad = 0;  // blocks from malloc are aligned for anything
  }
  at_ += pad;
  left_ -= pad;
  void* p = at_;
  at_ += bytes;
  left_ -= bytes;
  return p;
}

}  // namespace detail

namespace {

using detail::DocStorage;

// Stores v (already in its stored form) into the slot: the document keeps it alive, by being its
// storage or through `kept`.
void place(DocStorage* doc, Value* slot, const Value& v) {
  detail::Storage* owner = detail::OwnerOf(v);
  if (owner && owner != doc) doc->kept.push_back(v);
  VA::placeInner(slot, v);
}

Value stored(const Type* slotType, const Value& v, const char* what) {
  if (slotType->kind() == Kind::Interface) {
    Value d = v.dynamic();
    // Every value fits the empty interface, the usual slot of decoded data.
    if (d.valid() && slotType->numMethods() > 0 && !d.type()->assignableTo(slotType)) {
      throw std::logic_error(std::string(what) + " of type " + slotType->name() + " cannot hold " +
                             d.type()->name());
    }
    return d;
  }
  if (v.type() != slotType) {
    throw std::logic_error(std::string(what) + " of type " + slotType->name() + " cannot hold " +
                           (v.valid() ? v.type()->name() : std::string("<nil>")));
  }
  return v.storable();
}

}  // namespace

// The short texts stored so far, by content: an open-addressing table of their places in the
// arena. Shared texts also keep lookups fast: the keys every map of a document compares against
// stay in the cache.
struct DocumentBuilder::Texts {
  static constexpr size_t kShort = 16;  // longer texts are rarely repeated
  static constexpr size_t kMax = 8192;  // a document of all-different texts stops adding here
  // A text of up to 16 bytes as two words, zero-padded: compared without reading the arena.
  struct Words {
    uint64_t a = 0, b = 0;
    explicit Words(std::string_view s) {
      std::memcpy(&a, s.data(), std::min<size_t>(s.size(), 8));
      if (s.size() > 8) std::memcpy(&b, s.data() + 8, s.size() - 8);
    }
    Words() = default;
    bool operator==(const Words&) const = default;
  };
  struct Slot {
    Words words;
    const char* bytes = nullptr;
    uint32_t len = 0;
    uint32_t hash = 0;
  };
  std::vector<Slot> slots = std::vector<Slot>(1024);
  size_t used = 0;

  static uint32_t hash(const Words& w, size_t len) {
    uint64_t h = (w.a * 0x9E3779B97F4A7C15ULL) ^ ((w.b + len) * 0xC2B2AE3D27D4EB4FULL);
    return static_cast<uint32_t>(h ^ (h >> 29));
  }
  Slot* find(const Words& w, size_t len, uint32_t h) {
    size_t mask = slots.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      Slot& e = slots[at];
      if (!e.bytes || (e.hash == h && e.len == len && e.words == w)) return &e;
    }
  }
  void add(Slot* at, const Words& w, const char* bytes, size_t len, uint32_t h) {
    if (used >= kMax) return;
    *at = {w, bytes, static_cast<uint32_t>(len), h};
    if (++used * 2 > slots.size()) {
      std::vector<Slot> old(slots.size() * 2);
      old.swap(slots);
      for (const Slot& e : old) {
        if (e.bytes) *find(e.words, e.len, e.hash) = e;
      }
    }
  }
};

DocumentBuilder::DocumentBuilder()
    : doc_(new DocStorage()),
      texts_(std::make_unique<Texts>()),
      shapes_(std::make_unique<Shapes>()) {
  detail::Retain(doc_);
}

DocumentBuilder::~DocumentBuilder() { detail::Release(doc_); }

Value DocumentBuilder::String(std::string_view s) {
  if (s.size() > UINT32_MAX) throw std::length_error("string too long for a value");
  if (s.empty()) return Value::MakeString("");
  Texts::Slot* slot = nullptr;
  Texts::Words words;
  uint32_t h = 0;
  const char* bytes = nullptr;
  if (s.size() <= Texts::kShort) {
    words = Texts::Words(s);
    h = Texts::hash(words, s.size());
    slot = texts_->find(words, s.size(), h);
    bytes = slot->bytes;
  }
  if (!bytes) {
    char* copy = static_cast<char*>(doc_->alloc(s.size(), 1));
    std::memcpy(copy, s.data(), s.size());
    bytes = copy;
    if (slot) texts_->add(slot, words, bytes, s.size(), h);
  }
  Value v = VA::make(types::String(), doc_, static_cast<uint32_t>(s.size()), 0);
  VA::u(v).s = bytes;
  return v;
}

Value DocumentBuilder::List(const Type* sliceType, std::span<const Value> elems) {
  if (elems.size() > UINT32_MAX) throw std::length_error("list too long for a value");
  Value* slots = nullptr;
  if (!elems.empty()) {
    slots = static_cast<Value*>(doc_->alloc(elems.size() * sizeof(Value)));
    for (size_t i = 0; i < elems.size(); ++i) {
      place(doc_, slots + i, stored(sliceType->elem(), elems[i], "list"));
    }
  }
  Value v = VA::make(sliceType, doc_, static_cast<uint32_t>(elems.size()), 0);
  VA::u(v).elems = slots;
  return v;
}

namespace {

// The key set of every empty map: nothing to find, nothing to free.
const detail::MapKeys kNoKeys;

}  // namespace

// The key sets made so far, by the hash of their keys in order, and the room where a map's keys
// and elements are gathered (duplicates resolved) before it is laid out. Only sets of text keys
// are shared: those compare equal exactly when they print the same.
struct DocumentBuilder::Shapes {
  static constexpr size_t kMax = 4096;  // a document of ever-new layouts stops adding here
  struct Slot {
    const detail::MapKeys* keys = nullptr;
    size_t hash = 0;
  };
  std::vector<Slot> slots = std::vector<Slot>(256);
  size_t used = 0;
  std::vector<detail::MapKey> keys;
  std::vector<Value> elems;
  std::vector<uint32_t> index;

  static bool sameKeys(const detail::MapKeys& a, const std::vector<detail::MapKey>& b) {
    if (a.size != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
      const Value& x = a.keys[i].key;
      const Value& y = b[i].key;
      if (a.keys[i].hash != b[i].hash || x.type() != y.type() ||
          !SameBytes(x.asString(), y.asString())) {
        return false;
      }
    }
    return true;
  }
  Slot* find(size_t h) {
    size_t mask = slots.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      Slot& e = slots[at];
      if (!e.keys || (e.hash == h && sameKeys(*e.keys, keys))) return &e;
    }
  }
  void add(Slot* at, const detail::MapKeys* ks, size_t h) {
    if (used >= kMax) return;
    *at = {ks, h};
    if (++used * 2 > slots.size()) {
      std::vector<Slot> old(slots.size() * 2);
      old.swap(slots);
      size_t mask = slots.size() - 1;
      for (const Slot& e : old) {
        if (!e.keys) continue;
        size_t i = e.hash & mask;
        while (slots[i].keys) i = (i + 1) & mask;
        slots[i] = e;
      }
    }
  }
};

Value DocumentBuilder::Map(const Type* mapType, std::span<const Value> keysAndElems) {
  if (keysAndElems.size() % 2 != 0) throw std::logic_error("map of keys without elements");
  size_t n = keysAndElems.size() / 2;
  if (n > UINT32_MAX) throw std::length_error("map too large for a value");
  Shapes& sh = *shapes_;
  sh.keys.clear();
  sh.elems.clear();
  sh.keys.reserve(n);
  sh.elems.reserve(n);
  // The keys gathered so far, searched as the map will search them.
  detail::MapKeys gathered;
  gathered.keys = sh.keys.data();
  gathered.nslots = static_cast<uint32_t>(detail::MapKeys::SlotsFor(n));
  if (gathered.nslots) {
    sh.index.assign(gathered.nslots, 0);
    gathered.slots = sh.index.data();
  }
  bool texts = true;
  size_t shapeHash = n;
  for (size_t i = 0; i < n; ++i) {
    Value k = stored(mapType->key(), keysAndElems[2 * i], "map key");
    Value e = stored(mapType->elem(), keysAndElems[2 * i + 1], "map element");
    size_t h = detail::KeyHash(k);
    uint32_t old = gathered.find(k, h);
    if (old != detail::MapKeys::kNone) {
      sh.elems[old] = std::move(e);  // a later key replaces an earlier one and keeps its place
      continue;
    }
    texts = texts && k.kind() == Kind::String;
    shapeHash = (shapeHash ^ h) * 0x9E3779B97F4A7C15ULL;
    sh.keys.push_back({std::move(k), h});
    sh.elems.push_back(std::move(e));
    ++gathered.size;
    if (gathered.nslots) gathered.place(gathered.size - 1);
  }
  size_t m = sh.keys.size();
  const detail::MapKeys* keys = &kNoKeys;
  if (m > 0) {
    Shapes::Slot* shape = texts ? sh.find(shapeHash) : nullptr;
    keys = shape ? shape->keys : nullptr;
    if (!keys) {
      auto* made = new (doc_->alloc(sizeof(detail::MapKeys))) detail::MapKeys();
      made->keys = static_cast<detail::MapKey*>(doc_->alloc(m * sizeof(detail::MapKey)));
      for (size_t i = 0; i < m; ++i) {
        auto* at = new (made->keys + i) detail::MapKey();
        place(doc_, &at->key, sh.keys[i].key);
        at->hash = sh.keys[i].hash;
      }
      made->size = static_cast<uint32_t>(m);
      // Duplicates only ever shrink a map, so the index gathered is sized for it still.
      made->nslots = gathered.nslots;
      if (made->nslots) {
        made->slots = static_cast<uint32_t*>(doc_->alloc(made->nslots * sizeof(uint32_t)));
        std::memcpy(made->slots, gathered.slots, made->nslots * sizeof(uint32_t));
      }
      if (shape) sh.add(shape, made, shapeHash);
      keys = made;
    }
  }
  auto* table = new (doc_->alloc(sizeof(detail::MapTable) + m * sizeof(Value))) detail::MapTable();
  table->keys = keys;
  if (m > 0) {
    table->elems = reinterpret_cast<Value*>(table + 1);
    for (size_t i = 0; i < m; ++i) place(doc_, table->elems + i, sh.elems[i]);
  }
  sh.keys.clear();
  sh.elems.clear();
  Value v = VA::make(mapType, doc_, 0, 0);
  VA::u(v).map = table;
  return v;
}

}  // namespace folio::value
