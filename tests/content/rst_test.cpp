/*
 * Checks how reStructuredText is turned into HTML by an outside rst2html.py, for the most part
 * replaced by shell scripts that FakePath puts on PATH. GetRstContent feeds it the page text on
 * standard input, keeps the inside of the body element and logs one line on failure. RenderBytes
 * reaches the same program when PageFmt is rst.
 */
#include <gtest/gtest.h>

#include "helpers/content/command.h"
#include "helpers/content/content.h"
#include "tests/content/support.h"

namespace folio::helpers {
namespace {

constexpr const char* kRstOutput =
    "<html>\n<head><title>x</title></head>\n<body>\n<div class=\"document\">\n<p>text</p>\n"
    "</div>\n</body>\n</html>\n";

TEST(Rst, RunsTheCommandAndKeepsTheBody) {
  testing::FakePath fake;
  // The output is put between single quotes in the script, so kRstOutput must not contain one.
  fake.recorder("rst2html.py", std::string("printf '%s' '") + kRstOutput + "'\n");
  RenderingContext ctx;
  // The first more marker is removed before the program runs and the second stays.
  ctx.Content = "a<!--more-->b<!--more-->c";
  ctx.PageFmt = "rst";
  EXPECT_EQ(RenderBytes(ctx), "<div class=\"document\">\n<p>text</p>\n</div>");
  EXPECT_EQ(fake.read("args"), "--leave-comments\n--no-file-insertion\n");
  EXPECT_EQ(fake.read("stdin"), "ab<!--more-->c");
}

TEST(Rst, OutputWithoutBodyComesBackWhole) {
  testing::FakePath fake;
  fake.program("rst2html.py", "cat >/dev/null; printf 'a\\nb\\n'\n");
  EXPECT_EQ(GetRstContent("x"), "a\nb\n");
}

TEST(Rst, MissingProgramWritesOneErrorLine) {
  // With the directory alone on PATH, an installed converter cannot be found either.
  testing::FakePath fake(/*alone=*/true);
  testing::LogLines log;
  RenderingContext ctx;
  ctx.Content = "text";
  ctx.PageFmt = "rst";
  EXPECT_EQ(RenderBytes(ctx), "");
  EXPECT_EQ(log.take(), std::vector<std::string>{
                            "ERROR: exec: \"rst2html.py\": executable file not found in $PATH"});
}

TEST(Rst, FailingProgramKeepsWhatItWroteAndTheStartOfItsComplaint) {
  testing::FakePath fake;
  struct Case {
    // The third script complains in five lines: the empty one is dropped, the tab becomes a space,
    // a, b c and d are kept and e turns into the dots. In the fourth a line is cut at 200
    // characters.
    std::string script, error;
  } cases[] = {
      {"echo partial; echo oops >&2; exit 3", "exit status 3: oops"},
      {"echo partial; exit 1", "exit status 1"},
      // A few lines, each of bounded length, control characters blanked.
      {"echo partial; printf 'a\\n\\nb\\tc\\r\\nd\\ne\\n' >&2; exit 1",
       "exit status 1: a | b c | d | ..."},
      {"echo partial; head -c 5000 /dev/zero | tr '\\0' x >&2; exit 1",
       "exit status 1: " + std::string(200, 'x') + "..."},
  };
  for (const Case& c : cases) {
    fake.program("rst2html.py", "cat >/dev/null; " + c.script + "\n");
    testing::LogLines log;
    EXPECT_EQ(GetRstContent("x"), "partial\n");
    EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR: " + c.error});
  }
}

TEST(Rst, RealConverter) {
  if (!LookPath("rst2html.py")) GTEST_SKIP() << "rst2html.py is not on the search path";
  EXPECT_EQ(GetRstContent("Hello *x*\n\n.. a comment\n"),
            "<div class=\"document\">\n\n\n<p>Hello <em>x</em></p>\n<!-- a comment -->\n</div>");
  // Page text cannot pull a file of the machine into the page.
  testing::FakePath tmp;
  std::ofstream(tmp.file("secret")) << "secret-text\n";
  std::string html = GetRstContent("x\n\n.. include:: " + tmp.file("secret") + "\n");
  EXPECT_EQ(html.find("secret-text"), std::string::npos) << html;
  EXPECT_NE(html.find("&quot;include&quot; directive disabled."), std::string::npos) << html;
  // Where it gives up, its own account of why reaches the log.
  testing::LogLines log;
  GetRstContent("A\n=\n\nB\n-\n\nC\n~\n\nD\n-\n\nE\n~\n\nF\n=\n\nG\n~\n");
  EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR: exit status 1: <stdin>:19: (SEVERE/4) "
                                                 "Title level inconsistent: | G | ~ | ..."});
}

}  // namespace
}  // namespace folio::helpers
