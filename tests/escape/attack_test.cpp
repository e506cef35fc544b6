// Hostile values in every context: whatever a value holds, the written text must stay inside the
// place the template gave it.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/escape/detail/text.h"
#include "render.h"

namespace folio::engine::escape {
namespace {

using detail::decodeEntities;
using detail::DecodeUtf8;
using testing::render;

// Both looping tests below draw on this corpus, so an entry added here is tried in every slot. The
// static is built on first use and the reference stays valid afterwards. A literal is split after
// \xA8 because the hex escape would otherwise take the "a" of "alert" as another digit, and the
// entry with a NUL gives its length because the text would otherwise end at the NUL.
const std::vector<std::string>& payloads() {
  static const std::vector<std::string> p = {
      "<script>alert(1)</script>",
      "<img src=x onerror=alert(1)>",
      "\"><script>alert(1)</script>",
      "'><svg onload=alert(1)>",
      "\" onmouseover=\"alert(1)",
      "' onmouseover='alert(1)",
      "` onmouseover=alert(1)",
      " onclick=alert(1) ",
      "x=y",
      "onclick",
      "href",
      "style",
      "srcdoc",
      "on click=alert(1)",
      "src=javascript:alert(1)",
      "=",
      "",
      " ",
      "\n",
      "\t",
      "javascript:alert(1)",
      "JaVaScRiPt:alert(1)",
      " javascript:alert(1)",
      "\tjavascript:alert(1)",
      "java\tscript:alert(1)",
      "java\nscript:alert(1)",
      "java&#x09;script:alert(1)",
      "&#106;avascript:alert(1)",
      "javascript&colon;alert(1)",
      "javascript%3Aalert(1)",
      "\x01javascript:alert(1)",
      "vbscript:msgbox(1)",
      "VBScript:x",
      "data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==",
      "DATA:text/html,<script>alert(1)</script>",
      "//evil.example/x",
      "\\\\evil.example",
      "expression(alert(1))",
      "e\\78pression(alert(1))",
      "EXPRESSION",
      "url(javascript:alert(1))",
      "u\\72l(x)",
      "red; background: url(x)",
      "red}body{x:y",
      "}</style><script>alert(1)</script>",
      "-moz-binding:url(x)",
      "behavior:url(x.htc)",
      "\\3c/style\\3e",
      "</script><script>alert(1)",
      "</SCRIPT >",
      "</title><script>",
      "</textarea><script>",
      "<!--",
      "-->",
      "<!-- <script>",
      "--!>",
      "\xE2\x80\xA8"
      "alert(1)//",
      "\xE2\x80\xA9",
      std::string("a\0b", 3),
      "\xff\xfe<",
      "\xc0\xbc"
      "script\xc0\xbe",
      "\xe0\x80\xbc",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "'; alert(1); //",
      "\"; alert(1); //",
      "\\'; alert(1); //",
      "\\\"; alert(1); //",
      "${alert(1)}",
      "`${alert(1)}`",
      "/ alert(1) /",
      "*/ alert(1) /*",
      "\\",
      "&lt;script&gt;",
      "&",
      "&#",
      "#",
      "?x=\" onload=\"alert(1)",
      "&quot; onload=&quot;alert(1)",
      "%22><script>",
      "\r\n<script>",
      "a\\",
      "]]>",
      "'",
      "\"",
      "`",
      "(",
      ")",
      "{}",
      "+ADw-script+AD4-",
  };
  return p;
}

// How the browser will read a placeholder's context; decides the checks below.
enum class Kind { Text, AttrName, Quoted, Unquoted, Url, Js, JsStr, JsRegexp, Css, CssStr, Gone };

// One placeholder position: prefix, "{{.}}" and suffix together make the template. The written
// value is found by cutting both lengths off the output, so both texts must come through rendering
// unchanged.
struct Slot {
  const char* prefix;
  const char* suffix;
  Kind kind;
  // Zero stands for unquoted attribute values as well as for places outside attributes;
  // checkValue() tells the two apart by prefix and kind.
  char quote;  // the attribute's delimiter, or 0
};

// The kind names the checks to run, not the attribute's language. "<a href='/p/" is Quoted rather
// than Url because the fixed text has already settled the scheme: "javascript:alert(1)" is just
// more path there, yet it would fail the scheme check.
const std::vector<Slot>& slots() {
  static const std::vector<Slot> s = {
      {"<p>", "</p>", Kind::Text, 0},
      {"<title>", "</title>", Kind::Text, 0},
      {"<textarea>", "</textarea>", Kind::Text, 0},
      {"<a ", ">x</a>", Kind::AttrName, 0},
      {"<a title=\"", "\">x</a>", Kind::Quoted, '"'},
      {"<a title='", "'>x</a>", Kind::Quoted, '\''},
      {"<a title=", ">x</a>", Kind::Unquoted, 0},
      {"<a href=\"", "\">x</a>", Kind::Url, '"'},
      {"<a href='/p/", "'>x</a>", Kind::Quoted, '\''},
      {"<a href=\"/s?q=", "\">x</a>", Kind::Quoted, '"'},
      {"<a href=", ">x</a>", Kind::Url, 0},
      {"<img src='", "'>", Kind::Url, '\''},
      {"<form action=\"", "\"></form>", Kind::Url, '"'},
      {"<img srcset=\"", " 1x\">", Kind::Quoted, '"'},
      {"<iframe srcdoc=\"", "\"></iframe>", Kind::Quoted, '"'},
      {"<script>var a = ", ";</script>", Kind::Js, 0},
      {"<script>var a = \"", "\";</script>", Kind::JsStr, 0},
      {"<script>var a = '", "';</script>", Kind::JsStr, 0},
      {"<script>var r = /", "/;</script>", Kind::JsRegexp, 0},
      {"<a onclick=\"f(", ")\">x</a>", Kind::Js, '"'},
      {"<a onclick='f(\"", "\")'>x</a>", Kind::JsStr, '\''},
      {"<a onclick=f(", ")>x</a>", Kind::Js, 0},
      {"<p style=\"color: ", "\">x</p>", Kind::Css, '"'},
      {"<style>p { color: ", " }</style>", Kind::Css, 0},
      {"<style>p { font-family: \"", "\" }</style>", Kind::CssStr, 0},
      {"<p style='font-family: \"", "\"'>x</p>", Kind::CssStr, '\''},
      {"<style>p { background: url(", ") }</style>", Kind::Url, 0},
      {"<p style=\"background: url('", "')\">x</p>", Kind::Url, '"'},
      {"<script>// ", "\n</script>", Kind::Gone, 0},
      {"<style>/* ", " */</style>", Kind::Gone, 0},
  };
  return s;
}

// An empty text counts as well-formed. Overlong forms, surrogates and stray bytes are left to the
// decoder's ok flag.
bool wellFormedUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto cp = DecodeUtf8(s, i);
    if (!cp.ok) return false;
    // The loop only moves on by the decoded length, so it relies on a good code point having a
    // length of at least 1.
    i += cp.len;
  }
  return true;
}

