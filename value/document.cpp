#include "value/document.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

#include "value/storage.h"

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
    if (d.valid() && !d.type()->assignableTo(slotType)) {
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

DocumentBuilder::DocumentBuilder() : doc_(new DocStorage()) { detail::Retain(doc_); }

DocumentBuilder::~DocumentBuilder() { detail::Release(doc_); }

Value DocumentBuilder::String(std::string_view s) {
  if (s.size() > UINT32_MAX) throw std::length_error("string too long for a value");
  if (s.empty()) return Value::MakeString("");
  char* bytes = static_cast<char*>(doc_->alloc(s.size(), 1));
  std::memcpy(bytes, s.data(), s.size());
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

Value DocumentBuilder::Map(const Type* mapType, std::span<const Value> keysAndElems) {
  size_t n = keysAndElems.size() / 2;
  if (n > UINT32_MAX) throw std::length_error("map too large for a value");
  auto* table = new (doc_->alloc(sizeof(detail::MapTable))) detail::MapTable();
  if (n > 0) {
    table->entries =
        static_cast<detail::MapEntry*>(doc_->alloc(n * sizeof(detail::MapEntry)));
    table->nslots = static_cast<uint32_t>(detail::MapTable::SlotsFor(n));
    if (table->nslots) {
      table->slots = static_cast<uint32_t*>(doc_->alloc(table->nslots * sizeof(uint32_t)));
      std::memset(table->slots, 0, table->nslots * sizeof(uint32_t));
    }
  }
  for (size_t i = 0; i < n; ++i) {
    Value k = stored(mapType->key(), keysAndElems[2 * i], "map key");
    Value e = stored(mapType->elem(), keysAndElems[2 * i + 1], "map element");
    size_t h = detail::KeyHash(k);
    if (detail::MapEntry* old = table->find(k, h)) {
      place(doc_, &old->elem, e);  // the value it replaces is kept alive by the document
      continue;
    }
    auto* at = new (table->entries + table->size) detail::MapEntry();
    place(doc_, &at->key, k);
    place(doc_, &at->elem, e);
    at->hash = h;
    ++table->size;
    if (table->nslots) table->place(table->size - 1);
  }
  Value v = VA::make(mapType, doc_, 0, 0);
  VA::u(v).map = table;
  return v;
}

}  // namespace folio::value
