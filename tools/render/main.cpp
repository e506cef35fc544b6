// folio-render: executes a template file with a data file and writes the page. The pieces:
// options.h (the command line), load.h (files, data, templates), output.h (the page).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/registry.h"
#include "engine/template.h"
#include "folio/version.h"
#include "logging/logging.h"
#include "tools/render/diagnose.h"
#include "tools/render/load.h"
#include "tools/render/options.h"
#include "tools/render/output.h"
#include "tools/render/repeat.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"

namespace {

using folio::value::Error;
using folio::value::Result;

// Log lines go to standard error. Only ERROR and the channels above it reach this sink, and any
// such line means that part of the page failed, so they are counted. A line citing a template
// is followed by the line of the template it cites.
class StderrSink : public folio::logging::Sink {
 public:
  bool write(std::string_view bytes) override {
    ++lines_;
    std::string excerpt = sources_.Excerpt(bytes);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stderr) == bytes.size();
    return std::fwrite(excerpt.data(), 1, excerpt.size(), stderr) == excerpt.size() && ok;
  }
  int lines() const { return lines_; }
  // The texts read, kept here since log lines may come as long as the sink is installed.
  folio::render::Sources& sources() { return sources_; }

 private:
  folio::render::Sources sources_;
  int lines_ = 0;
};

// Reports an error, showing the template line it cites.
int fail(const folio::render::Sources& sources, const Error& err) {
  std::string report = sources.Report(err);
  std::fwrite(report.data(), 1, report.size(), stderr);
  return 1;
}

int failTool(const Error& err) {
  std::fprintf(stderr, "folio-render: %s\n", err.message().c_str());
  return 1;
}

int render(const folio::render::Options& o) {
  folio::tpl::Init();
  auto sink = std::make_shared<StderrSink>();
  folio::logging::SetOutHandle(sink);
  folio::render::Sources& sources = sink->sources();

  if (!o.configFile.empty()) {
    if (Error err = folio::render::RefuseFolder(o.configFile)) return failTool(err);
    // A file that does not parse ends the process here, after its ERROR line.
    folio::config::Registry& settings = folio::config::Package();
    settings.SetMaxConfigBytes(o.configLimit);
    settings.SetConfigFile(o.configFile);
    if (Error err = settings.ReadInConfig()) return failTool(err);
  }
  auto loadStart = folio::render::Clock::now();
  Result<folio::value::Value> data = folio::render::LoadData(o.dataFile, o.dataLimit);
  if (!data.ok()) return fail(sources, data.err);
  double loadMs = folio::render::MillisSince(loadStart);

  auto parseStart = folio::render::Clock::now();
  auto mode = o.text ? folio::engine::Mode::Text : folio::engine::Mode::HTML;
  folio::engine::Set set(mode, &folio::tpl::FuncMap);
  set.SetStrict(o.strict);
  std::vector<folio::render::Loaded> fromDir;
  if (!o.dir.empty()) {
    auto loaded = folio::render::LoadDir(set, o.dir, o.templateLimit, sources);
    if (!loaded.ok()) return fail(sources, loaded.err);
    fromDir = std::move(loaded.value);
  }
  std::string name = o.entry;
  if (!o.templateFile.empty()) {
    Result<std::string> loaded =
        folio::render::LoadTemplate(set, o.templateFile, fromDir, o.templateLimit, sources);
    if (!loaded.ok()) return fail(sources, loaded.err);
    name = loaded.value;
  }
  if (!set.Has(name)) return failTool(Error("no template named " + name));
  double parseMs = folio::render::MillisSince(parseStart);

  std::string page;
  Error err = set.Execute(page, name, data.value);
  // With --repeat the first render is the warm-up (it also analyses the templates); its page is
  // the one written.
  std::vector<double> renderMs;
  std::string again;
  for (long k = 0; k < o.repeat && !err; ++k) {
    again.clear();
    auto start = folio::render::Clock::now();
    err = set.Execute(again, name, data.value);
    renderMs.push_back(folio::render::MillisSince(start));
  }
  // A page cut off by an error is written to standard output, as far as it got, but never
  // replaces a page file.
  bool toFile = !o.outFile.empty() && o.outFile != "-";
  if (!err || !toFile) {
    if (Error werr = folio::render::WritePage(o.outFile, page)) return failTool(werr);
  }
  if (err) return fail(sources, err);
  if (o.repeat > 0) {
    std::fprintf(stderr, "%s\n", folio::render::RepeatLine(renderMs, loadMs, parseMs).c_str());
  }
  return sink->lines() > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  folio::render::ParsedArgs parsed =
      folio::render::ParseArgs(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.problem.empty()) {
    std::fprintf(stderr, "folio-render: %s\n%s", parsed.problem.c_str(),
                 folio::render::Usage().c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(folio::render::Usage().c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::puts("folio-render " FOLIO_VERSION);
    return 0;
  }
  return render(parsed.options);
}
