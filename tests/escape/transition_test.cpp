/*
 * Feeds pieces of template text to the context scanner and compares the resulting state, printed
 * by debugString, with an expected string. The state tables start from a default Context, which is
 * HTML text, and go through contextAfter, so a row covers a whole prefix of a template. The
 * remaining tests chain transition and afterAction by hand to cover text that resumes after an
 * action, check what emitText and scanText write out, and check decodeEntities alone. No state is
 * shared between tests, and a row's text is cut off exactly where the context under test is
 * reached.
 */
#include <gtest/gtest.h>

#include "engine/escape/detail/text.h"
#include "render.h"

namespace folio::engine::escape {
namespace {

using testing::contextAfter;

// Here want is the complete debugString output, compared exactly. In these rows fields such as
// delim, attr, js and element are printed only when they apply, so a change in that format breaks
// the tables even if the scanner is right.
struct Row {
  const char* text;
  const char* want;
};

// The trace prints the row's text with a failure, and EXPECT lets the remaining rows run, so one
// run reports every row that broke.
void expectContexts(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(contextAfter(r.text), r.want);
  }
}

// A "<" opens a tag only when a name, "/" or "!" makes it one, so "I <3" and "1 < 2" stay text. A
// space ends an unquoted value: "<a href=x" is still inside the URL, while "<a href=x " is back in
// the tag. Inside a quoted value the other quote mark is plain content.
TEST(EscapeTransition, HtmlTextTagsAndAttributes) {
  expectContexts({
      {"", "{Text}"},
      {"Hello, World!", "{Text}"},
      {"I <3 Ponies! 1 < 2", "{Text}"},
      {"<!DOCTYPE html>", "{Text}"},
      {"<a", "{TagName}"},
      {"<a ", "{Tag}"},
      {"<a>", "{Text}"},
      {"<a/href=\"x\"/>", "{Text}"},
      {"<a href", "{AttrName attr=url}"},
      {"<a on", "{AttrName attr=js}"},
      {"<a href ", "{AfterName attr=url}"},
      {"<a style  =  ", "{BeforeValue attr=css}"},
      {"<a href=", "{BeforeValue attr=url}"},
      {"<a href=>", "{Text}"},
      {"<a href=x", "{URL delim=unquoted attr=url url=scheme-open}"},
      {"<a href=x ", "{Tag}"},
      {"<a href=x>", "{Text}"},
      {"<a href ='", "{URL delim=sq attr=url url=start}"},
      {"<a href=''", "{Tag}"},
      {"<a href= \"", "{URL delim=dq attr=url url=start}"},
      {"<a title=\"", "{Attr delim=dq}"},
      {"<a title=\"x'y", "{Attr delim=dq}"},
      {"<a title='x\"y", "{Attr delim=sq}"},
      {"<input checked>", "{Text}"},
      {"</a", "{TagName}"},
      {"</a href=\"", "{URL delim=dq attr=url url=start}"},
      {"<a =x>", "{Error: \"=\" where an attribute name should start}"},
  });
}

// The name alone picks the kind, in any letter case. A "data-" prefix is looked through, so
// data-href is a URL and data-onclick a script, while data-title stays plain. Names outside the
// standard set, such as imgurl, are also taken for URLs.
TEST(EscapeTransition, AttributeKindsByName) {
  expectContexts({
      {"<a HREF='", "{URL delim=sq attr=url url=start}"},
      {"<a xlink:href='", "{URL delim=sq attr=url url=start}"},
      {"<a data-href='", "{URL delim=sq attr=url url=start}"},
      {"<a data-title='", "{Attr delim=sq}"},
      {"<a xmlns:foo='", "{URL delim=sq attr=url url=start}"},
      {"<a imgurl='", "{URL delim=sq attr=url url=start}"},
      {"<a formaction='", "{URL delim=sq attr=url url=start}"},
      {"<a onClick='", "{JS delim=sq attr=js js=regexp}"},
      {"<a data-onclick='", "{JS delim=sq attr=js js=regexp}"},
      {"<a STYLE='", "{CSS delim=sq attr=css}"},
      {"<img srcset='", "{SrcSet delim=sq attr=srcset}"},
      {"<iframe srcdoc='", "{Attr delim=sq attr=html element=iframe}"},
  });
}

// The part stays scheme-open until a character settles it: ":" or "/" leads to path, "?" or "#" to
// query. Entities are decoded before the scheme is judged, so "java&#x09;script:" becomes "java",
// a tab and "script:", and still counts as script-url, as does "&#106;avascript:", where 106 is
// "j".
TEST(EscapeTransition, UrlParts) {
  expectContexts({
      {"<a href='http:", "{URL delim=sq attr=url url=path}"},
      {"<a href='/", "{URL delim=sq attr=url url=path}"},
      {"<a href='\"", "{URL delim=sq attr=url url=scheme-open}"},
      {"<a href='&apos;", "{URL delim=sq attr=url url=scheme-open}"},
      {"<a href=\"/search?q=", "{URL delim=dq attr=url url=query}"},
      {"<a href=\"#frag", "{URL delim=dq attr=url url=query}"},
      {"<a href=\"mailto:", "{URL delim=dq attr=url url=path}"},
      {"<a href=\"javascript:", "{URL delim=dq attr=url url=script-url}"},
      {"<a href=\" JavaScript:void(0)", "{URL delim=dq attr=url url=script-url}"},
      {"<a href=\"java&#x09;script:", "{URL delim=dq attr=url url=script-url}"},
      {"<a href=\"&#106;avascript:", "{URL delim=dq attr=url url=script-url}"},
      {"<a href=\"javascript&colon;", "{URL delim=dq attr=url url=script-url}"},
      {"<a href=\"vbscript:", "{URL delim=dq attr=url url=script-url}"},
      {"<a href=\"javascript:x\">", "{Text}"},
  });
}

// The js field says what a following "/" would mean: after a value (divop) it divides, after an
// operator (regexp) it starts a regular expression. In "x = (1) /" the ")" ends a value, so the
// slash is a division and the state after it is regexp again. In "a</scriptx>" the name is not
// "script", so "<" is an operator and "/" opens a regular expression. The braces count tells the
// "}" that ends "${" from the one that closes an inner block.
TEST(EscapeTransition, JavaScript) {
  expectContexts({
      {"<script", "{TagName element=script}"},
      {"<script>", "{JS js=regexp element=script}"},
      {"<script>var x = ", "{JS js=regexp element=script}"},
      {"<script>x", "{JS js=divop element=script}"},
      {"<script>x = 'a", "{JSSqStr element=script}"},
      {"<script>x = \"a\\\"", "{JSDqStr element=script}"},
      {"<script>x = \"a\"", "{JS js=divop element=script}"},
      {"<script>x = /a", "{JSRegexp element=script}"},
      {"<script>x = /a[/", "{JSRegexpClass element=script}"},
      {"<script>x = /a[/]/g", "{JS js=divop element=script}"},
      {"<script>x = (1) /", "{JS js=regexp element=script}"},
      {"<script>x = [/", "{JSRegexp element=script}"},
      {"<script>return /", "{JSRegexp element=script}"},
      {"<script>typeof /", "{JSRegexp element=script}"},
      {"<script>x.return /", "{JS js=regexp element=script}"},
      {"<script>i++ /", "{JS js=regexp element=script}"},
      {"<script>1.5e3", "{JS js=divop element=script}"},
      {"<script>// c", "{JSLineCmt js=regexp element=script}"},
      {"<script>x // c\n", "{JS js=divop element=script}"},
      {"<script>x // c\xE2\x80\xA8", "{JS js=divop element=script}"},
      {"<script>x /* c */", "{JS js=divop element=script}"},
      {"<script>x /* c", "{JSBlockCmt js=divop element=script}"},
      {"<script>x <!-- c", "{JSLineCmt js=divop element=script}"},
      {"<script>x\n--> c", "{JSLineCmt js=divop element=script}"},
      {"<script>`a", "{JSTmplLit element=script}"},
      {"<script>`a${", "{JS js=regexp braces=1 element=script}"},
      {"<script>`a${ {", "{JS js=regexp braces=2 element=script}"},
      {"<script>`a${ {} }", "{JSTmplLit element=script}"},
      {"<script>`a${ b }`", "{JS js=divop element=script}"},
      {"<script>`a${ \"}\"", "{JS js=divop braces=1 element=script}"},
      {"<script>`a${ `", "{Error: a template literal inside ${...} is not supported}"},
      {"<script>x = \"</script>", "{Text}"},
      {"<script>a</SCRIPT >", "{Text}"},
      {"<script>x</script", "{TagName}"},
      {"<script>a</scriptx>", "{JSRegexp element=script}"},
      {"<script><!-- <script></script>",
       "{Error: \"<!--\" followed by \"<script\" in a script: browsers would not end it at "
       "\"</script>\"}"},
      {"<script><!-- x --> <script></script>", "{Text}"},
      {"<a onclick=\"x", "{JS delim=dq attr=js js=divop}"},
      {"<a onclick='alert(&quot;", "{JSDqStr delim=sq attr=js}"},
      {"<a onclick=\"x = `", "{JSTmplLit delim=dq attr=js}"},
      {"<a onclick=\"'\">", "{Text}"},  // the attribute ends whatever the script's state
  });
}

// A line break ends an unclosed CSS string, which is why "x\n" is back in plain CSS. The function
// name must be exactly "url" in any case, so "myurl(" opens nothing. "</style>" closes the element
// even inside a comment.
TEST(EscapeTransition, Css) {
  expectContexts({
      {"<style>", "{CSS element=style}"},
      {"<style>a { color: \"", "{CSSDqStr element=style}"},
      {"<style>a { color: \"\\\"", "{CSSDqStr element=style}"},
      {"<style>a { color: \"x\n", "{CSS element=style}"},
      {"<style>a { background: url(\"", "{CSSDqURL url=start element=style}"},
      {"<style>a { background: URL( '/x?", "{CSSSqURL url=query element=style}"},
      {"<style>a { background: url(", "{CSSURL url=start element=style}"},
      {"<style>a { background: url(/x", "{CSSURL url=path element=style}"},
      {"<style>a { background: url(/x) ", "{CSS element=style}"},
      {"<style>a { background: myurl(", "{CSS element=style}"},
      {"<style>/* ", "{CSSBlockCmt element=style}"},
      {"<style>/* </style>", "{Text}"},
      {"<a style=\"", "{CSS delim=dq attr=css}"},
      {"<a style=\"color: '", "{CSSSqStr delim=dq attr=css}"},
      {"<a style=\"color: &#39;", "{CSSSqStr delim=dq attr=css}"},
      {"<a style=\"background: url(", "{CSSURL delim=dq attr=css url=start}"},
      {"<a style=url(x)>", "{Text}"},
  });
}

// Inside title, textarea and xmp neither tags nor "<!--" mean anything; only the matching end tag
// leaves, so "</textareax>" does not. "<!-->" and "<!--->" are already complete comments, and
// "--!>" closes one too.
TEST(EscapeTransition, RcdataAndComments) {
  expectContexts({
      {"<title>", "{RCDATA element=title}"},
      {"<title><b>", "{RCDATA element=title}"},
      {"<title><!--", "{RCDATA element=title}"},
      {"<title></title>", "{Text}"},
      {"<TEXTAREA></textarea >", "{Text}"},
      {"<textarea></textareax>", "{RCDATA element=textarea}"},
      {"<xmp><a>", "{RCDATA element=xmp}"},
      {"<!-- x", "{HTMLComment}"},
      {"<!-- <a href=\" -->", "{Text}"},
      {"<!-->", "{Text}"},
      {"<!--->", "{Text}"},
      {"<!-- a --!>", "{Text}"},
  });
}

// Text that follows an action or a branch: what the previous piece left open decides.
TEST(EscapeTransition, ContinuingAfterActions) {
  // The action may have written an attribute name. Literal text that would extend that name has to
  // fail, since "click" after an unknown "on" would change the attribute's kind; "=" or ">" ends
  // the name and is fine.
  const Context attrNameOpen = afterAction(transition({}, "<a "));
  EXPECT_TRUE(transition(attrNameOpen, "click=x").isError());
  EXPECT_EQ(debugString(transition(attrNameOpen, "=\"")), "{Attr delim=dq}");
  EXPECT_EQ(debugString(transition(attrNameOpen, ">")), "{Text}");
  // A tag name split over two pieces is refused as well: neither piece alone shows that the
  // element is a script.
  EXPECT_TRUE(transition(transition({}, "<scr"), "ipt>").isError());

  // The action's value may have been a bare word, so a literal ":" after it could complete a
  // scheme and is an error. A "/" or "?" rules a scheme out, and the scan carries on.
  const Context urlOpen = afterAction(transition({}, "<a href=\""));
  EXPECT_EQ(debugString(urlOpen), "{URL delim=dq attr=url url=scheme-open}");
  EXPECT_TRUE(transition(urlOpen, ":alert(1)").isError());
  EXPECT_EQ(debugString(transition(urlOpen, "/x")), "{URL delim=dq attr=url url=path}");
  EXPECT_EQ(debugString(transition(urlOpen, "x?")), "{URL delim=dq attr=url url=query}");

  // A literal beginning of a scheme without its colon must not be settled as a path yet.
  const Context literalPrefix = transition({}, "<a href=\"java");
  EXPECT_EQ(debugString(literalPrefix), "{URL delim=dq attr=url url=scheme-open}");

  // Unknown is set by hand to stand for a place where either meaning of "/" is possible. The slash
  // is an error only if it comes first: with "x/" the name settles the matter, and the slash
  // divides.
  Context js = transition({}, "<script>");
  js.jsCtx = JsCtx::Unknown;
  EXPECT_EQ(debugString(transition(js, "/")),
            "{Error: \"/\" could start a division or a regular expression here}");
  EXPECT_EQ(debugString(transition(js, "x/")), "{JS js=regexp element=script}");

  // An error context is final: further text returns it unchanged, so the first error is the one
  // that gets reported.
  const Context broken = errorContext("earlier");
  EXPECT_EQ(transition(broken, "<a>"), broken);
}

// Here want is the text written for the piece, not the context after it.
struct EmitRow {
  const char* text;
  const char* want;
};

TEST(EscapeTransition, EmittedText) {
  const std::vector<EmitRow> rows = {
      {"a<!-- c -->b", "ab"},
      {"<!-- c", ""},
      {"a<!---->b<!-->c", "abc"},
      {"a<", "a&lt;"},
      {"a</", "a&lt;/"},
      {"a<!", "a&lt;!"},
      {"a<!-", "a&lt;!-"},
      {"a<b", "a<b"},
      {"x < y", "x < y"},
      {"<!DOCTYPE html>", "<!DOCTYPE html>"},
      // Dropping the comment must not glue "<" to what follows it.
      {"a <<!-- -->script>", "a &lt;script>"},
      {"<title><!-- x --></title>", "<title><!-- x --></title>"},
      {"<script><!-- x --></script>", "<script><!-- x --></script>"},
      {"<a title=\"x<!-- y -->\">", "<a title=\"x<!-- y -->\">"},
      {"<a href=\"?a=1&", "<a href=\"?a=1&amp;"},
      {"<a href=\"&#", "<a href=\"&amp;#"},
      {"<a onclick=\"x='&am", "<a onclick=\"x='&amp;am"},
      {"<a href=\"&amp;", "<a href=\"&amp;"},
      {"<a href=\"&\">&", "<a href=\"&\">&"},
      // Element content that a following empty value and text could end unseen.
      {"<title>a<", "<title>a&lt;"},
      {"<textarea></TEXT", "<textarea>&lt;/TEXT"},
      {"<title>a</b", "<title>a</b"},
      {"<script>x = \"</scr", "<script>x = \"\\u003c/scr"},
      {"<script>// <", "<script>// \\u003c"},
      {"<script>if (a<", "<script>if (a<"},
      {"<style>p { content: \"</", "<style>p { content: \"\\3c /"},
  };
  for (const EmitRow& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(emitText({}, r.text), r.want);
  }
  // Starting inside a comment, everything up to and including "-->" is dropped.
  Context inComment;
  inComment.state = State::HTMLComment;
  EXPECT_EQ(emitText(inComment, "still --> after"), " after");
  // One scan returns both the output and the end context, and they must agree about the dropped
  // comment.
  const TextStep step = scanText({}, "<p><!-- x --><a href=\"");
  EXPECT_EQ(step.out, "<p><a href=\"");
  EXPECT_EQ(debugString(step.end), "{URL delim=dq attr=url url=start}");
}

TEST(EscapeTransition, Entities) {
  using detail::decodeEntities;
  EXPECT_EQ(decodeEntities("&lt;&gt;&amp;&quot;&apos;&colon;&lpar;"), "<>&\"':(");
  // Hexadecimal 6A is 106, the letter "j"; both the "x" and the digits may be in either case.
  EXPECT_EQ(decodeEntities("&#106;&#x6A;&#X6a"), "jjj");
  // Without a semicolon "&amp" is decoded before a space or at the end, but not before a letter or
  // "=", so a query such as "?a&amp=1" keeps its text.
  EXPECT_EQ(decodeEntities("&amp &ampx &amp= &lt"), "& &ampx &amp= <");
  EXPECT_EQ(decodeEntities("&nosuch; & &#; &#x;"), "&nosuch; & &#; &#x;");
  // Zero, a number beyond the last code point and a surrogate each give U+FFFD, three bytes in
  // UTF-8.
  EXPECT_EQ(decodeEntities("&#0;&#99999999999;&#xD800;"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace folio::engine::escape
