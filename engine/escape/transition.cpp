// The HTML level of the scanner: text, tags, attributes, comments, and the hand-over to the
// JavaScript, CSS and URL scanners for attribute values and special elements.
#include "engine/escape/transition.h"

#include <array>

#include "engine/escape/detail/scan.h"
#include "engine/escape/detail/states.h"
#include "engine/escape/detail/text.h"

namespace folio::engine::escape {

namespace detail {
namespace {

std::string_view endTagName(Element e) {
  return e == Element::None ? std::string_view() : elementName(e);
}

// The context just after the ">" of a start tag of `e` (or of any end tag, for Element::None).
Context contentOf(Element e) {
  Context c;
  c.element = e;
  switch (e) {
    case Element::Script: c.state = State::JS; break;
    case Element::Style: c.state = State::CSS; break;
    case Element::None: c.state = State::Text; break;
    default: c.state = State::RCDATA; break;
  }
  return c;
}

State valueStateOf(AttrKind a) {
  switch (a) {
    case AttrKind::URL: return State::URL;
    case AttrKind::CSS: return State::CSS;
    case AttrKind::JS: return State::JS;
    case AttrKind::SrcSet: return State::SrcSet;
    case AttrKind::None:
    case AttrKind::HTML: break;
  }
  return State::Attr;
}

bool endsName(char c) { return isHtmlSpace(c) || c == '/' || c == '>'; }

// Whether script text has "<!--" and then "<script" before any "-->": the tokenizer's
// double-escaped state, in which the next "</script>" does not end the element.
bool opensNestedScript(std::string_view s) {
  for (std::size_t open = s.find("<!--"); open != std::string_view::npos;
       open = s.find("<!--", open + 4)) {
    const std::size_t close = s.find("-->", open + 4);
    const std::string_view inside = s.substr(open + 4, close == s.npos ? s.npos : close - open - 4);
    for (std::size_t p = inside.find('<'); p != std::string_view::npos;
         p = inside.find('<', p + 1)) {
      const std::size_t after = p + 7;
      if (hasAtIgnoreCase(inside, p, "<script") &&
          (after == inside.size() || endsName(inside[after]))) {
        return true;
      }
    }
    if (close == std::string_view::npos) break;
  }
  return false;
}

class HtmlScanner {
 public:
  HtmlScanner(const Context& c, std::string_view s, ScanMode mode, std::string* out)
      : c_(canonical(c)), s_(s), mode_(mode), out_(out) {}

  Context run() {
    while (i_ < s_.size() && !c_.isError()) {
      switch (c_.state) {
        case State::Text: text(); break;
        case State::TagName: continueName("a tag name continues after a template action"); break;
        case State::Tag: tag(); break;
        case State::AttrName:
          continueName("an attribute name continues after a template action");
          break;
        case State::AfterName: afterName(); break;
        case State::TagOrAttrName: tagOrAttrName(); break;
        case State::BeforeValue: beforeValue(); break;
        case State::HTMLComment: comment(); break;
        default:
          if (c_.delim != Delim::None) {
            attrValue();
          } else {
            content();
          }
          break;
      }
    }
    if (mode_ == ScanMode::Emit) {
      flush(s_.size());
      if (c_.state == State::Text) neutraliseLt();
    }
    return canonical(c_);
  }

 private:
  void fail(std::string why) { c_ = errorContext(std::move(why)); }

  // Emit mode copies everything it does not drop or replace; `mark_` is how far it has copied.
  void flush(std::size_t to) {
    if (mode_ != ScanMode::Emit) return;
    out_->append(s_.substr(mark_, to - mark_));
    mark_ = to;
  }
  void replace(std::size_t from, std::size_t to, std::string_view with) {
    if (mode_ != ScanMode::Emit) return;
    flush(from);
    out_->append(with);
    mark_ = to;
  }
  void drop(std::size_t from, std::size_t to) { replace(from, to, {}); }
  void keepText(std::size_t from, std::size_t to) {
    if (mode_ == ScanMode::StripTags) out_->append(s_.substr(from, to - from));
  }

