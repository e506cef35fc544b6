/*
 * Lets a build skip work whose inputs have not changed, in two ways. Within one process, the cache
 * keeps loaded pages, layouts and what each output holds; pages and copied files are compared by
 * stamp, generated bytes by size and hash. Across processes, a text record in the destination
 * lists a build's inputs and outputs, and CheckRecord compares it with fresh lines from
 * BuildInputs. Output tracking needs a fixed order: BeginOutputs, then OutputPrior and OutputDone
 * for the jobs, then EndOutputs, which updates the cache for the next build.
 */
#include "site/incremental.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "folio/version.h"
#include "site/detail/highlight.h"
#include "site/detail/incremental.h"
#include "site/detail/parallel.h"
#include "value/format.h"

namespace folio::site {

namespace {

// A file as it was read: an editor's save changes at least one of these (a rename over the old
// file makes a new inode even within the same nanosecond and size).
struct Stamp {
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtime = 0;
  bool operator==(const Stamp&) const = default;
};

// Gives no value when stat fails, so callers can tell a file that cannot be examined from one that
// changed.
std::optional<Stamp> StampOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
  return Stamp{st.st_ino, st.st_size,
               static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// What an output file holds: the size and hash of the bytes written, or for a copied file the
// stamp of its source.
struct Held {
  // Generated bytes leave the stamp at its zeros, and a copied file leaves size and hash at zero,
  // so one comparison of all the fields serves both cases.
  uint64_t size = 0, hash = 0;
  Stamp from;
  bool operator==(const Held&) const = default;
};

}  // namespace

struct BuildCache::Impl {
  // Everything a loaded page depends on besides its file: the settings and the build's flags.
  std::string key;
  struct Loaded {
    Stamp stamp;
    detail::Page page;  // as loading left it, before assembling
  };
  std::unordered_map<std::string, Loaded> pages;  // by path relative to content/

  // Replaced only when a template file differs, so that layouts already made from the same files
  // are used again.
  std::optional<detail::Layouts> layouts;

  // The folder that the entries of outputs describe; they mean nothing for another one.
  std::string dest;
  std::unordered_map<std::string, Held> outputs;  // by path relative to the destination
  // The build under way: each job's bytes (written by its own worker) and whether they landed.
  const std::vector<detail::WriteJob>* jobs = nullptr;
  std::vector<Held> pending;
  // Bytes rather than vector<bool>, whose packed bits could not be written by several workers at
  // once without a race.
  std::vector<char> done;
  // True when the jobs are only part of the site's outputs, so that a path without a job says
  // nothing about its file.
  bool some = false;
  std::vector<std::string> changed;

