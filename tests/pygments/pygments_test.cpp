/*
 * Drives Highlight, which pipes code through the external pygmentize program, together with the
 * template function and the reference decoder. FakePath puts a scripted pygmentize on the search
 * path; recorder scripts save their arguments and standard input for the tests to read back, and
 * LogLines collects what was logged. In the failing cases the code comes back HTML-escaped and one
 * line is logged. The style and class settings are process-wide, so tests that change them reset
 * them at the end.
 */
#include "helpers/pygments/pygments.h"

#include <gtest/gtest.h>

#include <fstream>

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
  // The recorder lists one argument per line. noclasses is the inverse of PygmentsUseClasses: true
  // here, and false once the setting is Bool(true) below.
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
  EXPECT_EQ(Highlight("<script>x & y</script>", "html"), "&lt;script&gt;x &amp; y&lt;/script&gt;");
  EXPECT_EQ(log.take(),
            std::vector<std::string>{
                "WARN: Highlighting requires Pygments to be installed and in the path"});
}

TEST(Highlight, FailingProgramLogsItsStandardError) {
  testing::FakePath fake;
  // Reading all of standard input first lets Highlight finish writing before the script ends. With
  // exit status 1 the standard output is dropped, and the text on standard error becomes the log
  // line.
  fake.program("pygmentize", "cat >/dev/null; echo '<b>out</b>'; printf 'no lexer' >&2; exit 1\n");
  testing::LogLines log;
  EXPECT_EQ(Highlight("<i>", "nope"), "&lt;i&gt;");
  EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR: no lexer"});
}

// The style is pasted into pygmentize's option list and the lexer into its arguments: names
// outside their alphabets never reach the program.
TEST(Highlight, RefusesNamesOutsideTheirAlphabets) {
  testing::FakePath fake;
  fake.recorder("pygmentize", "echo '<div>lit</div>'\n");
  const std::string longLanguage(200'000, 'x');  // too long for a command line
  const std::string notLexer = "Highlighting not done: the language ";
  const std::string notStyle = "Highlighting not done: the setting PygmentsStyle ";
  const std::string lexerAlphabet = "a character other than letters, digits, _, -, +, #, . and /";
  const std::string styleAlphabet = "a character other than letters, digits, _ and -";
  // An overlong name is quoted by its first 64 bytes and "...", and the last row, at 65 bytes, is
  // just past the limit. A line feed in a name appears as \n in the message, so one refusal stays
  // one log line.
  struct Case {
    std::string lexer, style, error;
  } cases[] = {
      {longLanguage, "",
       notLexer + "\"" + std::string(64, 'x') + "\"... is not a lexer name: longer than 64 bytes"},
      {"", "", notLexer + "\"\" is not a lexer name: empty"},
      {"go -x", "", notLexer + "\"go -x\" is not a lexer name: " + lexerAlphabet},
      {"py:Lexer", "", notLexer + "\"py:Lexer\" is not a lexer name: " + lexerAlphabet},
      {"go\nERROR: forged", "",
       notLexer + "\"go\\nERROR: forged\" is not a lexer name: " + lexerAlphabet},
      {"go", "default,full=1,cssfile=/x",
       notStyle + "\"default,full=1,cssfile=/x\" is not a style name: " + styleAlphabet},
      {"go", "a b", notStyle + "\"a b\" is not a style name: " + styleAlphabet},
      {"go", std::string(65, 's'),
       notStyle + "\"" + std::string(64, 's') + "\"... is not a style name: longer than 64 bytes"},
  };
  for (const Case& c : cases) {
    config::Set("PygmentsStyle", Str(c.style));
    testing::LogLines log;
    EXPECT_EQ(Highlight("<b>", c.lexer), "&lt;b&gt;") << c.error;
    EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR: " + c.error});
    // The recorder would have saved its arguments had it run, so empty text means the name was
    // refused before the program started.
    EXPECT_EQ(fake.read("args"), "") << "started for " << c.error;
  }
  // Every name Pygments gives its lexers and styles is let through.
  for (const char* lexer : {"c#", "html+django", "vb.net", "red/system", "objective-c++", "py3"}) {
    // The last row of the table left a 65-byte style set, which would be refused whatever the
    // lexer.
    config::Set("PygmentsStyle", Str("solarized-dark"));
    EXPECT_EQ(Highlight("x", lexer), "<div>lit</div>\n") << lexer;
  }
  config::Set("PygmentsStyle", Str(""));
}

TEST(Highlight, HostileStyleSettingsCannotWriteFilesOrMarkup) {
  if (!HasPygments()) GTEST_SKIP() << "pygmentize is not on the search path";
  // No program is added here, so this serves as a scratch folder. If passed on, the first style
  // would read as three options: style=default, full=1 and cssfile with the path of the file
  // below.
  testing::FakePath tmp;
  const std::string target = tmp.file("victim.css");
  std::ofstream(target) << "untouched\n";
  const std::string hostile[] = {
      "default,full=1,cssfile=" + target,
      "default,full=1,title=</title><script>alert(1)</script>",
  };
  for (const std::string& style : hostile) {
    config::Set("PygmentsStyle", Str(style));
    testing::LogLines log;
    const std::string html = Highlight("x = 1\n", "python");
    EXPECT_EQ(html, "x = 1\n");
    EXPECT_EQ(html.find('<'), std::string::npos);
    ASSERT_EQ(log.take().size(), 1u);
    EXPECT_EQ(tmp.read("victim.css"), "untouched\n");
  }
  config::Set("PygmentsStyle", Str(""));
}

TEST(Highlight, ProgramThatDiesSilentlyIsNamedInTheErrorLine) {
  testing::FakePath fake;
  // The shell kills itself and leaves nothing on standard error, so the log line is made from the
  // program's name and the signal.
  fake.program("pygmentize", "cat >/dev/null; kill -9 $$\n");
  testing::LogLines log;
  EXPECT_EQ(Highlight("x", "go"), "x");
  EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR: pygmentize: signal: Killed"});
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
  // Decoding passes over the text once: &amp;amp; becomes &amp; and is not decoded again, while
  // 0x41 and 66 are A and B.
  EXPECT_EQ(fake.read("stdin"), "a < b &amp; AB");
  // Values that are not strings are highlighted as empty code; SafeHTML below counts as a string
  // and is decoded too.
  tpl::Highlight(Int(5), "go");
  EXPECT_EQ(fake.read("stdin"), "");
  tpl::Highlight(value::Value(), "go");
  EXPECT_EQ(fake.read("stdin"), "");
  tpl::Highlight(value::Convert<value::SafeHTML>::to({"&lt;i&gt;"}), "html");
  EXPECT_EQ(fake.read("stdin"), "<i>");
}

TEST(UnescapeHtml, References) {
  // Some names work without ";", so &notit; is read as ¬ followed by "it;", while &notin; is a
  // full name of its own. Zero, surrogates and numbers above 0x10FFFF give U+FFFD; 128 and 0x9f
  // are read as Windows-1252 bytes, giving € and Ÿ.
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
