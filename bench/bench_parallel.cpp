// Parallel site rendering: 10,000 pages, each rendered on its own by a page template that calls a
// base layout and two partials, over one frozen site-data tree shared by every thread. Reports
// pages per second for 1 thread and more; the goal is at least 0.8 x N speed-up up to 8 threads.
#include <benchmark/benchmark.h>

#include <thread>

#include "tests/concurrency/site_fixture.h"

namespace {

using namespace folio;

constexpr size_t kPages = 10000;

const testsite::Site& site() {
  static const testsite::Site s = [] {
    testsite::Site made = testsite::Make(kPages);
    std::string warm;
    (void)testsite::Render(made, 0, warm);  // the analysis is not part of the measure
    return made;
  }();
  return s;
}

// Each iteration renders all 10,000 pages once, split over the benchmark's threads.
void BM_RenderSite(benchmark::State& state) {
  const testsite::Site& s = site();
  size_t threads = static_cast<size_t>(state.threads());
  size_t me = static_cast<size_t>(state.thread_index());
  std::string out;
  size_t pages = 0;
  for (auto _ : state) {
    for (size_t i = me; i < kPages; i += threads) {
      out.clear();
      if (value::Error e = testsite::Render(s, i, out)) {
        state.SkipWithError(e.message().c_str());
        return;
      }
      benchmark::DoNotOptimize(out.data());
      ++pages;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(pages));
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

void threadCounts(benchmark::internal::Benchmark* b) {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int n : {1, 2, 4, 8}) {
    if (n <= cores) b->Threads(n);
  }
  if (cores > 8) b->Threads(cores);
}
BENCHMARK(BM_RenderSite)->Apply(threadCounts)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
