// A per-rendering memory arena for cmark-gfm: the parser's many small allocations are carved
// from large blocks and all released at once when the rendering ends. Internal.
#pragma once

#include <cmark-gfm.h>

#include <cstddef>
#include <vector>

namespace folio::helpers::detail {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // The allocator to hand to cmark_parser_new_with_mem. cmark's allocator carries no context, so
  // it reaches the arena of this thread: valid while a Use of this arena is alive on it.
  static cmark_mem* allocator();

  // Makes this arena the current thread's for its lifetime.
  class Use {
   public:
    explicit Use(Arena& a);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    Arena* previous_;
  };

  void* allocate(std::size_t n);
  void* reallocate(void* p, std::size_t n);

 private:
  struct Block {
    char* data;
    std::size_t size;
  };
  void* fresh(std::size_t n);
  std::vector<Block> blocks_;  // small allocations: blocks_.back() is being filled
  std::vector<char*> large_;   // allocations of their own, freed at the end
  std::size_t used_ = 0;       // in blocks_.back()
  char* last_ = nullptr;       // the latest small allocation, which may grow in place
};

}  // namespace folio::helpers::detail
