/*
 * Checks which escapers a context asks for and in what order, then how whole templates come out.
 * Markup goes through transition() to a context, escapersFor() turns that into a plan or an error,
 * and the plan rewrites the value; render() covers the whole path, including the context after
 * each placeholder. Later tests cover applying a plan to long values in slices, limiting the size
 * of its output, and dropping steps that a template's own function has already done.
 */
#include <gtest/gtest.h>

#include "render.h"

namespace folio::engine::escape {
namespace {

using testing::render;

// Gives the escaper names in the order they run, joined by spaces, or "error: " and the reason
// when no value may stand at that place.
std::string stepsAt(std::string_view text) {
  const Plan p = escapersFor(transition({}, text));
  if (!p.ok()) return "error: " + p.error;
  std::string s;
  for (Escaper e : p.escapers()) {
    if (!s.empty()) s += ' ';
    s += escaperName(e);
  }
  return s;
}

struct StepsRow {
  const char* text;
  const char* want;
};

TEST(EscapePlan, EscapersPerContext) {
  // The step for the inner language comes first and the HTML step last, because the browser
  // decodes the attribute before it parses the URL, script or style in it. For URLs the steps
  // depend on what came before: at the start the scheme is filtered, after "x" a scheme could
  // still be completed, in a path normalizing is enough, and in a query the value is fully
  // encoded.
  const std::vector<StepsRow> rows = {
      {"", "html"},
      {"<title>", "rcdata"},
      {"<textarea>", "rcdata"},
      {"<a ", "attrName"},
      {"<a href=\"x\" ", "attrName"},
      {"<a checked ", "attrName"},
      {"<a title='", "htmlAttr"},
      {"<a title=", "htmlUnquoted"},
      {"<a title=x", "htmlUnquoted"},
      {"<a href=\"", "urlFilter urlNormalize htmlAttr"},
      {"<a href=", "urlFilter urlNormalize htmlUnquoted"},
      {"<a href='x", "urlNoScheme urlNormalize htmlAttr"},
      {"<a href='/x/", "urlNormalize htmlAttr"},
      {"<a href='/x?q=", "urlEscape htmlAttr"},
      {"<iframe srcdoc=\"", "html htmlAttr"},
      {"<img srcset='", "srcset htmlAttr"},
      {"<a onclick=\"", "jsVal htmlAttr"},
      {"<a onclick=", "jsVal htmlUnquoted"},
      {"<a onclick=\"x='", "jsStr htmlAttr"},
      {"<a onclick='x=/", "jsRegexp htmlAttr"},
      {"<script>", "jsVal"},
      {"<script>x=\"", "jsStr"},
      {"<script>x=/[", "jsRegexp"},
      {"<script>`${", "jsVal"},
      {"<script>//", "elide"},
      {"<script>/*", "elide"},
      {"<style>", "cssValue"},
      {"<style>a{b:'", "cssEscape"},
      {"<style>a{b:url(", "urlFilter urlNormalize"},
      {"<style>/*", "elide"},
      {"<a style=\"", "cssValue htmlAttr"},
      {"<a style=\"b:url('/x?", "urlEscape htmlAttr"},
      {"<a style=\"b:url('", "urlFilter urlNormalize htmlAttr"},
      {"<!-- ", "elide"},
  };
  for (const StepsRow& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(stepsAt(r.text), r.want);
  }
}

TEST(EscapePlan, PositionsThatCannotBeMadeSafe) {
  EXPECT_EQ(stepsAt("<a href"), "error: a value cannot continue an attribute name");
  EXPECT_EQ(stepsAt("<scr"), "error: a value cannot be part of a tag name");
  EXPECT_EQ(stepsAt("<a href=\"javascript:"),
            "error: a value cannot be written into a javascript: or vbscript: URL");
  EXPECT_EQ(stepsAt("<script>`"),
            "error: a value cannot be written inside a JavaScript template literal; use ${...}");
  EXPECT_EQ(stepsAt("<a =x"), "error: \"=\" where an attribute name should start");
  // Without a usable plan nothing is written, not the raw value.
  EXPECT_EQ(escapeFor(transition({}, "<a href=\"javascript:"), "x"), "");
  Context url = transition({}, "<a href=\"");
  // A join of two branches can leave this state, for example when one is at the start of the URL
  // and the other in its query. They need different escapers, so neither set is chosen.
  url.urlPart = UrlPart::Unknown;
  EXPECT_FALSE(escapersFor(url).ok());
  // Two values side by side where a name stands would make one name.
  EXPECT_NE(render("<a {{.}}{{.}}>", "x").error, "");
}

// The rows that the safe-content checks of the template functions depend on.
TEST(EscapePlan, SafeContentRows) {
  // One string with two expected outputs, first for the plain value and then for the same value
  // marked with the given kind.
  struct SafeRow {
    const char* tmpl;
    std::string str;
    Trust trust;
    const char* plain;
    const char* trusted;
  };
  const std::string irc = "irc://irc.freenode.net/#golang";
  // These strings need their mark to get through: plain CSS may not hold ":" and ";", and irc is
  // not an accepted scheme.
  const std::vector<SafeRow> rows = {
      {"{{ . }}", "<div></div>", Trust::HTML, "&lt;div&gt;&lt;/div&gt;", "<div></div>"},
      {"<a {{ . }}>irc</a>", "href=\"" + irc + "\"", Trust::HTMLAttr, "<a ZgotmplZ>irc</a>",
       "<a href=\"irc://irc.freenode.net/#golang\">irc</a>"},
      {"<div style=\"{{ . }}\"></div>", "width: 60px;", Trust::CSS,
       "<div style=\"ZgotmplZ\"></div>", "<div style=\"width: 60px;\"></div>"},
      {"<a href=\"{{ . }}\">IRC</a>", irc, Trust::URL, "<a href=\"#ZgotmplZ\">IRC</a>",
       "<a href=\"irc://irc.freenode.net/#golang\">IRC</a>"},
  };
  for (const SafeRow& r : rows) {
    SCOPED_TRACE(r.tmpl);
    const auto plain = render(r.tmpl, r.str);
    EXPECT_EQ(plain.error, "");
    EXPECT_EQ(plain.out, r.plain);
    const auto trusted = render(r.tmpl, r.str, r.trust);
    EXPECT_EQ(trusted.error, "");
    EXPECT_EQ(trusted.out, r.trusted);
  }
}

struct TrustRow {
  const char* tmpl;
  const char* value;
  Trust trust;
  const char* want;
};

TEST(EscapePlan, TrustedValuesPerContext) {
  // A fitting mark lifts the filter but not the encoding that the place needs: "javascript:x()"
  // marked as URL keeps its scheme, yet its parentheses become %28 and %29. In a query the mark
  // keeps "%20" as it is, while the same unmarked text has its percent sign encoded to "%2520". A
  // srcdoc value is encoded twice, as HTML and as an attribute, and an HTML mark drops the first
  // of these.
  const std::vector<TrustRow> rows = {
      {"<p>{{.}}</p>", "<b>x</b>", Trust::CSS, "<p>&lt;b&gt;x&lt;/b&gt;</p>"},  // wrong kind
      {"<p title=\"{{.}}\">", "<b>a &amp; b</b>\"", Trust::HTML, "<p title=\"a &amp; b&#34;\">"},
      {"<p title={{.}}>", "<b>a b</b>", Trust::HTML, "<p title=a&#32;b>"},
      {"<title>{{.}}</title>", "<b>x</b> &lt;", Trust::HTML, "<title>x &lt;</title>"},
      {"<title>{{.}}</title>", "<b>x</b>", Trust::None, "<title>&lt;b&gt;x&lt;/b&gt;</title>"},
      {"<a {{.}}>", "onclick=\"x()\"", Trust::HTMLAttr, "<a onclick=\"x()\">"},
      {"<a {{.}}>", "onclick", Trust::HTML, "<a ZgotmplZ>"},
      {"<p style=\"{{.}}\">", "font-family: \"a\"", Trust::CSS,
       "<p style=\"font-family: &#34;a&#34;\">"},
      {"<a href=\"{{.}}\">", "javascript:x()", Trust::URL, "<a href=\"javascript:x%28%29\">"},
      {"<a href=\"{{.}}\">", "/a b", Trust::URL, "<a href=\"/a%20b\">"},
      {"<a href=\"/?q={{.}}\">", "a%20b&c", Trust::URL, "<a href=\"/?q=a%20b&amp;c\">"},
      {"<a href=\"/?q={{.}}\">", "a%20b&c", Trust::None, "<a href=\"/?q=a%2520b%26c\">"},
      {"<script>f({{.}})</script>", "{\"a\":1}", Trust::JS, "<script>f({\"a\":1})</script>"},
      {"<a onclick=\"f({{.}})\">", "{\"a\":1}", Trust::JS, "<a onclick=\"f({&#34;a&#34;:1})\">"},
      {"<script>x=\"{{.}}\"</script>", "\"", Trust::JS, "<script>x=\"\\u0022\"</script>"},
      {"<iframe srcdoc=\"{{.}}\">", "<script>", Trust::None,
       "<iframe srcdoc=\"&amp;lt;script&amp;gt;\">"},
      {"<iframe srcdoc=\"{{.}}\">", "<b>&amp;</b>", Trust::HTML,
       "<iframe srcdoc=\"&lt;b&gt;&amp;amp;&lt;/b&gt;\">"},
      {"<img srcset=\"{{.}}\">", "/a b.png", Trust::URL, "<img srcset=\"/a%20b.png\">"},
  };
  for (const TrustRow& r : rows) {
    SCOPED_TRACE(r.tmpl);
    const auto got = render(r.tmpl, r.value, r.trust);
    // Only the output is compared here; an error text from render() would not be noticed by
    // itself.
    EXPECT_EQ(got.out, r.want);
  }
}

TEST(EscapePlan, WholeTemplates) {
  struct Row {
    const char* tmpl;
    // Values for the placeholders, used in the order in which they appear in the template.
    std::vector<std::string> values;
    const char* want;
  };
  // In "{{.}}{{.}}" the value "java" passes because it has no colon, but the scheme stays open
  // after it, so "script:alert(1)" is refused. The "&" before a placeholder is written as "&amp;",
  // so that "#106;" cannot complete a reference, and a "<" before a placeholder becomes "&lt;", so
  // that an empty value cannot join it to "script>".
  const std::vector<Row> rows = {
      {"<a href=\"/s?q={{.}}&amp;p={{.}}\">{{.}}</a>",
       {"a&b", "1 2", "<i>"},
       "<a href=\"/s?q=a%26b&amp;p=1%202\">&lt;i&gt;</a>"},
      {"<a href=\"{{.}}/{{.}}\">", {"http://x", "y:z"}, "<a href=\"http://x/y:z\">"},
      {"<a href=\"{{.}}{{.}}\">", {"java", "script:alert(1)"}, "<a href=\"java#ZgotmplZ\">"},
      {"<a href=\"java{{.}}\">", {"script:alert(1)"}, "<a href=\"java#ZgotmplZ\">"},
      {"<a title={{.}} href=x>", {""}, "<a title=ZgotmplZ href=x>"},
      {"<script>var a = {{.}}, b = \"{{.}}\";</script>",
       {"</script>", "'\n"},
       "<script>var a = \"\\u003c\\/script\\u003e\", b = \"\\u0027\\n\";</script>"},
      {"<script>var r = /{{.}}/;</script>", {""}, "<script>var r = /(?:)/;</script>"},
      {"<p><!-- {{.}} --></p>", {"x"}, "<p></p>"},
      {"<script>// {{.}}\nx</script>", {"y"}, "<script>// \nx</script>"},
      {"<style>p { color: {{.}}; font-family: \"{{.}}\" }</style>",
       {"red", "A\"B"},
       "<style>p { color: red; font-family: \"A\\22 B\" }</style>"},
      {"<p style=\"background: url({{.}})\">",
       {"javascript:x"},
       "<p style=\"background: url(#ZgotmplZ)\">"},
      {"<a href=\"?a=1&{{.}}\">", {"#106;"}, "<a href=\"?a=1&amp;%23106%3B\">"},
      {"<p>x<{{.}}script>", {""}, "<p>x&lt;script>"},
      // The "<" split from "/title>" by a value stays text, so all that follows is title text.
      {"<title>a<{{.}}/title><a href=\"{{.}}\"></title>",
       {"", "javascript:x"},
       "<title>a&lt;/title><a href=\"javascript:x\"></title>"},
      {"<a title=\"{{.}}\" {{.}}=\"{{.}}\">", {"t", "data-x", "v"}, "<a title=\"t\" data-x=\"v\">"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tmpl);
    const auto got = render(r.tmpl, r.values);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.out, r.want);
  }
}

TEST(EscapePlan, AfterAction) {
  // The context after a placeholder is worked out without knowing the value. At the start of a URL
  // the scheme therefore stays open, as the value may be only its first letters, and after a
  // script value "/" means division, since a value is an operand.
  auto after = [](std::string_view text) { return debugString(afterAction(transition({}, text))); };
  EXPECT_EQ(after("<a "), "{AttrName}");
  EXPECT_EQ(after("<a href "), "{AttrName}");
  EXPECT_EQ(after("<a href="), "{URL delim=unquoted attr=url url=scheme-open}");
  EXPECT_EQ(after("<a title="), "{Attr delim=unquoted}");
  EXPECT_EQ(after("<a href='"), "{URL delim=sq attr=url url=scheme-open}");
  EXPECT_EQ(after("<a href='/"), "{URL delim=sq attr=url url=path}");
  EXPECT_EQ(after("<style>a{b:url("), "{CSSURL url=scheme-open element=style}");
  EXPECT_EQ(after("<script>"), "{JS js=divop element=script}");
  EXPECT_EQ(after("<script>'"), "{JSSqStr element=script}");
  EXPECT_EQ(after("<p>"), "{Text}");
}

// Long values are escaped a slice at a time: the slices must join to what one call writes, also
// where a code point, a %XX escape or a CSS hex escape and the byte it must not swallow meet a
// slice's end.
TEST(EscapePlan, LongValuesEscapeAsOneCall) {
  // Combines code points of one to four bytes, a stray continuation byte, the complete escape %4F
  // and the broken "%%2", so that many kinds of cut can fall at a slice's end.
  std::string mixed;
  while (mixed.size() < 300'000)
    mixed += "a<\"é%4F%%2 \xF0\x9F\x98\x80\xE2\x80\xA8\x80'&=`\\/+\x01";
  // Each pattern repeated so that every alignment against the slice length occurs.
  const std::vector<std::string> texts = {
      mixed,
      std::string(200'001, '<') + "x",
      [] {
        // A pattern of three bytes, so successive cuts can fall on different bytes of it unless
        // the slice length is a multiple of three.
        std::string s;
        while (s.size() < 200'000) s += "<a ";
        return s;
      }(),
      [] {
        // Whether "%4" is part of a complete escape depends on the byte after it, here "%" again
        // and never a hex digit. A cut right after the "4" leaves that byte to the next slice.
        std::string s;
        while (s.size() < 200'000) s += "%4";
        return s;
      }(),
  };
  // One place for each family of escapers, as the rules for what a slice may not cut apart differ
  // between them.
  for (const char* at : {"", "<a title='", "<a title=", "<a href='/x?q=", "<a href='/x/",
                         "<p style='x: \"", "<script>var s = '", "<script>var v = ",
                         "<script>var r = /", "<title>", "<a onclick=\"x = '"}) {
    const Plan p = escapersFor(transition({}, at));
    ASSERT_TRUE(p.ok()) << at;
    for (const std::string& t : texts) {
      std::string sliced;
      // SIZE_MAX leaves the room unlimited, so a false result here cannot be due to size.
      ASSERT_TRUE(p.applyWithin(t, Trust::None, sliced, SIZE_MAX)) << at;
      // EXPECT_EQ would print both texts on a failure, hundreds of kilobytes each; the place and
      // the first 12 bytes are enough to find the case.
      EXPECT_TRUE(sliced == p.apply(t)) << at << " with " << t.substr(0, 12);
    }
  }
}

TEST(EscapePlan, ApplyWithinStopsAtTheRoom) {
  const Plan p = escapersFor(transition({}, "<a onclick=\"x = '"));  // jsStr, then htmlAttr
  // 60 MB once escaped: it is not escaped whole.
  const std::string t(10'000'000, '<');
  std::string out = "kept";
  // When the result does not fit, the call returns false and the output keeps what it held before,
  // with no partial text added.
  EXPECT_FALSE(p.applyWithin(t, Trust::None, out, 1 << 20));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(p.applyWithin("<", Trust::None, out, 6));
  EXPECT_EQ(out, "kept\\u003c");
  EXPECT_FALSE(p.applyWithin("<", Trust::None, out, 5));
  // A filter may refuse a text longer than the room for a short one.
  const Plan css = escapersFor(transition({}, "<p style='color: "));
  out.clear();
  // The room limits the output and not the input: 100,000 bytes go in, but the filter's answer has
  // 8 and fits into 100.
  EXPECT_TRUE(css.applyWithin(std::string(100'000, ';'), Trust::None, out, 100));
  EXPECT_EQ(out, "ZgotmplZ");
}

// What the template's own html, urlquery or js leaves to the plan of its context.
TEST(EscapePlan, AfterPredefinedEscapers) {
  struct Row {
    const char* at;
    Predefined f;
    const char* want;
  };
  // "keep" replaces a step whose work the function has already done, and the other steps stay.
  // After html, a srcdoc value still needs its outer attribute step, and a query value still needs
  // urlEscape, since HTML encoding does nothing for a URL. After urlquery, the start of a URL
  // keeps its scheme filter. After js, a bare script value keeps jsVal, because the function's
  // text has no quotes around it.
  const std::vector<Row> rows = {
      {"", Predefined::Html, "keep"},
      {"<title>", Predefined::Html, "keep"},
      {"<a title='", Predefined::Html, "keep"},
      {"<a title=", Predefined::Html, "htmlUnquotedNorm"},
      {"<iframe srcdoc='", Predefined::Html, "keep htmlAttr"},
      {"<a href='/x?q=", Predefined::Html, "urlEscape htmlAttr"},
      {"<script>var s = '", Predefined::Html, "jsStr"},
      {"<a href='/x?q=", Predefined::UrlQuery, "keep htmlAttr"},
      {"<a href=/x?q=", Predefined::UrlQuery, "keep htmlUnquoted"},
      {"<a href='", Predefined::UrlQuery, "urlFilter urlNormalize htmlAttr"},
      {"", Predefined::UrlQuery, "html"},
      {"<script>var s = '", Predefined::Js, "jsStrNorm"},
      {"<a onclick='f(\"", Predefined::Js, "jsStrNorm htmlAttr"},
      {"<script>var v = ", Predefined::Js, "jsVal"},
      {"<script>var r = /", Predefined::Js, "jsRegexp"},
      {"", Predefined::Js, "html"},
  };
  for (const Row& r : rows) {
    const Plan p = afterPredefined(escapersFor(transition({}, r.at)), r.f);
    // stepsAt() cannot be used for this, since it builds its own plan from the markup and this one
    // has already been changed.
    std::string s;
    for (Escaper e : p.escapers()) {
      if (!s.empty()) s += ' ';
      s += escaperName(e);
    }
    EXPECT_EQ(s, r.want) << r.at;
  }
}

}  // namespace
}  // namespace folio::engine::escape
