// The live preview of a site: builds it into a private temporary folder, serves that folder,
// watches the site's files and rebuilds when they change, and tells the open pages whose output
// changed to reload. A failed build (a bad template, a bad configuration file) is shown in the
// browser and printed; the preview goes on and the next good build replaces it.
//
//   folio::serve::Preview p({.source = "mysite"});
//   if (auto e = p.Start()) ...;
//   std::cout << "open " << p.address() << "\n";
//   p.Wait();  // until Stop (from a signal handler's thread, say)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "serve/server.h"
#include "value/value.h"

namespace folio::serve {

struct PreviewOptions {
  std::string source = ".";
  std::string bind = "127.0.0.1";
  int port = 1313;  // 0: any free port
  bool drafts = false, future = false;
  int jobs = 0;  // build threads; 0: one a core
  // Where the site is built; empty: a new temporary folder, removed by Stop, whose pages a
  // rebuild writes over in place (only this server reads them). A folder named here gets its
  // files replaced whole, as `folio build` does, for other readers it may have.
  std::string destination;
  // Events closer together than this are one change.
  int quietMs = 50;
  // Lines for the terminal: the rebuild summaries, warnings and errors.
  std::function<void(std::string_view line)> print;
};

struct BuildResult {
  bool ok = false;
  size_t pages = 0;                // HTML files that changed
  std::vector<std::string> files;  // every output file that changed, appeared or went away
  double ms = 0;
};

class Preview {
 public:
  explicit Preview(PreviewOptions options);
  ~Preview();  // stops
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  // Builds once, starts serving and watching. An error only when nothing can be served (the
  // folder is missing, the port is taken); a failing first build is served as its error page.
  value::Error Start();
  // Stops watching and serving and removes the temporary folder. Safe from any thread.
  void Stop();
  // Blocks until Stop.
  void Wait();

  std::string address() const;  // "http://127.0.0.1:1313/"
  const std::string& output() const;
  // Rebuilds now, as a change to `paths` (relative to the source) would; the watcher calls it.
  BuildResult Rebuild(const std::vector<std::string>& paths);
  // How many rebuilds have finished; for tests and benchmarks that wait for one.
  uint64_t builds() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace folio::serve