  // A "<", "</", "<!" or "<!-" ending the written text would join whatever comes next (a value,
  // or the text after a dropped comment) into a tag or comment we did not see; write it as text.
  void neutraliseLt() {
    const std::size_t lt = out_->rfind('<');
    if (lt == std::string::npos || out_->size() - lt > 3) return;
    const std::string_view tail = std::string_view(*out_).substr(lt + 1);
    if (tail.empty() || tail == "/" || tail == "!" || tail == "!-") out_->replace(lt, 1, "&lt;");
  }

  // Likewise an unfinished character reference at the end of an attribute-value piece: a value
  // written next could complete it ("&" then "#106;" makes "j").
  void neutraliseAmp(std::size_t from, std::size_t to) {
    const std::size_t amp = s_.substr(from, to - from).rfind('&');
    if (amp == std::string_view::npos) return;
    for (std::size_t k = from + amp + 1; k < to; ++k) {
      if (!isAsciiAlnum(s_[k]) && s_[k] != '#') return;
    }
    replace(from + amp, from + amp + 1, "&amp;");
  }

  // Element content ending in "<", "</", "</scr" and so on: an empty value and the text after it
  // could complete the end tag where we would not see it. Write the "<" in the content's own
  // escaped form. (In script code a value is never empty, so "a<{{.}}" is left alone.)
  void neutraliseEndTagStart(std::string_view name) {
    const std::size_t lt = s_.rfind('<');
    if (name.empty() || lt == std::string_view::npos || lt < i_) return;
    const std::string_view tail = s_.substr(lt);
    if (tail.size() > name.size() + 1) return;
    for (std::size_t k = 1; k < tail.size(); ++k) {
      const char want = k == 1 ? '/' : name[k - 2];
      if (toLowerAscii(tail[k]) != want) return;
    }
    if (c_.state == State::RCDATA) {
      replace(lt, lt + 1, "&lt;");
    } else if (isCssState(c_.state)) {
      replace(lt, lt + 1, "\\3c ");
    } else if (c_.state != State::JS) {
      replace(lt, lt + 1, "\\u003c");
    }
  }

  void text() {
    const std::size_t n = s_.size();
    const std::size_t lt = s_.find('<', i_);
    if (lt == std::string_view::npos) {
      keepText(i_, n);
      i_ = n;
      return;
    }
    keepText(i_, lt);
    if (s_.substr(lt).starts_with("<!--")) {
      flush(lt);
      if (mode_ == ScanMode::Emit) neutraliseLt();
      std::size_t j = lt + 4;
      if (j < n && s_[j] == '>') {  // "<!-->" closes at once
        drop(lt, j + 1);
        i_ = j + 1;
      } else if (s_.substr(j).starts_with("->")) {  // so does "<!--->"
        drop(lt, j + 2);
        i_ = j + 2;
      } else {
        drop(lt, j);
        i_ = j;
        c_.state = State::HTMLComment;
      }
      return;
    }
    std::size_t j = lt + 1;
    const bool endTag = j < n && s_[j] == '/';
    if (endTag) ++j;
    if (j < n && isAsciiAlpha(s_[j])) {
      std::size_t e = j;
      while (e < n && !endsName(s_[e])) ++e;
      c_.element = endTag ? Element::None : elementOf(s_.substr(j, e - j));
      c_.state = e == n ? State::TagName : State::Tag;
      i_ = e;
      return;
    }
    // A "<" that starts no tag is text to the browser as well.
    keepText(lt, lt + 1);
    i_ = lt + 1;
  }

  void continueName(const char* why) {
    const char ch = s_[i_];
    if (endsName(ch) || (c_.state == State::AttrName && ch == '=')) {
      c_.state = c_.state == State::TagName ? State::Tag : State::AfterName;
    } else {
      fail(why);
    }
  }

