// The build's hooks into its cache (site/incremental.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/registry.h"
#include "site/detail/layouts.h"
#include "site/detail/load.h"
#include "site/detail/write.h"
#include "site/incremental.h"

namespace folio::site::detail {

// LoadPages (with the code highlighted when the settings ask for it), taking every page whose
// file is unchanged since the last build from the cache.
std::vector<std::unique_ptr<Page>> LoadPagesCached(
    BuildCache& cache, const std::string& source, const Sources& sources, const Settings& settings,
    const config::Registry& reg, const LoadOptions& options, std::vector<std::string>& errors,
    std::vector<std::string>& warnings, const std::function<void(size_t)>& tick);

// The cached layouts when their files are those of `fresh` (and their parsed sets with them),
// else `fresh`, kept for the next build.
Layouts& CachedLayouts(BuildCache& cache, Layouts fresh);

// Around the writing of `jobs` into `dest`: before any is written, BeginOutputs; then, on any
// thread, OutputUnchanged(i, job) says whether job i's file already holds its bytes (true only
// after a build that wrote them), and OutputDone(i, ok) tells whether the file now holds them;
// after the last, EndOutputs, with whether the files no job names were removed.
void BeginOutputs(BuildCache& cache, const std::string& dest, const std::vector<WriteJob>& jobs);
bool OutputUnchanged(BuildCache& cache, size_t i, const WriteJob& job);
void OutputDone(BuildCache& cache, size_t i, bool ok);
void EndOutputs(BuildCache& cache, bool staleRemoved);

}  // namespace folio::site::detail
