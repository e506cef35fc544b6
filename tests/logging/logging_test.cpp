/*
 * Checks how log channels are wired to their destinations, what their lines look like there, and
 * how a capture records them. The handles, thresholds and channel variables are process-wide, so
 * the fixture installs fresh in-memory sinks before each of its tests and resets the handles and
 * the stdout threshold afterwards. A typical test sets a handle or threshold, writes through a
 * channel variable such as ERROR, then reads the text back from a sink or a capture. The log
 * threshold keeps its start-up value 3 throughout, and the expected wirings rely on that.
 */
#include "logging/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace folio::logging {
namespace {

// Taken during this file's static initialisation: the channels must already be wired then.
struct StartupSnapshot {
  // Read first, before any accessor could wire the channels on demand.
  bool errorWired = ERROR != nullptr && LOG != nullptr;
  Level outThreshold = StdoutThreshold();
  Level logThreshold = LogThreshold();
  bool logDiscards = LogHandle()->discards();
  std::string wiring;
  // Spells the handles as one letter per channel, so the whole wiring compares as one string.
  // DiscardSink() is tested first, yet WARN comes out as 'L' although the log destination
  // discards: the start-up log handle is a different object from DiscardSink().
  StartupSnapshot() {
    for (const NotePad& n : NotePads()) {
      const auto& h = n.Handle;
      wiring += h == DiscardSink()  ? 'D'
                : h == LogHandle()  ? 'L'
                : h == OutHandle()  ? 'O'
                : h == BothHandle() ? 'B'
                                    : '?';
      // A '!' marks a channel variable that is empty or whose logger writes to another sink than
      // its handle; the expected string has none.
      if (!*n.Logger_ || (*n.Logger_)->sink() != h) wiring += '!';
    }
  }
};
const StartupSnapshot startup;

TEST(LoggingStartup, WiredBeforeOtherStaticInitializers) {
  EXPECT_TRUE(startup.errorWired);
  EXPECT_EQ(startup.outThreshold, 4);
  EXPECT_EQ(startup.logThreshold, 3);
  EXPECT_TRUE(startup.logDiscards);
  EXPECT_EQ(startup.wiring, "DDDLBBB");
}

class Logging : public ::testing::Test {
 protected:
  void SetUp() override {
    SetOutHandle(out);
    SetLogHandle(log);
  }
  void TearDown() override {
    SetOutHandle(nullptr);
    SetLogHandle(nullptr);
    // The threshold outlives the fixture, so a value left behind would change the wiring the next
    // test starts from.
    SetStdoutThreshold(LevelError);
  }

  // One letter per channel: where its handle points.
  static std::string wiring() {
    std::string w;
    for (const NotePad& n : NotePads()) {
      const auto& h = n.Handle;
      w += h == DiscardSink()  ? 'D'
           : h == LogHandle()  ? 'L'
           : h == OutHandle()  ? 'O'
           : h == BothHandle() ? 'B'
                               : '?';
    }
    return w;
  }