  void tag() {
    const std::size_t n = s_.size();
    while (i_ < n && isHtmlSpace(s_[i_])) ++i_;
    if (i_ == n) return;
    const char ch = s_[i_];
    if (ch == '>') {
      ++i_;
      c_ = contentOf(c_.element);
      return;
    }
    if (ch == '/') {
      ++i_;
      return;
    }
    if (ch == '=') {
      // The browser would read "=..." as an attribute name, so a value after it could hold blanks
      // and start attributes of its own.
      fail("\"=\" where an attribute name should start");
      return;
    }
    std::size_t e = i_;
    while (e < n && !endsName(s_[e]) && s_[e] != '=') ++e;
    c_.attr = attrKindOf(s_.substr(i_, e - i_));
    c_.state = e == n ? State::AttrName : State::AfterName;
    i_ = e;
  }

  void afterName() {
    const std::size_t n = s_.size();
    while (i_ < n && isHtmlSpace(s_[i_])) ++i_;
    if (i_ == n) return;
    if (s_[i_] == '=') {
      ++i_;
      c_.state = State::BeforeValue;
      return;
    }
    c_.state = State::Tag;
    c_.attr = AttrKind::None;
  }

  void tagOrAttrName() {
    const char ch = s_[i_];
    if (endsName(ch)) {
      c_.state = State::Tag;
    } else if (ch == '=') {
      fail("\"=\" after an attribute name that only some branches write");
    } else {
      fail("an attribute name continues after a template action or branch");
    }
  }

  void beforeValue() {
    const std::size_t n = s_.size();
    while (i_ < n && isHtmlSpace(s_[i_])) ++i_;
    if (i_ == n) return;
    const char ch = s_[i_];
    if (ch == '>') {  // "<a href=>": no value, the tag ends
      c_.state = State::Tag;
      c_.attr = AttrKind::None;
      return;
    }
    c_.delim = Delim::SpaceOrTagEnd;
    if (ch == '"' || ch == '\'') {
      c_.delim = ch == '"' ? Delim::DoubleQuote : Delim::SingleQuote;
      ++i_;
    }
    c_.state = valueStateOf(c_.attr);
    c_.urlPart = UrlPart::Start;
    c_.jsCtx = JsCtx::Regexp;
  }

  void comment() {
    const std::size_t n = s_.size();
    const std::size_t a = s_.find("-->", i_), b = s_.find("--!>", i_);
    const std::size_t end = a < b ? a : b;
    if (end == std::string_view::npos) {
      drop(i_, n);
      i_ = n;
      return;
    }
    const std::size_t after = end + (a < b ? 3 : 4);
    drop(i_, after);
    i_ = after;
    c_.state = State::Text;
  }

  // Reads an attribute value's piece in its own language: what the browser hands to JavaScript,
  // CSS or the URL parser is the value with its character references decoded.
  void inner(std::string_view seg) {
    std::string decoded;
    if (seg.find('&') != std::string_view::npos) {
      decoded = decodeEntities(seg);
      seg = decoded;
    }
    if (isJsState(c_.state)) {
      c_ = scanJs(std::move(c_), seg);
    } else if (isCssState(c_.state)) {
      c_ = scanCss(std::move(c_), seg);
    } else if (c_.state == State::URL) {
      std::string why;
      if (!advanceUrl(c_.urlPart, seg, &why)) fail(std::move(why));
    }
  }

  void attrValue() {
    const std::size_t n = s_.size();
    std::size_t e;
    switch (c_.delim) {
      case Delim::DoubleQuote: e = s_.find('"', i_); break;
      case Delim::SingleQuote: e = s_.find('\'', i_); break;
      default: e = s_.find_first_of(" \t\n\f\r>", i_); break;
    }
    const bool closes = e != std::string_view::npos;
    if (!closes) e = n;
    inner(s_.substr(i_, e - i_));
    if (c_.isError()) return;
    if (!closes) {
      neutraliseAmp(i_, n);
      i_ = n;
      return;
    }
    i_ = c_.delim == Delim::SpaceOrTagEnd ? e : e + 1;
    Context t;
    t.state = State::Tag;
    t.element = c_.element;
    c_ = std::move(t);
  }

