// HTML sets: values escaped for the context the analysis finds, and templates it refuses.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/template.h"
#include "value/lit.h"

namespace folio::engine {
namespace {

using namespace value::lit;
using value::Value;
namespace types = value::types;

// Parses tmpl under the name "t" in a fresh HTML set and runs it on data. When error is given, a
// failure of either step leaves its message there, so callers needn't know which step refuses a
// template. After a failed run the result is whatever was written before the error.
std::string render(const char* tmpl, const Value& data, std::string* error = nullptr) {
  Set set(Mode::HTML);
  value::Error perr = set.Parse("t", tmpl);
  if (perr) {
    if (error) *error = perr.message();
    // No row expects this text, so a template that fails to parse can't pass a comparison even
    // when the caller gave no error pointer.
    return "PARSE ERROR";
  }
  std::string out;
  value::Error err = set.Execute(out, "t", data);
  if (err && error) *error = err.message();
  // Callers that pass no pointer expect success. Without this, a row could match on partial output
  // although the run had failed.
  if (err && !error) ADD_FAILURE() << tmpl << ": " << err.message();
  return out;
}

TEST(Html, EscapesForEachContext) {
  // Holds all five characters escaped in HTML text, so one value tests them together. The quotes
  // come out as numeric entities, 34 and 39, not as named ones.
  Value evil = Str("<b>\"x\" & 'y'</b>");
  struct Case {
    const char* tmpl;
    // The type decides as much as the text. Html passes unchanged inside a paragraph but loses its
    // tags in a title, where its existing entity is not escaped a second time. HtmlAttr may supply
    // a whole attribute where a plain string is replaced.
    Value data;
    // Compared byte for byte. A refused value is replaced, not dropped: #ZgotmplZ in a URL,
    // ZgotmplZ as an attribute name or CSS value. Position counts too: a value that is the whole
    // href keeps its slashes and question mark, but after /s?q= the text a&b c is a single query
    // value and becomes a%26b%20c. A bare 42 or null in a script gets a space on each side, hence
    // two blanks after the equals sign.
    const char* want;
  } cases[] = {
      {"<p>{{.}}</p>", evil, "<p>&lt;b&gt;&#34;x&#34; &amp; &#39;y&#39;&lt;/b&gt;</p>"},
      {"<p>{{.}}</p>", Html("<b>ok</b>"), "<p><b>ok</b></p>"},
      {"<title>{{.}}</title>", Html("<b>a&amp;b</b>"), "<title>a&amp;b</title>"},
      {"<a title=\"{{.}}\">", evil,
       "<a title=\"&lt;b&gt;&#34;x&#34; &amp; &#39;y&#39;&lt;/b&gt;\">"},
      {"<a title={{.}}>", Str("a b=c"), "<a title=a&#32;b&#61;c>"},
      {"<a href=\"{{.}}\">", Str("javascript:alert(1)"), "<a href=\"#ZgotmplZ\">"},
      {"<a href=\"{{.}}\">", Str("https://x.org/a b?q=1"), "<a href=\"https://x.org/a%20b?q=1\">"},
      {"<a href=\"/s?q={{.}}\">", Str("a&b c"), "<a href=\"/s?q=a%26b%20c\">"},
      {"<a {{.}}>", Str("onclick"), "<a ZgotmplZ>"},
      {"<a {{.}}>", HtmlAttr("title=\"t\""), "<a title=\"t\">"},
      {"<p style=\"color: {{.}}\">", Str("red"), "<p style=\"color: red\">"},
      {"<p style=\"color: {{.}}\">", Str("expression(alert(1))"), "<p style=\"color: ZgotmplZ\">"},
      {"<script>var s = \"{{.}}\";</script>", Str("</script><x>"),
       "<script>var s = \"\\u003c\\/script\\u003e\\u003cx\\u003e\";</script>"},
      {"<script>var n = {{.}};</script>", Int(42), "<script>var n =  42 ;</script>"},
      {"<script>var v = {{.}};</script>", Str("a\"b"), "<script>var v = \"a\\u0022b\";</script>"},
      {"<script>var v = {{.}};</script>", Nil(), "<script>var v =  null ;</script>"},
      {"<!-- {{.}} -->x", evil, "x"},
      {"<p>{{.}}</p>", Nil(), "<p></p>"},
      {"<a hr{{/* split */}}ef=\"{{.}}\">", Str("javascript:x"), "<a href=\"#ZgotmplZ\">"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.tmpl, c.data), c.want) << c.tmpl;
}

// Entries of data maps (interface slots) written in text and attribute values, as fields and as
// the dot of a range: each kind of value as the general writer writes it.
TEST(Html, WritesEntriesOfDataMaps) {
  // One entry per kind of value. The templates put brackets around each entry so that the nil one,
  // which writes nothing, still shows as [].
  Value vals = Anys({Str("<a&'>"), Int(-7), Float64(2.5), Bool(true), Nil(), Html("<b>x</b>")});
  // The key "missing" is left out on purpose: looking it up writes nothing, just like the nil
  // under "z", so the first row ends in two bars with nothing between or after them.
  Value page = StrMap(
      types::Any(),
      {{"s", Str("<a&'>")}, {"n", Int(-7)}, {"h", Html("<b>x</b>")}, {"z", Nil()}, {"l", vals}});
  struct Case {
    const char* tmpl;
    const char* want;
  } cases[] = {
      {"<p>{{.s}}|{{.n}}|{{.h}}|{{.z}}|{{.missing}}</p>",
       "<p>&lt;a&amp;&#39;&gt;|-7|<b>x</b>||</p>"},
      {"<a title=\"{{.s}} {{.n}} {{.h}}\">", "<a title=\"&lt;a&amp;&#39;&gt; -7 x\">"},
      {"<p>{{range .l}}[{{.}}]{{end}}</p>",
       "<p>[&lt;a&amp;&#39;&gt;][-7][2.5][true][][<b>x</b>]</p>"},
      {"<a title=\"{{range .l}}[{{.}}]{{end}}\">",
       "<a title=\"[&lt;a&amp;&#39;&gt;][-7][2.5][true][][x]\">"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.tmpl, page), c.want) << c.tmpl;
  std::string error;
  render("<p>{{.s 1}}</p>", page, &error);
  // Columns count from 1: the paragraph tag and the two braces fill columns 1 to 5, so .s is
  // reported at 6.
  EXPECT_EQ(error, "template: t:1:6: executing \"t\" at <.s>: s is not a method but has arguments");
}

// The same definition of "u" is called inside a quoted href and again in text. Each call must be
// escaped for the place it is called from: the first gives #ZgotmplZ, the second keeps the words
// and escapes only the angle bracket. One shared escaped form of "u" could not satisfy both.
TEST(Html, TemplatesCalledInAttributeContext) {
  Set set(Mode::HTML);
  ASSERT_TRUE(set.Parse("t",
                        "{{define \"u\"}}{{.}}{{end}}<a href=\"{{template \"u\" .}}\">"
                        "{{template \"u\" .}}</a>")
                  .ok());
  std::string out;
  ASSERT_TRUE(set.Execute(out, "t", Str("javascript:x<")).ok());
  EXPECT_EQ(out, "<a href=\"#ZgotmplZ\">javascript:x&lt;</a>");
}

TEST(Html, RefusesTemplatesThatCannotBeMadeSafe) {
  struct Case {
    const char* tmpl;
    // Searched for as a substring, so a row may stop early, as the URL context does before its
    // closing brace. Positions are line and column from 1: the unclosed href template is 10
    // characters long, so its end is column 11, and the if keyword after two braces is at column
    // 3.
    const char* want;
  } cases[] = {
      {"{{if .}}<a href=\"{{end}}x\">",
       "template: t:1:3: {{if}} branches end in different contexts"},
      // Said once, at the end of the template text.
      {"<a href=\"x", "template: t:1:11: ends in a non-text context: {URL delim=dq attr=url"},
      {"<p>\n<a ", "template: t:2:4: ends in a non-text context: {Tag}"},
      {"<p>\n<a {{.}}", "template: t:2:6: ends in a non-text context: {AttrName}"},
  };
  for (const auto& c : cases) {
    std::string err;
    render(c.tmpl, Bool(true), &err);
    EXPECT_NE(err.find(c.want), std::string::npos) << c.tmpl << " gave: " << err;
  }
}

// Execute writes to the string as it goes and does not take text back on failure. The int has no
// fields, so the run stops at .Nope with the paragraph already written.
TEST(Html, OutputBeforeAnErrorStays) {
  std::string err;
  std::string out = render("<p>a</p>{{.Nope}}", Int(1), &err);
  EXPECT_EQ(out, "<p>a</p>");
  EXPECT_NE(err.find("can't evaluate field Nope in type int"), std::string::npos) << err;
}

// A pipeline that ends in html, urlquery or js: where that escaper is the one the context needs,
// the value is escaped exactly once (the rows equal to what {{.x}} writes); elsewhere the context
// escapes its output again, so nothing hostile gets through either way.
TEST(Html, PredefinedEscaperAtThePipelineEnd) {
  // Beyond the HTML characters this holds spaces, which unquoted attributes and URLs must encode,
  // and one backslash (doubled here only by C++), which script strings must escape.
  const Value data = StrMap(types::Any(), {{"x", Str("a<b \"c\" 'd' & e\\f")}});
  struct Case {
    const char* tmpl;
    const char* want;
  } cases[] = {
      {"<p>{{.x | html}}</p>", "<p>a&lt;b &#34;c&#34; &#39;d&#39; &amp; e\\f</p>"},
      {"<p>{{html .x}}</p>", "<p>a&lt;b &#34;c&#34; &#39;d&#39; &amp; e\\f</p>"},
      {"<p>{{.x | urlquery}}</p>", "<p>a%3Cb+%22c%22+%27d%27+%26+e%5Cf</p>"},
      {"<p>{{.x | js}}</p>", "<p>a\\u003Cb \\&#34;c\\&#34; \\&#39;d\\&#39; \\u0026 e\\\\f</p>"},
      {"<a title=\"{{.x | html}}\">", "<a title=\"a&lt;b &#34;c&#34; &#39;d&#39; &amp; e\\f\">"},
      {"<a title=\"{{html .x}}\">", "<a title=\"a&lt;b &#34;c&#34; &#39;d&#39; &amp; e\\f\">"},
      {"<a title=\"{{.x | urlquery}}\">", "<a title=\"a%3Cb+%22c%22+%27d%27+%26+e%5Cf\">"},
      {"<a title=\"{{.x | js}}\">",
       "<a title=\"a\\u003Cb \\&#34;c\\&#34; \\&#39;d\\&#39; \\u0026 e\\\\f\">"},
      {"<a title={{.x | html}}>",
       "<a title=a&lt;b&#32;&#34;c&#34;&#32;&#39;d&#39;&#32;&amp;&#32;e\\f>"},
      {"<a title={{html .x}}>",
       "<a title=a&lt;b&#32;&#34;c&#34;&#32;&#39;d&#39;&#32;&amp;&#32;e\\f>"},
      {"<a title={{.x | urlquery}}>", "<a title=a%3Cb+%22c%22+%27d%27+%26+e%5Cf>"},
      {"<a title={{.x | js}}>",
       "<a title=a\\u003Cb&#32;\\&#34;c\\&#34;&#32;\\&#39;d\\&#39;&#32;\\u0026&#32;e\\\\f>"},
      {"<a href=\"/s?q={{.x | html}}\">",
       "<a "
       "href=\"/"
       "s?q=a%26lt%3Bb%20%26%2334%3Bc%26%2334%3B%20%26%2339%3Bd%26%2339%3B%20%26amp%3B%20e%5Cf\">"},
      {"<a href=\"/s?q={{html .x}}\">",
       "<a "
       "href=\"/"
       "s?q=a%26lt%3Bb%20%26%2334%3Bc%26%2334%3B%20%26%2339%3Bd%26%2339%3B%20%26amp%3B%20e%5Cf\">"},
      {"<a href=\"/s?q={{.x | urlquery}}\">", "<a href=\"/s?q=a%3Cb+%22c%22+%27d%27+%26+e%5Cf\">"},
      {"<a href=\"/s?q={{.x | js}}\">",
       "<a href=\"/s?q=a%5Cu003Cb%20%5C%22c%5C%22%20%5C%27d%5C%27%20%5Cu0026%20e%5C%5Cf\">"},
      {"<script>var s = \"{{.x | html}}\";</script>",
       "<script>var s = \"a\\u0026lt;b \\u0026#34;c\\u0026#34; \\u0026#39;d\\u0026#39; \\u0026amp; "
       "e\\\\f\";</script>"},
      {"<script>var s = \"{{html .x}}\";</script>",
       "<script>var s = \"a\\u0026lt;b \\u0026#34;c\\u0026#34; \\u0026#39;d\\u0026#39; \\u0026amp; "
       "e\\\\f\";</script>"},
      {"<script>var s = \"{{.x | urlquery}}\";</script>",
       "<script>var s = \"a%3Cb\\u002b%22c%22\\u002b%27d%27\\u002b%26\\u002be%5Cf\";</script>"},
      {"<script>var s = \"{{.x | js}}\";</script>",
       "<script>var s = \"a\\u003Cb \\\"c\\\" \\'d\\' \\u0026 e\\\\f\";</script>"},
      {"<script>var v = {{.x | html}};</script>",
       "<script>var v = \"a\\u0026lt;b \\u0026#34;c\\u0026#34; \\u0026#39;d\\u0026#39; \\u0026amp; "
       "e\\\\f\";</script>"},
      {"<script>var v = {{html .x}};</script>",
       "<script>var v = \"a\\u0026lt;b \\u0026#34;c\\u0026#34; \\u0026#39;d\\u0026#39; \\u0026amp; "
       "e\\\\f\";</script>"},
      {"<script>var v = {{.x | urlquery}};</script>",
       "<script>var v = \"a%3Cb\\u002b%22c%22\\u002b%27d%27\\u002b%26\\u002be%5Cf\";</script>"},
      {"<script>var v = {{.x | js}};</script>",
       "<script>var v = \"a\\\\u003Cb \\\\\\u0022c\\\\\\u0022 \\\\\\u0027d\\\\\\u0027 \\\\u0026 "
       "e\\\\\\\\f\";</script>"},
      {"<a onclick=\"f('{{.x | html}}')\">",
       "<a onclick=\"f('a\\u0026lt;b \\u0026#34;c\\u0026#34; \\u0026#39;d\\u0026#39; \\u0026amp; "
       "e\\\\f')\">"},
      {"<a onclick=\"f('{{html .x}}')\">",
       "<a onclick=\"f('a\\u0026lt;b \\u0026#34;c\\u0026#34; \\u0026#39;d\\u0026#39; \\u0026amp; "
       "e\\\\f')\">"},
      {"<a onclick=\"f('{{.x | urlquery}}')\">",
       "<a onclick=\"f('a%3Cb\\u002b%22c%22\\u002b%27d%27\\u002b%26\\u002be%5Cf')\">"},
      {"<a onclick=\"f('{{.x | js}}')\">",
       "<a onclick=\"f('a\\u003Cb \\&#34;c\\&#34; \\&#39;d\\&#39; \\u0026 e\\\\f')\">"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.tmpl, data), c.want) << c.tmpl;
  // Once, as without the escaper, in its own contexts.
  for (const char* ctx : {"<p>%s</p>", "<a title=\"%s\">", "<a title=%s>", "<title>%s</title>"}) {
    // The longest template built here has 28 characters, so 64 leaves room. A longer context or
    // action needs larger buffers, since snprintf would cut the template short.
    char with[64], without[64];
    std::snprintf(with, sizeof with, ctx, "{{.x | html}}");
    std::snprintf(without, sizeof without, ctx, "{{.x}}");
    EXPECT_EQ(render(with, data), render(without, data)) << with;
  }
}

// A function of the map named like a built-in escaper is not taken for it.
TEST(Html, FunctionNamedHtmlIsEscapedAfter) {
  // The set receives a pointer to this map, so the map is declared first and is destroyed after
  // the set.
  FuncMap funcs;
  // Returns its input unchanged, so the escaped brackets in the result can only come from the
  // context's own escaping after the call.
  funcs.Add(MakeFunction("html", [](std::string s) { return s; }));
  Set set(Mode::HTML, &funcs);
  // An Error converts to true when it holds a failure, so ASSERT_FALSE here demands success.
  ASSERT_FALSE(set.Parse("t", "<p>{{.x | html}}</p>"));
  std::string out;
  ASSERT_FALSE(set.Execute(out, "t", StrMap(types::Any(), {{"x", Str("<b>")}})));
  EXPECT_EQ(out, "<p>&lt;b&gt;</p>");
}

}  // namespace
}  // namespace folio::engine
