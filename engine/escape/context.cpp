/*
 * Normalises, merges and describes the escaping contexts tracked through template text. canonical
 * resets the fields that mean nothing in a given state, so that == compares only what matters;
 * join, debugString and endError canonicalise their input first. join works out the context after
 * two branches and returns an error context when they cannot be reconciled. Errors travel as
 * ordinary contexts with a message, and later joins pass them on.
 */
#include "engine/escape/context.h"

#include "engine/escape/detail/states.h"

namespace folio::engine::escape {

using detail::hasUrlPart;
using detail::isJsState;
using detail::isTagState;
using detail::isValueState;

Context errorContext(std::string message) {
  Context c;
  c.state = State::Error;
  c.error = std::move(message);
  return c;
}

Context canonical(Context c) {
  // An error keeps only its message; the other fields go back to their defaults, so stale values
  // cannot make two equal errors differ.
  if (c.state == State::Error) return errorContext(std::move(c.error));
  c.error.clear();
  const bool inValue = isValueState(c.state) && c.delim != Delim::None;
  if (!hasUrlPart(c.state)) c.urlPart = UrlPart::Start;
  if (!isJsState(c.state)) c.jsBraces = 0;
  // Both comment states keep jsCtx along with JS code itself; in other states it is set to Regexp
  // so that a leftover cannot make equal contexts differ.
  if (c.state != State::JS && c.state != State::JSBlockCmt && c.state != State::JSLineCmt) {
    c.jsCtx = JsCtx::Regexp;
  }
  const bool attrMatters = inValue || c.state == State::AttrName || c.state == State::AfterName ||
                           c.state == State::BeforeValue;
  // attr outlives the name and stays through a delimited value. A Text context without a delimiter
  // that still carries AttrKind::URL gets None here and can compare equal to a plain one.
  if (!attrMatters) c.attr = AttrKind::None;
  if (!inValue) c.delim = Delim::None;
  if (!isTagState(c.state) && !isValueState(c.state) && c.state != State::RCDATA) {
    c.element = Element::None;
  }
  return c;
}

// There is no default label, so compilers that check enum switches can point out an added state
// without a name. The other name functions here work the same way.
std::string_view stateName(State s) {
  switch (s) {
    case State::Text: return "Text";
    case State::RCDATA: return "RCDATA";
    case State::TagName: return "TagName";
    case State::Tag: return "Tag";
    case State::AttrName: return "AttrName";
    case State::AfterName: return "AfterName";
    case State::TagOrAttrName: return "TagOrAttrName";
    case State::BeforeValue: return "BeforeValue";
    case State::HTMLComment: return "HTMLComment";
    case State::Attr: return "Attr";
    case State::URL: return "URL";
    case State::SrcSet: return "SrcSet";
    case State::JS: return "JS";
    case State::JSDqStr: return "JSDqStr";
    case State::JSSqStr: return "JSSqStr";
    case State::JSTmplLit: return "JSTmplLit";
    case State::JSRegexp: return "JSRegexp";
    case State::JSRegexpClass: return "JSRegexpClass";
    case State::JSBlockCmt: return "JSBlockCmt";
    case State::JSLineCmt: return "JSLineCmt";
    case State::CSS: return "CSS";
    case State::CSSDqStr: return "CSSDqStr";
    case State::CSSSqStr: return "CSSSqStr";
    case State::CSSDqURL: return "CSSDqURL";
    case State::CSSSqURL: return "CSSSqURL";
    case State::CSSURL: return "CSSURL";
    case State::CSSBlockCmt: return "CSSBlockCmt";
    case State::Error: return "Error";
  }
  return "?";
}

namespace {

std::string_view delimName(Delim d) {
  switch (d) {
    case Delim::None: return "none";
    case Delim::DoubleQuote: return "dq";
    case Delim::SingleQuote: return "sq";
    case Delim::SpaceOrTagEnd: return "unquoted";
  }
  return "?";
}

std::string_view urlPartName(UrlPart p) {
  switch (p) {
    case UrlPart::Start: return "start";
    case UrlPart::SchemeOpen: return "scheme-open";
    case UrlPart::Path: return "path";
    case UrlPart::QueryOrFragment: return "query";
    case UrlPart::ScriptURL: return "script-url";
    case UrlPart::Unknown: return "unknown";
  }
  return "?";
}

std::string_view jsCtxName(JsCtx j) {
  switch (j) {
    case JsCtx::Regexp: return "regexp";
    case JsCtx::DivOp: return "divop";
    case JsCtx::Unknown: return "unknown";
  }
  return "?";
}

std::string_view attrName(AttrKind a) {
  switch (a) {
    case AttrKind::None: return "none";
    case AttrKind::URL: return "url";
    case AttrKind::CSS: return "css";
    case AttrKind::JS: return "js";
    case AttrKind::SrcSet: return "srcset";
    case AttrKind::HTML: return "html";
  }
  return "?";
}

bool inTagFamily(State s) {
  return s == State::TagName || s == State::Tag || s == State::AttrName || s == State::AfterName ||
         s == State::TagOrAttrName;
}

// Joins URL parts where one escaping and one set of later text transitions is right for both:
// a value allowed after either is checked as strictly as the stricter side needs.
UrlPart joinUrlParts(UrlPart a, UrlPart b) {
  // Meant for parts that differ, as join ensures; Path with Path would come out as Unknown. Start
  // with Path gives SchemeOpen, while Start with QueryOrFragment, or a pair containing ScriptURL,
  // gives Unknown.
  auto either = [&](UrlPart x, UrlPart y) { return (a == x && b == y) || (a == y && b == x); };
  if (either(UrlPart::Start, UrlPart::SchemeOpen) || either(UrlPart::Start, UrlPart::Path) ||
      either(UrlPart::SchemeOpen, UrlPart::Path)) {
    return UrlPart::SchemeOpen;
  }
  if (either(UrlPart::Path, UrlPart::QueryOrFragment)) return UrlPart::QueryOrFragment;
  return UrlPart::Unknown;
}

}  // namespace

namespace detail {
std::string_view elementName(Element e) {
  switch (e) {
    case Element::None: return "none";
    case Element::Script: return "script";
    case Element::Style: return "style";
    case Element::Title: return "title";
    case Element::Textarea: return "textarea";
    case Element::Xmp: return "xmp";
    case Element::Iframe: return "iframe";
    case Element::Noembed: return "noembed";
    case Element::Noframes: return "noframes";
  }
  return "?";
}
}  // namespace detail

std::string debugString(const Context& in) {
  const Context c = canonical(in);
  if (c.state == State::Error) return "{Error: " + c.error + "}";
  std::string s = "{";
  s += stateName(c.state);
  // The inner += returns s, so label and name are both appended to it. Fields at None are left
  // out; a JS state in DivOp prints js=divop.
  if (c.delim != Delim::None) (s += " delim=") += delimName(c.delim);
  if (c.attr != AttrKind::None) (s += " attr=") += attrName(c.attr);
  if (hasUrlPart(c.state)) (s += " url=") += urlPartName(c.urlPart);
  if (c.state == State::JS || c.state == State::JSBlockCmt || c.state == State::JSLineCmt) {
    (s += " js=") += jsCtxName(c.jsCtx);
  }
  if (c.jsBraces != 0) (s += " braces=") += std::to_string(c.jsBraces);
  if (c.element != Element::None) (s += " element=") += detail::elementName(c.element);
  s += "}";
  return s;
}

Context join(const Context& a0, const Context& b0, std::string_view node) {
  const Context a = canonical(a0), b = canonical(b0);
  // An error is passed on rather than merged, and the first branch's error wins over the second's.
  if (a.isError()) return a;
  if (b.isError()) return b;
  if (a == b) return a;

  // Copies a, takes one field from b and compares: equality means that field was the only
  // difference. Regexp against DivOp becomes Unknown. When jsCtx and urlPart both differ, neither
  // this test nor the next one matches.
  Context c = a;
  c.jsCtx = b.jsCtx;
  if (c == b) {
    c.jsCtx = JsCtx::Unknown;
    return c;
  }
  c = a;
  c.urlPart = b.urlPart;
  if (c == b) {
    c.urlPart = joinUrlParts(a.urlPart, b.urlPart);
    return c;
  }
  // An optional attribute ("<input {{if .C}}checked{{end}}>", "<li{{if .A}} class=x{{end}}>"):
  // continue in a context that allows only what is right whether or not the branch wrote it.
  // "=" is refused in Tag, so AfterName and Tag join to Tag; a name that may still be open joins
  // to TagOrAttrName.
  if (inTagFamily(a.state) && inTagFamily(b.state) && a.element == b.element) {
    // Only the element is carried over, so an attribute kind known in one branch is dropped.
    // AttrName with Tag gives TagOrAttrName. BeforeValue is outside the family, so joining it with
    // Tag is an error.
    Context t;
    t.element = a.element;
    auto isOpen = [](State s) {
      return s == State::TagName || s == State::AttrName || s == State::TagOrAttrName;
    };
    const bool open = isOpen(a.state) || isOpen(b.state);
    t.state = open ? State::TagOrAttrName : State::Tag;
    return t;
  }
  std::string msg = "{{";
  msg += node;
  msg += "}} branches end in different contexts: ";
  msg += debugString(a);
  msg += ", ";
  msg += debugString(b);
  return errorContext(std::move(msg));
}

// Returns an empty string when a template may end here, that is in Text. An error context gives
// its own message, and any other state is described by debugString.
std::string endError(const Context& in) {
  const Context c = canonical(in);
  if (c.state == State::Text) return {};
  if (c.isError()) return c.error;
  return "ends in a non-text context: " + debugString(c);
}

}  // namespace folio::engine::escape