  std::shared_ptr<BufferSink> out = std::make_shared<BufferSink>();
  std::shared_ptr<BufferSink> log = std::make_shared<BufferSink>();
};

const char* const kDate = "[0-9]{4}/[0-9]{2}/[0-9]{2} ";

TEST_F(Logging, ThresholdsDecideWhereEachChannelWrites) {
  struct Case {
    Level given;
    Level stored;
    const char* wiring;  // TRACE..FATAL: Discard, Log, Out, Both
  };
  // A level reaches a destination when it is at or above that destination's threshold, which is 3
  // for the log in all rows. With stdout at 2, levels 0 and 1 are discarded, 2 goes to stdout only
  // and 3 to 6 go to both: DDOBBBB.
  const Case cases[] = {
      {-3, 0, "OOOBBBB"},
      {2, 2, "DDOBBBB"},
      {4, 4, "DDDLBBB"},
      {99, 6, "DDDLLLB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    SetStdoutThreshold(c.given);
    EXPECT_EQ(StdoutThreshold(), c.stored);
    EXPECT_EQ(wiring(), c.wiring);

    // Writing through the channel variables lands exactly where the wiring says.
    std::string wantOut, wantLog;
    for (const NotePad& n : NotePads()) {
      (*n.Logger_)->Print("from", n.Prefix);
      char w = c.wiring[n.Level_];
      if (w == 'O' || w == 'B') wantOut += n.Prefix;
      if (w == 'L' || w == 'B') wantLog += n.Prefix;
    }
    // Reduces captured text to its prefixes. The message reads like "fromERROR: " because Print
    // puts no space next to a string; a line of another shape is kept in the result, so a mismatch
    // shows it.
    auto prefixes = [](const std::string& text) {
      std::string got;
      std::regex line(std::string("^([A-Z]+: )") + kDate + "from[A-Z]+: $");
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string one = text.substr(start, end - start);
        std::smatch m;
        if (std::regex_match(one, m, line))
          got += m[1];
        else
          got += "<bad line: " + one + ">";
        start = end + 1;
      }
      return got;
    };
    EXPECT_EQ(prefixes(out->take()), wantOut);
    EXPECT_EQ(prefixes(log->take()), wantLog);
  }
}

TEST_F(Logging, LevelCheckClamps) {
  const std::pair<Level, Level> cases[] = {
      {std::numeric_limits<Level>::min(), 0}, {-1, 0}, {0, 0}, {3, 3}, {6, 6}, {7, 6},
      {std::numeric_limits<Level>::max(), 6}};
  for (auto [in, want] : cases) EXPECT_EQ(LevelCheck(in), want) << in;
}

TEST_F(Logging, ChannelLineFormat) {
  SetStdoutThreshold(LevelError);
  std::time_t before = std::time(nullptr);
  ERROR->Printf("value %d of %s", 3, "x");
  std::time_t after = std::time(nullptr);
  std::string line = out->take();
  EXPECT_TRUE(std::regex_match(line, std::regex(std::string("ERROR: ") + kDate + "value 3 of x\n")))
      << line;

  // The date is today's local date (unless midnight passed during the call).
  char day[16], dayAfter[16];
  std::tm tm{};
  std::strftime(day, sizeof day, "%Y/%m/%d ", localtime_r(&before, &tm));
  std::strftime(dayAfter, sizeof dayAfter, "%Y/%m/%d ", localtime_r(&after, &tm));
  if (std::string(day) == dayAfter) {
    // "ERROR: " takes 7 characters and "YYYY/MM/DD " 11, so this cuts out the date with its
    // trailing space.
    EXPECT_EQ(line.substr(7, 11), day);
  }

  // One line per call: a trailing line feed is not doubled; inner ones are kept.
  ERROR->Printf("ends\n");
  ERROR->Println("a", 1, 2);
  // Println puts a space between all operands, Print only between two that are not strings, so 1
  // and 2 are parted but "a" and "b" are joined on: "a1 2b".
  ERROR->Print("a", 1, 2, "b");
  ERROR->Printf("two\nlines");
  std::string rest = out->take();
  std::regex lines(std::string("ERROR: ") + kDate + "ends\n" + "ERROR: " + kDate + "a 1 2\n" +
                   "ERROR: " + kDate + "a1 2b\n" + "ERROR: " + kDate + "two\nlines\n");
  EXPECT_TRUE(std::regex_match(rest, lines)) << rest;
  EXPECT_EQ(log->text(), std::string(line) + rest);  // ERROR goes to both at the start-up wiring
}

TEST_F(Logging, LogLineNamesTheCaller) {
  // The expected number is that of the next line, so the LOG call must stay directly below this
  // one.
  int line = __LINE__ + 1;
  LOG->Printf("hello %s", "there");
  std::string got = log->take();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      got, m,
      std::regex(std::string("LOG:   ") + kDate +
                 "[0-9]{2}:[0-9]{2}:[0-9]{2} logging_test\\.cpp:([0-9]+): hello there\n")))
      << got;
  EXPECT_EQ(std::stoi(m[1]), line);
  EXPECT_EQ(out->text(), "");
}

TEST_F(Logging, OldLoggerKeepsOldSink) {
  SetStdoutThreshold(LevelError);
  // These copies keep the old loggers alive. Rewiring puts a new logger into the channel variable
  // instead of redirecting the existing one, so oldError goes on writing to the first buffer.
  std::shared_ptr<Logger> oldError = ERROR;
  std::shared_ptr<Logger> oldInfo = INFO;

  auto out2 = std::make_shared<BufferSink>();
  SetOutHandle(out2);
  SetStdoutThreshold(LevelInfo);
  EXPECT_NE(ERROR, oldError);

  oldError->Print("old");
  oldInfo->Print("old info");  // was discarding, still is
  ERROR->Print("new");
  INFO->Print("new info");
  EXPECT_THAT(out->text(), ::testing::EndsWith(" old\n"));
  EXPECT_THAT(out->text(), ::testing::Not(::testing::HasSubstr("info")));
  EXPECT_THAT(out2->text(), ::testing::HasSubstr(" new\n"));
  EXPECT_THAT(out2->text(), ::testing::HasSubstr(" new info\n"));
  EXPECT_THAT(out2->text(), ::testing::Not(::testing::HasSubstr("old")));
}

TEST_F(Logging, DiscardingChannelsAreDisabled) {
  SetStdoutThreshold(LevelError);
  EXPECT_FALSE(DEBUG->enabled());
  EXPECT_TRUE(ERROR->enabled());
  SetLogHandle(nullptr);
  EXPECT_FALSE(WARN->enabled());  // WARN writes only to the (discarding) log destination
}

// Level and text of every captured line, "W:text" per line.
std::string captured(const Capture& c) {
  std::string s;
  for (const Capture::Line& l : c.lines()) {
    s += "TDIWECF"[l.level];
    s += ':' + l.text + ';';
  }
  return s;
}

