/*
 * Runs the escapers one by one on fixed inputs, apart from the scanner that chooses between them.
 * expectAll() takes an escaper as a function from text to text, and lambdas adapt each escaper to
 * that form. Two styles of result appear: an escaper rewrites characters and keeps the rest, while
 * a filter passes a text whole or replaces it with ZgotmplZ, or "#ZgotmplZ" in URLs.
 */
#include "engine/escape/escapers.h"

#include <gtest/gtest.h>

#include <functional>

namespace folio::engine::escape {
namespace {

using Fn = std::function<std::string(std::string_view)>;

// Inputs are std::string because some contain a NUL byte, which would cut a plain C string short.
struct Row {
  std::string in;
  std::string want;
};

void expectAll(const Fn& f, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(f(r.in), r.want);
  }
}

// U+FFFD in UTF-8. One is written for each bad byte and not for each bad sequence, so the three
// bytes of an encoded surrogate give three of them.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(EscapeEscapers, Html) {
  expectAll([](std::string_view s) { return htmlEscape(s); },
            {
                {"<div></div>", "&lt;div&gt;&lt;/div&gt;"},
                {"& < > \" '", "&amp; &lt; &gt; &#34; &#39;"},
                {"plain text, é€😀", "plain text, é€😀"},
                {std::string("a\0b", 3), "a" + kFffd + "b"},
                {"\xff<", kFffd + "&lt;"},
                {"\xC0\xBC", kFffd + kFffd},              // an overlong "<"
                {"\xED\xA0\x80", kFffd + kFffd + kFffd},  // a surrogate
                {"\xE2\x82", kFffd + kFffd},              // cut short
            });
  // In an unquoted value a space would end the value, so spaces, "=" and backquotes are encoded as
  // well. An empty input gives ZgotmplZ, because nothing at all would let the next attribute
  // become the value.
  expectAll([](std::string_view s) { return htmlNospaceEscape(s); },
            {
                {"a b=c`d", "a&#32;b&#61;c&#96;d"},
                {"\t\n\f\r\"'<>&", "&#9;&#10;&#12;&#13;&#34;&#39;&lt;&gt;&amp;"},
                {"", "ZgotmplZ"},
            });
  std::string norm;
  // This variant leaves references that are already there alone: "&amp;" does not become
  // "&amp;amp;".
  htmlNormEscape("a &amp; <b>", norm);
  EXPECT_EQ(norm, "a &amp; &lt;b&gt;");
}

TEST(EscapeEscapers, StripTagsAndRcdata) {
  // Script and style disappear with their contents, while title and textarea contents stay as
  // text, so "<b>" inside a textarea survives. A "<" followed by a space is not a tag, and
  // references stay encoded.
  expectAll([](std::string_view s) { return stripTags(s); },
            {
                {"<b>bold</b> &amp; <i>it</i>", "bold &amp; it"},
                {"a<script>alert('<b>')</script>b", "ab"},
                {"a<style>p{}</style>b", "ab"},
                {"<title>T</title>x", "Tx"},
                {"a<!-- c -->b", "ab"},
                {"<a href=\"x>y\">z</a>", "z"},
                {"1 < 2", "1 < 2"},
                {"<textarea><b></textarea>", "<b>"},
            });
  EXPECT_EQ(rcdataEscape("<b>x</b>"), "&lt;b&gt;x&lt;/b&gt;");
  // With true the input is taken as HTML: tags are stripped and references kept, then what is left
  // is encoded. If only tags were there, the result is empty.
  EXPECT_EQ(rcdataEscape("<b>x &amp; y</b>\"", true), "x &amp; y&#34;");
  EXPECT_EQ(rcdataEscape("<textarea></textarea><script>", true), "");
}

