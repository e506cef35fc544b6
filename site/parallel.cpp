/*
 * Runs work for each index below n on a pool of threads, while the calling thread waits and
 * reports progress through tick. Threads draw indices from a shared counter, so slow items do not
 * hold up the rest, and the call returns only when all are joined.
 */
#include "site/detail/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace folio::site::detail {

void ParallelFor(size_t n, int jobs, const std::function<void(size_t, int)>& work,
                 const std::function<void(size_t)>& tick) {
  if (n == 0) return;
  // Never more threads than items: 8 jobs for 3 items start 3.
  size_t threads = std::clamp<size_t>(jobs < 1 ? 1 : static_cast<size_t>(jobs), 1, n);
  if (threads == 1 && !tick) {
    for (size_t i = 0; i < n; ++i) work(i, 0);
    return;
  }
  std::atomic<size_t> next{0}, done{0};
  std::mutex m;
  std::condition_variable cv;
  size_t running = threads;
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
        work(i, static_cast<int>(t));
        done.fetch_add(1, std::memory_order_relaxed);
      }
      std::lock_guard<std::mutex> lock(m);
      if (--running == 0) cv.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(m);
    while (running > 0) {
      cv.wait_for(lock, std::chrono::milliseconds(100));
      if (tick && running > 0) {
        // The lock is released during tick so that finishing threads are not held up by it.
        lock.unlock();
        tick(done.load(std::memory_order_relaxed));
        lock.lock();
      }
    }
  }
  for (std::thread& th : pool) th.join();
  if (tick) tick(n);
}

}  // namespace folio::site::detail
