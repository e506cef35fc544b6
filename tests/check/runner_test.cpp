/*
 * Runs the check program's Main in-process on made-up routines and looks at its exit status, its
 * two output streams and which routines ran. A test fills entries first, then calls run(), which
 * hands them to Main while gtest captures the output, and last reads the Outcome and ran. The
 * status is 0 when the selected routines pass, 1 when one fails and 2 when the arguments or the
 * pattern are unusable. The final test leaves Main out and checks how T formats what it records.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "check/check.h"
#include "main/match.h"

namespace folio::check {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// A list of fake routines that log their runs; the ones named in `failing` record two lines.
class RunnerTest : public ::testing::Test {
 protected:
  // Grows across run() calls, so a test that runs several times and compares it must clear it in
  // between.
  std::vector<std::string> ran;
  std::vector<Entry> entries;

  void add(const std::string& name, bool fails = false) {
    // The name and the flag are copied because add's arguments are gone by the time Main calls the
    // closure. It also holds this, so an entry must not outlive the fixture.
    entries.push_back({name, [this, name, fails](T& t) {
                         ran.push_back(name);
                         if (fails) {
                           // Recording a failure does not end the routine: the second line is
                           // reached and reported too.
                           t.Errorf("[%d] got %v but expected %v", 0, 1, 2);
                           t.Error("second line");
                         }
                       }});
  }

  // Takes the arguments by value, so that the program name can go in front as argv[0] while the
  // caller's list stays as it was. The array has no closing null pointer; its length is known only
  // from the count.
  Outcome run(std::vector<const char*> args) {
    args.insert(args.begin(), "folio-check");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = Main(static_cast<int>(args.size()), args.data(), checkmain::matchString, entries);
    // gtest allows one capture of a stream at a time, so both must be ended here before another
    // run() can start.
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    return {status, out, err};
  }

  void addTable() {
    for (const char* n : {"TestGt", "TestMod", "TestModBool", "TestSafeHtml", "TestSafeHtmlAttr",
                          "TestSafeCss", "TestSafeUrl", "TestDelimit", "TestSort"}) {
      add(n);
    }
  }
};

TEST_F(RunnerTest, VerboseLayoutNamesEveryRoutineAndIndentsFailureLines) {
  add("TestGt");
  add("TestMod", /*fails=*/true);
  add("TestModBool");
  Outcome o = run({"-v"});
  EXPECT_EQ(o.status, 1);
  // The recorded lines come after the verdict, indented by four spaces. The format "[%d] got %v
  // but expected %v" with 0, 1, 2 gives "[0] got 1 but expected 2".
  EXPECT_EQ(o.out,
            "=== RUN   TestGt\n"
            "--- PASS: TestGt\n"
            "=== RUN   TestMod\n"
            "--- FAIL: TestMod\n"
            "    [0] got 1 but expected 2\n"
            "    second line\n"
            "=== RUN   TestModBool\n"
            "--- PASS: TestModBool\n"
            "2 passed, 1 failed\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ran, (std::vector<std::string>{"TestGt", "TestMod", "TestModBool"}));
}

TEST_F(RunnerTest, QuietLayoutShowsOnlyFailuresThenSummary) {
  add("TestGt");
  add("TestMod", true);
  add("TestModBool");
  add("TestFirst", true);
  Outcome o = run({});
  EXPECT_EQ(o.status, 1);
  // Without -v a passing routine leaves no line of its own and shows only in the count.
  EXPECT_EQ(o.out,
            "--- FAIL: TestMod\n"
            "    [0] got 1 but expected 2\n"
            "    second line\n"
            "--- FAIL: TestFirst\n"
            "    [0] got 1 but expected 2\n"
            "    second line\n"
            "2 passed, 2 failed\n");
}

TEST_F(RunnerTest, AllPassingExitsZero) {
  addTable();
  Outcome o = run({});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "9 passed, 0 failed\n");
  EXPECT_EQ(ran.size(), 9u);
}

