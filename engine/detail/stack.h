// Internal: the stack left to the calling thread, so that deep recursion (templates calling
// templates, nested blocks, nested analysis) ends with an error instead of overflowing, whatever
// stack size the thread was started with.
#pragma once

#include <cstdint>

namespace folio::engine::detail {

// The lowest stack address recursion may reach on the calling thread: its stack's end plus
// headroom for the calls made between two checks. Computed once per thread.
uintptr_t StackFloor();

// True when the caller's frame lies below `floor`.
inline bool StackExhausted(uintptr_t floor) {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor;
}

}  // namespace folio::engine::detail