  std::unique_ptr<detail::Kept> kept;
  // No value means that no list was given, which differs from a given list that is empty.
  std::optional<std::vector<std::string>> sourcesChanged;
};

BuildCache::BuildCache() : impl_(std::make_unique<Impl>()) {}
BuildCache::~BuildCache() = default;
// Assigning a new Impl also destroys the kept layouts and data, so pointers and references
// obtained from this cache before are no longer valid.
void BuildCache::Clear() { *impl_ = Impl(); }
void BuildCache::SourcesChanged(std::vector<std::string> paths) {
  impl_->sourcesChanged = std::move(paths);
}
const std::vector<std::string>& BuildCache::changed() const { return impl_->changed; }

namespace detail {

// BuildCache names this type its friend, which gives the functions of this namespace their way to
// the private Impl.
struct CacheAccess {
  using Impl = BuildCache::Impl;
  static Impl& Of(BuildCache& c) { return *c.impl_; }
};

// The cache stays the owner: the pointer is good until Keep, DropKept or Clear, and is null when
// nothing is kept.
Kept* KeptOf(BuildCache& cache) { return CacheAccess::Of(cache).kept.get(); }
void Keep(BuildCache& cache, std::unique_ptr<Kept> kept) {
  CacheAccess::Of(cache).kept = std::move(kept);
}
void DropKept(BuildCache& cache) { CacheAccess::Of(cache).kept.reset(); }
// Taking the list also empties the slot, so a list serves one build and the next one without a new
// call compares every file.
std::optional<std::vector<std::string>> TakeChanged(BuildCache& cache) {
  return std::exchange(CacheAccess::Of(cache).sourcesChanged, std::nullopt);
}

namespace {

// Drops the folders and the last extension: "blog/post.en.md" gives "post.en". A name whose only
// dot comes first, such as ".draft", is kept whole.
std::string_view StemOf(std::string_view rel) {
  size_t slash = rel.rfind('/');
  std::string_view base = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? base : base.substr(0, dot);
}

}  // namespace

// Two builds with equal keys may share loaded pages. The source folder is part of the key because
// cached pages are stored by relative path and would otherwise be mistaken for those of another
// site.
std::string LoadKey(const Settings& settings, const config::Registry& reg,
                    const LoadOptions& options, const std::string& source) {
  // The content helpers read the package's registry, the site its own: both count.
  std::vector<value::Value> all{reg.AllSettings()};
  if (&reg != &config::Package()) all.push_back(config::Package().AllSettings());
  std::string key = source + "\n" + value::SprintV(all);
  for (const std::string& t : settings.taxonomies) key += "\n" + t;
  key += options.drafts ? "\ndrafts" : "";
  key += options.future ? "\nfuture" : "";
  return key;
}

namespace {

// Whether two loadings of a page give it the same place in the tree: the fields that order,
// name, place or link it. What else a page has (its text, summary, free fields) shows only on
// the outputs that read it.
bool SamePlace(const Page& a, const Page& b) {
  return a.kind == b.kind && a.file == b.file && a.dir == b.dir && a.section == b.section &&
         a.title == b.title && a.date == b.date && a.lastmod == b.lastmod && a.draft == b.draft &&
         a.weight == b.weight && a.slug == b.slug && a.slugFromFile == b.slugFromFile &&
         a.url == b.url && a.layout == b.layout && a.aliases == b.aliases &&
         a.termNames == b.termNames && a.resources == b.resources;
}

}  // namespace

// Returns the pages in the order of sources.content, copying those whose stamp still matches and
// loading the rest through one LoadPages call. byIndex joins the two groups again; a file that
// yields no page leaves a gap that is dropped at the end.
std::vector<std::unique_ptr<Page>> LoadPagesCached(
    BuildCache& cache, const std::string& source, const Sources& sources, const Settings& settings,
    const config::Registry& reg, const LoadOptions& options, std::vector<std::string>& errors,
    std::vector<std::string>& warnings, const std::function<void(size_t)>& tick) {
  CacheAccess::Impl& c = CacheAccess::Of(cache);
  std::string key = LoadKey(settings, reg, options, source);
  // Any difference in settings or flags drops every cached page, as the stamps of the content
  // files cannot show it.
  if (key != c.key) {
    c.pages.clear();
    c.key = std::move(key);
  }
  // Stamps first: a file saved while it is read is read again by the next build.
  size_t n = sources.content.size();
  std::vector<std::optional<Stamp>> stamps(n);
  ParallelFor(n, options.jobs, [&](size_t i, int) {
    // Each call writes its own element of a vector sized beforehand, so the workers need no lock.
    stamps[i] = StampOf(source + "/content/" + sources.content[i]);
  });
  std::vector<std::unique_ptr<Page>> byIndex(n);
  Sources fresh;
  fresh.bundles = sources.bundles;
  std::vector<size_t> freshIndex;
  for (size_t i = 0; i < n; ++i) {
    const std::string& rel = sources.content[i];
    auto it = c.pages.find(rel);
    // A file without a stamp counts as changed and is loaded again.
    if (stamps[i] && it != c.pages.end() && it->second.stamp == *stamps[i]) {
      // Copied on this thread alone: pages may share value storage, whose counts are not atomic.
      byIndex[i] = std::make_unique<Page>(it->second.page);
      std::string_view stem = StemOf(rel);
      size_t slash = rel.rfind('/');
      // Only an index file inside a folder gets its resources anew from the bundles. For
      // "trip/index.md" the lookup is "trip"; an index directly under content/ has no slash and is
      // passed over.
      if (stem == "index" && slash != std::string::npos) {
        // A page folder's files may have come or gone without the page changing.
        auto b = sources.bundles.find(rel.substr(0, slash));
        byIndex[i]->resources = b == sources.bundles.end() ? std::vector<std::string>{} : b->second;
      }
    } else {
      fresh.content.push_back(rel);
      freshIndex.push_back(i);
    }
  }
  // Pages now read are kept unless reading them warned: the warnings come again on every build.
  size_t firstWarning = warnings.size();
  std::vector<std::unique_ptr<Page>> loaded =
      LoadPages(source, fresh, settings, options, errors, warnings, tick);
  if (settings.highlight && !loaded.empty()) {
    std::vector<Page*> ps;
    for (const auto& p : loaded) ps.push_back(p.get());
    // Highlighting comes before the pages are stored, so a cached copy already has its coloured
    // code and is not sent to Python again.
    HighlightCode(ps, {settings.highlightStyle, settings.highlightClasses, options.jobs}, warnings);
  }
  std::unordered_map<std::string, size_t> indexOf;  // "content/REL" -> index in sources.content
  for (size_t i : freshIndex) indexOf.emplace("content/" + sources.content[i], i);
  for (std::unique_ptr<Page>& p : loaded) {
    // Loaded pages can be fewer than the files asked for, so each is matched to its index by file
    // name and not by position.
    size_t i = indexOf.at(p->file);
    bool warned = false;
    for (size_t w = firstWarning; w < warnings.size() && !warned; ++w) {
      // A warning belongs to a page when it starts with the page's file and a colon. Such a page
      // is not cached, so that it is read again and warns again.
      warned = warnings[w].starts_with(p->file + ":");
    }
    const std::string& rel = sources.content[i];
    if (!warned && stamps[i]) {
      // The cache stores a copy, because the page itself goes to the caller, who may change it
      // while assembling the site.
      c.pages.insert_or_assign(rel, CacheAccess::Impl::Loaded{*stamps[i], *p});
    } else {
      c.pages.erase(rel);
    }
    byIndex[i] = std::move(p);
  }
  // Files that went away, or now fail or are left out, are forgotten.
  if (c.pages.size() > n - loaded.size()) {
    std::unordered_map<std::string, CacheAccess::Impl::Loaded> kept;
    for (size_t i = 0; i < n; ++i) {
      auto it = c.pages.find(sources.content[i]);
      // extract moves the map node over, so the pages that stay are not copied.
      if (byIndex[i] && it != c.pages.end()) kept.insert(c.pages.extract(it));
    }
    c.pages = std::move(kept);
  }
  std::vector<std::unique_ptr<Page>> out;
  out.reserve(n);
  for (std::unique_ptr<Page>& p : byIndex) {
    if (p) out.push_back(std::move(p));
  }
  return out;
}

// Has three outcomes: unchanged is set when the stamp still matches, page is filled when the file
// was read again, and neither is set when the file has no stamp or yields no page.
Reloaded ReloadPage(BuildCache& cache, const std::string& source, const std::string& rel,
                    const Sources& sources, const Settings& settings, const LoadOptions& options,
                    std::vector<std::string>& errors, std::vector<std::string>& warnings) {
  CacheAccess::Impl& c = CacheAccess::Of(cache);
  Reloaded r;
  std::optional<Stamp> stamp = StampOf(source + "/content/" + rel);
  auto it = c.pages.find(rel);
  if (stamp && it != c.pages.end() && it->second.stamp == *stamp) {
    r.unchanged = true;
    return r;
  }
  Sources one;
  one.content = {rel};
  // The page's resources may come from the bundles, so they are passed along even for a single
  // file.
  one.bundles = sources.bundles;
  size_t firstWarning = warnings.size();
  std::vector<std::unique_ptr<Page>> loaded =
      LoadPages(source, one, settings, options, errors, warnings, {});
  if (loaded.empty() || !stamp) return r;
  if (settings.highlight) {
    std::vector<Page*> ps{loaded[0].get()};
    HighlightCode(ps, {settings.highlightStyle, settings.highlightClasses, 1}, warnings);
  }
  r.page = std::move(loaded[0]);
  // This must come before the store below, which overwrites the old page it is compared with. A
  // page not cached before counts as moved, since there is nothing to compare.
  r.moved = it == c.pages.end() || !SamePlace(it->second.page, *r.page);
  // Only this page was read, so any new warning is enough to keep it out of the cache.
  if (warnings.size() == firstWarning) {
    c.pages.insert_or_assign(rel, CacheAccess::Impl::Loaded{*stamp, *r.page});
  } else {
    c.pages.erase(rel);
  }
  return r;
}

// Keeps the old object when the files are the same and drops the fresh one, which saves parsing
// again. When they differ the old object is destroyed, and with it every layout pointer it gave
// out.
Layouts& CachedLayouts(BuildCache& cache, Layouts fresh) {
  CacheAccess::Impl& c = CacheAccess::Of(cache);
  if (!c.layouts || !c.layouts->SameFiles(fresh)) c.layouts.emplace(std::move(fresh));
  return *c.layouts;
}

const Layouts* KeptLayouts(BuildCache& cache) {
  CacheAccess::Impl& c = CacheAccess::Of(cache);
  return c.layouts ? &*c.layouts : nullptr;
}

// Only the address of jobs is kept, so the vector must stay alive and unchanged until EndOutputs.
// A new destination drops what is known of the outputs, as their paths are relative to the old
// one.
void BeginOutputs(BuildCache& cache, const std::string& dest, const std::vector<WriteJob>& jobs,
                  bool some) {
  CacheAccess::Impl& c = CacheAccess::Of(cache);
  c.some = some;
  if (dest != c.dest) {
    c.outputs.clear();
    c.dest = dest;
  }
  c.jobs = &jobs;
  // Sized here once, so that workers can fill their own slots without the vectors moving.
  c.pending.assign(jobs.size(), Held{});
  c.done.assign(jobs.size(), 0);
}

// Tells what is known of the file now at the job's path: Same when it already holds this content,
// Other when it surely differs, Unknown when it has to be looked at. It also fills pending[i],
// which EndOutputs later records for a finished job.
Prior OutputPrior(BuildCache& cache, size_t i, const WriteJob& job) {
  CacheAccess::Impl& c = CacheAccess::Of(cache);
  Held& h = c.pending[i];
  if (job.from.empty()) {
    h.size = job.bytes.size();
    h.hash = std::hash<std::string_view>()(job.bytes);
  } else {
    std::optional<Stamp> s = StampOf(job.from);
    // A source that cannot be read is never taken for unchanged.
    if (!s) return Prior::Unknown;
    h.from = *s;
  }
  auto it = c.outputs.find(job.path);
  if (it == c.outputs.end()) return Prior::Unknown;
  if (it->second == h) return Prior::Same;
  // Bytes of another hash differ for certain; a copy whose source was only touched may not.
  return job.from.empty() ? Prior::Other : Prior::Unknown;
}

void OutputDone(BuildCache& cache, size_t i, bool ok) { CacheAccess::Of(cache).done[i] = ok; }

// Brings outputs up to date from the jobs' results and collects the changed paths. A finished job
// counts as changed when its content differs from the earlier entry or has none: the same size and
// hash written again is no change.
void EndOutputs(BuildCache& cache, bool staleRemoved) {
  CacheAccess::Impl& c = CacheAccess::Of(cache);
  const std::vector<WriteJob>& jobs = *c.jobs;
  c.changed.clear();
  // In a partial build the entries of paths without a job are left alone, since their files were
  // not part of the work.
  if (c.some) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      const WriteJob& j = jobs[i];
      auto it = c.outputs.find(j.path);
      if (c.done[i]) {
        if (it == c.outputs.end() || !(it->second == c.pending[i])) c.changed.push_back(j.path);
        c.outputs[j.path] = c.pending[i];
      } else if (it != c.outputs.end() && !j.skip) {
        c.outputs.erase(it);
      }
    }
    c.jobs = nullptr;
    return;
  }
  std::unordered_map<std::string, Held> now;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const WriteJob& j = jobs[i];
    auto it = c.outputs.find(j.path);
    if (c.done[i]) {
      now[j.path] = c.pending[i];
      if (it == c.outputs.end() || !(it->second == c.pending[i])) c.changed.push_back(j.path);
    } else if (it != c.outputs.end() && j.skip) {
      now[j.path] = it->second;  // a failed output keeps the file an earlier build wrote
    }
    // A file whose writing failed holds who knows what: forgotten.
    if (it != c.outputs.end()) c.outputs.erase(it);
  }
  // Files no job names stay in place unless they were removed, and so does what they hold.
  if (!staleRemoved) {
    now.merge(c.outputs);
  } else {
    // Those files were removed from the destination, so they count as changes and their entries
    // are not carried over.
    for (const auto& [path, held] : c.outputs) c.changed.push_back(path);
  }
  c.outputs = std::move(now);
  c.jobs = nullptr;
  c.pending.clear();
  c.done.clear();
}

}  // namespace detail
}  // namespace folio::site