TEST_F(Logging, CaptureRecordsWhateverTheThresholdsAndStillWrites) {
  // The default lowest level lies above DEBUG and no higher than WARN. A record holds the bare
  // message, without prefix, date or trailing line feed, and lines written through LOG are left
  // out.
  Capture c;
  DEBUG->Print("below the capture");
  WARN->Printf("discarded but recorded %d\n", 1);  // WARN reaches only the discarding log
  ERROR->Println("to", "out");
  CRITICAL->Print("two\nlines");
  LOG->Printf("not a channel");
  EXPECT_EQ(captured(c), "W:discarded but recorded 1;E:to out;C:two\nlines;");
  EXPECT_THAT(out->text(), ::testing::Not(::testing::HasSubstr("recorded")));
  EXPECT_THAT(out->text(), ::testing::ContainsRegex(std::string("ERROR: ") + kDate + "to out\n"));
  EXPECT_TRUE(c.has(LevelCritical));
  EXPECT_FALSE(c.has(LevelFatal));
  EXPECT_TRUE(WARN->enabled());  // callers that skip costly messages must build this one
  EXPECT_FALSE(DEBUG->enabled());
}

TEST_F(Logging, CapturesNestAndEndInnermostFirst) {
  Capture outer(LevelError);
  WARN->Print("w1");
  {
    // Records TRACE although that channel is wired to discard. A line goes to each open capture
    // whose level admits it, so e1 lands in both, while t is too low for the outer one.
    Capture inner(LevelTrace);
    TRACE->Print("t");
    ERROR->Print("e1");
    EXPECT_EQ(captured(inner), "T:t;E:e1;");
    EXPECT_EQ(inner.take().size(), 2u);
    INFO->Print("i");
    EXPECT_EQ(captured(inner), "I:i;");
  }
  TRACE->Print("after inner");
  ERROR->Print("e2");
  EXPECT_EQ(captured(outer), "E:e1;E:e2;");
  EXPECT_FALSE(DEBUG->enabled());  // the inner capture is gone
}

TEST_F(Logging, CaptureOutOfOrderAndClampedLevels) {
  auto first = std::make_unique<Capture>(-7);  // clamped to TRACE
  Capture second(99);                          // clamped to FATAL
  first.reset();                               // ended before the capture nested in it
  // The second capture must stay active with its own level after the first has gone. Print on
  // FATAL only writes; it is Fatalf that ends the process.
  TRACE->Print("t");
  FATAL->Print("f");
  EXPECT_EQ(captured(second), "F:f;");
}

TEST_F(Logging, CaptureSeesOnlyItsOwnThread) {
  Capture c(LevelTrace);
  // The level of c would admit the helper's lines, but a capture belongs to the thread that made
  // it. The channels are shared between threads, so the ERROR line still arrives in out.
  std::thread helper([] {
    ERROR->Print("helper");
    Capture own;
    WARN->Print("helper warn");
    EXPECT_EQ(captured(own), "W:helper warn;");
  });
  helper.join();
  WARN->Print("mine");
  EXPECT_EQ(captured(c), "W:mine;");
  EXPECT_THAT(out->text(), ::testing::HasSubstr(" helper\n"));
}

// Fails every write and counts the attempts.
struct FailingSink : Sink {
  int writes = 0;
  bool write(std::string_view) override {
    ++writes;
    return false;
  }
};

TEST_F(Logging, BothWritesLogFirstAndStopsAtFirstError) {
  auto order = std::make_shared<BufferSink>();
  // Writes its tag in place of the text; two of these share one buffer, which then shows the order
  // of the writes.
  struct Tagged : Sink {
    std::shared_ptr<BufferSink> to;
    std::string tag;
    Tagged(std::shared_ptr<BufferSink> t, std::string g) : to(std::move(t)), tag(std::move(g)) {}
    bool write(std::string_view) override { return to->write(tag); }
  };
  SetLogHandle(std::make_shared<Tagged>(order, "log;"));
  SetOutHandle(std::make_shared<Tagged>(order, "out;"));
  EXPECT_TRUE(BothHandle()->write("x"));
  EXPECT_EQ(order->take(), "log;out;");

  auto failing = std::make_shared<FailingSink>();
  SetLogHandle(failing);
  SetOutHandle(out);
  EXPECT_FALSE(BothHandle()->write("x"));
  ERROR->Print("ignored error");  // the channel does not report the failure
  // One attempt came from the direct write and one from ERROR; each failed at the log, so out was
  // not tried.
  EXPECT_EQ(failing->writes, 2);
  EXPECT_EQ(out->text(), "");
}

TEST(LoggingDeathTest, FatalfWritesItsLineAndExitsWithStatusOne) {
  EXPECT_EXIT(
      {
        SetOutHandle(std::make_shared<FileSink>(stderr));
        std::atexit([] { std::fputs("clean-up ran\n", stderr); });
        ERROR->Fatalf("boom %d", 7);
      },
      ::testing::ExitedWithCode(1),
      ::testing::AllOf(::testing::ContainsRegex("ERROR: [0-9]{4}/[0-9]{2}/[0-9]{2} boom 7\n"),
                       ::testing::Not(::testing::HasSubstr("clean-up ran"))));
}

TEST(LoggingDeathTest, FatalfOnADiscardingChannelStillExits) {
  // TRACE is wired to discard at start-up, so the exit must not depend on a line being written.
  EXPECT_EXIT(TRACE->Fatalf("quiet"), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace folio::logging
