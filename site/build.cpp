/*
 * Builds a site's source folder into a destination folder. Build checks the folders, then either
 * lets Update patch the tree a cache kept from the last build, or scans, loads, assembles and
 * plans everything as write jobs, which workers render and write in parallel. An Output names its
 * job by index in writes, and reads runs parallel to outputs, so these vectors must keep their
 * order once planned. A good build is kept for the next Update, or without a cache leaves a record
 * in the destination that lets a later build stop early.
 */
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/builtins.h"
#include "site/detail/frontmatter.h"
#include "site/detail/highlight.h"
#include "site/detail/incremental.h"
#include "site/detail/layouts.h"
#include "site/detail/load.h"
#include "site/detail/parallel.h"
#include "site/detail/paths.h"
#include "site/detail/records.h"
#include "site/detail/tree.h"
#include "site/detail/write.h"
#include "site/site.h"
#include "tpl/template/init.h"
#include "value/lit.h"

namespace folio::site {

namespace fs = std::filesystem;
using namespace detail;

namespace {

// Budgets of one page's execution: far above any real page, low enough that a runaway template
// fails that page instead of the machine.
engine::Limits PageLimits() {
  engine::Limits l;
  l.maxOutput = uint64_t{256} << 20;
  l.maxSteps = 500'000'000;
  return l;
}

int64_t BuildClock(const Options& o) {
  // A caller-given time replaces the system clock, so a build can be repeated with the same dates.
  return o.now ? *o.now : static_cast<int64_t>(std::time(nullptr));
}

std::string Thousands(size_t n) {
  std::string s = std::to_string(n);
  // Commas go in from the right, so positions still to come stay valid: 1234567 becomes "1234,567"
  // and then "1,234,567".
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

std::string Describe(const Page& p) {
  // Names a page in messages: by its source file if it has one, otherwise by what it was generated
  // for.
  if (!p.file.empty()) return p.file;
  switch (p.kind) {
    case Kind::Term: return "the " + p.section + " term \"" + p.title + "\"";
    case Kind::Terms: return "the list of " + p.section;
    case Kind::Section: return "the section " + p.dir;
    case Kind::Home: return "the home page";
    case Kind::NotFound: return "the 404 page";
    default: return p.relURL;
  }
}

std::string Dir(const std::string& outPath) {
  size_t slash = outPath.rfind('/');
  // Keeps the slash so that callers can append a name: "blog/a/index.html" gives "blog/a/", and
  // "index.html" gives an empty string.
  return slash == std::string::npos ? "" : outPath.substr(0, slash + 1);
}

std::string AliasPage(const std::string& url) {
  // Escaped once up front, as the URL goes into attribute values as well as text.
  std::string u = engine::HTMLEscapeString(url);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<title>" + u +
         "</title>\n<link rel=\"canonical\" href=\"" + u +
         "\">\n<meta charset=\"utf-8\">\n<meta http-equiv=\"refresh\" content=\"0; url=" + u +
         "\">\n</head>\n<body><p>This page has moved to <a href=\"" + u + "\">" + u +
         "</a>.</p></body>\n</html>\n";
}

// The pages an output of p spans; as many as the values made for its pagers.
int Pagers(const Page& p) {
  bool lists = p.kind == Kind::Home || p.kind == Kind::Section || p.kind == Kind::Term ||
               p.kind == Kind::Terms;
  return lists ? p.pagers() : 1;
}

bool Within(const fs::path& inner, const fs::path& outer) {
  // Compares text only, so both paths must already be canonical. Equal paths count as within, and
  // the slash test keeps "/a/site2" from lying within "/a/site".
  std::string i = inner.string(), o = outer.string();
  return i == o || (i.size() > o.size() && i.starts_with(o) && i[o.size()] == '/');
}

// Renders one output into its job's bytes; a failure marks the job skipped.
void RenderOutput(const Site& site, const Output& o, WriteJob& w, const engine::Limits& limits,
                  std::string& failure, std::vector<std::string>& warnings) {
  // An output without a page is given the site. Pagers count from 1, so pager 2 takes
  // pagerValues[1]; a page without pager values is given its own value.
  const value::Value& data = !o.page ? site.self
                                     : (o.pager <= static_cast<int>(o.page->pagerValues.size())
                                            ? o.page->pagerValues[o.pager - 1]
                                            : o.page->v.self);
  std::string who = o.page ? Describe(*o.page) : "the sitemap";
  engine::Diagnostics diag;
  value::Error err = o.layout->set->Execute(w.bytes, o.layout->entry, data, limits, &diag);
  std::string lines;
  for (const logging::Capture::Line& l : diag.lines) {
    // A template function can log an error while Execute itself succeeds. Such lines fail the
    // output as well, and lower levels become warnings.
    if (l.level >= logging::LevelError) {
      lines += "\n    " + l.text;
    } else {
      warnings.push_back(who + ": " + l.text);
    }
  }
  if (err || !lines.empty()) {
    failure = who + " (" + w.path + "): " + (err ? err.message() : "") +
              (err ? "" : "the page's functions reported errors:") + lines;
    // Keeps partly rendered bytes from being written over the file already there.
    w.skip = true;
  }
}

// Whether the last build read `path` (relative to the source), or a file below it.
bool Known(const Kept& k, const std::string& source, const std::string& path) {
  auto within = [](std::string_view file, std::string_view p) {
    return file == p || (file.size() > p.size() && file.starts_with(p) && file[p.size()] == '/');
  };
  // Only content and static files are looked up one by one. Any other path counts as known, so its
  // disappearance leads to a whole build.
  if (!path.starts_with("content/") && !path.starts_with("static/")) return true;
  if (path.starts_with("content/")) {
    // Content paths are kept without the leading "content/", which is 8 characters long.
    std::string_view rel = std::string_view(path).substr(8);
    for (const std::string& c : k.sources.content) {
      if (within(c, rel)) return true;
    }
  }
  // Copies are keyed by absolute source path, unlike the content list.
  std::string abs = source + "/" + path;
  for (const auto& [from, job] : k.copyFrom) {
    if (within(from, abs)) return true;
  }
  return false;
}

// Applies the edits of `changed` (paths relative to the source) to the tree the last build kept,
// rendering again only the outputs that can show them. False, before it changes anything the
// build relies on, when an edit needs the whole build: a new, removed or renamed file, a page
// whose place in the site changed, data, settings, a template that does not parse.
bool Update(BuildCache& cache, const std::vector<std::string>& changed, const Options& options,
            const config::Registry& reg, const Settings& settings, const std::string& source,
            const std::string& dest, int jobs, Report& report) {
  Kept* k = KeptOf(cache);
  // Without a kept tree or a list of paths there is nothing to patch, and the caller runs the
  // whole build.
  if (!k || changed.empty()) return false;
  LoadOptions lo;
  lo.drafts = options.drafts;
  lo.future = options.future;
  lo.jobs = 1;
  lo.now = convert::Time::FromUnix(BuildClock(options));
  // A tree built for another destination, or under other settings or load options, cannot be
  // patched.
  if (k->dest != dest || k->key != LoadKey(settings, reg, lo, source)) return false;

  std::vector<std::string> pages, templates;
  std::vector<size_t> copies;
  const std::string themed = "themes/" + settings.theme + "/templates/";
  for (const std::string& path : changed) {
    std::string abs = source + "/" + path;
    struct stat st;
    if (::stat(abs.c_str(), &st) != 0) {
      // A vanished file matters only if the last build used it, since then its outputs must go as
      // well.
      if (Known(*k, source, path)) return false;
      continue;  // a temporary file that came and went
    }
    if (!S_ISREG(st.st_mode)) return false;
    // Only files the kept site already has count as page edits. A new file under content/ matches
    // none of these branches and ends in the whole build.
    if (path.starts_with("content/") && k->site->byFile.count(path.substr(8))) {
      pages.push_back(path.substr(8));
    } else if (path.starts_with("templates/") ||
               (!settings.theme.empty() && path.starts_with(themed))) {
      templates.push_back(path);
    } else if (auto it = k->copyFrom.find(abs); it != k->copyFrom.end()) {
      copies.push_back(it->second);
    } else {
      return false;
    }
  }

  // Templates: the same files, so every output keeps its template files, parsed again.
  std::optional<Layouts> fresh;
  // Filled in the order of k->outputs, so relaid[i] is the new layout of output i.
  std::vector<const Layout*> relaid;
  const Layouts* old = KeptLayouts(cache);
  if (!old) return false;
  if (!templates.empty()) {
    std::vector<std::string> errs;
    fresh.emplace();
    fresh->Load(source, settings.theme, errs);
    // A template added, removed or renamed could change which layout a page picks, so the set of
    // names must be the same.
    if (!errs.empty() || !fresh->SameNames(*old)) return false;
    // The files were touched but their contents are the same, so no output needs rendering for
    // them.
    if (fresh->SameFiles(*old)) {
      fresh.reset();
      templates.clear();
    }
  }
  // What each layout's new parse changed, from the old layout (alive until the cache takes the
  // new ones) to the new.
  std::map<const Layout*, LayoutChange> changes;
  if (fresh) {
    for (const Output& o : k->outputs) {
      // Chooses as Build's plan does: the sitemap for an output without a page, the feed template
      // for feeds, and the page's own layout otherwise.
      const Layout* l = !o.page  ? fresh->Xml("sitemap.xml")
                        : o.feed ? fresh->Xml("rss.xml")
                                 : fresh->For(*o.page, nullptr);
      if (!l || !l->error.empty()) return false;
      relaid.push_back(l);
      if (!changes.count(o.layout)) changes.emplace(o.layout, Compare(*o.layout, *l));
    }
  }
  // The outputs that ran a template the edit changed: their entry, what it calls, the partials.
  std::vector<char> relaidShows(relaid.size(), 0);
  {
    // Many outputs share a layout and its partials, so each pair of layout and template name is
    // examined once.
    std::map<std::pair<const Layout*, std::string>, bool> memo;
    auto shows = [&](const Layout* l, const LayoutChange& c, const std::string& name) {
      auto [it, first] = memo.try_emplace({l, name}, false);
      if (first) it->second = Shows(*l, name, c);
      return it->second;
    };
    for (size_t i = 0; i < relaid.size(); ++i) {
      const LayoutChange& c = changes.at(k->outputs[i].layout);
      // The names the output was recorded to use when it last ran; they are needed besides the
      // entry, and the search stops at the first one that shows the change.
      const std::vector<std::string>& named = k->reads[i].templates;
      bool show = shows(relaid[i], c, relaid[i]->entry);
      for (size_t t = 0; t < named.size() && !show; ++t) show = shows(relaid[i], c, named[t]);
      relaidShows[i] = show;
    }
  }

  // Pages: read again, and applied only when none moved.
  std::vector<std::pair<Page*, std::unique_ptr<Page>>> edits;
  std::vector<std::string> warnings;
  for (const std::string& rel : pages) {
    std::vector<std::string> errs;
    Reloaded r = ReloadPage(cache, source, rel, k->sources, settings, lo, errs, warnings);
    if (r.unchanged) continue;
    // New pages are collected in edits and not applied yet, so giving up here leaves the kept tree
    // as it was.
    if (!r.page || r.moved || !errs.empty()) return false;
    edits.emplace_back(const_cast<Page*>(k->site->byFile.at(rel)), std::move(r.page));
  }

  // From here on the kept tree changes.
  auto started = std::chrono::steady_clock::now();
  // The fields are replaced inside the existing Page object and the object stays where it is,
  // because outputs, recorded reads and byFile hold pointers to it.
  for (auto& [p, now] : edits) {
    p->params = std::move(now->params);
    p->format = std::move(now->format);
    p->body = std::move(now->body);
    p->bodyLine = now->bodyLine;
    p->frontSummary = std::move(now->frontSummary);
    p->content = std::move(now->content);
    p->summary = std::move(now->summary);
    p->toc = std::move(now->toc);
    p->truncated = now->truncated;
    p->wordCount = now->wordCount;
    // A page without parameters gets an empty map, so its templates see a map and not an invalid
    // value.
    bool own = p->params.valid() && p->params.len() > 0;
    p->v.params = own ? p->params : value::lit::StrMap(value::types::Any(), {});
    FreezeOwn(*p);
  }
  if (fresh) {
    Layouts& now = CachedLayouts(cache, std::move(*fresh));
    (void)now;
    // The old layouts are no longer to be used, so every output is pointed at its new one before
    // rendering starts. The pointers in relaid were taken from fresh, which requires Layouts to
    // keep its Layout objects in place when it is moved.
    for (size_t i = 0; i < k->outputs.size(); ++i) k->outputs[i].layout = relaid[i];
  }
  // Maps a write job to the output that renders it; -1 marks a job with no template to run, such
  // as a copy or an alias page.
  std::vector<int> outputOf(k->writes.size(), -1);
  for (size_t i = 0; i < k->outputs.size(); ++i) outputOf[k->outputs[i].job] = static_cast<int>(i);
  std::vector<size_t> todo(copies);
  for (size_t i = 0; i < k->outputs.size(); ++i) {
    const Output& o = k->outputs[i];
    const Reads& r = k->reads[i];
    bool redo = !relaidShows.empty() && relaidShows[i];
    for (const auto& [p, now] : edits) {
      // An edited page reaches its own outputs, outputs marked many, and outputs whose recorded
      // pages include it. The binary search needs r.pages to be sorted.
      redo = redo || o.page == p || r.many ||
             std::binary_search(r.pages.begin(), r.pages.end(), static_cast<const Page*>(p));
    }
    if (redo) todo.push_back(o.job);
  }
  std::sort(todo.begin(), todo.end());
  // A path listed twice in changed would put its copy here twice, and two workers could then write
  // the same file.
  todo.erase(std::unique(todo.begin(), todo.end()), todo.end());

  std::vector<WriteJob> some(todo.size());
  for (size_t j = 0; j < todo.size(); ++j) {
    some[j].path = k->writes[todo[j]].path;
    some[j].from = k->writes[todo[j]].from;
  }
  std::vector<std::string> failures(some.size());
  std::vector<std::vector<std::string>> renderWarnings(some.size());
  std::vector<Reads> reads(some.size());
  for (Reads& r : reads) r.named = true;
  std::vector<char> written(some.size(), 0);
  engine::Limits limits = PageLimits();
  BeginOutputs(cache, dest, some, true);
  ParallelFor(some.size(), jobs, [&](size_t j, int) {
    WriteJob& w = some[j];
    int o = outputOf[todo[j]];
    if (o >= 0) {
      // Recording is turned on just around the rendering and off again before the worker does
      // anything else.
      RecordReads(&reads[j]);
      RenderOutput(*k->site, k->outputs[static_cast<size_t>(o)], w, limits, failures[j],
                   renderWarnings[j]);
      RecordReads(nullptr);
      reads[j].Finish();
    }
    if (!w.skip) {
      bool c = false;
      Prior prior = OutputPrior(cache, j, w);
      // If the bytes are the same as last time the file is left alone, and c stays false so it is
      // not counted as written.
      std::string err = prior == Prior::Same ? ""
                                             : WriteOne(dest, w, &c, prior != Prior::Other,
                                                        options.privateDestination);
      if (!err.empty()) failures[j] = err;
      OutputDone(cache, j, err.empty());
      written[j] = c;
    }
    std::string().swap(w.bytes);
  });
  EndOutputs(cache, false);
  // Starts from the last whole build's report, so totals such as pages and sections still describe
  // the site; only the counts of work done are reset.
  report = k->report;
  report.written = 0;
  report.rendered = 0;
  for (std::string& w : warnings) report.warnings.push_back(std::move(w));
  for (size_t j = 0; j < some.size(); ++j) {
    if (!failures[j].empty()) report.errors.push_back(std::move(failures[j]));
    for (std::string& w : renderWarnings[j]) report.warnings.push_back(std::move(w));
    report.written += written[j];
    int o = outputOf[todo[j]];
    report.rendered += o >= 0;
    // What an output reads may change with the edit, so the new record replaces the old one and
    // decides what the next edit reaches.
    if (o >= 0) k->reads[static_cast<size_t>(o)] = std::move(reads[j]);
  }
  report.stages = {
      {"update",
       std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()}};
  // A failed output leaves the tree as good as the edits made it, but the next build starts over.
  if (!report.ok()) DropKept(cache);
  return true;
}

}  // namespace

value::Error ReadSettings(config::Registry& reg, const std::string& source) {
  reg.SetEnvPrefix("FOLIO");
  reg.AutomaticEnv();
  reg.SetDefault("PygmentsStyle", value::Value::MakeString("monokai"));
  // The first file found, in the order of the supported extensions, is the only one read. If none
  // exists this is no error, and the defaults and the environment apply.
  for (const std::string& ext : config::SupportedExts) {
    fs::path p = fs::path(source) / ("site." + ext);
    std::error_code ec;
    if (!fs::exists(p, ec)) continue;
    reg.SetConfigFile(p.string());
    value::Error err = reg.TryReadInConfig();
    if (!err) return {};
    // The registry names the file by its whole path; the site names it as the user wrote it.
    std::string m = err.message();
    size_t at = m.find(p.string());
    if (at != std::string::npos) m.replace(at, p.string().size(), "site." + ext);
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    size_t colon = m.find("site." + ext);
    // Cuts off the words before the file name and hands WithCaret the file's text, so the message
    // can show the place in it.
    return value::Error(colon == std::string::npos ? m : WithCaret(m.substr(colon), ss.str()));
  }
  return {};
}

// One page, two sections and three tags built in half a second into "public" give "built 1 page (2
// sections, 3 tags) into public/ in 0.50 s".
std::string Summary(const Report& r) {
  std::string s = "built " + Thousands(r.pages) + (r.pages == 1 ? " page (" : " pages (") +
                  Thousands(r.sections) + (r.sections == 1 ? " section" : " sections");
  for (const auto& [name, n] : r.taxonomies) s += ", " + Thousands(n) + " " + name;
  std::string dest = r.destination;
  if (!dest.ends_with('/')) dest += '/';
  char secs[32];
  std::snprintf(secs, sizeof secs, "%.2f", r.seconds);
  s += ") into " + dest + " in " + secs + " s";
  return s;
}

Report Build(const Options& options) {
  auto started = std::chrono::steady_clock::now();
  Report report;
  // Every return goes through this, so seconds is set on refusals and early exits as well.
  auto finish = [&]() -> Report& {
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
  };
  tpl::Init();
  RegisterRecords();
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of one.
  int jobs = options.jobs > 0 ? options.jobs
                              : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  auto progress = [&](std::string_view phase, size_t total) -> std::function<void(size_t)> {
    // Without a callback an empty function is passed on, which spares the workers a call that does
    // nothing.
    if (!options.progress) return {};
    return [&options, phase, total](size_t done) { options.progress(phase, done, total); };
  };

  config::Registry& reg = options.settings ? *options.settings : config::Package();
  Settings settings = ReadSiteSettings(reg);

  std::error_code ec;
  // Made canonical so that Within can compare the folders as text. The weak form also accepts a
  // destination that does not exist yet.
  fs::path source = fs::weakly_canonical(fs::path(options.source), ec);
  if (ec || !fs::is_directory(source, ec)) {
    report.errors.push_back(options.source + ": no such folder");
    return finish();
  }
  // The report keeps the destination as the user wrote it; dest below is the canonical path used
  // for the work.
  report.destination = !options.destination.empty()
                           ? options.destination
                           : (fs::path(options.source) / settings.publishDir).string();
  if (options.destination.empty() && options.source == ".")
    report.destination = settings.publishDir;
  fs::path dest = fs::weakly_canonical(
      options.destination.empty() ? source / settings.publishDir : fs::path(options.destination),
      ec);
  // A build ends by removing stale files from the destination, so source files lying inside it
  // could be deleted.
  if (Within(source, dest)) {
    report.errors.push_back("the destination " + report.destination +
                            " is or contains the source folder: refused");
    return finish();
  }
  for (const char* sub : {"content", "templates", "static", "data", "themes"}) {
    // Output written into an input folder would be read as input by the next build.
    if (Within(dest, source / sub)) {
      report.errors.push_back("the destination " + report.destination + " lies inside " + sub +
                              "/ of the source: refused");
      return finish();
    }
  }

  std::string destDir = dest.string();
  if (options.cache) {
    std::optional<std::vector<std::string>> changed = TakeChanged(*options.cache);
    // No list of changes, or an edit Update declines, falls through to the whole build.
    if (changed && Update(*options.cache, *changed, options, reg, settings, source.string(),
                          destDir, jobs, report)) {
      return finish();
    }
    // The whole build makes a tree of its own.
    DropKept(*options.cache);
  }

  auto kept = std::make_unique<Site>();  // kept by the cache, for the next build to update
  Site& site = *kept;
  site.source = source.string();
  site.title = settings.title;
  site.baseURL = settings.baseURL;
  site.params =
      settings.params.valid() ? settings.params : value::lit::StrMap(value::types::Any(), {});
  {
    // "https://example.org/docs/" -> origin "https://example.org", path "/docs".
    std::string b = settings.baseURL;
    size_t scheme = b.find("://");
    size_t pathAt = scheme == std::string::npos ? 0 : b.find('/', scheme + 3);
    if (pathAt == std::string::npos) pathAt = b.size();
    site.origin = b.substr(0, pathAt);
    std::string path = b.substr(pathAt);
    while (path.ends_with('/')) path.pop_back();
    value::Result<std::string> clean = CleanURLPath(path);
    site.basePath = clean.ok() && clean.value != "/" ? clean.value : "";
    if (!clean.ok())
      report.errors.push_back("baseURL \"" + b + "\": its path " + clean.err.message());
  }
  site.buildTime = convert::Time::FromUnix(BuildClock(options));

  auto stageStart = std::chrono::steady_clock::now();
  // Called at the end of a stage: it books the time since the previous call under the given name.
  auto stage = [&](const char* name) {
    auto now = std::chrono::steady_clock::now();
    report.stages.emplace_back(name, std::chrono::duration<double>(now - stageStart).count());
    stageStart = now;
  };

  // Scan and load.
  Sources sources = Scan(site.source, report.errors);
  site.data = LoadData(site.source, sources.data, report.errors);
  Layouts loadedLayouts;
  loadedLayouts.Load(site.source, settings.theme, report.errors);
  // Outputs keep pointers into these layouts, so whichever object is used, the cache's or the
  // local one, has to last until rendering ends.
  Layouts& layouts =
      options.cache ? CachedLayouts(*options.cache, std::move(loadedLayouts)) : loadedLayouts;
  stage("scan");
  LoadOptions lo;
  lo.drafts = options.drafts;
  lo.future = options.future;
  lo.jobs = jobs;
  lo.now = site.buildTime;
  // Without a cache in memory, the record of the last build in the destination may show that
  // there is nothing to do.
  bool record = !options.cache;
  std::vector<std::string> inputs;
  // Atomic because page loading may run on several threads. The largest value stands for no due
  // time and is stored as -1 in the record.
  std::atomic<int64_t> nextDue{INT64_MAX};
  if (record) {
    inputs = BuildInputs(site.source, destDir, sources, settings, reg, lo, layouts.Hash());
    // CheckRecord gives an empty reason when nothing has to be done. A forced build sets a reason
    // itself, so it never stops early.
    report.reason =
        options.force ? "--force" : CheckRecord(destDir, inputs, site.buildTime.sec, jobs, report);
    if (report.reason.empty()) {
      report.skipped = true;
      report.reason = "nothing changed since the last build";
      stage("check");
      return finish();
    }
    // Removed before any output is touched, so a build that fails or is interrupted leaves no
    // record claiming that the destination is up to date.
    RemoveRecord(destDir);
    lo.nextDue = &nextDue;
    stage("check");
  }
  std::vector<std::unique_ptr<Page>> loaded =
      options.cache
          ? LoadPagesCached(*options.cache, site.source, sources, settings, reg, lo, report.errors,
                            report.warnings, progress("reading", sources.content.size()))
          : LoadPages(site.source, sources, settings, lo, report.errors, report.warnings,
                      progress("reading", sources.content.size()));

  if (settings.highlight && !options.cache) {
    std::vector<Page*> ps;
    for (const auto& p : loaded) ps.push_back(p.get());
    HighlightCode(ps, {settings.highlightStyle, settings.highlightClasses, jobs}, report.warnings);
  }
  stage("load");
  // Assemble and freeze.
  Assemble(site, std::move(loaded), settings, report.errors);
  stage("assemble");

  // Plan every output.
  std::vector<WriteJob> writes;
  std::vector<Output> outputs;
  std::map<std::string, std::string> owners;  // output path -> what makes it
  auto claim = [&](const std::string& path, const std::string& by) {
    // The first claim on a path wins. A later one is reported and gets no job, so two workers
    // never write the same file.
    auto [it, fresh] = owners.emplace(path, by);
    if (!fresh) {
      report.errors.push_back(by + ": writes " + path + ", which " + it->second + " writes too");
    }
    return fresh;
  };
  auto addWrite = [&](std::string path, std::string bytes, std::string from) {
    writes.push_back({std::move(path), std::move(bytes), std::move(from), false});
    // Returns an index and not a pointer, since writes may move its elements as it grows.
    return writes.size() - 1;
  };
  // Copied files claim their paths first, so a page that collides with one is the side reported.
  for (const Copy& c : sources.copies) {
    if (claim(c.to, c.from.substr(site.source.size() + 1))) addWrite(c.to, "", c.from);
  }
  std::map<Kind, std::string> missing;
  std::vector<const Page*> ordered;
  for (const auto& up : site.all) {
    // Pages without an output path take no part in the plan.
    if (!up->outPath.empty()) ordered.push_back(up.get());
  }
  for (const Page* p : ordered) {
    std::string tried;
    // tried collects the template names looked for, for the error message below.
    const Layout* layout = layouts.For(*p, &tried);
    std::string who = Describe(*p);
    if (!layout) {
      // Content the author wrote must render; generated pages need a template only if wanted.
      if (!p->file.empty()) {
        report.errors.push_back(who + ": no template for a " + KindName(p->kind) + " (looked for " +
                                tried + " in templates/" +
                                (settings.theme.empty() ? "" : " and the theme") + ")");
      }
    } else if (!layout->error.empty()) {
      report.errors.push_back(who + ": " + layout->error);
    } else {
      // Pager 1 keeps the page's own path; pager 3 of "blog/index.html" is written to
      // "blog/page/3/index.html". Each pager counts as a page in the report.
      for (int k = 1; k <= Pagers(*p); ++k) {
        std::string path =
            k == 1 ? p->outPath : Dir(p->outPath) + "page/" + std::to_string(k) + "/index.html";
        if (!claim(path, who)) continue;
        outputs.push_back({p, k, layout, addWrite(path, "", "")});
        ++report.pages;
      }
    }
    // Aliases are planned even if the page has no template, and a bad alias is reported without
    // stopping the others.
    for (const std::string& alias : p->aliases) {
      value::Result<std::string> clean = CleanURLPath(alias);
      if (!clean.ok()) {
        report.errors.push_back(who + ": alias \"" + alias + "\" " + clean.err.message());
        continue;
      }
      std::string path = OutputPathOf(clean.value);
      if (claim(path, who + " (alias)")) addWrite(path, AliasPage(p->relURL), "");
    }
    for (const std::string& r : p->resources) {
      // A page folder's files keep their place relative to its index page.
      std::string folder = p->file.substr(8, p->file.rfind('/') - 8 + 1);
      // For the page "content/blog/a/index.md" the folder is "blog/a/", so the resource
      // "blog/a/img/x.png" lands in "img/x.png" beside the page's output.
      std::string path = Dir(p->outPath) + r.substr(folder.size());
      if (claim(path, who)) addWrite(path, "", site.source + "/content/" + r);
    }
    bool feed = p->kind == Kind::Home || p->kind == Kind::Section || p->kind == Kind::Term;
    if (feed) {
      const Layout* rss = layouts.Xml("rss.xml");
      std::string path = Dir(p->outPath) + "index.xml";
      if (!rss->error.empty()) {
        report.errors.push_back(rss->error);
      } else if (claim(path, who + " (feed)")) {
        // The final true marks a feed, by which Update later picks the feed template again. A feed
        // is made once, whatever the number of pagers.
        outputs.push_back({p, 1, rss, addWrite(path, "", ""), true});
      }
    }
  }
  if (const Layout* sm = layouts.Xml("sitemap.xml"); !sm->error.empty()) {
    report.errors.push_back(sm->error);
  } else if (claim("sitemap.xml", "the sitemap")) {
    // The null page makes RenderOutput pass the site itself to the template.
    outputs.push_back({nullptr, 1, sm, addWrite("sitemap.xml", "", "")});
  }

  stage("plan");
  // The folders are the file system's work and the values the processor's: made at once. The
  // plan above reads no value, and making the folders reads only the plan.
  value::Error folderError;
  std::thread folders([&] { folderError = PrepareFolders(destDir, writes, jobs); });
  MakeValues(site, jobs);
  stage("freeze");
  // The other thread writes folderError, so it may be read only after the join.
  folders.join();
  bool foldersReady = !folderError;
  if (folderError) report.errors.push_back(folderError.message());
  stage("folders");
  // Render and write: each output is written as soon as it is made, so that at most one page
  // a thread is held in memory and the writing overlaps the rendering.
  std::vector<int> outputOf(writes.size(), -1);
  for (size_t i = 0; i < outputs.size(); ++i) outputOf[outputs[i].job] = static_cast<int>(i);
  std::vector<std::string> failures(writes.size());
  std::vector<std::vector<std::string>> warnings(writes.size());
  // A vector of char and not of bool: workers set neighbouring elements at the same time, which
  // packed bits would not allow without a lock.
  std::vector<char> changed(writes.size(), 0);
  if (options.cache) BeginOutputs(*options.cache, destDir, writes);
  // What each output reads, for the cache's next build to know which outputs an edit reaches.
  std::vector<Reads> reads(options.cache ? outputs.size() : 0);
  for (Reads& r : reads) r.named = true;
  // Or, for the record, only whether any reads the clock.
  std::vector<Reads> clocks(record ? static_cast<size_t>(jobs) : 0);
  for (Reads& c : clocks) c.many = true;
  engine::Limits limits = PageLimits();
  ParallelFor(
      foldersReady ? writes.size() : 0, jobs,
      [&](size_t i, int worker) {
        WriteJob& w = writes[i];
        if (outputOf[i] >= 0) {
          size_t o = static_cast<size_t>(outputOf[i]);
          // With a cache each output has its own record. Without one, each worker has a record it
          // reuses, so no two threads share one.
          Reads* r = !reads.empty()    ? &reads[o]
                     : !clocks.empty() ? &clocks[static_cast<size_t>(worker)]
                                       : nullptr;
          if (r) RecordReads(r);
          RenderOutput(site, outputs[o], w, limits, failures[i], warnings[i]);
          if (r) RecordReads(nullptr);
          if (!reads.empty()) reads[o].Finish();
        }
        if (!w.skip) {
          bool c = false;
          Prior prior = options.cache ? OutputPrior(*options.cache, i, w) : Prior::Unknown;
          std::string err = prior == Prior::Same ? ""
                                                 : WriteOne(destDir, w, &c, prior != Prior::Other,
                                                            options.privateDestination);
          if (!err.empty()) failures[i] = err;
          if (options.cache) OutputDone(*options.cache, i, err.empty());
          changed[i] = c;
        }
        // Swapping with an empty string really gives the memory back, while clearing could keep it
        // until the end of the build.
        std::string().swap(w.bytes);
      },
      progress("rendering", writes.size()));
  // Collected after the workers finish and in plan order, so messages do not depend on which
  // thread was faster.
  for (size_t i = 0; i < writes.size(); ++i) {
    if (!failures[i].empty()) report.errors.push_back(std::move(failures[i]));
    for (std::string& w : warnings[i]) report.warnings.push_back(std::move(w));
    report.written += changed[i];
    report.rendered += outputOf[i] >= 0 && foldersReady;
  }
  stage("render");
  // After an error the plan may lack outputs of failing pages, whose older files would then look
  // stale and be deleted.
  bool removeStale = foldersReady && report.errors.empty();
  if (foldersReady) {
    report.removed = FinishDestination(destDir, writes, removeStale, report.errors);
  }
  if (options.cache) EndOutputs(*options.cache, removeStale);
  stage("write");
  report.files = writes.size();
  report.sections = site.sections.size();
  for (const std::string& tax : site.taxonomies) {
    size_t n = 0;
    for (const auto& up : site.all) n += up->kind == Kind::Term && up->section == tax;
    report.taxonomies.emplace_back(tax, n);
  }
  bool clock = std::any_of(clocks.begin(), clocks.end(), [](const Reads& c) { return c.time; });
  // An output that read the clock can differ next time from the same inputs, so no record may
  // claim that it is current.
  if (record && report.ok() && foldersReady && !clock) {
    int64_t due = nextDue.load();
    WriteRecord(destDir, inputs, due == INT64_MAX ? -1 : due, writes, report, jobs);
  }
  // Only a build without errors is kept, because Update takes the plan and the recorded reads to
  // be complete.
  if (options.cache && report.ok() && foldersReady) {
    auto k = std::make_unique<Kept>();
    // Moving the owning pointer leaves the Site at its address, so page pointers in outputs and
    // reads stay valid.
    k->site = std::move(kept);
    k->key = LoadKey(settings, reg, lo, site.source);
    k->dest = destDir;
    k->settings = settings;
    k->sources = std::move(sources);
    for (size_t i = 0; i < writes.size(); ++i) {
      // Filled before writes is moved away below; it maps a copied file's absolute source path to
      // its job.
      if (!writes[i].from.empty()) k->copyFrom.emplace(writes[i].from, i);
    }
    k->writes = std::move(writes);
    k->outputs = std::move(outputs);
    k->reads = std::move(reads);
    k->report = report;
    // Update starts from this report and adds its own warnings and stages, so those of this build
    // must not appear again.
    k->report.warnings.clear();
    k->report.stages.clear();
    Keep(*options.cache, std::move(k));
  }
  // kept is null if the cache took the site. Otherwise the caller decides how long it lives; the
  // untyped pointer still deletes it as a Site.
  if (options.keep && kept) options.keep(std::shared_ptr<void>(std::move(kept)));
  return finish();
}

}  // namespace folio::site