namespace folio::site::detail {

namespace {

// Both forms have three words, so a reader can cut a stamp off the end of a line even when the
// name before it contains spaces.
std::string StampText(const std::optional<Stamp>& s) {
  if (!s) return "- - -";
  return std::to_string(s->inode) + " " + std::to_string(s->size) + " " + std::to_string(s->mtime);
}

// Warnings may span lines; the record keeps one a line.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    // Backslashes are doubled so that a backslash followed by n in the text is not read back as a
    // line break.
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Reverses Escape: a backslash and n give a newline, a doubled backslash gives one. A lone
    // backslash at the end is kept.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i] == 'n' ? '\n' : s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::optional<Stamp>> StampsOf(const std::vector<std::string>& paths, int jobs) {
  std::vector<std::optional<Stamp>> out(paths.size());
  ParallelFor(paths.size(), jobs, [&](size_t i, int) { out[i] = StampOf(paths[i]); });
  return out;
}

// CheckRecord wants exactly this first line, so changing it makes it turn down the records written
// before.
constexpr const char* kRecordHeader = "folio build record 1";

}  // namespace

// Lists everything the result depends on, one line for each input. CheckRecord compares line by
// line and stops at the first difference, so the order of the lines decides which reason is given
// and must be the same for the same inputs.
std::vector<std::string> BuildInputs(const std::string& source, const std::string& dest,
                                     const Sources& sources, const Settings& settings,
                                     const config::Registry& reg, const LoadOptions& options,
                                     uint64_t templates) {
  std::vector<std::string> lines;
  // A program built anew may render differently under the same version.
  char exe[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string self = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "";
  lines.push_back("program folio " FOLIO_VERSION " " + StampText(StampOf(self)));
  lines.push_back("destination " + dest);
  // The configuration files first, so that a change to one is told by its name.
  for (const char* ext : {"toml", "yaml", "yml", "json"}) {
    lines.push_back(std::string("file site.") + ext + " " +
                    StampText(StampOf(source + "/site." + ext)));
  }
  std::string key = LoadKey(settings, reg, options, source);
  // A newline inside the key would split this entry over several lines of the record.
  for (char& c : key) c = c == '\n' ? ' ' : c;
  lines.push_back("settings and flags " + key);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    if (std::string_view(*e).starts_with("FOLIO_")) env.push_back(Escape(*e));
  }
  // The order of the environment carries no meaning; sorted, the same variables give the same
  // lines.
  std::sort(env.begin(), env.end());
  for (const std::string& e : env) lines.push_back("environment " + e);
  lines.push_back("templates " + std::to_string(templates));
  std::vector<std::string> names, paths;
  for (const std::string& c : sources.content) {
    names.push_back("content/" + c);
    paths.push_back(source + "/content/" + c);
  }
  for (const auto& [dir, files] : sources.bundles) {
    for (const std::string& f : files) {
      names.push_back("content/" + f);
      paths.push_back(source + "/content/" + f);
    }
  }
  for (const std::string& d : sources.data) {
    names.push_back("data/" + d);
    paths.push_back(source + "/data/" + d);
  }
  for (const Copy& c : sources.copies) {
    // With source "mysite", the path "mysite/static/a.css" is listed as "static/a.css".
    names.push_back(c.from.size() > source.size() ? c.from.substr(source.size() + 1) : c.from);
    paths.push_back(c.from);
  }
  std::vector<std::optional<Stamp>> stamps = StampsOf(paths, options.jobs);
  for (size_t i = 0; i < names.size(); ++i) {
    lines.push_back("file " + names[i] + " " + StampText(stamps[i]));
  }
  return lines;
}

