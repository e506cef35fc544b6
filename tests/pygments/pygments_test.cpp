#include "helpers/pygments/pygments.h"

#include <gtest/gtest.h>

#include "config/registry.h"
#include "tests/content/support.h"
#include "tpl/template/content.h"
#include "tpl/template/unescape.h"
#include "value/lit.h"

namespace folio::helpers {
namespace {

using namespace value::lit;

TEST(Highlight, CommandLineAndSettings) {
  testing::FakePath fake;
  fake.recorder("pygmentize", "echo '<div>lit</div>'\n");
  EXPECT_TRUE(HasPygments());
  EXPECT_EQ(Highlight("a < b\n", "html"), "<div>lit</div>\n");
  EXPECT_EQ(fake.read("args"), "-lhtml\n-fhtml\n-O\nstyle=,noclasses=true,encoding=utf8\n");
  EXPECT_EQ(fake.read("stdin"), "a < b\n");

  config::Set("PygmentsStyle", Str("monokai"));
  config::Set("PygmentsUseClasses", Bool(true));
  Highlight("x", "go");
  EXPECT_EQ(fake.read("args"), "-lgo\n-fhtml\n-O\nstyle=monokai,noclasses=false,encoding=utf8\n");
  config::Set("PygmentsStyle", Str(""));
  config::Set("PygmentsUseClasses", Bool(false));
}

// The fallback is handed on as trusted HTML, so markup in the code is escaped.
TEST(Highlight, MissingProgramGivesEscapedCodeAndAWarning) {
  testing::FakePath fake(/*alone=*/true);
  testing::LogLines log;
  EXPECT_FALSE(HasPygments());
  EXPECT_EQ(Highlight("<script>x & y</script>", "html"),
            "&lt;script&gt;x &amp; y&lt;/script&gt;");
  EXPECT_EQ(log.take(), std::vector<std::string>{
                            "WARN: Highlighting requires Pygments to be installed and in the path"});
}

TEST(Highlight, FailingProgramLogsItsStandardError) {
  testing::FakePath fake;
  fake.program("pygmentize", "cat >/dev/null; echo '<b>out</b>'; printf 'no lexer' >&2; exit 1\n");
  testing::LogLines log;
  EXPECT_EQ(Highlight("<i>", "nope"), "&lt;i&gt;");
  EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR: no lexer"});
}

TEST(Highlight, RealProgram) {
  if (!HasPygments()) GTEST_SKIP() << "pygmentize is not on the search path";
  config::Set("PygmentsStyle", Str("default"));
  config::Set("PygmentsUseClasses", Bool(true));
  EXPECT_EQ(Highlight("a < b", "html"),
            "<div class=\"highlight\"><pre><span></span>a <span class=\"p\">&lt;</span> "
            "<span class=\"nt\">b</span>\n</pre></div>\n");
  config::Set("PygmentsStyle", Str(""));
  config::Set("PygmentsUseClasses", Bool(false));
}

TEST(HighlightFunction, DecodesReferencesAndTakesOnlyStrings) {
  testing::FakePath fake;
  fake.recorder("pygmentize", "echo done\n");
  EXPECT_EQ(tpl::Highlight(Str("a &lt; b &amp;amp; &#x41;&#66;"), "html").text, "done\n");
  EXPECT_EQ(fake.read("stdin"), "a < b &amp; AB");
  tpl::Highlight(Int(5), "go");
  EXPECT_EQ(fake.read("stdin"), "");
  tpl::Highlight(value::Value(), "go");
  EXPECT_EQ(fake.read("stdin"), "");
  tpl::Highlight(value::Convert<value::SafeHTML>::to({"&lt;i&gt;"}), "html");
  EXPECT_EQ(fake.read("stdin"), "<i>");
}

TEST(UnescapeHtml, References) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&eacute;&Eacute; &NotEqualTilde; &fjlig;", "éÉ ≂̸ fj"},
      {"&amp &ltx &notit; &notin;", "& <x ¬it; ∉"},  // names the standard takes without ";"
      {"&hellip &unknown; & &; &#; &#x;", "&hellip &unknown; & &; &#; &#x;"},
      {"&#65;&#x42;&#X43;&#68", "ABCD"},
      {"&#0;&#xD800;&#x110000;&#99999999999;", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"&#128;&#x9f;", "€Ÿ"},
  };
  for (const auto& c : cases) EXPECT_EQ(tpl::UnescapeHtml(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace folio::helpers