TEST(EscapeEscapers, AttrNameFilter) {
  for (const char* ok : {"title", "data-x", "aria-label", "checked", "xml:lang", "A1_b"}) {
    EXPECT_EQ(attrNameFilter(ok), ok);
  }
  // Two kinds of text are refused: names whose value is more than plain text, in any letter case
  // and also behind a prefix as in "data-onclick" or "xlink:href", and texts that are not plain
  // names, such as an empty one or one that starts with a digit.
  for (const char* bad :
       {"href",         "HREF",       "onclick",    "OnClick", "style",      "srcset",   "srcdoc",
        "data-onclick", "xlink:href", "formaction", "imgurl",  "href=\"U\"", "",         "a b",
        "1a",           "-a",         "a=b",        "a>",      "title\"",    "t\xC3\xA9"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(attrNameFilter(bad), "ZgotmplZ");
  }
}

TEST(EscapeEscapers, Urls) {
  // A colon after a "/", "?" or "#" does not make a scheme, so "/x:y" and "?a:b" pass as relative
  // URLs.
  for (const char* ok :
       {"http://x", "HTTPS://x/y", "mailto:a@b", "/x:y", "?a:b", "#x:y", "x", "", "//host/p"}) {
    EXPECT_EQ(urlFilter(ok), ok);
  }
  for (const char* bad :
       {"javascript:alert(1)", "JavaScript:x", " javascript:x", "java\nscript:x", "vbscript:x",
        "data:text/html,x", "irc://irc.freenode.net/#golang", ":x", " http://x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(urlFilter(bad), "#ZgotmplZ");
  }
  std::string s;
  // Meant for a value that continues a URL whose scheme is still open. In "a/b:c" the slash comes
  // before the colon; "x:y" could complete a scheme. Results are appended, as the joined text
  // below shows.
  urlNoSchemeFilter("a/b:c", s);
  urlNoSchemeFilter("x:y", s);
  EXPECT_EQ(s, "a/b:c#ZgotmplZ");

  // URL syntax and complete %XX escapes are kept, and only a broken percent sign is encoded: in
  // "%41%zz%" the first escape stays and the other two signs become %25.
  expectAll([](std::string_view v) { return urlNormalize(v); },
            {
                {"http://example.com/a b", "http://example.com/a%20b"},
                {"%41%zz%", "%41%25zz%25"},
                {"a\"'()<> \\`{}|^", "a%22%27%28%29%3C%3E%20%5C%60%7B%7D%7C%5E"},
                {"\xC3\xA9\xff", "%C3%A9%FF"},
                {"irc://irc.freenode.net/#golang", "irc://irc.freenode.net/#golang"},
                {"!#$&*+,/:;=?@[]-._~", "!#$&*+,/:;=?@[]-._~"},
            });
  // Delimiters and every percent sign are encoded, so the value stays one piece of a query: "%41"
  // becomes "%2541" and decodes back to the same three characters.
  expectAll([](std::string_view v) { return urlEscape(v); },
            {
                {"a b&c=d/\xC3\xA9", "a%20b%26c%3Dd%2F%C3%A9"},
                {"%41", "%2541"},
                {"-._~Az09", "-._~Az09"},
            });
  // Each candidate in the comma-separated list is checked, and one bad candidate refuses the whole
  // list, even if the first one was fine.
  expectAll([](std::string_view v) { return srcsetEscape(v); },
            {
                {"a.png 1x, b.png 2x", "a.png 1x, b.png 2x"},
                {"/a b.png 1.5x", "/a b.png 1.5x"},
                {"a(b).png 640w", "a%28b%29.png 640w"},
                {"javascript:alert(1) 1x", "#ZgotmplZ"},
                {"a.png, javascript:alert(1)", "#ZgotmplZ"},
                {"a.png 1x\" onerror=x", "#ZgotmplZ"},
            });
}

TEST(EscapeEscapers, Css) {
  for (const char* ok :
       {"red", "#fff", "10px 20px", "0", "a\\62 c", "", "-webkit-box", "50%", "bold italic"}) {
    EXPECT_EQ(cssValueFilter(ok), ok);
  }
  // Hex escapes are decoded before the check, so "e\78pression" is refused as "expression" and
  // "\3b" as a semicolon. The accepted "a\62 c" decodes to "abc" but is returned as it was
  // written.
  for (const char* bad : {"width: 60px;",
                          "expression(alert(1))",
                          "Ex\\70 ression",
                          "e\\78pression",
                          "\\3b",
                          "url(x)",
                          "u\\72l(x)",
                          "a\\",
                          "\"",
                          "'",
                          "</style>",
                          "-moz-binding",
                          "\xff",
                          "a{b}",
                          "@import",
                          "a/b",
                          "/*",
                          "x\\28",
                          "[x]",
                          "`",
                          "a\x01",
                          "red&#x3b;x:y"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(cssValueFilter(bad), "ZgotmplZ");
  }
  // A CSS hex escape takes in following hex digits and one space, so a space is added only where
  // it is needed: "a b" gives "a\20 b" because b is a hex digit, and "a z" gives "a\20z".
  expectAll([](std::string_view v) { return cssEscape(v); },
            {
                {"a\"b", "a\\22 b"},
                {"</style>", "\\3c\\2fstyle\\3e"},
                {"a b", "a\\20 b"},
                {"a z", "a\\20z"},
                {"\n'", "\\a\\27"},
                {"(x);", "\\28x\\29\\3b"},
                {"\xC3\xA9\xff", "\xC3\xA9" + kFffd},
                {"a-b_c.d,e", "a-b_c.d,e"},
            });
}

TEST(EscapeEscapers, JavaScript) {
  // "<" and "/" are rewritten so that "</script>" inside a string cannot end the script element.
  expectAll([](std::string_view v) { return jsStrEscape(v); },
            {
                {"\"'<>&/\\", "\\u0022\\u0027\\u003c\\u003e\\u0026\\/\\\\"},
                {"\n\r\t\xE2\x80\xA8\xE2\x80\xA9", "\\n\\r\\t\\u2028\\u2029"},
                {std::string("\0\x1f\x7f", 3), "\\u0000\\u001f\\u007f"},
                {"\xff", "\\ufffd"},
                {"</script>", "\\u003c\\/script\\u003e"},
                {"a+b`${c}", "a\\u002bb\\u0060${c}"},
                {"\xC3\xA9", "\xC3\xA9"},
            });
  // Metacharacters are escaped so that they match themselves. An empty pattern becomes "(?:)",
  // since two bare slashes would start a comment.
  expectAll([](std::string_view v) { return jsRegexpEscape(v); },
            {
                {"", "(?:)"},
                {"a.b*c", "a\\.b\\*c"},
                {"[x](y){1}|^$?+", "\\[x\\]\\(y\\)\\{1\\}\\|\\^\\$\\?\\+"},
                {"-/\\", "\\u002d\\/\\\\"},
                {"\"\n", "\\u0022\\n"},
            });
  EXPECT_EQ(jsQuote("a\"b"), "\"a\\u0022b\"");
  EXPECT_EQ(jsQuote(""), "\"\"");
}

}  // namespace
}  // namespace folio::engine::escape