  // Content of script, style and the RCDATA elements: it ends only at the element's end tag,
  // whatever state its language is in.
  void content() {
    const std::size_t n = s_.size();
    const std::string_view name = endTagName(c_.element);
    std::size_t found = std::string_view::npos;
    if (!name.empty()) {
      for (std::size_t p = s_.find("</", i_); p != std::string_view::npos;
           p = s_.find("</", p + 2)) {
        const std::size_t after = p + 2 + name.size();
        if (hasAtIgnoreCase(s_, p + 2, name) && (after == n || endsName(s_[after]))) {
          found = p;
          break;
        }
      }
    }
    const std::size_t e = found == std::string_view::npos ? n : found;
    const std::string_view seg = s_.substr(i_, e - i_);
    if (c_.element == Element::Script && opensNestedScript(seg)) {
      fail(
          "\"<!--\" followed by \"<script\" in a script: browsers would not end it at "
          "\"</script>\"");
      return;
    }
    if (isJsState(c_.state)) {
      c_ = scanJs(std::move(c_), seg);
    } else if (isCssState(c_.state)) {
      c_ = scanCss(std::move(c_), seg);
    } else {
      keepText(i_, e);
    }
    if (c_.isError()) return;
    if (found == std::string_view::npos) {
      neutraliseEndTagStart(name);
      i_ = n;
      return;
    }
    const std::size_t after = found + 2 + name.size();
    Context t;
    // "</script" at the very end: a value written next could lengthen the name.
    t.state = after == n ? State::TagName : State::Tag;
    c_ = std::move(t);
    i_ = after;
  }

  Context c_;
  std::string_view s_;
  ScanMode mode_;
  std::string* out_;
  std::size_t i_ = 0;
  std::size_t mark_ = 0;
};

}  // namespace

Context scanHtml(const Context& c, std::string_view s, ScanMode mode, std::string* out) {
  return HtmlScanner(c, s, mode, out).run();
}

}  // namespace detail

Context transition(const Context& c, std::string_view text) {
  return detail::scanHtml(c, text, detail::ScanMode::Track, nullptr);
}

std::string emitText(const Context& c, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  detail::scanHtml(c, text, detail::ScanMode::Emit, &out);
  return out;
}

TextStep scanText(const Context& c, std::string_view text) {
  TextStep step;
  step.out.reserve(text.size());
  step.end = detail::scanHtml(c, text, detail::ScanMode::Emit, &step.out);
  return step;
}

AttrKind attrKindOf(std::string_view rawName) {
  const std::string lowered = detail::toLowerAscii(rawName);
  std::string_view name = lowered;
  if (name.starts_with("data-")) {
    name.remove_prefix(5);
  } else if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
    if (name.substr(0, colon) == "xmlns") return AttrKind::URL;
    name.remove_prefix(colon + 1);
  }
  if (name == "xmlns") return AttrKind::URL;
  if (name.starts_with("on")) return AttrKind::JS;
  if (name == "style") return AttrKind::CSS;
  if (name.ends_with("srcset")) return AttrKind::SrcSet;
  if (name == "srcdoc") return AttrKind::HTML;
  static constexpr std::array<std::string_view, 16> kUrlNames = {
      "action", "archive", "background", "cite",     "classid", "codebase", "data",   "formaction",
      "href",   "icon",    "longdesc",   "manifest", "poster",  "profile",  "usemap", "src"};
  for (std::string_view u : kUrlNames) {
    if (name == u) return AttrKind::URL;
  }
  if (name.find("src") != std::string_view::npos || name.find("uri") != std::string_view::npos ||
      name.find("url") != std::string_view::npos) {
    return AttrKind::URL;
  }
  return AttrKind::None;
}

Element elementOf(std::string_view tagName) {
  using detail::equalsIgnoreCase;
  static constexpr std::array<std::pair<std::string_view, Element>, 8> kSpecial = {{
      {"script", Element::Script},
      {"style", Element::Style},
      {"title", Element::Title},
      {"textarea", Element::Textarea},
      {"xmp", Element::Xmp},
      {"iframe", Element::Iframe},
      {"noembed", Element::Noembed},
      {"noframes", Element::Noframes},
  }};
  for (const auto& [name, element] : kSpecial) {
    if (equalsIgnoreCase(tagName, name)) return element;
  }
  return Element::None;
}

}  // namespace folio::engine::escape
