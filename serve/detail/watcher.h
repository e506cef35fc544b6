// Internal: watches a site's folders (content, templates, data, static, themes, and the
// configuration file at its root) with inotify, and hands out changes in settled batches: an
// editor's burst (a temporary file written, renamed over the old one) comes as one.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "value/value.h"

namespace folio::serve::detail {

class Watcher {
 public:
  static value::Result<std::unique_ptr<Watcher>> Open(const std::string& source);
  ~Watcher();

  struct Batch {
    std::vector<std::string> paths;  // relative to the source, sorted, each once
    bool overflow = false;           // events were lost: treat everything as changed
    bool stopped = false;
  };
  // Blocks until a change has been followed by `quiet` without events (at most `longest` after
  // the first), or until Stop.
  Batch Next(std::chrono::milliseconds quiet, std::chrono::milliseconds longest);
  void Stop();  // from any thread
  // What could not be watched (the system's limit on watches reached, a folder unreadable).
  std::vector<std::string> TakeWarnings();

 private:
  Watcher() = default;
  void AddTree(const std::string& rel);
  void Forget(const std::string& rel);
  void Read(Batch& batch);

  std::string source_;
  int inotify_ = -1, stop_ = -1;
  std::map<int, std::string> dirs_;  // watch -> folder relative to the source ("" the root)
  std::vector<std::string> warnings_;
};

// Whether a name is an editor's or the system's leftover, never a file of the site.
bool Ignored(std::string_view name);

}  // namespace folio::serve::detail
