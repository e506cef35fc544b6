/*
 * Sends log messages to sinks picked by two thresholds. One State object holds the thresholds and
 * the destinations; the setters change it and then run State::initialize, which puts new loggers
 * behind the channel references. Logger::output hands a message to the calling thread's captures
 * first, then builds the whole line and writes it to its sink under one shared lock. The slots are
 * null until an early static object makes the first call to state().
 */
#include "logging/logging.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace folio::logging {

namespace {

// The channel variables live in a union that is constant-initialised and never destroyed: they
// are null (not garbage) before the wiring runs and stay usable from any destructor at exit.
union Slots {
  constexpr Slots() : loggers{} {}
  // A union with a non-trivial member needs a destructor written out; leaving it empty is what
  // keeps the loggers alive at exit.
  ~Slots() {}
  std::shared_ptr<Logger> loggers[8];
};
constinit Slots slots;

// One lock for the writes of every logger: channels share destinations (BothHandle), and a
// destination is written by one line at a time. Never destroyed, so logging works at exit.
constinit std::mutex writeLock;

}  // namespace

std::shared_ptr<Logger>& TRACE = slots.loggers[0];
std::shared_ptr<Logger>& DEBUG = slots.loggers[1];
std::shared_ptr<Logger>& INFO = slots.loggers[2];
std::shared_ptr<Logger>& WARN = slots.loggers[3];
std::shared_ptr<Logger>& ERROR = slots.loggers[4];
std::shared_ptr<Logger>& CRITICAL = slots.loggers[5];
std::shared_ptr<Logger>& FATAL = slots.loggers[6];
std::shared_ptr<Logger>& LOG = slots.loggers[7];

namespace {

struct State {
  std::shared_ptr<Sink> discard = std::make_shared<DiscardingSink>();
  // A discarding sink of its own, so the wiring shows which channels write to the log destination.
  std::shared_ptr<Sink> defaultLog = std::make_shared<DiscardingSink>();
  // Copies defaultLog, so it must be declared after it: members are initialised in declaration
  // order.
  std::shared_ptr<Sink> logHandle = defaultLog;
  std::shared_ptr<Sink> outHandle = stdoutSink();
  std::shared_ptr<Sink> bothHandle;
  Level outputThreshold = LevelError;
  Level logThreshold = LevelWarn;
  std::array<NotePad, 7> notePads;

  static std::shared_ptr<Sink> stdoutSink() { return std::make_shared<FileSink>(stdout, true); }

  State() {
    bothHandle = std::make_shared<DuplicatingSink>(logHandle, outHandle);
    static constexpr const char* prefixes[] = {
        "TRACE: ", "DEBUG: ", "INFO: ", "WARN: ", "ERROR: ", "CRITICAL: ", "FATAL: "};
    for (size_t i = 0; i < notePads.size(); ++i) {
      // The index is at once the level, the prefix and the slot, so all three must keep the same
      // order. Slot 7, LOG, has no pad.
      notePads[i] = NotePad{outHandle, static_cast<Level>(i), prefixes[i], &slots.loggers[i]};
    }
  }

  void initialize() {
    // Built anew each time, because a DuplicatingSink holds its own pointers and would go on
    // writing to a replaced destination.
    bothHandle = std::make_shared<DuplicatingSink>(logHandle, outHandle);
    for (NotePad& n : notePads) {
      // With the starting thresholds, output 4 and log 3, INFO (2) is discarded, WARN (3) goes to
      // the log only, and ERROR (4) goes to both.
      bool toOut = n.Level_ >= outputThreshold;
      bool toLog = n.Level_ >= logThreshold;
      n.Handle = toOut && toLog ? bothHandle : toOut ? outHandle : toLog ? logHandle : discard;
    }
    // A logger's sink is fixed when it is constructed, so new wiring needs new loggers. The old
    // one lives on while a caller holds a copy.
    for (NotePad& n : notePads) {
      *n.Logger_ = std::make_shared<Logger>(n.Handle, n.Prefix, Logger::Header::Date, n.Level_);
    }
    LOG = std::make_shared<Logger>(logHandle, "LOG:   ", Logger::Header::DateTimeFile);
  }
};

// Takes the State as a parameter because state() calls it while its static is still being
// initialised; calling state() from here would re-enter that initialisation.
void setStdoutThreshold(State& s, Level level) {
  s.outputThreshold = LevelCheck(level);
  s.initialize();
}

State& state() {
  static State* s = [] {
    // Never destroyed, like the channels that refer to its sinks.
    auto* st = new State();
    setStdoutThreshold(*st, LevelError);
    return st;
  }();
  return *s;
}

// Wires the channels before the ordinary static initializers of every other translation unit.
struct EarlyWiring {
  EarlyWiring() { state(); }
};
// 101 is the earliest priority open to programs; those up to 100 are reserved for the
// implementation.
__attribute__((init_priority(101))) EarlyWiring earlyWiring;

// Writes the last two decimal digits, padded with a zero: 7 gives "07".
void appendTwo(std::string& out, int n) {
  out.push_back(static_cast<char>('0' + n / 10 % 10));
  out.push_back(static_cast<char>('0' + n % 10));
}

}  // namespace

namespace detail {

constinit thread_local Capture* innermostCapture = nullptr;

// Looking at the innermost capture is enough, since its floor_ already takes in the captures
// around it.
bool captures(Level level) { return innermostCapture && level >= innermostCapture->floor_; }

}  // namespace detail

