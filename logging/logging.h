// Leveled logging: seven program-wide channels, one per severity, and the LOG logger. Two
// thresholds decide whether a channel's lines reach standard output, the log destination, both,
// or nowhere. Callers always write through the channel variables, which the wiring replaces.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "value/format.h"

namespace folio::logging {

// A destination of bytes. Write errors are the sink's own affair.
class Sink {
 public:
  virtual ~Sink() = default;
  // Returns false on a write error.
  virtual bool write(std::string_view bytes) = 0;
};

// One logger: a sink, a prefix and a header (date, or date, time and source location).
class Logger {
 public:
  enum class Header { Date, DateTimeFile };
  Logger(std::shared_ptr<Sink> sink, std::string prefix, Header header);

  template <class... A>
  void Print(const A&... args) { output(value::Sprint(args...)); }
  template <class... A>
  void Println(const A&... args) { output(value::Sprintln(args...)); }
  template <class... A>
  void Printf(std::string_view format, const A&... args) { output(value::Sprintf(format, args...)); }
  // Writes the line, then ends the process at once with status 1.
  template <class... A>
  [[noreturn]] void Fatalf(std::string_view format, const A&... args) {
    output(value::Sprintf(format, args...));
    exitNow();
  }

  // Writes one line: prefix, header, message, and a line feed when the message lacks one.
  void output(std::string_view message, std::string_view file = {}, int line = 0);
  const std::shared_ptr<Sink>& sink() const { return sink_; }
  const std::string& prefix() const { return prefix_; }

 private:
  [[noreturn]] static void exitNow();
  std::shared_ptr<Sink> sink_;
  std::string prefix_;
  Header header_;
  std::mutex mu_;
};

using Level = int64_t;
inline constexpr Level LevelTrace = 0, LevelDebug = 1, LevelInfo = 2, LevelWarn = 3,
                       LevelError = 4, LevelCritical = 5, LevelFatal = 6;

// The program-wide channel loggers; replaced whenever the wiring changes.
extern std::shared_ptr<Logger> TRACE, DEBUG, INFO, WARN, ERROR, CRITICAL, FATAL;
// Writes to the log destination only, with date, time and source location.
extern std::shared_ptr<Logger> LOG;
// Writes a LOG line naming the caller's file and line.
#define FOLIO_LOG(...) ::folio::logging::LOG->output(::folio::value::Sprintf(__VA_ARGS__), __FILE__, __LINE__)

// One channel of the wiring.
struct NotePad {
  std::shared_ptr<Sink> Handle;
  Level Level_;
  std::string Prefix;
  std::shared_ptr<Logger>* Logger_;
};

// Clamps the level to 0..6, stores it as the terminal threshold and rewires the channels.
void SetStdoutThreshold(Level level);
Level StdoutThreshold();
Level LogThreshold();
Level LevelCheck(Level level);

// Destinations: the log destination (discarding unless changed), standard output, and both.
std::shared_ptr<Sink> LogHandle();
std::shared_ptr<Sink> OutHandle();
std::shared_ptr<Sink> BothHandle();
std::shared_ptr<Sink> DiscardSink();

// For tests and embedders: replace standard output or the log destination, then rewire. Passing
// null restores the default.
void SetOutHandle(std::shared_ptr<Sink> sink);
void SetLogHandle(std::shared_ptr<Sink> sink);

// A sink that keeps everything written to it, for tests and for capturing output.
class BufferSink : public Sink {
 public:
  bool write(std::string_view bytes) override;
  std::string take();
  const std::string& text() const { return buf_; }

 private:
  std::string buf_;
};

}  // namespace folio::logging