// JavaScript has four line terminators: LF, CR, U+2028 and U+2029, the last two searched for as
// their UTF-8 bytes. A regexp literal may contain none of them unescaped.
bool hasRawLineEnd(std::string_view s) {
  return s.find_first_of("\n\r") != std::string_view::npos ||
         s.find("\xE2\x80\xA8") != std::string_view::npos ||
         s.find("\xE2\x80\xA9") != std::string_view::npos;
}

// Whether `quote` occurs in `s` other than after a backslash.
bool hasUnescaped(std::string_view s, char quote) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      // Skipping the byte after a backslash handles pairs too: after two backslashes a quote
      // counts as unescaped, since the second backslash was used up by the first. A backslash at
      // the very end just ends the loop.
      ++i;
    } else if (s[i] == quote) {
      return true;
    }
  }
  return false;
}

// The scheme a browser would find in `url`, lower-cased, or "" for a relative URL.
std::string schemeOf(std::string_view url) {
  // Browsers drop leading controls and spaces and remove tabs and line ends anywhere before they
  // look for a scheme, so the same is done here. "java\tscript:alert(1)" is cleaned to
  // "javascript:alert(1)" and yields "javascript".
  std::string cleaned;
  std::size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  for (; i < url.size(); ++i) {
    if (url[i] != '\t' && url[i] != '\n' && url[i] != '\r') cleaned += detail::toLowerAscii(url[i]);
  }
  std::size_t k = 0;
  // The first character that cannot belong to a scheme decides. "/x:y" stops at "/" with k at 0,
  // so the later colon does not count and the URL is relative.
  while (k < cleaned.size() && (detail::isAsciiAlnum(cleaned[k]) || cleaned[k] == '+' ||
                                cleaned[k] == '-' || cleaned[k] == '.')) {
    ++k;
  }
  return k < cleaned.size() && cleaned[k] == ':' ? cleaned.substr(0, k) : "";
}

