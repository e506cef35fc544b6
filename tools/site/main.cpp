// folio: builds a static site (folio build) or starts one (folio new).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/flag_source.h"
#include "config/registry.h"
#include "flags/flagset.h"
#include "folio/version.h"
#include "logging/logging.h"
#include "site/new_site.h"
#include "site/site.h"
#include "tools/site/args.h"
#include "tools/site/serve_command.h"

namespace {

using folio::tools::JoinValues;

// Caps the warnings and the errors separately; --verbose lifts the cap for warnings alone.
constexpr size_t kListedErrors = 20;

// The built site, held to the end of the process, which frees it at once: freeing 100,000 pages
// one by one would take longer than the build's last stage.
std::shared_ptr<void>* gBuilt = nullptr;

constexpr const char* kUsage = R"(folio builds static sites from Markdown, templates and data.

Usage:
  folio build [options]    build the site in the current folder (or --source) into public/
  folio serve [options]    build, serve and rebuild on every save (folio serve --help)
  folio new DIR            write a small working site into DIR
  folio help               print this help
  folio version            print the version

Options of build:
)";

// Shows the build's progress on one line of standard error, which each call redraws in place. The
// rate is counted from the first call of the current phase.
class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled) {}
  void operator()(std::string_view phase, size_t done, size_t total) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    // The name is copied because the view may not outlive the call. A new phase restarts the
    // clock, so its rate does not include the time of the phase before.
    if (phase != phase_) {
      phase_ = std::string(phase);
      started_ = now;
    }
    double secs = std::chrono::duration<double>(now - started_).count();
    // The carriage return and the escape sequence go back to the start of the line and erase it.
    // No newline follows, so the next call overwrites this text.
    std::fprintf(stderr, "\r\033[K%s %zu of %zu", phase_.c_str(), done, total);
    // A rate over a few milliseconds says nothing.
    if (secs >= 0.1) std::fprintf(stderr, " (%.0f a second)", static_cast<double>(done) / secs);
    std::fflush(stderr);
    shown_ = true;
  }
  // Must run before other text goes to standard error, or that text would land behind the progress
  // line. Does nothing when no line is showing.
  void clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shown_ = false;
  std::string phase_;
  std::chrono::steady_clock::time_point started_;
};

