/*
 * Checks the functions that reduce values to plain text, cut it, count its words or escape it for
 * XML. For cutting and counting, Html values lose their markup first, while Str values are taken
 * as text already, tags included. Direct calls check the returned text, and templates run through
 * the registry add what those can't show: escaping on output and the number and types of arguments
 * accepted. The last test holds the registry to a fixed set of names, so registering another
 * function means extending its lists.
 */
#include <gtest/gtest.h>

#include "tests/feeds/run.h"
#include "tpl/template/feeds.h"
#include "tpl/template_test/fixtures.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using testing::errText;
using testing::run;
using namespace value::lit;
namespace types = value::types;

// Puts a value or its error into one string, so the want column of a table can hold either.
template <class R> std::string text(const R& r) {
  return r.ok() ? std::string(r.value) : "error: " + r.err.message();
}

// A decoded reference is never read as markup again: "b&lt;&#x41;" gives "b<A". Script and style
// elements lose their contents along with their tags.
TEST(Plainify, StripsTagsAndDecodesReferences) {
  struct Case {
    Value in;
    const char* want;
  } cases[] = {
      {Str("<p>Tom &amp; <em>Jerry</em></p>"), "Tom & Jerry"},
      {Html("a<!-- c --><script>x()</script><style>p{}</style>b&lt;&#x41;&nbsp;"), "ab<A\u00a0"},
      {Str("no markup"), "no markup"},
      // Blocks written without a line break between them stay apart.
      {Html("<ul><li>a</li><li>b</li></ul><p>c<br>d<BR/>e</p><h2>f</h2>g"), "a b c d e f g"},
      {Html("<p>a</p>\n<p>b</p><!-- c --><em>x</em></p>"), "a\nb x"},
      {Html("<p>Tom</p><!-- note -->"), "Tom"},
      {Int(3), "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(Plainify(c.in)), c.want);
  checks::RegisterFixtures();
  // "Unable to Cast" is 14 characters long; the rest of the message is left open.
  EXPECT_EQ(errText(Plainify(Rec(checks::tstNoStringer{}))).substr(0, 14), "Unable to Cast");
  // Plain text again: the decoded "<" is escaped where it lands.
  EXPECT_EQ(run(R"({{ plainify "<b>&lt;i&gt;</b>" }})"), "&lt;i&gt;");
}

// The ellipsis comes on top of the n characters: 5 of "Hello world" gives "Hello" and then the
// ellipsis. Each invalid byte counts as one character, so 2 of "a\xff\xfe" keeps the a and one
// U+FFFD.
TEST(Truncate, CutsCharactersOfThePlainText) {
  struct Case {
    long long n;
    Value in;
    // Null selects kDefaultEllipsis in the loop below, while "" is a real, empty ellipsis; the two
    // must stay distinct.
    const char* ellipsis;
    const char* want;
  } cases[] = {
      {5, Str("Hello world"), nullptr, "Hello…"},
      {6, Str("Hello world"), nullptr, "Hello…"},  // the blank before the cut goes
      {11, Str("Hello world"), nullptr, "Hello world"},
      {0, Str("Hello"), nullptr, "…"},
      {0, Str(""), nullptr, ""},
      {3, Str("h\u00e9llo w\u00f6rld"), "...", "h\u00e9l..."},  // code points, not bytes
      {2, Str("\U0001F600\U0001F601\U0001F602"), "", "\U0001F600\U0001F601"},
      {2, Str("a\xff\xfe"), "", "a\uFFFD"},  // what is kept is valid UTF-8
      {4, Html("<p>a &amp; <b>bold</b></p>"), nullptr, "a &…"},
      {20, Html("<p>a &amp; b</p>"), nullptr, "a & b"},  // the plain text even when not cut
      {3, Str("<p>abcd</p>"), nullptr, "<p>…"},          // a plain string is text already
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(Truncate(Int(c.n), c.ellipsis ? c.ellipsis : kDefaultEllipsis, c.in)), c.want)
        << c.n;
  }
  // The length is cast first and checked afterwards: "3" becomes 3, -1 passes the cast but is
  // refused as negative, and "x" fails in the cast itself.
  EXPECT_EQ(text(Truncate(Str("3"), "", Str("abcdef"))), "abc");
  EXPECT_EQ(text(Truncate(Int(-1), "", Str("a"))), "error: truncate length can't be negative: -1");
  EXPECT_EQ(text(Truncate(Str("x"), "", Str("a"))).substr(0, 21), "error: Unable to Cast");
  // A cut HTML text is plain text: its "&" and "<" are escaped once on output.
  EXPECT_EQ(run(R"({{ truncate 5 (safeHtml "<p>&lt;a&gt; &amp; b</p>") }})"), "&lt;a&gt; &amp;…");
  // The ellipsis is the optional middle argument, hence two or three arguments.
  EXPECT_NE(run(R"({{ truncate 1 "a" "b" "c" }})")
                .find("wrong number of args for truncate: want 2 or 3 got 4"),
            std::string::npos);
  // With three arguments the middle one must be a string already; the 2 is not converted, although
  // the length accepts a numeric string.
  EXPECT_NE(run(R"({{ truncate 1 2 "c" }})").find("expected string; got int"), std::string::npos);
}

// Blanks before and between the kept words survive, and those after the last kept word go: one
// word of "  one\n\ttwo" is "  one" and the ellipsis. A Str with no more than n words comes back
// whole, trailing blanks included.
TEST(TruncateWords, CutsWordsAndCountWordsCountsThem) {
  struct Case {
    long long n;
    Value in;
    const char* want;
    long long words;
  } cases[] = {
      {2, Str("one two  three"), "one two…", 3},
      {3, Str("one two  three  "), "one two  three  ", 3},
      {1, Str("  one\n\ttwo"), "  one…", 2},
      {0, Str("one"), "…", 1},
      {5, Str(""), "", 0},
      {1, Str("un\u00a0deux\u3000trois"), "un…", 3},  // Unicode white space
      {2, Html("<p>one <b>two</b></p>\n<p>three</p>"), "one two…", 3},
      {9, Str("<b>x</b> y"), "<b>x</b> y", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(TruncateWords(Int(c.n), kDefaultEllipsis, c.in)), c.want) << c.n;
    auto w = CountWords(c.in);
    // A failed count becomes -1, which no row expects.
    EXPECT_EQ(w.ok() ? w.value : -1, c.words) << c.want;
  }
  EXPECT_EQ(text(TruncateWords(Int(-2), "", Str("a"))),
            "error: truncateWords length can't be negative: -2");
  // The %T pins the type that templates receive, which the comparison of numbers above doesn't
  // check.
  EXPECT_EQ(run(R"({{ countwords "a b" | printf "%T" }})"), "int");
}

// The content already holds "&amp;", which must become "&amp;amp;" so that a reader undoing the
// XML escaping gets the HTML back. Both modes must print the same text: in an HTML set the engine
// must not escape the result a second time.
TEST(XmlEscape, EscapesOnceInHtmlAndTextSets) {
  const Value data = StrMap(
      types::Any(), {{"Content", Html("<p>a &amp; b</p>")}, {"Title", Str("Tom & \"Jerry\"")}});
  const char* feed = "<description>{{ .Content | xmlEscape }}</description>";
  const char* want = "<description>&lt;p&gt;a &amp;amp; b&lt;/p&gt;</description>";
  EXPECT_EQ(run(feed, data, engine::Mode::HTML), want);
  EXPECT_EQ(run(feed, data, engine::Mode::Text), want);
  const char* title = R"(<title>{{ xmlEscape .Title }}</title><a title="{{ xmlEscape .Title }}">)";
  const char* escaped = "Tom &amp; &#34;Jerry&#34;";
  EXPECT_EQ(run(title, data, engine::Mode::HTML),
            std::string("<title>") + escaped + "</title><a title=\"" + escaped + "\">");

  // XML 1.0 allows tab, newline and carriage return, so they pass through. The control character
  // \x07, U+FFFE and the invalid byte \xff can't appear in a document and each become U+FFFD.
  struct Case {
    Value in;
    const char* want;
  } cases[] = {
      {Str("a<b>&'\"c"), "a&lt;b&gt;&amp;&#39;&#34;c"},
      {Str("tab\tnl\ncr\r bell\x07 nul"), "tab\tnl\ncr\r bell\uFFFD nul"},
      {Str("bad\xff \uFFFE \u00e9"), "bad\uFFFD \uFFFD \u00e9"},
      {Int(5), "5"},
  };
  for (const Case& c : cases) {
    auto r = XmlEscape(c.in);
    EXPECT_EQ(r.ok() ? r.value.text : r.err.message(), c.want);
  }
}

TEST(FeedFunctions, StandBesideTheLibrarysOwn) {
  // Needed before FuncMap is read directly. The run helper calls Init for each template too, so it
  // has to tolerate repeated calls.
  Init();
  const char* library[] = {
      "urlize",  "sanitizeurl", "eq",        "ne",    "gt",        "ge",       "lt",
      "le",      "in",          "intersect", "isset", "echoParam", "safeHtml", "safeCss",
      "safeUrl", "markdownify", "first",     "where", "delimit",   "sort",     "highlight",
      "add",     "sub",         "div",       "mod",   "mul",       "modBool",  "lower",
      "upper",   "title",       "partial",   "ref",   "relref",    "apply",    "chomp",
      "replace", "trim"};
  const char* feeds[] = {"dateFormat", "now",           "jsonify",    "list",
                         "dict",       "append",        "uniq",       "plainify",
                         "truncate",   "truncateWords", "countwords", "xmlEscape"};
  for (const char* name : library) EXPECT_NE(FuncMap.Find(name), nullptr) << name;
  for (const char* name : feeds) EXPECT_NE(FuncMap.Find(name), nullptr) << name;
  // The lookups above only prove that the listed names exist; the size also catches a registered
  // name that neither list has. This works as long as no name is listed twice.
  EXPECT_EQ(FuncMap.size(), std::size(library) + std::size(feeds));
}

}  // namespace
}  // namespace folio::tpl