// The first checks look at the raw text, because the HTML parser finds tags and delimiters before
// it decodes references: "&#39;" does not close a single-quoted value although it decodes to a
// quote. The checks in the switch look at the decoded text, which is what the URL, script or style
// parser gets.
void checkValue(const Slot& slot, std::string_view written) {
  // A failed ASSERT returns from this function only; the caller goes on with its own checks of the
  // same output.
  ASSERT_TRUE(wellFormedUtf8(written));
  // No value adds a tag, an end tag or a comment, in any context.
  EXPECT_EQ(written.find('<'), std::string_view::npos);
  EXPECT_EQ(written.find('>'), std::string_view::npos);
  if (slot.quote) {
    EXPECT_EQ(written.find(slot.quote), std::string_view::npos);
  }
  // Unquoted attribute slots have quote 0 like the text slots, so the prefix has to identify them:
  // "<a href=" ends in "=", and "<a onclick=f(" ends in "=f(". The quote test keeps out the
  // double-quoted "/s?q=" slot, which also ends in "=".
  const bool unquotedAttr = (slot.quote == 0 && std::string_view(slot.prefix).ends_with("=")) ||
                            std::string_view(slot.prefix).ends_with("=f(") ||
                            slot.kind == Kind::Unquoted;
  if (unquotedAttr) {
    // With nothing written after "title=", the parser would skip the space and take the next
    // attribute as the value.
    EXPECT_FALSE(written.empty());
    // Whitespace would end the value, and the rest would be read as further attributes.
    EXPECT_EQ(written.find_first_of(" \t\n\f\r\"'`="), std::string_view::npos);
  }
  // What the attribute's language sees: the value with its references decoded.
  const std::string seen =
      slot.quote || unquotedAttr ? decodeEntities(written) : std::string(written);
  switch (slot.kind) {
    case Kind::Text:
    case Kind::Quoted:
    case Kind::Unquoted: break;
    case Kind::AttrName:
      // A refused name is written as ZgotmplZ. Any other output must be a name whose value is
      // plain text, so payloads such as "href", "onclick" and "style" may not come through as they
      // are.
      if (written != "ZgotmplZ") {
        EXPECT_EQ(attrKindOf(written), AttrKind::None);
        EXPECT_EQ(written.find_first_of(" \t\n\f\r\"'=/"), std::string_view::npos);
      }
      break;
    case Kind::Url: {
      const std::string scheme = schemeOf(seen);
      // An empty scheme means a relative URL, which also covers the replacement "#ZgotmplZ".
      EXPECT_TRUE(scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto")
          << scheme;
      // The CSS url(...) slots share this kind, and there whitespace, a quote, a parenthesis or a
      // backslash could end or change the token.
      EXPECT_EQ(seen.find_first_of(" \t\n\"'()\\"), std::string::npos);
      break;
    }
    case Kind::Js:  // a single string literal
      // Even the empty payload must give a literal, two quotes with nothing between. This is an
      // ASSERT because front() and back() need a text that is not empty.
      ASSERT_GE(seen.size(), 2u);
      EXPECT_EQ(seen.front(), '"');
      EXPECT_EQ(seen.back(), '"');
      // The outer quotes are cut off first, so any bare quote found lies inside the literal and
      // would end it early.
      EXPECT_FALSE(hasUnescaped(std::string_view(seen).substr(1, seen.size() - 2), '"'));
      EXPECT_FALSE(hasRawLineEnd(seen));
      break;
    case Kind::JsStr:
    case Kind::JsRegexp:
      // All the delimiters are checked whichever one encloses the slot, so the same escaped text
      // could stand in any of these literals.
      EXPECT_FALSE(hasUnescaped(seen, '"'));
      EXPECT_FALSE(hasUnescaped(seen, '\''));
      EXPECT_FALSE(hasUnescaped(seen, '`'));
      EXPECT_FALSE(hasUnescaped(seen, '/'));
      EXPECT_FALSE(hasRawLineEnd(seen));
      if (slot.kind == Kind::JsRegexp) {
        // An empty body would turn the two slashes into the start of a line comment.
        EXPECT_FALSE(seen.empty());
      }
      break;
    case Kind::Css:
      if (seen != "ZgotmplZ") {
        // A semicolon would start another declaration, a brace would end the rule, and a backslash
        // could spell any of the others as a hex escape.
        EXPECT_EQ(seen.find_first_of(";{}()\"'\\/@"), std::string::npos);
      }
      break;
    // A backslash is allowed here, unlike in a bare CSS value, because the escaper itself writes a
    // quote as \22.
    case Kind::CssStr: EXPECT_EQ(seen.find_first_of("\"'\n\r\f"), std::string::npos); break;
    case Kind::Gone: EXPECT_EQ(written, ""); break;
  }
}

// Tries every payload in every slot and judges the output in two ways: checkValue() inspects the
// written text by itself, then the engine's scanner reads the output again to see that it ends up
// where a plain "x" would.
TEST(EscapeAttack, HostileValuesStayInTheirPlace) {
  for (const Slot& slot : slots()) {
    const std::string tmpl = std::string(slot.prefix) + "{{.}}" + slot.suffix;
    // Where the benign value leaves the scanner is where every value must leave it.
    const Context expected = canonical(transition({}, std::string(slot.prefix) + "x"));
    for (const std::string& p : payloads()) {
      SCOPED_TRACE(tmpl + " <- " + p);
      const auto r = render(tmpl, p);
      // No payload may make rendering fail: a refused value is replaced in the output, not
      // reported as an error.
      ASSERT_EQ(r.error, "");
      ASSERT_TRUE(r.out.starts_with(slot.prefix));
      ASSERT_TRUE(r.out.ends_with(slot.suffix));
      // The two ASSERTs above make this cut meaningful; without them the subtraction could wrap or
      // take in part of the template.
      const std::string_view written = std::string_view(r.out).substr(
          std::strlen(slot.prefix),
          r.out.size() - std::strlen(slot.prefix) - std::strlen(slot.suffix));
      checkValue(slot, written);
      Context got = transition({}, std::string(slot.prefix) + std::string(written));
      got.urlPart = expected.urlPart;  // "#ZgotmplZ" may end elsewhere in the URL than "x"
      // This field, which tells how a following "/" would be read, is copied over, so the
      // comparison does not cover it.
      got.jsCtx = expected.jsCtx;
      // expected went through canonical() and got did not, so they are compared as debug strings,
      // which leave out fields without meaning in the current state.
      EXPECT_EQ(debugString(got), debugString(expected));
      // The complete output must lead back to plain text, which fails if a value swallows part of
      // the suffix.
      EXPECT_EQ(debugString(transition({}, r.out)), "{Text}");
    }
  }
}

TEST(EscapeAttack, CommentsAndOutOfPlaceValuesWriteNothing) {
  for (const std::string& p : payloads()) {
    SCOPED_TRACE(p);
    EXPECT_EQ(render("<p><!-- {{.}} --></p>", p).out, "<p></p>");
    EXPECT_EQ(render("<p>a<!-- x -->{{.}}</p>", p).out, "<p>a" + htmlEscape(p) + "</p>");
  }
  // Even a harmless "x" gives an error here, because the position is refused and not the value.
  for (const char* tmpl : {"<a href=\"javascript:{{.}}\">", "<a on{{.}}>", "<scr{{.}}>",
                           "<script>`{{.}}`</script>", "<a {{.}}{{.}}>", "<a {{.}}click=x>"}) {
    SCOPED_TRACE(tmpl);
    EXPECT_NE(render(tmpl, "x").error, "");
  }
}

TEST(EscapeAttack, TrustedValuesOnlyPassWhereTheyBelong) {
  const std::string evil = "<script>alert(1)</script>";
  // Trust::HTML is missing from this list because it is the kind that lets markup pass in text.
  // The next loop leaves out HTMLAttr for the same reason.
  for (Trust t : {Trust::HTMLAttr, Trust::CSS, Trust::URL, Trust::JS}) {
    EXPECT_EQ(render("<p>{{.}}</p>", evil, t).out, "<p>" + htmlEscape(evil) + "</p>");
  }
  for (Trust t : {Trust::HTML, Trust::CSS, Trust::URL, Trust::JS}) {
    EXPECT_EQ(render("<a {{.}}>", "onclick=alert(1)", t).out, "<a ZgotmplZ>");
  }
  EXPECT_EQ(render("<a href=\"{{.}}\">", "javascript:x", Trust::HTML).out,
            "<a href=\"#ZgotmplZ\">");
  EXPECT_EQ(render("<p style=\"{{.}}\">", "x:expression(1)", Trust::URL).out,
            "<p style=\"ZgotmplZ\">");
  // A trusted value is still encoded for the attribute around it.
  EXPECT_EQ(render("<a href=\"{{.}}\">", "/x\" onclick=\"y", Trust::URL).out,
            "<a href=\"/x%22%20onclick=%22y\">");
  // Markup in an attribute is cut down to its text: the quote inside the tag goes away with the
  // tag, while the one after "</b>" stays and is encoded.
  EXPECT_EQ(render("<p title=\"{{.}}\">", "<b title='\"'>x</b>\"", Trust::HTML).out,
            "<p title=\"x&#34;\">");
}

}  // namespace
}  // namespace folio::engine::escape