TEST_F(RunnerTest, SelectionKeepsListOrder) {
  addTable();
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> want;
  };
  // A pattern is searched for anywhere in the name: "Mod" also picks TestModBool, which
  // "^TestMod$" keeps out. A pattern that selects nothing still exits with 0 and prints "0 passed,
  // 0 failed".
  const Case cases[] = {
      {{"--run", "Mod"}, {"TestMod", "TestModBool"}},
      {{"--run=Mod"}, {"TestMod", "TestModBool"}},
      {{"--run", "TestSafe"}, {"TestSafeHtml", "TestSafeHtmlAttr", "TestSafeCss", "TestSafeUrl"}},
      {{"--run", "^TestMod$"}, {"TestMod"}},
      {{"--run", "S"},
       {"TestSafeHtml", "TestSafeHtmlAttr", "TestSafeCss", "TestSafeUrl", "TestSort"}},
      {{"--run", "Nothing"}, {}},
      {{"--run", "Gt", "--run", "Sort"}, {"TestSort"}},  // the last pattern given wins
  };
  for (const Case& c : cases) {
    ran.clear();
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 0) << c.args[0];
    EXPECT_EQ(ran, c.want) << c.args.back();
    EXPECT_EQ(o.out, std::to_string(c.want.size()) + " passed, 0 failed\n");
  }
}

TEST_F(RunnerTest, ListPrintsSelectedNamesAndRunsNothing) {
  addTable();
  Outcome o = run({"--list", "--run", "Safe|Delimit"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "TestSafeHtml\nTestSafeHtmlAttr\nTestSafeCss\nTestSafeUrl\nTestDelimit\n");
  EXPECT_TRUE(ran.empty());
}

TEST_F(RunnerTest, BadPatternExitsTwoNamingPatternAndRunsNothing) {
  addTable();
  Outcome o = run({"--run", "("});
  EXPECT_EQ(o.status, 2);
  // Not even the summary line may appear once the pattern is refused.
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("\"(\""), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("missing )"), std::string::npos) << o.err;  // the engine's own text
  EXPECT_TRUE(ran.empty());
}

TEST_F(RunnerTest, UsageErrorsExitTwoNamingTheProblem) {
  addTable();
  struct Case {
    std::vector<const char*> args;
    const char* named;
  };
  // Two unknown options, an option lacking its value, and a stray word after a valid option.
  const Case cases[] = {
      {{"-x"}, "-x"},
      {{"--verbose"}, "--verbose"},
      {{"--run"}, "--run"},
      {{"-v", "stray"}, "stray"},
  };
  for (const Case& c : cases) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 2) << c.named;
    EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  EXPECT_TRUE(ran.empty());
}

TEST_F(RunnerTest, HelpPrintsUsageAndRunsNothing) {
  addTable();
  Outcome o = run({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.rfind("usage: folio-check", 0), 0u) << o.out;
  for (const char* opt : {"--run PATTERN", "-v", "--list", "--help"}) {
    EXPECT_NE(o.out.find(opt), std::string::npos) << opt;
  }
  EXPECT_TRUE(ran.empty());
}

TEST_F(RunnerTest, ThrowingRoutineFailsAndTheRunGoesOn) {
  // Pushed directly because routines made by add() never throw. This one does not log itself
  // either, so ran holds only TestAfter.
  entries.push_back({"TestBoom", [](T& t) {
                       t.Error("before");
                       throw std::runtime_error("boom");
                     }});
  add("TestAfter");
  Outcome o = run({});
  EXPECT_EQ(o.status, 1);
  // What was recorded before the throw is kept, and the exception's text follows it as one more
  // line.
  EXPECT_EQ(o.out, "--- FAIL: TestBoom\n    before\n    panic: boom\n1 passed, 1 failed\n");
  EXPECT_EQ(ran, std::vector<std::string>{"TestAfter"});
}

TEST_F(RunnerTest, MultiLineFailureIsIndentedThroughout) {
  entries.push_back({"TestLines", [](T& t) { t.Error("one\ntwo"); }});
  Outcome o = run({});
  // The text is a single recorded line, yet the part after its newline is indented as well.
  EXPECT_EQ(o.out, "--- FAIL: TestLines\n    one\n    two\n0 passed, 1 failed\n");
}

TEST(Reporter, ErrorfFormatsAndErrorUsesDefaultForms) {
  T t("TestX");
  EXPECT_FALSE(t.failed());
  t.Errorf("[%d] %v compared to %v: %s", 3, 1.5, "abc", "why");
  t.Error("100%d plain");  // a single string is used unchanged
  t.Error(1, 2, "x", 3);
  ASSERT_EQ(t.lines().size(), 3u);
  EXPECT_TRUE(t.failed());
  EXPECT_EQ(t.lines()[0], "[3] 1.5 compared to abc: why");
  EXPECT_EQ(t.lines()[1], "100%d plain");
  // A space goes only between neighbours that are both not strings: 1 and 2 are parted, while "x"
  // joins directly on both sides.
  EXPECT_EQ(t.lines()[2], "1 2x3");
}

}  // namespace
}  // namespace folio::check
