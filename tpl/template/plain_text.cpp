// plainify, truncate, truncateWords, countwords and xmlEscape: text taken out of HTML, cut and
// escaped for feeds.
#include <utf8proc.h>

#include <string>
#include <string_view>

#include "convert/convert.h"
#include "engine/escape/escapers.h"
#include "text/ascii.h"
#include "text/utf8.h"
#include "tpl/template/detail/feeds.h"
#include "tpl/template/feeds.h"
#include "tpl/template/unescape.h"
#include "value/format.h"

namespace folio::tpl {

namespace {

using text::DecodeUtf8;

bool IsAsciiLetter(char c) { return text::IsAsciiLower(c) || text::IsAsciiUpper(c); }

// Elements that end a line of text where they close (and <br>, <hr> wherever they stand).
bool endsText(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "address", "article",    "aside",   "blockquote", "br", "dd",   "div", "dl",
      "dt",      "figcaption", "figure",  "footer",     "h1", "h2",   "h3",  "h4",
      "h5",      "h6",         "header",  "hr",         "li", "main", "nav", "ol",
      "p",       "pre",        "section", "table",      "td", "th",   "tr",  "ul"};
  for (std::string_view n : kNames) {
    if (n.size() == name.size() && text::EqualFoldAscii(n, name)) return true;
  }
  return false;
}

// A space after each tag that ends a block when text or another element follows it directly, so
// that "<li>a</li><li>b</li>" reads "a b" and not "ab"; blocks already apart (Markdown puts a line
// break between them) are left as they are.
std::string apartBlocks(std::string_view html) {
  std::string out;
  size_t copied = 0;
  for (size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<', lt + 1)) {
    // Steps over the slash of a closing tag: the bool in parentheses adds 1 or 0.
    size_t at = lt + 1 + (lt + 1 < html.size() && html[lt + 1] == '/');
    size_t nameEnd = at;
    while (nameEnd < html.size() &&
           (IsAsciiLetter(html[nameEnd]) || (html[nameEnd] >= '0' && html[nameEnd] <= '9'))) {
      ++nameEnd;
    }
    if (nameEnd == at || !endsText(html.substr(at, nameEnd - at))) continue;
    size_t gt = html.find('>', nameEnd);
    // A tag that never closes ends the search; the rest is copied unchanged below.
    if (gt == std::string_view::npos) break;
    bool opening = html[lt + 1] != '/';
    std::string_view name = html.substr(at, nameEnd - at);
    // Other opening tags get no space: in "<li>a</li>" only the closing one separates.
    if (opening && !text::EqualFoldAscii(name, "br") && !text::EqualFoldAscii(name, "hr")) continue;
    size_t next = gt + 1;
    while (html.substr(next).starts_with("<!--")) {  // comments vanish: look past them
      size_t end = html.find("-->", next + 4);
      next = end == std::string_view::npos ? html.size() : end + 3;
    }
    if (next >= html.size()) break;
    char c = html[next];
    // A closing tag right behind does not count as following. In "<li>b</li></ul>c" the space
    // therefore comes after "</ul>", and only once. Bytes of non-ASCII characters count as text
    // whether char is signed or not.
    bool follows = c == '<' ? next + 1 < html.size() && IsAsciiLetter(html[next + 1])
                            : c != ' ' && (c < '\t' || c > '\r');
    if (!follows) continue;
    out.append(html.substr(copied, gt + 1 - copied));
    out += ' ';
    copied = gt + 1;
  }
  if (copied == 0) return std::string(html);
  out.append(html.substr(copied));
  return out;
}

// The order matters: spaces are placed while the tags are still there, and entities are decoded
// after stripping, so that "&lt;b&gt;" ends up as the text "<b>" and is not removed as a tag. The
// result may hold such characters and is not markup.
std::string plainOfHtml(std::string_view html) {
  return UnescapeHtml(engine::escape::stripTags(apartBlocks(html)));
}

bool isSpace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  // U+0085 is a control character by category, so the test of the separator categories would miss
  // it. Those do include the no-break space, which therefore parts words too.
  if (cp == 0x85) return true;
  utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

// The end of the text without its trailing white space.
size_t trimmedEnd(std::string_view s, size_t end) {
  while (end > 0) {
    size_t start = end - 1;
    // Steps back over continuation bytes to the start of the last character, at most four bytes in
    // all, the longest UTF-8 sequence.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    text::CodePoint c = DecodeUtf8(s, start);
    // The decoded character must end exactly at `end`; a malformed tail stops the trimming and is
    // kept.
    if (!c.ok || start + c.len != end || !isSpace(c.cp)) break;
    end = start;
  }
  return end;
}

// Reads a length argument for the function named `fn`. Zero is allowed; a negative one is refused
// before the cast would make it huge.
Result<size_t> countOf(const Value& n, const char* fn) {
  Result<int64_t> r = convert::ToIntE(n);
  if (!r.ok()) return r.err;
  if (r.value < 0)
    return value::Error(value::Sprintf("%s length can't be negative: %d", fn, r.value));
  return static_cast<size_t>(r.value);
}

// Appends the prefix, with any malformed byte in it as U+FFFD so that the cut text is valid UTF-8.
std::string cutAt(std::string_view s, size_t end, std::string_view ellipsis) {
  std::string out;
  out.reserve(end + ellipsis.size());
  // `end` has to lie on a character boundary, or the last character would be copied beyond it. The
  // callers reach it by decoding from the start.
  for (size_t i = 0; i < end;) {
    text::CodePoint c = DecodeUtf8(s, i);
    if (c.ok) {
      out.append(s.substr(i, c.len));
    } else {
      out.append(text::kReplacementUtf8);
    }
    i += c.len;
  }
  out.append(ellipsis);
  return out;
}

// Characters XML 1.0 does not allow anywhere, not even as references.
bool forbiddenInXml(char32_t cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF;
}

}  // namespace

