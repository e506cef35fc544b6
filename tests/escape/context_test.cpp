/*
 * Checks how scanner contexts are compared, joined where template branches meet, and judged at the
 * end of a template. The cases reach a context by running transition() over a piece of markup,
 * then compare debug strings or error texts. A context that holds an error carries its message
 * with it, so join() and endError() can hand it on.
 */
#include <gtest/gtest.h>

#include "render.h"

namespace folio::engine::escape {
namespace {

// Scanning starts from the default context, plain text, so the argument must contain all the
// markup that leads to the place.
Context at(std::string_view text) { return transition({}, text); }

TEST(EscapeContext, CanonicalFormMakesEqualPlacesEqual) {
  Context junk;
  // None of these fields means anything in plain text. canonical() must reset them, or equal
  // places would compare as different.
  junk.jsCtx = JsCtx::DivOp;
  junk.urlPart = UrlPart::Path;
  junk.attr = AttrKind::URL;
  junk.delim = Delim::DoubleQuote;
  EXPECT_EQ(canonical(junk), Context{});
  EXPECT_EQ(debugString(junk), "{Text}");
  // Reaching the same place by different text gives the same context.
  EXPECT_EQ(at("<a href='x'>"), at("<b>"));
  // Both scripts end after a semicolon, where "/" starts a regexp. In the next check "x = 1"
  // differs from "x = " because "/" after the 1 divides.
  EXPECT_EQ(at("<script>x = 1;"), at("<script>var y = \"\"; z = /re/;"));
  EXPECT_NE(at("<script>x = 1"), at("<script>x = "));
  EXPECT_EQ(debugString(errorContext("boom")), "{Error: boom}");
}

struct JoinRow {
  const char* a;
  const char* b;
  const char* want;
};

TEST(EscapeContext, JoinOfBranchEnds) {
  // A join keeps the reading that asks for more care. No URL text joined with "/p" gives
  // scheme-open, as a scheme may still follow; no text joined with "/p?q" gives unknown, for which
  // no escapers are offered.
  const std::vector<JoinRow> rows = {
      {"<p>", "<b>x</b>", "{Text}"},
      {"<script>x", "<script>", "{JS js=unknown element=script}"},
      {"<a href='", "<a href='/p", "{URL delim=sq attr=url url=scheme-open}"},
      {"<a href='x", "<a href='/p", "{URL delim=sq attr=url url=scheme-open}"},
      {"<a href='/p", "<a href='/p?q", "{URL delim=sq attr=url url=query}"},
      {"<a href='", "<a href='/p?q", "{URL delim=sq attr=url url=unknown}"},
      {"<a href='javascript:", "<a href='/", "{URL delim=sq attr=url url=unknown}"},
      // Optional attributes: "<input {{if .C}}checked{{end}}>" and friends.
      {"<input checked", "<input ", "{TagOrAttrName}"},
      {"<input checked ", "<input ", "{Tag}"},
      {"<input href", "<input title", "{TagOrAttrName}"},
      {"<script src", "<script ", "{TagOrAttrName element=script}"},
      {"<li", "<li class=\"x\"", "{TagOrAttrName}"},
      {"<script", "<script async", "{TagOrAttrName element=script}"},
  };
  for (const JoinRow& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " | " + r.b);
    EXPECT_EQ(debugString(join(at(r.a), at(r.b))), r.want);
    // The order of the branches must not change the result.
    EXPECT_EQ(debugString(join(at(r.b), at(r.a))), r.want);
  }
}

TEST(EscapeContext, JoinRefusesDifferentContexts) {
  EXPECT_EQ(join(at(""), at("<title>"), "if").error,
            "{{if}} branches end in different contexts: {Text}, {RCDATA element=title}");
  EXPECT_TRUE(join(at("<a title='"), at("<a title=\""), "range")
                  .error.starts_with("{{range}} branches end in different contexts: "));
  EXPECT_TRUE(join(at("<script>"), at("<style>")).isError());
  EXPECT_TRUE(join(at("<script src"), at("<a ")).isError());  // different elements
  EXPECT_TRUE(join(at("<li"), at("<li class=x")).isError());  // an unquoted value still open
  // An error on either side wins and keeps its own message.
  EXPECT_EQ(join(errorContext("first"), at("")).error, "first");
  EXPECT_EQ(join(at(""), errorContext("second")).error, "second");
}

// The joined context must refuse what one branch would read differently from the other.
TEST(EscapeContext, JoinedOptionalAttributeStaysSafe) {
  const Context start = at("<input ");
  // j stands for both "<input checked" and "<input ", so a name may or may not be open.
  const Context j = join(transition(start, "checked"), start);
  EXPECT_EQ(debugString(transition(j, ">")), "{Text}");
  EXPECT_EQ(debugString(transition(j, " value=\"")), "{Attr delim=dq}");
  EXPECT_TRUE(transition(j, "=\"x\"").isError());  // a value for "checked", or a name "=..."
  // "{{if .X}}o{{end}}nclick=...": the name may be onclick.
  EXPECT_TRUE(transition(join(transition(start, "o"), start), "nclick=\"").isError());
  // A value written here could continue the name "checked" on one branch, so no plan is offered.
  EXPECT_FALSE(escapersFor(j).ok());

  const Context k = join(transition(start, "checked "), start);
  // After the space, "=" would still give "checked" its value on one branch and stand where a name
  // should start on the other.
  EXPECT_TRUE(transition(k, "=\"x\"").isError());
  EXPECT_EQ(debugString(transition(k, "title=\"")), "{Attr delim=dq}");
}

TEST(EscapeContext, EndError) {
  // An empty result means that a template may end in this context.
  EXPECT_EQ(endError(at("<p>x</p>")), "");
  EXPECT_EQ(endError(at("<a href=\"")),
            "ends in a non-text context: {URL delim=dq attr=url url=start}");
  EXPECT_NE(endError(at("<a")), "");
  EXPECT_NE(endError(at("<script>")), "");
  EXPECT_NE(endError(at("<!-- x")), "");
  EXPECT_EQ(endError(errorContext("why")), "why");
}

}  // namespace
}  // namespace folio::engine::escape
