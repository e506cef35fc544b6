// Freezing a data tree for readers on many threads.
#include <unordered_set>

#include "value/detail/storage.h"
#include "value/value.h"

namespace folio::value {

using detail::Storage;

Frozen Freeze(Value v) {
  Frozen f;
  std::unordered_set<Storage*> seen;
  std::vector<const Value*> todo{&v};
  auto visit = [&](const Value& x) {
    if (Storage* s = detail::OwnerOf(x); s && !seen.count(s)) todo.push_back(&x);
  };
  // Explicit work list: data may nest deeper than the stack would allow recursion.
  while (!todo.empty()) {
    const Value* x = todo.back();
    todo.pop_back();
    Storage* s = detail::OwnerOf(*x);
    if (!s || !seen.insert(s).second) continue;
    // Storage frozen already is only read: other threads may be reading it now.
    ++s->freezes;
    if (!s->frozen()) s->refs |= Storage::kFrozen;
    f.held_.push_back(s);
    if (auto* e = dynamic_cast<detail::ElemsStorage*>(s)) {
      for (const Value& c : e->elems) visit(c);
    } else if (auto* m = dynamic_cast<detail::MapStorage*>(s)) {
      for (const detail::MapKey& k : m->ownKeys) visit(k.key);
      for (const Value& e : m->ownElems) visit(e);
    } else if (auto* c = dynamic_cast<detail::CellStorage*>(s)) {
      visit(c->v);
    } else if (auto* d = dynamic_cast<detail::DocStorage*>(s)) {
      // Its own values designate it; only what it keeps of other storage leads elsewhere.
      for (const Value& k : d->kept) visit(k);
    }
  }
  f.root_ = std::move(v);
  return f;
}

void Frozen::thaw() {
  for (Storage* s : held_) {
    if (--s->freezes == 0) {
      uint32_t released = s->releasedWhileFrozen.exchange(0, std::memory_order_relaxed);
      // Never zero here: every storage of the tree is still counted by its parent or root_.
      s->refs = (s->refs & ~Storage::kFrozen) - released;
    }
  }
  held_.clear();
  root_ = Value();  // counted again: releases the tree unless other handles remain
}

Frozen::~Frozen() { thaw(); }

Frozen::Frozen(Frozen&& o) noexcept : root_(std::move(o.root_)), held_(std::move(o.held_)) {
  o.held_.clear();
}

Frozen& Frozen::operator=(Frozen&& o) noexcept {
  if (this != &o) {
    thaw();
    root_ = std::move(o.root_);
    held_ = std::move(o.held_);
    o.held_.clear();
  }
  return *this;
}

}  // namespace folio::value
