// The build's hooks into its cache (site/incremental.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/registry.h"
#include "site/detail/layouts.h"
#include "site/detail/load.h"
#include "site/detail/records.h"
#include "site/detail/write.h"
#include "site/incremental.h"
#include "site/site.h"

namespace folio::site::detail {

// One file the plan renders: a page's pager, a list's feed, or the sitemap.
struct Output {
  const Page* page = nullptr;  // null for the sitemap
  int pager = 1;
  const Layout* layout = nullptr;
  size_t job = 0;  // its write job
  bool feed = false;
};

// The tree and plan of the last build that had no error, with what each output read: an edit
// that moves no page is applied to them instead of building again.
struct Kept {
  std::unique_ptr<Site> site;
  std::string key;  // LoadKey of its settings and flags
  std::string dest;
  Settings settings;
  Sources sources;
  std::vector<WriteJob> writes;  // without their bytes
  std::vector<Output> outputs;
  std::vector<Reads> reads;                          // by output
  std::unordered_map<std::string, size_t> copyFrom;  // a copied file (absolute) -> its job
  Report report;                                     // its counts
};

// The state kept for updates, or null.
Kept* KeptOf(BuildCache& cache);
void Keep(BuildCache& cache, std::unique_ptr<Kept> kept);
void DropKept(BuildCache& cache);
// The source files the caller says changed since the last build; empty when it did not say.
std::optional<std::vector<std::string>> TakeChanged(BuildCache& cache);

// Everything a loaded page depends on besides its file: the settings and the build's flags.
std::string LoadKey(const Settings& settings, const config::Registry& reg,
                    const LoadOptions& options, const std::string& source);

// LoadPages (with the code highlighted when the settings ask for it), taking every page whose
// file is unchanged since the last build from the cache.
std::vector<std::unique_ptr<Page>> LoadPagesCached(
    BuildCache& cache, const std::string& source, const Sources& sources, const Settings& settings,
    const config::Registry& reg, const LoadOptions& options, std::vector<std::string>& errors,
    std::vector<std::string>& warnings, const std::function<void(size_t)>& tick);

// Reads content/REL again when its stamp changed. `moved` tells whether anything but its text
// and free fields differs from the page the cache held (it is true when there was none); null
// when the file is unchanged, left out or failed (errors and warnings are appended).
struct Reloaded {
  std::unique_ptr<Page> page;
  bool unchanged = false, moved = false;
};
Reloaded ReloadPage(BuildCache& cache, const std::string& source, const std::string& rel,
                    const Sources& sources, const Settings& settings, const LoadOptions& options,
                    std::vector<std::string>& errors, std::vector<std::string>& warnings);

// The cached layouts when their files are those of `fresh` (and their parsed sets with them),
// else `fresh`, kept for the next build.
Layouts& CachedLayouts(BuildCache& cache, Layouts fresh);
// The layouts the last build used, or null.
const Layouts* KeptLayouts(BuildCache& cache);

// What the cache knows of the file a job writes: it holds the job's bytes already (only after a
// build that wrote them), it holds other bytes (the last build wrote bytes of another hash, so
// the file need not be read to tell), or nothing.
enum class Prior { Same, Other, Unknown };

// Around the writing of `jobs` into `dest`: before any is written, BeginOutputs; then, on any
// thread, OutputPrior(i, job) tells what job i's file holds, and OutputDone(i, ok) tells whether
// the file now holds the job's bytes;
// after the last, EndOutputs, with whether the files no job names were removed. With `some`,
// the jobs are a few of the destination's files, and the others stay as they are.
void BeginOutputs(BuildCache& cache, const std::string& dest, const std::vector<WriteJob>& jobs,
                  bool some = false);
Prior OutputPrior(BuildCache& cache, size_t i, const WriteJob& job);
void OutputDone(BuildCache& cache, size_t i, bool ok);
void EndOutputs(BuildCache& cache, bool staleRemoved);

}  // namespace folio::site::detail

namespace folio::site::detail {

// The destination's record of the last build that had no error and whose outputs read no clock:
// what it read (every input's stamp, the settings, the flags, this program) and what it wrote.
// A build of the same inputs into an untouched destination then has nothing to do.
inline constexpr const char* kRecordFile = ".folio-cache";

// One line for each input of a build, in a fixed order.
std::vector<std::string> BuildInputs(const std::string& source, const std::string& dest,
                                     const Sources& sources, const Settings& settings,
                                     const config::Registry& reg, const LoadOptions& options,
                                     uint64_t templates);

// Empty when the record in `dest` has these inputs, its outputs are as it wrote them and no page
// it left out has come due (then `report` holds its counts and warnings); else why not.
std::string CheckRecord(const std::string& dest, const std::vector<std::string>& inputs,
                        int64_t now, int jobs, Report& report);

// Writes the record of a build; `due` is the earliest date of a page left out for being in the
// future, or -1.
void WriteRecord(const std::string& dest, const std::vector<std::string>& inputs, int64_t due,
                 const std::vector<WriteJob>& writes, const Report& report, int jobs);
void RemoveRecord(const std::string& dest);

}  // namespace folio::site::detail