// Returns an empty string when the destination is up to date, and otherwise the reason for a
// build. The report is filled from the record only on success.
std::string CheckRecord(const std::string& dest, const std::vector<std::string>& inputs,
                        int64_t now, int jobs, Report& report) {
  std::ifstream in(dest + "/" + kRecordFile, std::ios::binary);
  if (!in) return "no record of an earlier build in the destination";
  std::string line;
  if (!std::getline(in, line) || line != kRecordHeader) return "the build record is not readable";
  int64_t due = -1;
  if (!std::getline(in, line) || !line.starts_with("due "))
    return "the build record is not readable";
  due = std::strtoll(line.c_str() + 4, nullptr, 10);
  size_t i = 0;
  // Turns a record line into a name for the message. A file line loses its three stamp words, so
  // "file content/a b.md 7 120 99" gives "content/a b.md"; "templates 5" gives "templates".
  auto what = [](const std::string& l) {
    if (!l.starts_with("file "))
      return l.substr(0, l.find(' ')) == "settings" ? std::string("the settings or flags")
                                                    : l.substr(0, l.rfind(' '));
    std::string rest = l.substr(5);
    for (int k = 0; k < 3; ++k) rest = rest.substr(0, rest.rfind(' '));
    return rest;
  };
  while (std::getline(in, line) && line != "outputs") {
    if (i >= inputs.size()) return what(line) + " is gone";
    if (line != inputs[i]) {
      bool file = line.starts_with("file ") && inputs[i].starts_with("file ");
      // Different names at the same position mean that a file came or went. With "content/a.md"
      // recorded and "content/b.md" found, the smaller name is the recorded one, so it is reported
      // as gone; the other way round it is new.
      if (file && what(line) != what(inputs[i])) {
        return what(line) < what(inputs[i]) ? what(line) + " is gone" : what(inputs[i]) + " is new";
      }
      if (line.starts_with("program ")) return "the program changed";
      if (line.starts_with("environment ") || inputs[i].starts_with("environment ")) {
        return "the FOLIO_ environment variables changed";
      }
      return what(inputs[i]) + " changed";
    }
    ++i;
  }
  if (i < inputs.size()) return what(inputs[i]) + " is new";
  // A negative due means that no page waits for a date. Otherwise time alone can call for a build,
  // even with all the inputs unchanged.
  if (due >= 0 && now >= due) return "a page dated in the future has come due";
  std::vector<std::string> paths, stamps;
  // Gathered in a separate report, so that a return further down leaves the caller's untouched.
  Report r;
  r.destination = report.destination;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    std::string rest = line.size() > tag.size() ? line.substr(tag.size() + 1) : "";
    if (tag == "O") {
      size_t sp = rest.rfind(' ');
      // Two more steps to the left find the third space from the end: "css/a b.css 7 120 99"
      // splits into the path "css/a b.css" and the stamp "7 120 99".
      for (int k = 0; k < 2 && sp != std::string::npos; ++k) sp = rest.rfind(' ', sp - 1);
      if (sp == std::string::npos) return "the build record is not readable";
      paths.push_back(rest.substr(0, sp));
      stamps.push_back(rest.substr(sp + 1));
    } else if (tag == "W") {
      r.warnings.push_back(Unescape(rest));
    } else if (tag == "pages") {
      r.pages = std::strtoull(rest.c_str(), nullptr, 10);
    } else if (tag == "sections") {
      r.sections = std::strtoull(rest.c_str(), nullptr, 10);
    } else if (tag == "T") {
      size_t sp = rest.rfind(' ');
      if (sp == std::string::npos) return "the build record is not readable";
      r.taxonomies.emplace_back(rest.substr(0, sp),
                                std::strtoull(rest.c_str() + sp + 1, nullptr, 10));
    }
  }
  std::vector<std::string> abs;
  for (const std::string& p : paths) abs.push_back(dest + "/" + p);
  std::vector<std::optional<Stamp>> now_ = StampsOf(abs, jobs);
  for (size_t k = 0; k < paths.size(); ++k) {
    // WriteRecord stores no output without a stamp, so a file deleted since then, which gives
    // dashes, differs here too.
    if (StampText(now_[k]) != stamps[k]) return paths[k] + " in the destination was changed";
  }
  r.files = paths.size() > 0 ? paths.size() - 1 : 0;  // the manifest is no file of the build
  report.pages = r.pages;
  report.files = r.files;
  report.sections = r.sections;
  report.taxonomies = std::move(r.taxonomies);
  report.warnings = std::move(r.warnings);
  return "";
}

