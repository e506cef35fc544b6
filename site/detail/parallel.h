// Running a stage's work on worker threads.
#pragma once

#include <cstddef>
#include <functional>

namespace folio::site::detail {

// Calls work(i, worker) for every i below n on `jobs` threads (worker: 0 to jobs-1), handing
// out indexes in order. The calling thread waits, and calls tick(done) about ten times a
// second while it does. Returns when every call has returned.
void ParallelFor(size_t n, int jobs, const std::function<void(size_t i, int worker)>& work,
                 const std::function<void(size_t done)>& tick = {});

}  // namespace folio::site::detail