Capture::Capture(Level min)
    : min_(LevelCheck(min)), floor_(min_), outer_(detail::innermostCapture) {
  // With an outer minimum of 1 and an inner one of 3, the inner floor becomes 1, so DEBUG lines
  // are still formatted for the outer capture.
  if (outer_ && outer_->floor_ < floor_) floor_ = outer_->floor_;
  detail::innermostCapture = this;
}

Capture::~Capture() {
  // Scoped captures end innermost first; one ended out of order is unlinked where it stands.
  Capture** link = &detail::innermostCapture;
  while (*link && *link != this) link = &(*link)->outer_;
  // link is either the thread's head pointer or another capture's outer_, so one assignment
  // unlinks in both cases. Inner captures keep their floor_, which may now be lower than needed;
  // output() still compares each min_.
  if (*link) *link = outer_;
}

bool Capture::has(Level atLeast) const {
  for (const Line& l : lines_) {
    if (l.level >= atLeast) return true;
  }
  return false;
}

std::vector<Capture::Line> Capture::take() {
  std::vector<Line> out;
  out.swap(lines_);
  return out;
}

// sink must not be null. discarding_ asks sink_, as the parameter is empty after the move, and the
// answer is kept for the logger's lifetime.
Logger::Logger(std::shared_ptr<Sink> sink, std::string prefix, Header header, Level level)
    : sink_(std::move(sink)),
      prefix_(std::move(prefix)),
      header_(header),
      level_(level),
      discarding_(sink_->discards()) {}

void Logger::output(std::string_view message, std::string_view file, int line) {
  if (level_ != kNoLevel && detail::captures(level_)) {
    std::string_view text = message;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    // Passing the floor means that some capture may want the line, so each one's own min_ decides.
    // No lock is needed, as the list belongs to this thread.
    for (Capture* c = detail::innermostCapture; c; c = c->outer_) {
      if (level_ >= c->min_) c->lines_.push_back(Capture::Line{level_, std::string(text)});
    }
  }
  // Comes after the captures, so that they also record lines whose channel is discarded.
  if (discarding_) return;

  std::string out;
  out.reserve(prefix_.size() + 32 + message.size());
  out.append(prefix_);

  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  int year = tm.tm_year + 1900;
  // The year is written in two halves: 2015 gives "20" and "15".
  appendTwo(out, year / 100);
  appendTwo(out, year % 100);
  out.push_back('/');
  appendTwo(out, tm.tm_mon + 1);
  out.push_back('/');
  appendTwo(out, tm.tm_mday);
  out.push_back(' ');
  if (header_ == Header::DateTimeFile) {
    appendTwo(out, tm.tm_hour);
    out.push_back(':');
    appendTwo(out, tm.tm_min);
    out.push_back(':');
    appendTwo(out, tm.tm_sec);
    out.push_back(' ');
    if (file.empty()) {
      out.append("???");
    } else {
      size_t slash = file.rfind('/');
      out.append(slash == std::string_view::npos ? file : file.substr(slash + 1));
    }
    out.push_back(':');
    out.append(std::to_string(line));
    out.append(": ");
  }

  out.append(message);
  if (message.empty() || message.back() != '\n') out.push_back('\n');

  // Taken only once the line is complete, so threads format in parallel and wait only for the
  // write itself.
  std::lock_guard<std::mutex> lock(writeLock);
  sink_->write(out);  // write errors are the destination's affair
}

void Logger::exitNow() {
  // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
  // flushed first.
  std::fflush(nullptr);
  std::_Exit(1);
}

bool FileSink::write(std::string_view bytes) {
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  // Flushes even after a short write, so that the bytes which were accepted still go out.
  if (flushEach_ && std::fflush(file_) != 0) ok = false;
  return ok;
}

bool DuplicatingSink::write(std::string_view bytes) {
  return first_->write(bytes) && second_->write(bytes);
}

bool BufferSink::write(std::string_view bytes) {
  buf_.append(bytes);
  return true;
}

std::string BufferSink::take() {
  std::string out;
  out.swap(buf_);
  return out;
}

const std::array<NotePad, 7>& NotePads() { return state().notePads; }

void SetStdoutThreshold(Level level) { setStdoutThreshold(state(), level); }
Level StdoutThreshold() { return state().outputThreshold; }
Level LogThreshold() { return state().logThreshold; }

// Clamping keeps FATAL visible: a threshold of 9 becomes 6, which FATAL still reaches.
Level LevelCheck(Level level) {
  if (level <= LevelTrace) return LevelTrace;
  if (level >= LevelFatal) return LevelFatal;
  return level;
}

std::shared_ptr<Sink> LogHandle() { return state().logHandle; }
std::shared_ptr<Sink> OutHandle() { return state().outHandle; }
std::shared_ptr<Sink> BothHandle() { return state().bothHandle; }
std::shared_ptr<Sink> DiscardSink() { return state().discard; }

void SetOutHandle(std::shared_ptr<Sink> sink) {
  State& s = state();
  s.outHandle = sink ? std::move(sink) : State::stdoutSink();
  s.initialize();
}

void SetLogHandle(std::shared_ptr<Sink> sink) {
  State& s = state();
  // Null brings back the same defaultLog object, not a new sink, so LogHandle() again returns the
  // original pointer.
  s.logHandle = sink ? std::move(sink) : s.defaultLog;
  s.initialize();
}

}  // namespace folio::logging
