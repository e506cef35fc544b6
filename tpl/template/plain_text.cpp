// plainify, truncate, truncateWords, countwords and xmlEscape: text taken out of HTML, cut and
// escaped for feeds.
#include <utf8proc.h>

#include <string>
#include <string_view>

#include "convert/convert.h"
#include "engine/escape/escapers.h"
#include "text/utf8.h"
#include "tpl/template/detail/feeds.h"
#include "tpl/template/feeds.h"
#include "tpl/template/unescape.h"
#include "value/format.h"

namespace folio::tpl {

namespace {

using text::DecodeUtf8;

std::string plainOfHtml(std::string_view html) {
  return UnescapeHtml(engine::escape::stripTags(html));
}

bool isSpace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  if (cp == 0x85) return true;
  utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

// The end of the text without its trailing white space.
size_t trimmedEnd(std::string_view s, size_t end) {
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    text::CodePoint c = DecodeUtf8(s, start);
    if (!c.ok || start + c.len != end || !isSpace(c.cp)) break;
    end = start;
  }
  return end;
}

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
  if (v.valid() && v.type() == value::types::SafeHTML()) return plainOfHtml(v.asString());
  return convert::ToStringE(text);
}
}  // namespace detail

Result<std::string> Plainify(const Value& text) {
  Result<std::string> s = convert::ToStringE(text);
  if (!s.ok()) return s.err;
  return plainOfHtml(s.value);
}

Result<std::string> Truncate(const Value& n, std::string_view ellipsis, const Value& text) {
  Result<size_t> limit = countOf(n, "truncate");
  if (!limit.ok()) return limit.err;
  Result<std::string> s = detail::PlainTextOf(text);
  if (!s.ok()) return s.err;
  const std::string_view t = s.value;
  size_t i = 0;
  for (size_t count = 0; i < t.size() && count < limit.value; ++count) i += DecodeUtf8(t, i).len;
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
    if (!space && !inWord) ++words;
    inWord = !space;
    i += c.len;
  }
  return words;
}

Result<value::SafeHTML> XmlEscape(const Value& text) {
  Result<std::string> s = convert::ToStringE(text);
  if (!s.ok()) return s.err;
  const std::string_view t = s.value;
  std::string out;
  out.reserve(t.size() + t.size() / 8);
  for (size_t i = 0; i < t.size();) {
    text::CodePoint c = DecodeUtf8(t, i);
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
  return value::SafeHTML{std::move(out)};
}

}  // namespace folio::tpl
