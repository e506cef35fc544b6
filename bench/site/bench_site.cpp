// folio build over the synthetic blog: a clean build, a build without changes, and a clean build
// on 1 to 8 threads, at 1,000 and 10,000 posts (100,000 with FOLIO_BENCH_SITE_LARGE=1, which
// needs about 1.5 GB of disk). Peak memory is the process's high-water mark after the run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "bench/site/gen_blog.h"
#include "config/registry.h"
#include "site/site.h"

namespace {

namespace fs = std::filesystem;

// Writes the blog on the first request for a size and hands out the same directory afterwards. The
// returned reference stays good as more sizes are added, because std::map does not move its
// elements.
const std::string& SiteOf(int posts) {
  static std::map<int, std::string> made;
  auto it = made.find(posts);
  if (it != made.end()) return it->second;
  std::string dir =
      (fs::temp_directory_path() / ("folio-bench-blog-" + std::to_string(posts))).string();
  // Clears what an earlier process left there, since WriteBlog only overwrites and old output
  // would remain.
  fs::remove_all(dir);
  folio::bench::WriteBlog(dir, posts);
  return made[posts] = dir;
}

folio::site::Report BuildOnce(const std::string& dir, int jobs) {
  // Each build reads its settings into a new registry, so that cost is part of the timing. Options
  // holds a bare pointer to it, and reg must live until Build returns.
  auto reg = folio::config::New();
  if (folio::value::Error e = folio::site::ReadSettings(*reg, dir)) std::abort();
  folio::site::Options o;
  o.source = dir;
  o.settings = reg.get();
  o.jobs = jobs;
  return folio::site::Build(o);
}

double PeakMB() {
  rusage u{};
  // Linux gives ru_maxrss in kilobytes. The mark never falls, so a small run after a large one
  // still shows the larger peak.
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void Report(benchmark::State& state, const folio::site::Report& r) {
  if (!r.ok()) state.SkipWithError(r.errors.front().c_str());
  state.counters["pages"] = static_cast<double>(r.pages);
  state.counters["written"] = static_cast<double>(r.written);
  state.counters["peak_MB"] = PeakMB();
}

void Clean(benchmark::State& state) {
  const std::string& dir = SiteOf(static_cast<int>(state.range(0)));
  int jobs = static_cast<int>(state.range(1));
  folio::site::Report r;
  for (auto _ : state) {
    state.PauseTiming();
    // Removed with the clock stopped, so each timed build starts without output but does not pay
    // for the deletion.
    fs::remove_all(fs::path(dir) / "public");
    state.ResumeTiming();
    r = BuildOnce(dir, jobs);
  }
  Report(state, r);
}

void Unchanged(benchmark::State& state) {
  const std::string& dir = SiteOf(static_cast<int>(state.range(0)));
  // This untimed build brings the output up to date first. The 8 jobs are fixed here and must
  // agree with the thread argument that Sizes registers, which this function does not read.
  folio::site::Report r = BuildOnce(dir, 8);
  for (auto _ : state) r = BuildOnce(dir, 8);
  Report(state, r);
}

void Sizes(benchmark::internal::Benchmark* b, bool scaling) {
  std::vector<int64_t> sizes{1000, 10000};
  // Only the presence of the variable counts: a value of 0 also adds the large size.
  if (std::getenv("FOLIO_BENCH_SITE_LARGE")) sizes.push_back(100000);
  for (int64_t n : sizes) {
    if (scaling) {
      for (int64_t j : {1, 2, 4, 8}) b->Args({n, j});
    } else {
      b->Args({n, 8});
    }
  }
  // Wall time is used because the work of other threads would not show in the main thread's CPU
  // time.
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Clean)
    ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, true); })
    ->ArgNames({"posts", "j"});
BENCHMARK(Unchanged)
    ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, false); })
    ->ArgNames({"posts", "j"});

}  // namespace
