// Building a static site: content pages, templates, data and static files in a source folder
// become a finished site in a destination folder. The stages run as functions of one another
// (scan, load, assemble, freeze, render, write) and collect every problem instead of stopping at
// the first, so a host program gets the whole list.
//
//   folio::site::Options o;
//   o.source = "mysite";
//   folio::site::Report r = folio::site::Build(o);
//   if (!r.ok()) for (const auto& e : r.errors) std::cerr << e << "\n";
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/registry.h"
#include "value/value.h"

namespace folio::site {

class BuildCache;

struct Options {
  std::string source = ".";
  // Where the site is written; empty: the "publishDir" setting, relative to the source
  // (default "public").
  std::string destination;
  // Read settings from this registry (the site's configuration file, FOLIO_ variables and bound
  // flags); null: the package-level registry, which the content helpers also read.
  config::Registry* settings = nullptr;
  bool drafts = false;  // include pages marked draft
  bool future = false;  // include pages dated after the build's start
  int jobs = 0;         // worker threads; 0: one a core
  // Called now and then from the build's own thread with the phase, the pages done and their
  // total; never from the workers.
  std::function<void(std::string_view phase, size_t done, size_t total)> progress;
  // What the previous build of this site kept (site/incremental.h); null: build everything. A
  // cache serves one build at a time.
  BuildCache* cache = nullptr;
  // Without a cache, a build whose inputs and outputs are those of the last one (as its record
  // in the destination, ".folio-cache", tells) writes nothing; `force` builds all the same.
  bool force = false;
  // The build's time in Unix seconds (what `.Site.BuildTime` gives and what a future date is
  // compared with); unset: the clock's. A fixed time makes a build reproducible.
  std::optional<int64_t> now;
  // The destination is read only by the caller, never while a build runs (a preview server
  // that holds its requests meanwhile): HTML pages are written over the old file in place, not
  // to a new file renamed over it, several times cheaper when thousands change. Other files are
  // still replaced whole. Off: a web server reading the destination never sees half a page.
  bool privateDestination = false;
  // Handed what the build made (its pages and their values) instead of freeing it before Build
  // returns: a process about to exit need not spend the time to free a large site.
  std::function<void(std::shared_ptr<void> tree)> keep;
};

struct Report {
  // One text per failure: "content/blog/a.md:3:7: ..." for content, the template position and
  // the page for rendering. A failed page is not written.
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  size_t pages = 0;     // HTML pages written or kept (content, lists, terms, 404)
  size_t files = 0;     // every file of the build: pages, feeds, redirects, static files
  size_t written = 0;   // files whose bytes changed
  size_t rendered = 0;  // outputs executed; with a cache, only those an edit reached
  size_t removed = 0;   // files of an earlier build no longer produced
  size_t sections = 0;
  std::vector<std::pair<std::string, size_t>> taxonomies;  // name, number of terms
  std::string destination;                                 // as it was given or configured
  double seconds = 0;
  // Seconds each stage took: "scan", "load", "assemble", "freeze", "plan", "render" (and
  // write), "write" (the manifest and removals).
  std::vector<std::pair<std::string, double>> stages;
  // Whether the destination was found up to date and nothing was done, and why the build was
  // skipped or ran: "nothing changed since the last build", "content/blog/a.md changed".
  bool skipped = false;
  std::string reason;
  bool ok() const { return errors.empty(); }
};

// Reads the configuration file of the site ("site.toml", "site.yaml", "site.yml" or
// "site.json" in `source`) into `settings`, with FOLIO_ environment variables over it. A file
// that does not parse is an error naming FILE:LINE:COLUMN; no file is no error.
value::Error ReadSettings(config::Registry& settings, const std::string& source);

Report Build(const Options& options);

// "built 1,000 pages (8 sections, 50 tags) into public/ in 0.08 s"
std::string Summary(const Report& report);

}  // namespace folio::site
