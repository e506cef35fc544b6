// Leveled logging: seven program-wide channels, one per severity, and the LOG logger. Two
// thresholds decide whether a channel's lines reach standard output, the log destination, both,
// or nowhere. Callers always write through the channel variables, which the wiring replaces.
//
//   folio::logging::ERROR->Printf("cannot read %s: %s", path, err);
//
// The channels are wired before any ordinary static initializer of the program runs, and they are
// never destroyed, so code may log from its own static initializers and destructors.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "value/format.h"

namespace folio::logging {

using Level = int64_t;
inline constexpr Level LevelTrace = 0, LevelDebug = 1, LevelInfo = 2, LevelWarn = 3, LevelError = 4,
                       LevelCritical = 5, LevelFatal = 6;

class Capture;
namespace detail {
// The innermost live capture of this thread, or null: one load decides whether a logger records.
extern constinit thread_local Capture* innermostCapture;
bool captures(Level level);
}  // namespace detail

// A destination of bytes.
class Sink {
 public:
  virtual ~Sink() = default;
  // Returns false on a write error.
  virtual bool write(std::string_view bytes) = 0;
  // True for a sink that drops everything; loggers over it skip formatting altogether.
  virtual bool discards() const { return false; }
};

// A format text together with the place it was written at, captured implicitly at the call.
// (The compilers' own builtins rather than std::source_location, which not every standard library
// and compiler pairing provides.)
struct FormatAt {
  template <class S>
  requires std::is_convertible_v<const S&, std::string_view> FormatAt(
      const S& s, const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : text(s), file(file), line(line) {}
  std::string_view text;
  const char* file;
  int line;
};

// One logger: a sink, a prefix and a header (date, or date, time and source location). Each call
// writes exactly one line; lines of all loggers are written one at a time, so lines from several
// threads never interleave, also where channels share a destination.
class Logger {
 public:
  enum class Header { Date, DateTimeFile };
  // `level` is the channel's level, which captures compare; LOG, not a channel, has kNoLevel.
  static constexpr Level kNoLevel = -1;
  Logger(std::shared_ptr<Sink> sink, std::string prefix, Header header, Level level = kNoLevel);
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Operands in their default form; a blank between two operands when neither is a string.
  template <class... A> void Print(const A&... args) {
    if (wanted()) output(value::Sprint(args...));
  }
  // Operands in their default form separated by blanks.
  template <class... A> void Println(const A&... args) {
    if (wanted()) output(value::Sprintln(args...));
  }
  template <class... A> void Printf(FormatAt format, const A&... args) {
    if (wanted()) {
      output(value::Sprintf(format.text, args...), format.file, format.line);
    }
  }
  // Writes the line, then ends the process at once with status 1; no clean-up runs.
  template <class... A> [[noreturn]] void Fatalf(FormatAt format, const A&... args) {
    if (wanted()) {
      output(value::Sprintf(format.text, args...), format.file, format.line);
    }
    exitNow();
  }

  // Writes one line: prefix, header, message, and a line feed when the message lacks one. `file`
  // (directories are dropped) and `line` appear only in the DateTimeFile header; an unknown file
  // prints as "???". Live captures of the calling thread record the message first.
  void output(std::string_view message, std::string_view file = {}, int line = 0);

  // False when a line would reach nothing (the sink discards everything and no capture of this
  // thread records it), so callers may skip building costly messages.
  bool enabled() const { return wanted(); }
  Level level() const { return level_; }
  const std::shared_ptr<Sink>& sink() const { return sink_; }
  const std::string& prefix() const { return prefix_; }

 private:
  [[noreturn]] static void exitNow();
  // A discarded line is still formatted when a live capture of this thread records its level.
  bool wanted() const {
    return !discarding_ || (detail::innermostCapture != nullptr && detail::captures(level_));
  }
  std::shared_ptr<Sink> sink_;
  std::string prefix_;
  Header header_;
  Level level_;
  bool discarding_;
};

// While alive, records on the calling thread every line written to a channel at level >= `min`
// (whatever the thresholds, so a discarded WARN line is still recorded); the lines still go to
// the channels as wired. Captures nest: every live capture of the thread records the line.
//
// A capture sees only its own thread: lines that other threads write, helper threads of this
// one included, never reach it. Create and destroy it on one thread, as a scoped object; LOG,
// which is not a channel, is never recorded.
//
//   folio::logging::Capture capture;  // WARN and above
//   renderPage(page);
//   for (const auto& line : capture.lines()) report(page, line.text);
//   if (capture.has(folio::logging::LevelError)) failPage(page);
class Capture {
 public:
  struct Line {
    Level level;
    std::string text;  // the message without prefix, header or final line feed
  };
  // `min` is clamped like a threshold (LevelCheck).
  explicit Capture(Level min = LevelWarn);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  const std::vector<Line>& lines() const { return lines_; }
  // Whether any recorded line is at or above `atLeast`.
  bool has(Level atLeast) const;
  // The lines so far, leaving the capture empty and still recording.
  std::vector<Line> take();

