/*
 * Diverts the log lines of a thread to the innermost Capture alive on it, found through a
 * thread-local pointer that the installed sinks read on each write. Captures nest: the constructor
 * saves the current one and the destructor restores it, so they must end on their own thread, in
 * reverse order of creation.
 */
#include "site/stopgap.h"

#include <memory>
#include <mutex>
#include <string_view>

namespace folio::site::detail {

namespace {
thread_local Capture* current = nullptr;

// A line with none of these prefixes counts as Info, which a capture with the default minimum of
// Warn drops.
logging::Level LevelOf(std::string_view line) {
  static constexpr std::pair<std::string_view, logging::Level> kPrefixes[] = {
      {"WARN", logging::LevelWarn},         {"ERROR", logging::LevelError},
      {"CRITICAL", logging::LevelCritical}, {"FATAL", logging::LevelFatal},
      {"INFO", logging::LevelInfo},         {"DEBUG", logging::LevelDebug},
      {"TRACE", logging::LevelTrace}};
  for (auto [p, l] : kPrefixes) {
    if (line.starts_with(p)) return l;
  }
  return logging::LevelInfo;
}
}  // namespace

// The log destination's lines go to the capture of the writing thread, when it has one; standard
// output's lines are then dropped (the log destination saw them first).
class RoutingSink : public logging::Sink {
 public:
  RoutingSink(std::shared_ptr<logging::Sink> next, bool captures)
      : next_(std::move(next)), captures_(captures) {}
  bool write(std::string_view bytes) override {
    Capture* c = current;
    if (!c) return next_->write(bytes);
    if (!captures_) return true;
    logging::Level l = LevelOf(bytes);
    // Lines below the minimum are swallowed, not passed on. "WARN: 2026/01/02 disk full\n" is
    // stored as "disk full"; the limit on the colon's position spares colons further into the
    // message.
    if (l >= c->min_) {
      std::string_view text = bytes;
      size_t colon = text.find(": ");
      if (colon != std::string_view::npos && colon < 10) text.remove_prefix(colon + 2);
      // Drop the date the channels write first ("2026/01/02 ").
      if (text.size() > 11 && text[4] == '/' && text[7] == '/' && text[10] == ' ') {
        text.remove_prefix(11);
      }
      while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
      c->lines_.push_back({l, std::string(text)});
    }
    return true;
  }

 private:
  std::shared_ptr<logging::Sink> next_;
  bool captures_;
};

void InstallCapture() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Each new sink wraps the handle in place at this moment; the once flag keeps repeated calls
    // from stacking more layers.
    logging::SetLogHandle(std::make_shared<RoutingSink>(logging::LogHandle(), true));
    logging::SetOutHandle(std::make_shared<RoutingSink>(logging::OutHandle(), false));
  });
}

Capture::Capture(logging::Level min) : min_(min), outer_(current) { current = this; }
Capture::~Capture() { current = outer_; }

bool Capture::has(logging::Level atLeast) const {
  for (const Line& l : lines_) {
    if (l.level >= atLeast) return true;
  }
  return false;
}

}  // namespace folio::site::detail
