/*
 * Renders short Markdown texts and compares the HTML exactly, or picks out the id and href values
 * where the anchors are what matters. Most tests go through render, which fills a RenderingContext
 * and calls MarkdownRender. Footnote settings live in the registry and size limits in process-wide
 * state, so a test that changes them sets them again before it ends. A text over a limit must
 * yield one notice paragraph and one matching log line.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "config/registry.h"
#include "helpers/content/content.h"
#include "helpers/content/detail/special_chars.h"
#include "tests/content/support.h"
#include "value/lit.h"

namespace folio::helpers {
namespace {

using value::lit::Str;

// Calls MarkdownRender directly, past the choice by page format that RenderBytes makes; without
// flags, ConfigFlags stays unset rather than becoming an empty map.
std::string render(std::string md, std::string docId = "",
                   std::optional<std::map<std::string, bool>> flags = std::nullopt) {
  RenderingContext ctx;
  ctx.Content = std::move(md);
  ctx.PageFmt = "markdown";
  ctx.DocumentId = std::move(docId);
  ctx.ConfigFlags = std::move(flags);
  return MarkdownRender(ctx);
}

// Every extension and option at once.
constexpr const char* kEverything = R"md(# Title {#my_id}

## Hello *World* "quoted"

Text with foo*bar*baz, a **strong** word, "quotes" and 'single', it's -- and --- and ... and 1/2 and 3/16.

| a | b |
|:-|-:|
| 1 | ~~2~~ ~3~ |

```go
x := <b>
```

#not a heading

Visit https://example.com and www.example.org.

    indented

A footnote[^1] and again[^1] and another[^n].

[^1]: The note.
[^n]: Other note.

<div class="raw">raw</div>

![alt *text*](/img.png "T")

---
line  
break
)md";

// The note cited twice gets two reference ids, fnref:1 and fnref2:1, both linking to fn:1, while
// its return link leads to the first. A heading without an explicit id gets one made from its
// text, markup removed. A single tilde strikes nothing out, and 3/16 is put together from sup and
// sub.
constexpr const char* kEverythingHtml = R"html(<h1 id="my_id">Title</h1>
<h2 id="hello-world-quoted">Hello <em>World</em> &ldquo;quoted&rdquo;</h2>
<p>Text with foo*bar*baz, a <strong>strong</strong> word, &ldquo;quotes&rdquo; and &lsquo;single&rsquo;, it&rsquo;s &ndash; and &mdash; and &hellip; and &frac12; and <sup>3</sup>&frasl;<sub>16</sub>.</p>
<table>
<thead>
<tr>
<th align="left">a</th>
<th align="right">b</th>
</tr>
</thead>
<tbody>
<tr>
<td align="left">1</td>
<td align="right"><del>2</del> ~3~</td>
</tr>
</tbody>
</table>
<pre><code class="language-go">x := &lt;b&gt;
</code></pre>
<p>#not a heading</p>
<p>Visit <a href="https://example.com">https://example.com</a> and <a href="http://www.example.org">www.example.org</a>.</p>
<pre><code>indented
</code></pre>
<p>A footnote<sup class="footnote-ref" id="fnref:1"><a href="#fn:1">1</a></sup> and again<sup class="footnote-ref" id="fnref2:1"><a href="#fn:1">1</a></sup> and another<sup class="footnote-ref" id="fnref:2"><a href="#fn:2">2</a></sup>.</p>
<div class="raw">raw</div>
<p><img src="/img.png" alt="alt text" title="T" /></p>
<hr />
<p>line<br />
break</p>
<div class="footnotes">
<hr />
<ol>
<li id="fn:1">
<p>The note. <a class="footnote-return" href="#fnref:1"><sup>[return]</sup></a></p>
</li>
<li id="fn:2">
<p>Other note. <a class="footnote-return" href="#fnref:2"><sup>[return]</sup></a></p>
</li>
</ol>
</div>
)html";

TEST(Markdown, RendersEveryExtensionAndOption) { EXPECT_EQ(render(kEverything), kEverythingHtml); }

// Returns the values of one attribute in document order, so callers can pick them by position; the
// capture group leaves out the name and quotes.
std::vector<std::string> attributeValues(const std::string& html, const std::string& attr) {
  std::vector<std::string> out;
  std::regex re(attr + "=\"([^\"]*)\"");
  for (std::sregex_iterator it(html.begin(), html.end(), re), end; it != end; ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

TEST(Markdown, TwoDocumentsOnOnePageDoNotShareIds) {
  const std::string page = render(kEverything, "a") + render(kEverything, "b");
  std::set<std::string> ids;
  for (const std::string& id : attributeValues(page, "id")) {
    EXPECT_TRUE(ids.insert(id).second) << "repeated id " << id;
  }
  // Seven ids per copy: two headings, three footnote references (note 1 is cited twice) and two
  // notes.
  EXPECT_EQ(ids.size(), 2 * 7u);
  for (const std::string& href : attributeValues(page, "href")) {
    if (href.starts_with("#")) {
      EXPECT_TRUE(ids.count(href.substr(1))) << "dangling " << href;
    }
  }
}

// A document id goes after a heading's text but before a footnote's number: head:doc, fnref:doc:1.
// Setting plainIdAnchors to true drops it from both; a false flag without a document id adds
// nothing.
TEST(Markdown, DocumentIdRules) {
  const std::string md = "# Head\n\nx[^1]\n\n[^1]: n\n";
  struct Case {
    std::string docId;
    std::optional<std::map<std::string, bool>> flags;
    std::string heading, ref;
  } cases[] = {
      {"doc", std::nullopt, "head:doc", "fnref:doc:1"},
      {"doc", std::map<std::string, bool>{{"plainIdAnchors", false}}, "head:doc", "fnref:doc:1"},
      {"doc", std::map<std::string, bool>{{"plainIdAnchors", true}}, "head", "fnref:1"},
      {"", std::map<std::string, bool>{{"plainIdAnchors", false}}, "head", "fnref:1"},
  };
  for (const Case& c : cases) {
    auto ids = attributeValues(render(md, c.docId, c.flags), "id");
    // One id each from heading, reference and note, in that order; the assertion guards the
    // indexing below.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], c.heading) << c.docId;
    EXPECT_EQ(ids[1], c.ref) << c.docId;
  }
  // The prefix follows the document id and precedes the number: fnref:doc: plus p- plus 1.
  config::Set("FootnoteAnchorPrefix", Str("p-"));
  auto ids = attributeValues(render(md, "doc"), "id");
  EXPECT_EQ(ids[1], "fnref:doc:p-1");
  EXPECT_EQ(ids[2], "fn:doc:p-1");
  config::Set("FootnoteAnchorPrefix", Str(""));
}

TEST(Markdown, ReturnLinkContentsComeFromTheRegistry) {
  config::Set("FootnoteReturnLinkContents", Str("&#8617;"));
  // The setting is written as HTML, not escaped, and takes the place of the whole sup element. It
  // is read at render time, so the next Set shows in the next render.
  EXPECT_NE(render("x[^1]\n\n[^1]: n\n").find("href=\"#fnref:1\">&#8617;</a></p>"),
            std::string::npos);
  config::Set("FootnoteReturnLinkContents", Str(""));
  EXPECT_NE(render("x[^1]\n\n[^1]: n\n").find("<sup>[return]</sup></a></p>"), std::string::npos);
  // A note that does not end in a paragraph gets the link after its last block.
  EXPECT_NE(render("x[^1]\n\n[^1]: n\n\n    > q\n").find("</blockquote>\n<a class"),
            std::string::npos);
}

TEST(Markdown, RendererOptionsAndExtensions) {
  RenderingContext ctx;
  EXPECT_EQ(GetMarkdownExtensions(), 10847);
  EXPECT_EQ(GetHtmlRenderer(0, ctx).flags(), 48128);
  ctx.ConfigFlags = std::map<std::string, bool>{{"angledQuotes", true}};
  // The flag adds exactly 16384 to the renderer's flags, and an entry of false gives the same sum
  // as no map.
  EXPECT_EQ(GetHtmlRenderer(0, ctx).flags(), 64512);
  (*ctx.ConfigFlags)["angledQuotes"] = false;
  EXPECT_EQ(GetHtmlRenderer(0, ctx).flags(), 48128);
  EXPECT_EQ(render("\"a\"", "", std::map<std::string, bool>{{"angledQuotes", true}}),
            "<p>&laquo;a&raquo;</p>\n");
  // Without the options the plain forms are written.
  EXPECT_EQ(HtmlRenderer(0, "", "", {}).Render("\"a\" -- b  \nc\n\n---", 0),
            "<p>&quot;a&quot; -- b<br>\nc</p>\n<hr>\n");
}

// The format name is matched with its case, so even RST goes to the Markdown renderer.
TEST(Markdown, PageFormatNamesOtherThanRstAreMarkdown) {
  for (const char* fmt : {"markdown", "Markdown", "md", "", "RST"}) {
    RenderingContext ctx;
    ctx.Content = "*x*";
    ctx.PageFmt = fmt;
    EXPECT_EQ(RenderBytes(ctx), "<p><em>x</em></p>\n") << fmt;
  }
}

// Explicit ids are reserved first, even those further down. The last heading claims a-b and the
// third a-b-1, so the first A b becomes a-b-2, the second a-b-3 and the one after a-b-4. A heading
// with no letters or digits falls back to section.
TEST(Markdown, HeaderIdsAreUniqueWithinADocument) {
  const std::string html =
      render("# A b\n# A b\n# a-b-1 {#a-b-1}\n# A b\n# ***\n# Ünïcode & `Code`\n# x {#a-b}\n");
  EXPECT_EQ(attributeValues(html, "id"),
            (std::vector<std::string>{"a-b-2", "a-b-3", "a-b-1", "a-b-4", "section", "ünïcode-code",
                                      "a-b"}));
}

// Whether a quote opens or closes depends on its neighbours, so the one in '90s comes out as a
// closing quote. A fraction must stand alone: 1/2x and the date stay as typed. Four hyphens give
// an em dash from the first three and leave one over. Code, raw tags and link titles keep their
// characters.
TEST(Markdown, SmartPunctuationAsCharacterReferences) {
  struct Case {
    const char* md;
    const char* html;
  } cases[] = {
      {"\"*a*\" and '*b*'", "<p>&ldquo;<em>a</em>&rdquo; and &lsquo;<em>b</em>&rsquo;</p>\n"},
      {"(\"a\") [\"b\"]", "<p>(&ldquo;a&rdquo;) [&ldquo;b&rdquo;]</p>\n"},
      {"rock 'n' roll, '90s", "<p>rock &lsquo;n&rsquo; roll, &rsquo;90s</p>\n"},
      {"1/4 3/4 2/3 1/2x 2024/01/02 a1/2",
       "<p>&frac14; &frac34; <sup>2</sup>&frasl;<sub>3</sub> "
       "1/2x 2024/01/02 a1/2</p>\n"},
      {"a - b -- c --- d ---- e", "<p>a - b &ndash; c &mdash; d &mdash;- e</p>\n"},
      {". . . and ....", "<p>&hellip; and &hellip;.</p>\n"},
      {"`\"code\" -- 1/2` \"after\"",
       "<p><code>&quot;code&quot; -- 1/2</code> &ldquo;after&rdquo;</p>\n"},
      {"<a title=\"x -- y\">\"t\"</a>", "<p><a title=\"x -- y\">&ldquo;t&rdquo;</a></p>\n"},
      {"[\"l\"](/u \"T--\")", "<p><a href=\"/u\" title=\"T--\">&ldquo;l&rdquo;</a></p>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.md), c.html) << c.md;
}

TEST(Markdown, NoEmphasisInsideWords) {
  EXPECT_EQ(render("foo*bar*baz a**b**c _x_ *y* snake_case_name"),
            "<p>foo*bar*baz a**b**c <em>x</em> <em>y</em> snake_case_name</p>\n");
  EXPECT_EQ(render("é*b*"), "<p>é*b*</p>\n");
}

TEST(Markdown, InvalidUtf8AndNulAreReplaced) {
  // The length is passed because the text holds a NUL, at which a plain C string would end. The
  // bad byte and the NUL each become U+FFFD.
  EXPECT_EQ(render(std::string("a\xff b\0c", 6)),
            "<p>a\xEF\xBF\xBD b\xEF\xBF\xBD"
            "c</p>\n");
  // The parser itself cuts the replacement character of this label in two.
  EXPECT_EQ(render("[^\xaf\nxt*]"), "<p>[^\xEF\xBF\xBD]</p>\n");
}

TEST(Markdown, DeepNestingDoesNotExhaustTheStack) {
  // One recursive call per quote level could overflow the stack at this depth.
  std::string quotes(200000, '>');
  quotes += " # deep\n";
  EXPECT_NE(render(quotes).find("<h1 id=\"deep\">deep</h1>"), std::string::npos);
  std::string brackets = std::string(100000, '[') + "x" + std::string(100000, ']');
  // The brackets form no link and come back unchanged; the 8 extra bytes are the p tags and the
  // newline.
  EXPECT_EQ(render(brackets).size(), brackets.size() + 8);
}

std::string repeated(std::string_view unit, std::size_t times) {
  std::string s;
  s.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += unit;
  return s;
}

// A row of that many cells, with or without the outer pipes.
std::string row(std::size_t cells, bool bordered = true, std::string_view cell = "1") {
  // row(3) gives |1|1|1| and row(3, false) gives 1|1|1; both count as three cells.
  std::string r = bordered ? "|" : "";
  for (std::size_t i = 0; i < cells; ++i) {
    r += cell;
    if (bordered || i + 1 < cells) r += '|';
  }
  return r;
}

std::string refusedFor(const std::string& why) {
  return "<p><strong>Markdown not rendered: " + why + ".</strong></p>\n";
}

// 256 cells pass and 257 refuse the whole text, whether the row is header, delimiter, body or a
// paragraph line above the header. A carriage return, a newline or the pair ends one line for the
// reported number. An escaped pipe stays within its cell, but one in a code span splits it, so 200
// cells of x|y as code count as 400.
TEST(Markdown, TableRowsAreCappedWhereverTheyAreNested) {
  const std::string wide = "a table row of more than 256 cells";
  struct Case {
    std::string name, md;
    std::string refusedAt;  // empty: rendered
  } cases[] = {
      {"256 bordered", "|a|b|\n|-|-|\n" + row(256) + "\n", ""},
      {"256 unbordered", "a|b\n-|-\n" + row(256, false) + "\n", ""},
      {"256 in the header", row(256) + "\n" + row(256, true, "-") + "\n", ""},
      {"257 bordered", "|a|b|\n|-|-|\n" + row(257) + "\n", "line 3"},
      {"257 unbordered", "a|b\n-|-\n" + row(257, false) + "\n", "line 3"},
      {"257 in the header", row(257) + "\n|-|-|\n", "line 1"},
      {"257 in the delimiter row", "a\n" + row(257, true, "-") + "\n", "line 2"},
      {"257 above the header", row(257) + "\nx|y\n|-|-|\n", "line 1"},
      {"257 in a quote", "> |a|b|\n> |-|-|\n> " + row(257) + "\n", "line 3"},
      {"257 in nested quotes", ">> |a|b|\n> > |-|-|\n>>> " + row(257) + "\n", "line 3"},
      {"257 in a list", "1. |a|b|\n   |-|-|\n   " + row(257) + "\n", "line 3"},
      {"257 in a quote in a list", "- > |a|b|\n  > |-|-|\n  > " + row(257) + "\n", "line 3"},
      {"257 after carriage returns", "|a|b|\r|-|-|\r\n" + row(257) + "\r", "line 3"},
      {"escaped pipes are no separators", "|a|b|\n|-|-|\n" + row(200, true, "x\\|y") + "\n", ""},
      {"pipes in code spans are", "|a|b|\n|-|-|\n" + row(200, true, "`x|y`") + "\n", "line 3"},
      {"257 outside a table", row(1000) + "\n\n|a|b|\n|-|-|\n\n" + row(1000) + "\n", ""},
  };
  for (const Case& c : cases) {
    testing::LogLines log;
    const std::string html = render(c.md);
    if (c.refusedAt.empty()) {
      EXPECT_EQ(html.find("not rendered"), std::string::npos) << c.name;
      EXPECT_EQ(log.take(), std::vector<std::string>{}) << c.name;
    } else {
      const std::string why = wide + " (" + c.refusedAt + ")";
      EXPECT_EQ(html, refusedFor(why)) << c.name;
      EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR: Markdown not rendered: " + why})
          << c.name;
    }
  }
  // The accepted rows above must really have become tables, not plain paragraphs that the cap does
  // not apply to.
  EXPECT_EQ(render("|a|b|\n|-|-|\n" + row(256)).substr(0, 7), "<table>");
  EXPECT_EQ(render("> a|b\n> -|-\n> " + row(256, false)).substr(0, 20), "<blockquote>\n<table>");
}

TEST(Markdown, RefusesTextsTheParserWouldExhaustMemoryOn) {
  testing::LogLines log;
  // Kept so that the last SetMarkdownLimits can put them back; the limits outlast the test.
  const MarkdownLimits defaults = GetMarkdownLimits();
  EXPECT_EQ(defaults.maxBytes, 1u << 20);
  EXPECT_EQ(defaults.maxLines, 100'000u);
  struct Case {
    std::string name, md, why;
  } cases[] = {
      {"bytes", std::string((1 << 20) + 1, 'a'), "a text of more than 1048576 bytes"},
      {"lines", repeated("a\n", 100'001), "a text of more than 100000 lines"},
      {"carriage returns", repeated("a\r", 100'001), "a text of more than 100000 lines"},
      {"no line end at the end", repeated("a\n", 100'000) + "a",
       "a text of more than 100000 lines"},
      // Every mismatched delimiter row makes the parser read the whole paragraph above it again.
      {"re-read paragraphs", repeated("a\n|-|-|\n", 1000),
       "table delimiter rows that make the parser re-read more than 1048576 bytes of paragraphs "
       "(line 1026)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(c.md), refusedFor(c.why)) << c.name;
    EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR: Markdown not rendered: " + c.why})
        << c.name;
  }
  // Up to the bounds the text renders.
  EXPECT_EQ(render(repeated("a\n", 100'000)).substr(0, 5), "<p>a\n");
  EXPECT_EQ(render(std::string(1 << 20, 'a')).size(), (1u << 20) + 8);
  // By the same sum 500 pairs re-read 999,000 bytes, just under the bound.
  EXPECT_EQ(render(repeated("a\n|-|-|\n", 500)).substr(0, 5), "<p>a\n");
  // Delimiter rows that open tables do not add up, however long the document.
  EXPECT_EQ(render(repeated("x\n|-|\nrow\n|-|\n", 20'000)).substr(0, 7), "<table>");
  EXPECT_EQ(log.take(), std::vector<std::string>{});

  MarkdownLimits tight = defaults;
  tight.maxBytes = 10;
  SetMarkdownLimits(tight);
  EXPECT_EQ(render("0123456789a"), refusedFor("a text of more than 10 bytes"));
  tight.maxBytes = 0;  // no bound
  tight.maxLines = 2;
  SetMarkdownLimits(tight);
  EXPECT_EQ(render("a\nb\nc"), refusedFor("a text of more than 2 lines"));
  EXPECT_EQ(render("a\nb\n"), "<p>a\nb</p>\n");
  SetMarkdownLimits(defaults);
  log.take();
}

// cmark-gfm marks its extension characters in a process-wide table per parse; renders on many
// threads at once must still all see strikethrough and autolinks.
TEST(Markdown, RendersOnManyThreadsAtOnce) {
  // On this platform the renders overlap rather than take turns.
  EXPECT_TRUE(detail::markSpecialCharactersOnce());
  std::string doc;
  for (int i = 0; i < 50; ++i) doc += "~~gone~~ www.example.com " + std::string(kEverything);
  const std::string want = render(doc);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // The threads borrow doc, want and wrong by reference, so they must be joined before these go
    // out of scope. wrong counts bad results over 80 renders and is atomic because all eight
    // threads add to it.
    threads.emplace_back([&] {
      for (int k = 0; k < 10; ++k) wrong += render(doc) != want;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace folio::helpers
