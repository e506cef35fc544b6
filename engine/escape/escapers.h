// The escapers and filters applied to values in each context. Each appends to `out` (the
// std::string forms are conveniences). All are total: any bytes in, text that is safe where it
// lands out; malformed UTF-8 never passes through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace folio::engine::escape {

// What a filter writes in place of a value it refuses.
inline constexpr std::string_view kFilterFailsafe = "ZgotmplZ";
inline constexpr std::string_view kUrlFailsafe = "#ZgotmplZ";

// HTML text and quoted attribute values: & < > " ' as &amp; &lt; &gt; &#34; &#39;; NUL and
// malformed UTF-8 as U+FFFD.
void htmlEscape(std::string_view in, std::string& out);
std::string htmlEscape(std::string_view in);
// The same into `d`, which has room for HtmlEscapeRoom(in.size()) bytes (it may store past what it
// writes); returns the end of what it wrote.
constexpr std::size_t HtmlEscapeRoom(std::size_t n) { return n * 5 + 24; }
char* htmlEscapeTo(std::string_view in, char* d);

// As htmlEscape but "&" is kept: for text that is already HTML, whose references stay references.
void htmlNormEscape(std::string_view in, std::string& out);

// Unquoted attribute values: as htmlEscape, and also blanks, "=" and "`" as references, so the
// value cannot end early or start another attribute. An empty value becomes ZgotmplZ. With `norm`,
// "&" is kept as in htmlNormEscape.
void htmlNospaceEscape(std::string_view in, std::string& out, bool norm = false);
std::string htmlNospaceEscape(std::string_view in);

// The text content of trusted HTML: tags, comments and script or style bodies left out, the
// references of the text kept.
std::string stripTags(std::string_view html);

// Content of <title>, <textarea> and the raw-text elements: plain text is escaped as HTML text;
// trusted HTML has its tags stripped, then is escaped keeping its references.
void rcdataEscape(std::string_view in, bool trustedHtml, std::string& out);
std::string rcdataEscape(std::string_view in, bool trustedHtml = false);

// Where an attribute name stands: the value itself when it is a plain, harmless attribute name (an
// ASCII letter, then letters, digits, "-", "_" or ":", and not a URL, JS, CSS, srcset or srcdoc
// attribute); otherwise ZgotmplZ.
void attrNameFilter(std::string_view in, std::string& out);
std::string attrNameFilter(std::string_view in);

// Start of a URL: a URL with a scheme other than http, https or mailto (ignoring case) becomes
// #ZgotmplZ; others, relative ones included, pass unchanged.
void urlFilter(std::string_view in, std::string& out);
std::string urlFilter(std::string_view in);
// After a value at the start of a URL: any value with a scheme at all becomes #ZgotmplZ.
void urlNoSchemeFilter(std::string_view in, std::string& out);
// Percent-encodes every byte not allowed in a URL; existing %XX escapes are kept.
void urlNormalize(std::string_view in, std::string& out);
std::string urlNormalize(std::string_view in);
// Percent-encodes a query component: every byte but ASCII letters, digits and "-._~".
void urlEscape(std::string_view in, std::string& out);
std::string urlEscape(std::string_view in);
// A srcset value: each comma-separated candidate's URL filtered and normalised, its descriptor
// limited to letters, digits, "." and blanks; any refusal makes the whole value #ZgotmplZ.
void srcsetEscape(std::string_view in, std::string& out);
std::string srcsetEscape(std::string_view in);

// A CSS value (outside strings): the value unchanged when harmless, otherwise ZgotmplZ. CSS escapes
// are decoded before checking; refused are quotes, ( ) [ ] { } < > ; @ / \ ` &, controls,
// "expression" and "moz-binding", and malformed UTF-8.
void cssValueFilter(std::string_view in, std::string& out);
std::string cssValueFilter(std::string_view in);
// Inside a CSS string or url(...): everything but letters, digits, "-_.," and non-ASCII as
// \hex escapes.
void cssEscape(std::string_view in, std::string& out);
std::string cssEscape(std::string_view in);

// Inside a JavaScript string: quotes, backslash, "/", "<", ">", "&", "+", "`", controls and the
// line separators U+2028/2029 as \uXXXX-style escapes (valid JSON as well as JavaScript).
void jsStrEscape(std::string_view in, std::string& out);
std::string jsStrEscape(std::string_view in);
// As jsStrEscape but "\\" and quotes are kept: for text made by the js function, whose escapes
// (\\ \' \") stay as they are.
void jsStrNormEscape(std::string_view in, std::string& out);
// Inside a JavaScript regular expression: as jsStrEscape, and every regexp operator escaped, so
// the value matches only itself; an empty value becomes "(?:)".
void jsRegexpEscape(std::string_view in, std::string& out);
std::string jsRegexpEscape(std::string_view in);
// A JavaScript (and JSON) string literal holding `in`: "\"" + jsStrEscape(in) + "\"".
void jsQuote(std::string_view in, std::string& out);
std::string jsQuote(std::string_view in);

}  // namespace folio::engine::escape