namespace detail {
Result<std::string> PlainTextOf(const Value& text) {
  Value v = text.dynamic();
  // Only a value typed as HTML loses its tags; in a plain string "a < b" is text and stays as it
  // is. Plainify, in contrast, strips whatever it is given.
  if (v.valid() && v.type() == value::types::SafeHTML()) return plainOfHtml(v.asString());
  return convert::ToStringE(text);
}
}  // namespace detail

Result<std::string> Plainify(const Value& text) {
  Result<std::string> s = convert::ToStringE(text);
  if (!s.ok()) return s.err;
  return plainOfHtml(s.value);
}

// Cuts after `n` code points, not bytes, and drops white space before the ellipsis: "hello world"
// cut at 6 gives "hello" and the ellipsis, which does not count towards the limit. A limit of 0
// leaves just the ellipsis of a non-empty text.
Result<std::string> Truncate(const Value& n, std::string_view ellipsis, const Value& text) {
  Result<size_t> limit = countOf(n, "truncate");
  if (!limit.ok()) return limit.err;
  Result<std::string> s = detail::PlainTextOf(text);
  if (!s.ok()) return s.err;
  const std::string_view t = s.value;
  size_t i = 0;
  for (size_t count = 0; i < t.size() && count < limit.value; ++count) i += DecodeUtf8(t, i).len;
  // Text within the limit is returned whole, with its trailing white space and without an
  // ellipsis.
  if (i >= t.size()) return std::move(s.value);
  return cutAt(t, trimmedEnd(t, i), ellipsis);
}

Result<std::string> TruncateWords(const Value& n, std::string_view ellipsis, const Value& text) {
  Result<size_t> limit = countOf(n, "truncateWords");
  if (!limit.ok()) return limit.err;
  Result<std::string> s = detail::PlainTextOf(text);
  if (!s.ok()) return s.err;
  const std::string_view t = s.value;
  size_t words = 0, end = 0;
  bool inWord = false;
  for (size_t i = 0; i < t.size();) {
    text::CodePoint c = DecodeUtf8(t, i);
    bool space = c.ok && isSpace(c.cp);
    if (!space && !inWord) {
      // Cuts only when one word too many begins, so trailing white space alone adds no ellipsis.
      // With a limit of 2, "a b  c" is cut on reaching "c", where `end` is 3: "a b" remains. The
      // spacing between kept words is unchanged.
      if (words == limit.value) return cutAt(t, trimmedEnd(t, end), ellipsis);
      ++words;
    }
    inWord = !space;
    i += c.len;
    if (inWord) end = i;
  }
  return std::move(s.value);
}

Result<long long> CountWords(const Value& text) {
  Result<std::string> s = detail::PlainTextOf(text);
  if (!s.ok()) return s.err;
  const std::string_view t = s.value;
  long long words = 0;
  bool inWord = false;
  for (size_t i = 0; i < t.size();) {
    text::CodePoint c = DecodeUtf8(t, i);
    bool space = c.ok && isSpace(c.cp);
    // A word begins where a non-space follows a space or the start, the same rule as in
    // TruncateWords. A malformed byte counts as part of a word.
    if (!space && !inWord) ++words;
    inWord = !space;
    i += c.len;
  }
  return words;
}

Result<value::SafeHTML> XmlEscape(const Value& text) {
  // Tags are not stripped, even from a value typed as HTML: they are escaped and survive as text
  // in the feed.
  Result<std::string> s = convert::ToStringE(text);
  if (!s.ok()) return s.err;
  const std::string_view t = s.value;
  std::string out;
  out.reserve(t.size() + t.size() / 8);
  for (size_t i = 0; i < t.size();) {
    text::CodePoint c = DecodeUtf8(t, i);
    // Replaced rather than escaped, because an XML parser would reject a reference to such a
    // character as well.
    if (!c.ok || forbiddenInXml(c.cp)) {
      out.append(text::kReplacementUtf8);
    } else {
      switch (c.cp) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&#34;"; break;
        case '\'': out += "&#39;"; break;
        default: out.append(t.substr(i, c.len));
      }
    }
    i += c.len;
  }
  // Typed as HTML so that a template does not escape the ampersands written here a second time.
  return value::SafeHTML{std::move(out)};
}

}  // namespace folio::tpl