// Call this after the outputs are in place, as it takes their stamps from the disk. If the record
// cannot be completed, the old one is removed, because it would describe an earlier build.
void WriteRecord(const std::string& dest, const std::vector<std::string>& inputs, int64_t due,
                 const std::vector<WriteJob>& writes, const Report& report, int jobs) {
  std::vector<std::string> paths{kManifest};
  for (const WriteJob& w : writes) paths.push_back(w.path);
  std::vector<std::string> abs;
  for (const std::string& p : paths) abs.push_back(dest + "/" + p);
  std::vector<std::optional<Stamp>> stamps = StampsOf(abs, jobs);
  std::string text = std::string(kRecordHeader) + "\ndue " + std::to_string(due) + "\n";
  for (const std::string& l : inputs) text += l + "\n";
  text += "outputs\n";
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!stamps[i]) return RemoveRecord(dest);  // an output that is not there
    text += "O " + paths[i] + " " + StampText(stamps[i]) + "\n";
  }
  text += "pages " + std::to_string(report.pages) + "\n";
  text += "sections " + std::to_string(report.sections) + "\n";
  for (const auto& [name, n] : report.taxonomies) {
    text += "T " + name + " " + std::to_string(n) + "\n";
  }
  for (const std::string& w : report.warnings) text += "W " + Escape(w) + "\n";
  // Written under another name and then renamed, so that a write broken off halfway does not leave
  // a partial record under the real name.
  std::string tmp = dest + "/" + kRecordFile + ".folio-tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first brings out write errors, such as a full disk, while the temporary file can
    // still be dropped.
    if (!out.flush()) {
      std::remove(tmp.c_str());
      return RemoveRecord(dest);
    }
  }
  if (std::rename(tmp.c_str(), (dest + "/" + kRecordFile).c_str()) != 0) {
    std::remove(tmp.c_str());
    RemoveRecord(dest);
  }
}

// Without a record CheckRecord asks for a build. The result of remove is ignored, so a record that
// does not exist is no error.
void RemoveRecord(const std::string& dest) { std::remove((dest + "/" + kRecordFile).c_str()); }

}  // namespace folio::site::detail
