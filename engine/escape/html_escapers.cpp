/*
 * Turns values into HTML text, quoted or unquoted attribute values, RCDATA content or attribute
 * names. The escapers share four tables built at compile time, each applied in a single pass by
 * the helpers of replace.h; malformed UTF-8 becomes U+FFFD on the way. Trusted HTML first goes
 * through the HTML scanner to lose its tags, and attribute names are accepted or refused whole.
 */
#include "engine/escape/detail/replace.h"
#include "engine/escape/detail/scan.h"
#include "engine/escape/escapers.h"
#include "engine/escape/transition.h"

namespace folio::engine::escape {

namespace {

using detail::AsciiTable;
using detail::kReplacementUtf8;

// With `norm`, "&" gets no entry and passes through, so "&lt;" stays "&lt;" instead of becoming
// "&amp;lt;".
constexpr AsciiTable makeHtmlTable(bool norm, bool nospace) {
  AsciiTable t{};
  t.set('\0', kReplacementUtf8);
  if (!norm) t.set('&', "&amp;");
  t.set('<', "&lt;");
  t.set('>', "&gt;");
  t.set('"', "&#34;");
  t.set('\'', "&#39;");
  if (nospace) {
    t.set('\t', "&#9;");
    t.set('\n', "&#10;");
    t.set('\v', "&#11;");
    t.set('\f', "&#12;");
    t.set('\r', "&#13;");
    t.set(' ', "&#32;");
    t.set('=', "&#61;");
    t.set('`', "&#96;");
  }
  return t;
}

constexpr AsciiTable kHtml = makeHtmlTable(false, false);
constexpr AsciiTable kHtmlNorm = makeHtmlTable(true, false);
constexpr AsciiTable kNospace = makeHtmlTable(false, true);
constexpr AsciiTable kNospaceNorm = makeHtmlTable(true, true);

}  // namespace

void htmlEscape(std::string_view in, std::string& out) {
  detail::replaceEach(in, out, kHtml, kReplacementUtf8);
}
// The room it asks for: five bytes a byte ("&#34;"), and a block or word stored past the end.
static_assert(kHtml.maxLength() <= 5 && kReplacementUtf8.size() <= 5);
// For empty input the room is just the constant 24, so that constant alone must cover the slack.
static_assert(HtmlEscapeRoom(0) >= detail::kReplaceSlack);
char* htmlEscapeTo(std::string_view in, char* d) {
  std::size_t i = 0;
  return detail::replaceSlice(in, i, in.size(), d, kHtml, kReplacementUtf8);
}
std::string htmlEscape(std::string_view in) {
  std::string out;
  htmlEscape(in, out);
  return out;
}

void htmlNormEscape(std::string_view in, std::string& out) {
  detail::replaceEach(in, out, kHtmlNorm, kReplacementUtf8);
}

void htmlNospaceEscape(std::string_view in, std::string& out, bool norm) {
  // An empty unquoted value would let the next attribute become this one's value.
  if (in.empty()) {
    out.append(kFilterFailsafe);
    return;
  }
  detail::replaceEach(in, out, norm ? kNospaceNorm : kNospace, kReplacementUtf8);
}
std::string htmlNospaceEscape(std::string_view in) {
  std::string out;
  htmlNospaceEscape(in, out);
  return out;
}

std::string stripTags(std::string_view html) {
  std::string out;
  // The scan starts from a default Context, and the one it ends in is dropped, so markup left open
  // at the end is not reported.
  detail::scanHtml(Context{}, html, detail::ScanMode::StripTags, &out);
  return out;
}

void rcdataEscape(std::string_view in, bool trustedHtml, std::string& out) {
  if (trustedHtml) {
    // Tags must go before escaping, which would turn their "<" into "&lt;" and hide them from the
    // scanner: "<b>a &amp; b</b>" gives "a &amp; b".
    htmlNormEscape(stripTags(in), out);
  } else {
    htmlEscape(in, out);
  }
}
std::string rcdataEscape(std::string_view in, bool trustedHtml) {
  std::string out;
  rcdataEscape(in, trustedHtml, out);
  return out;
}

void attrNameFilter(std::string_view in, std::string& out) {
  // The empty test comes first because in[0] is read next.
  bool plain = !in.empty() && detail::isAsciiAlpha(in[0]);
  for (std::size_t i = 1; plain && i < in.size(); ++i) {
    const char c = in[i];
    plain = detail::isAsciiAlnum(c) || c == '-' || c == '_' || c == ':';
  }
  // Names whose values are URLs, script or style would turn a plain value after them into one.
  if (plain && attrKindOf(in) == AttrKind::None) {
    out.append(in);
  } else {
    out.append(kFilterFailsafe);
  }
}
std::string attrNameFilter(std::string_view in) {
  std::string out;
  attrNameFilter(in, out);
  return out;
}

}  // namespace folio::engine::escape
