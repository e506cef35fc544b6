#include "engine/detail/stack.h"

#include <pthread.h>

#include <algorithm>

namespace folio::engine::detail {

namespace {

// Enough for the deepest chain of calls between two checks (a function, the formatter at its own
// depth limit, an escaper), also under the sanitizers' larger frames.
constexpr uintptr_t kHeadroom = 256 * 1024;

uintptr_t computeFloor() {
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  pthread_attr_t attr;
  void* base = nullptr;
  size_t size = 0;
  bool known = pthread_getattr_np(pthread_self(), &attr) == 0;
  if (known) {
    known = pthread_attr_getstack(&attr, &base, &size) == 0 && size > 0;
    pthread_attr_destroy(&attr);
  }
  if (!known) return here > 2 * kHeadroom ? here - 2 * kHeadroom : 0;  // assume little
  uintptr_t low = reinterpret_cast<uintptr_t>(base);
  // Small stacks keep half of what they have for the calls between checks.
  return low + std::min<uintptr_t>(kHeadroom, size / 2);
}

}  // namespace

uintptr_t StackFloor() {
  thread_local uintptr_t floor = 0;
  if (floor == 0) floor = computeFloor();
  return floor;
}

}  // namespace folio::engine::detail