 private:
  friend class Logger;
  friend bool detail::captures(Level level);
  Level min_;
  Level floor_;  // the lowest `min` of this capture and the ones it is nested in
  Capture* outer_;
  std::vector<Line> lines_;
};

// The program-wide channel loggers; replaced whenever the wiring changes. A copy taken earlier
// keeps writing to the destination it was made for. The names are common macro names (builds
// often define DEBUG or ERROR), so they are declared with any such macros set aside: including
// this header is safe, and code that has those macros can still reach a channel through
// NotePads() below.
#pragma push_macro("TRACE")
#pragma push_macro("DEBUG")
#pragma push_macro("INFO")
#pragma push_macro("WARN")
#pragma push_macro("ERROR")
#pragma push_macro("CRITICAL")
#pragma push_macro("FATAL")
#pragma push_macro("LOG")
#undef TRACE
#undef DEBUG
#undef INFO
#undef WARN
#undef ERROR
#undef CRITICAL
#undef FATAL
#undef LOG
extern std::shared_ptr<Logger>& TRACE;
extern std::shared_ptr<Logger>& DEBUG;
extern std::shared_ptr<Logger>& INFO;
extern std::shared_ptr<Logger>& WARN;
extern std::shared_ptr<Logger>& ERROR;
extern std::shared_ptr<Logger>& CRITICAL;
extern std::shared_ptr<Logger>& FATAL;
// Not a channel: writes to the log destination only, with date, time and source location
// ("LOG:   2015/03/01 12:00:00 file.cpp:12: text"). Printf and Fatalf record their caller.
extern std::shared_ptr<Logger>& LOG;
#pragma pop_macro("TRACE")
#pragma pop_macro("DEBUG")
#pragma pop_macro("INFO")
#pragma pop_macro("WARN")
#pragma pop_macro("ERROR")
#pragma pop_macro("CRITICAL")
#pragma pop_macro("FATAL")
#pragma pop_macro("LOG")

// One channel of the wiring, in the order TRACE..FATAL.
struct NotePad {
  std::shared_ptr<Sink> Handle;  // where the channel writes now
  Level Level_;
  std::string Prefix;                // "TRACE: " ...
  std::shared_ptr<Logger>* Logger_;  // the channel variable the wiring replaces
};
const std::array<NotePad, 7>& NotePads();

// Clamps the level with LevelCheck, stores it as the terminal threshold and rewires the channels.
void SetStdoutThreshold(Level level);
Level StdoutThreshold();
Level LogThreshold();
// 0 for levels at or below 0, 6 for levels at or above 6, the level itself otherwise.
Level LevelCheck(Level level);

// Destinations: the log destination (discarding unless changed), standard output, and both (the
// log destination first, then standard output, stopping at the first write error).
std::shared_ptr<Sink> LogHandle();
std::shared_ptr<Sink> OutHandle();
std::shared_ptr<Sink> BothHandle();
// The sink of channels below both thresholds; distinct from a discarding LogHandle.
std::shared_ptr<Sink> DiscardSink();

// For tests and embedders: replace standard output or the log destination, then rewire. Passing
// null restores the default (standard output; the discarding sink).
void SetOutHandle(std::shared_ptr<Sink> sink);
void SetLogHandle(std::shared_ptr<Sink> sink);

// A sink that drops everything.
class DiscardingSink : public Sink {
 public:
  bool write(std::string_view) override { return true; }
  bool discards() const override { return true; }
};

// A sink that writes to a C stream (standard output by default), flushing after each write when
// asked to.
class FileSink : public Sink {
 public:
  explicit FileSink(std::FILE* file, bool flushEach = false) : file_(file), flushEach_(flushEach) {}
  bool write(std::string_view bytes) override;

 private:
  std::FILE* file_;
  bool flushEach_;
};

// Writes each buffer to the first sink, then, when that succeeded, to the second.
class DuplicatingSink : public Sink {
 public:
  DuplicatingSink(std::shared_ptr<Sink> first, std::shared_ptr<Sink> second)
      : first_(std::move(first)), second_(std::move(second)) {}
  bool write(std::string_view bytes) override;
  bool discards() const override { return first_->discards() && second_->discards(); }

 private:
  std::shared_ptr<Sink> first_, second_;
};

// A sink that keeps everything written to it, for tests and for capturing output. Writes through
// loggers are serialised; reading it while loggers write is not.
class BufferSink : public Sink {
 public:
  bool write(std::string_view bytes) override;
  std::string take();  // the text so far, leaving the buffer empty
  const std::string& text() const { return buf_; }

 private:
  std::string buf_;
};

}  // namespace folio::logging
