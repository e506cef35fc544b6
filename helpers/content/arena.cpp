/*
 * Gives cmark-gfm memory cut from big blocks that are released together when the Arena dies, so
 * freeing one piece does nothing. The single callback table reaches its arena through a
 * thread-local pointer, so an Arena::Use must be live on the same thread whenever the parser
 * allocates. A header before each piece records its size and kind, from which reallocation decides
 * whether to grow in place or copy.
 */
#include "helpers/content/detail/arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace folio::helpers::detail {

namespace {

constexpr std::size_t kAlign = 16;
constexpr std::size_t kHeader = 16;  // the allocation's size, and whether it is large
constexpr std::size_t kBlock = 256 << 10;
constexpr std::size_t kLarge = kBlock / 4;

thread_local Arena* current = nullptr;

struct Header {
  std::size_t size;
  std::size_t large;
};
Header* headerOf(void* p) { return reinterpret_cast<Header*>(static_cast<char*>(p) - kHeader); }
// Rounds up to a multiple of 16, so 17 becomes 32 and the next header stays aligned.
std::size_t rounded(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// As cmark-gfm's own allocator does: the parser has no way to report it.
[[noreturn]] void outOfMemory() {
  std::fputs("cmark-gfm: out of memory\n", stderr);
  std::abort();
}

void* arenaCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / 2 / size) outOfMemory();
  void* p = current->allocate(count * size);
  std::memset(p, 0, count * size);
  return p;
}
void* arenaRealloc(void* p, std::size_t n) { return current->reallocate(p, n); }
void arenaFree(void*) {}

cmark_mem kMem = {arenaCalloc, arenaRealloc, arenaFree};

}  // namespace

Arena::~Arena() {
  for (Block& b : blocks_) std::free(b.data);
  for (char* p : large_) std::free(p);
}

cmark_mem* Arena::allocator() { return &kMem; }

// Uses nest, and must end in reverse order for the outer arena to come back.
Arena::Use::Use(Arena& a) : previous_(current) { current = &a; }
Arena::Use::~Use() { current = previous_; }

void* Arena::fresh(std::size_t n) {
  if (n >= kLarge) {
    char* raw = static_cast<char*>(std::malloc(kHeader + n));
    if (!raw) outOfMemory();
    large_.push_back(raw);
    auto* h = reinterpret_cast<Header*>(raw);
    h->size = n;
    h->large = large_.size();  // its index + 1
    return raw + kHeader;
  }
  const std::size_t need = kHeader + rounded(n);
  // A new block always fits the request, as n is below 64 KiB here; the old block's tail stays
  // unused.
  if (blocks_.empty() || used_ + need > blocks_.back().size) {
    char* data = static_cast<char*>(std::malloc(kBlock));
    if (!data) outOfMemory();
    blocks_.push_back({data, kBlock});
    used_ = 0;
  }
  char* raw = blocks_.back().data + used_;
  used_ += need;
  auto* h = reinterpret_cast<Header*>(raw);
  h->size = n;
  h->large = 0;
  last_ = raw + kHeader;
  return last_;
}

void* Arena::allocate(std::size_t n) { return fresh(n == 0 ? 1 : n); }

void* Arena::reallocate(void* p, std::size_t n) {
  if (!p) return allocate(n);
  Header* h = headerOf(p);
  if (h->large) {
    std::size_t index = h->large - 1;
    // The memory may move, so large_ must take the new pointer or the destructor would free a
    // stale one.
    char* raw = static_cast<char*>(std::realloc(large_[index], kHeader + n));
    if (!raw) outOfMemory();
    large_[index] = raw;
    reinterpret_cast<Header*>(raw)->size = n;
    return raw + kHeader;
  }
  if (n <= h->size) {
    h->size = n;
    return p;
  }
  // The latest allocation grows in place while its block has room.
  if (p == last_ && n < kLarge) {
    // Large allocations leave last_ and used_ alone, so p still ends the newest block. With start
    // 16 and n 40, used_ becomes 64.
    std::size_t start = static_cast<std::size_t>(static_cast<char*>(p) - blocks_.back().data);
    if (start + rounded(n) <= blocks_.back().size) {
      used_ = start + rounded(n);
      h->size = n;
      return p;
    }
  }
  void* q = fresh(n);
  std::memcpy(q, p, h->size);
  return q;
}

}  // namespace folio::helpers::detail