// Runs folio build and returns the exit status: 2 for a usage error, 1 for unreadable settings or
// a failed build, 0 otherwise. The help command comes through here too, since the flags are
// declared here.
int Build(const std::vector<std::string>& args) {
  folio::flags::FlagSet fs("folio build", folio::flags::ErrorReturn);
  // Collects what the flag set prints itself; it is not shown, as the error is printed below in
  // this command's own words.
  std::ostringstream flagOut;
  fs.SetOutput(&flagOut);
  std::string* source = fs.StringP("source", "s", ".", "the site's folder");
  std::string* dest = fs.StringP("destination", "d", "",
                                 "where to write the site (default: public/ in the site's folder)");
  // The results of this and the next two calls are not kept: these flags are bound to settings
  // below, and drafts and future are read back from the registry.
  fs.StringP("base-url", "b", "", "the site's base URL, over the configuration's baseURL");
  fs.BoolP("drafts", "D", false, "include pages marked draft");
  fs.BoolP("future", "F", false, "include pages dated in the future");
  int64_t* jobs = fs.IntP("jobs", "j", 0, "worker threads (default: one a core)");
  bool* quiet = fs.BoolP("quiet", "q", false, "print only errors");
  bool* verbose = fs.BoolP("verbose", "v", false, "print every warning and what was written");
  bool* force =
      fs.BoolP("force", "f", false, "build even when nothing changed since the last build");
  bool* help = fs.BoolP("help", "h", false, "print this help");
  folio::value::Error err = fs.Parse(JoinValues(fs, args));
  // The site's folder comes from --source, so a bare argument is an error.
  if (err || fs.NArg() > 0) {
    std::cerr << "folio build: " << (err ? err.message() : "unexpected argument " + fs.Arg(0))
              << "\n"
              << "Run 'folio help' for the options.\n";
    return 2;
  }
  // Answered before the settings are read, so help works outside a site's folder.
  if (*help) {
    std::cout << kUsage << fs.FlagUsages();
    return 0;
  }
  // 0 is the default and passes. The upper bound also makes the later cast to int lossless.
  if (*jobs < 0 || *jobs > 1024) {
    std::cerr << "folio build: -j wants a number of threads from 1 to 1024\n";
    return 2;
  }

  folio::config::Registry& reg = folio::config::Package();
  // Ties a setting to a flag declared above; both names must match exactly, since the flag is
  // looked up by its text.
  auto bind = [&](const char* key, const char* flag) {
    folio::value::Error e = reg.BindFlag(key, folio::config::FromFlag(fs.Lookup(flag)));
    (void)e;  // the flags exist: binding cannot fail
  };
  bind("baseURL", "base-url");
  bind("buildDrafts", "drafts");
  bind("buildFuture", "future");
  if (folio::value::Error e = folio::site::ReadSettings(reg, *source)) {
    std::cerr << "error: " << e.message() << "\n";
    return 1;
  }

  folio::site::Options o;
  o.source = *source;
  o.destination = *dest;
  o.settings = &reg;
  // Read through the registry, not from the flags, so that a value from the configuration can
  // count as well. This has to follow ReadSettings.
  o.drafts = reg.GetBool("buildDrafts");
  o.future = reg.GetBool("buildFuture");
  o.jobs = static_cast<int>(*jobs);
  o.force = *force;
  // Shown only when standard error is a terminal, so a redirected log gets no escape sequences.
  Progress progress(!*quiet && isatty(2));
  // Captures progress by reference, which holds because the build is called from this same
  // function.
  o.progress = [&](std::string_view phase, size_t done, size_t total) {
    progress(phase, done, total);
  };
  // Every problem of a page comes back in the report, listed once at the end; the channels
  // would print them again as they happen.
  folio::logging::SetStdoutThreshold(folio::logging::LevelFatal);
  // The shared_ptr made here is not deleted, so its share keeps the tree alive after Build
  // returns.
  o.keep = [](std::shared_ptr<void> tree) { gBuilt = new std::shared_ptr<void>(std::move(tree)); };
  folio::site::Report r = folio::site::Build(o);
  // Erases the last progress line before the report goes to the same stream.
  progress.clear();

  // With 25 warnings and no --verbose, 20 are listed and the line below reports 5 more.
  size_t listedWarnings = *verbose ? r.warnings.size() : std::min(r.warnings.size(), kListedErrors);
  if (!*quiet) {
    for (size_t i = 0; i < listedWarnings; ++i) std::cerr << "warning: " << r.warnings[i] << "\n";
    if (listedWarnings < r.warnings.size()) {
      std::cerr << "... and " << r.warnings.size() - listedWarnings
                << " more warnings (--verbose lists them all)\n";
    }
  }
  // Errors are printed even with --quiet, which silences the warnings above and the summary below.
  if (!r.ok()) {
    size_t shown = std::min(r.errors.size(), kListedErrors);
    for (size_t i = 0; i < shown; ++i) std::cerr << "error: " << r.errors[i] << "\n";
    if (shown < r.errors.size()) {
      std::cerr << "... and " << r.errors.size() - shown << " more errors\n";
    }
    std::cerr << "folio build failed: " << r.errors.size()
              << (r.errors.size() == 1 ? " error" : " errors")
              << "; failed pages were not written\n";
    return 1;
  }
  if (*verbose) {
    std::cerr << (r.skipped ? "skipped: " : "built because ") << r.reason << "\n";
    std::cerr << r.files << " files: " << r.written << " written, " << r.files - r.written
              << " unchanged, " << r.removed << " removed\n";
    std::cerr << "stages:";
    // std::cerr and stderr share one unbuffered stream by default, so mixing them here keeps the
    // order of the text.
    for (const auto& [name, secs] : r.stages)
      std::fprintf(stderr, " %s %.3f s", name.c_str(), secs);
    std::cerr << "\n";
  }
  if (!*quiet) std::cerr << folio::site::Summary(r) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // No arguments at all means help, and rest then stays empty.
  std::string cmd = args.empty() ? "help" : args[0];
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  if (cmd == "build") return Build(rest);
  if (cmd == "serve") return folio::tools::Serve(rest);
  if (cmd == "new") {
    // Refusing a leading dash keeps "folio new --help" from creating a folder of that name.
    if (rest.size() != 1 || rest[0].starts_with("-")) {
      std::cerr << "Usage: folio new DIR\n";
      return 2;
    }
    if (folio::value::Error e = folio::site::NewSite(rest[0])) {
      std::cerr << "error: " << e.message() << "\n";
      return 1;
    }
    std::cout << "Created a new site in " << rest[0]
              << ". Build it with:\n\n    folio build --source " << rest[0] << "\n";
    return 0;
  }
  if (cmd == "help" || cmd == "--help" || cmd == "-h") {
    std::vector<std::string> h{"--help"};
    // Goes through Build's own --help, so the text lists the flags as they are declared there.
    return Build(h);
  }
  if (cmd == "version" || cmd == "--version") {
    std::cout << "folio " << FOLIO_VERSION << "\n";
    return 0;
  }
  std::cerr << "folio: unknown command \"" << cmd << "\"\nRun 'folio help' for the commands.\n";
  return 2;
}
