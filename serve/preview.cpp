/*
 * Runs the live preview: it builds the site, serves the result and rebuilds when sources change.
 * Start checks the folders, starts the server, makes the first build and then launches a thread
 * that passes the watcher's batches to Rebuild. Each Rebuild hands the server either the changed
 * files or the errors to show. Stop takes this apart in the opposite direction and wakes whoever
 * is blocked in Wait.
 */
#include "serve/preview.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "config/registry.h"
#include "serve/detail/caret.h"
#include "serve/detail/watcher.h"
#include "site/incremental.h"
#include "site/site.h"

namespace folio::serve {

namespace fs = std::filesystem;
using namespace detail;

struct Preview::Impl {
  PreviewOptions options;
  std::unique_ptr<Server> server;
  std::unique_ptr<Watcher> watcher;
  std::thread watching;
  std::string source, out;
  bool temporary = false;

  // Held for the whole of Rebuild, which may be called from outside as well as from the watching
  // thread. It guards the cache.
  std::mutex buildMu;
  site::BuildCache cache;  // what the last build kept, so that a rebuild redoes only what changed
  // Atomic because builds() reads it without taking buildMu.
  std::atomic<uint64_t> builds{0};

  std::mutex stopMu;
  std::condition_variable stopped;
  // `stopping` is set when Stop begins and `done` when everything is torn down; Wait looks at the
  // second.
  bool stopping = false, done = false;

