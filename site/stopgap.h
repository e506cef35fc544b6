// Internal: per-thread capture of the log lines a page's template functions write, until the
// logging library offers its own.
#pragma once

#include <string>
#include <vector>

#include "logging/logging.h"

namespace folio::site::detail {

class Capture {
 public:
  struct Line {
    logging::Level level;
    std::string text;
  };
  explicit Capture(logging::Level min = logging::LevelWarn);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  const std::vector<Line>& lines() const { return lines_; }
  bool has(logging::Level atLeast) const;

 private:
  friend class RoutingSink;
  logging::Level min_;
  std::vector<Line> lines_;
  Capture* outer_;
};

// Installs the routing of log lines to captures; call once from the controlling thread before
// any capture starts.
void InstallCapture();

}  // namespace folio::site::detail