  void Print(std::string_view line) {
    if (options.print) options.print(line);
  }
  std::string BaseURL() const {
    // A page opened from another machine must not link to this one's loopback address.
    if (!IsLoopback(options.bind)) return "/";
    std::string host = options.bind.find(':') != std::string::npos && options.bind[0] != '['
                           ? "[" + options.bind + "]"
                           : options.bind;
    return "http://" + host + ":" + std::to_string(server->port()) + "/";
  }
};

Preview::Preview(PreviewOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

Preview::~Preview() { Stop(); }

value::Error Preview::Start() {
  Impl& m = *impl_;
  std::error_code ec;
  fs::path source = fs::weakly_canonical(m.options.source, ec);
  if (ec || !fs::is_directory(source, ec))
    return value::Error(m.options.source + ": no such folder");
  m.source = source.string();
  if (m.options.destination.empty()) {
    std::string tmpl = (fs::temp_directory_path(ec) / "folio-serve-XXXXXX").string();
    // mkdtemp replaces the X's in tmpl with the name it made, so tmpl is the folder's path
    // afterwards.
    if (!mkdtemp(tmpl.data())) return value::Error("cannot make a temporary folder: " + tmpl);
    m.out = tmpl;
    // Set only for a folder made here, because Stop deletes the output folder when this is true.
    m.temporary = true;
  } else {
    fs::create_directories(m.options.destination, ec);
    m.out = fs::weakly_canonical(m.options.destination, ec).string();
  }
  ServerOptions so;
  so.bind = m.options.bind;
  so.port = m.options.port;
  m.server = std::make_unique<Server>(so);
  // The server starts before the first build because the base URL written into the pages needs its
  // port. On failure, Stop also removes the temporary folder.
  if (value::Error e = m.server->Start(m.out)) {
    Stop();
    return e;
  }
  // A failed first build does not end Start: the errors go to the server, and the watcher can
  // still pick up the save that fixes them.
  BuildResult first = Rebuild({});
  if (first.ok)
    m.Print("built " + std::to_string(first.pages) + " pages in " +
            std::to_string(static_cast<int64_t>(first.ms)) + " ms");
  value::Result<std::unique_ptr<Watcher>> w = Watcher::Open(m.source);
  if (!w.ok()) {
    Stop();
    return w.err;
  }
  m.watcher = std::move(w.value);
  for (const std::string& warning : m.watcher->TakeWarnings()) m.Print("warning: " + warning);
  m.watching = std::thread([&m, this] {
    for (;;) {
      Watcher::Batch b = m.watcher->Next(std::chrono::milliseconds(m.options.quietMs),
                                         std::chrono::milliseconds(1000));
      if (b.stopped) return;
      for (const std::string& warning : m.watcher->TakeWarnings()) m.Print("warning: " + warning);
      // An empty batch must not go on to Rebuild, where an empty list means comparing every file.
      if (b.paths.empty() && !b.overflow) continue;
      // After an overflow the paths are incomplete, so they are dropped in favour of the full
      // comparison.
      Rebuild(b.overflow ? std::vector<std::string>{} : b.paths);
    }
  });
  return {};
}

BuildResult Preview::Rebuild(const std::vector<std::string>& paths) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> lock(m.buildMu);
  // The watcher's paths let the build look at those files alone; without them (the first build,
  // a watcher that lost events) it compares every file by its stamp.
  if (!paths.empty()) m.cache.SourcesChanged(paths);
  auto t0 = std::chrono::steady_clock::now();
  BuildResult result;
  std::vector<std::string> errors;
  config::Registry& reg = config::Package();
  reg.Set("baseURL", value::Value::MakeString(m.BaseURL()));
  // Reading adds to what the last read stored: a key deleted from the file would stay.
  reg.ForgetConfig();
  site::Report report;
  bool built = false;
  if (value::Error e = site::ReadSettings(reg, m.source)) {
    errors.push_back(e.message());
  } else {
    site::Options o;
    o.source = m.source;
    o.destination = m.out;
    o.settings = &reg;
    o.drafts = m.options.drafts;
    o.future = m.options.future;
    o.jobs = m.options.jobs;
    o.cache = &m.cache;
    // Only our server reads a folder of our own, and not while the build runs; a folder the
    // caller named may have other readers.
    o.privateDestination = m.temporary;
    // The build runs inside Exclusive, which keeps the server from reading the folder while files
    // are being replaced.
    m.server->Exclusive([&] { report = site::Build(o); });
    built = true;
    errors = report.errors;
  }
  // When the settings cannot be read, no build ran, so the file list stays empty and the page
  // count 0.
  if (built) {
    result.files = m.cache.changed();
    std::sort(result.files.begin(), result.files.end());
  }
  for (const std::string& f : result.files) result.pages += f.ends_with(".html");
  result.ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  result.ok = errors.empty();
  std::string ms = std::to_string(static_cast<int64_t>(result.ms + 0.5));
  if (result.ok) {
    m.server->Changed(result.files);
    // Start prints its own line for a good first build, so this one is left for later builds. A
    // failed first build counts too, and the next good one is reported as a rebuild.
    if (m.builds > 0) {
      m.Print("rebuilt " + std::to_string(result.pages) + (result.pages == 1 ? " page" : " pages") +
              " in " + ms + " ms");
    }
  } else {
    for (std::string& e : errors) e = WithSourceLine(e, m.source);
    for (const std::string& e : errors) m.Print("error: " + e);
    m.Print("build failed: " + std::to_string(errors.size()) +
            (errors.size() == 1 ? " error" : " errors") + " in " + ms +
            " ms; the browser shows them until the next good save");
    // Gives the errors away, so the printing and counting above have to come first.
    m.server->Failed(std::move(errors));
  }
  for (const std::string& w : report.warnings) m.Print("warning: " + w);
  ++m.builds;
  return result;
}

// Only the first call does the work, so the destructor can follow an explicit Stop. It joins the
// watching thread and therefore must not be called from it.
void Preview::Stop() {
  Impl& m = *impl_;
  {
    std::lock_guard<std::mutex> lock(m.stopMu);
    if (m.stopping) return;
    m.stopping = true;
  }
  // The order matters: stopping the watcher ends the wait in Next, the join lets a running rebuild
  // finish while the server still exists, and the folder is deleted only after the server has
  // stopped.
  if (m.watcher) m.watcher->Stop();
  if (m.watching.joinable()) m.watching.join();
  if (m.server) m.server->Stop();
  if (m.temporary) {
    std::error_code ec;
    fs::remove_all(m.out, ec);
  }
  {
    std::lock_guard<std::mutex> lock(m.stopMu);
    m.done = true;
  }
  m.stopped.notify_all();
}

// Returns once Stop has finished its teardown, including the removal of a temporary folder; at
// once if that has already happened.
void Preview::Wait() {
  std::unique_lock<std::mutex> lock(impl_->stopMu);
  impl_->stopped.wait(lock, [this] { return impl_->done; });
}

std::string Preview::address() const {
  std::string host = impl_->options.bind;
  // A wildcard address is good for listening but not for opening in a browser, so the loopback
  // address is given instead.
  if (host == "0.0.0.0" || host == "::" || host == "[::]") host = "127.0.0.1";
  if (host.find(':') != std::string::npos && host[0] != '[') host = "[" + host + "]";
  // The port is 0 until Start has created the server.
  return "http://" + host + ":" + std::to_string(impl_->server ? impl_->server->port() : 0) + "/";
}

const std::string& Preview::output() const { return impl_->out; }

uint64_t Preview::builds() const { return impl_->builds; }

}  // namespace folio::serve
