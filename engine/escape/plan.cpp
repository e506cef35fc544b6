#include "engine/escape/plan.h"

#include <initializer_list>

#include "engine/escape/detail/states.h"
#include "engine/escape/escapers.h"

namespace folio::engine::escape {

namespace {

Plan make(std::initializer_list<Escaper> steps, Escaper attr, bool inAttr) {
  Plan p;
  for (Escaper e : steps) p.steps[p.size++] = e;
  if (inAttr) p.steps[p.size++] = attr;
  return p;
}

Plan refuse(std::string why) {
  Plan p;
  p.error = std::move(why);
  return p;
}

void push(Plan& p, Escaper e) { p.steps[p.size++] = e; }

// Appends the steps that make a value a URL part; false (and why) where no value may stand.
bool pushUrlSteps(UrlPart part, Plan& p, std::string& why) {
  switch (part) {
    case UrlPart::Start:
      push(p, Escaper::UrlFilter);
      push(p, Escaper::UrlNormalize);
      return true;
    case UrlPart::SchemeOpen:
      push(p, Escaper::UrlNoScheme);
      push(p, Escaper::UrlNormalize);
      return true;
    case UrlPart::Path:
      push(p, Escaper::UrlNormalize);
      return true;
    case UrlPart::QueryOrFragment:
      push(p, Escaper::UrlEscape);
      return true;
    case UrlPart::ScriptURL:
      why = "a value cannot be written into a javascript: or vbscript: URL";
      return false;
    case UrlPart::Unknown:
      why = "a value is written where branches disagree about the part of the URL";
      return false;
  }
  return false;
}

// The value context that a value written right after "=" begins.
Context unquotedValueOf(const Context& c) {
  Context v = c;
  v.delim = Delim::SpaceOrTagEnd;
  v.urlPart = UrlPart::Start;
  v.jsCtx = JsCtx::Regexp;
  switch (c.attr) {
    case AttrKind::URL:
      v.state = State::URL;
      break;
    case AttrKind::CSS:
      v.state = State::CSS;
      break;
    case AttrKind::JS:
      v.state = State::JS;
      break;
    case AttrKind::SrcSet:
      v.state = State::SrcSet;
      break;
    case AttrKind::None:
    case AttrKind::HTML:
      v.state = State::Attr;
      break;
  }
  return v;
}

}  // namespace

std::string_view escaperName(Escaper e) {
  switch (e) {
    case Escaper::HtmlText:
      return "html";
    case Escaper::HtmlAttr:
      return "htmlAttr";
    case Escaper::HtmlUnquoted:
      return "htmlUnquoted";
    case Escaper::Rcdata:
      return "rcdata";
    case Escaper::AttrName:
      return "attrName";
    case Escaper::UrlFilter:
      return "urlFilter";
    case Escaper::UrlNoScheme:
      return "urlNoScheme";
    case Escaper::UrlNormalize:
      return "urlNormalize";
    case Escaper::UrlEscape:
      return "urlEscape";
    case Escaper::Srcset:
      return "srcset";
    case Escaper::CssValue:
      return "cssValue";
    case Escaper::CssEscape:
      return "cssEscape";
    case Escaper::JsVal:
      return "jsVal";
    case Escaper::JsStr:
      return "jsStr";
    case Escaper::JsRegexp:
      return "jsRegexp";
    case Escaper::Elide:
      return "elide";
  }
  return "?";
}

void applyEscaper(Escaper e, std::string_view in, Trust trust, std::string& out) {
  switch (e) {
    case Escaper::HtmlText:
      if (trust == Trust::HTML) {
        out.append(in);
      } else {
        htmlEscape(in, out);
      }
      return;
    case Escaper::HtmlAttr:
      if (trust == Trust::HTML) {
        htmlNormEscape(stripTags(in), out);
      } else {
        htmlEscape(in, out);
      }
      return;
    case Escaper::HtmlUnquoted:
      if (trust == Trust::HTML) {
        htmlNospaceEscape(stripTags(in), out, true);
      } else {
        htmlNospaceEscape(in, out);
      }
      return;
    case Escaper::Rcdata:
      rcdataEscape(in, trust == Trust::HTML, out);
      return;
    case Escaper::AttrName:
      if (trust == Trust::HTMLAttr) {
        out.append(in);
      } else {
        attrNameFilter(in, out);
      }
      return;
    case Escaper::UrlFilter:
      if (trust == Trust::URL) {
        out.append(in);
      } else {
        urlFilter(in, out);
      }
      return;
    case Escaper::UrlNoScheme:
      if (trust == Trust::URL) {
        out.append(in);
      } else {
        urlNoSchemeFilter(in, out);
      }
      return;
    case Escaper::UrlNormalize:
      urlNormalize(in, out);
      return;
    case Escaper::UrlEscape:
      if (trust == Trust::URL) {
        urlNormalize(in, out);
      } else {
        urlEscape(in, out);
      }
      return;
    case Escaper::Srcset:
      if (trust == Trust::URL) {
        urlNormalize(in, out);
      } else {
        srcsetEscape(in, out);
      }
      return;
    case Escaper::CssValue:
      if (trust == Trust::CSS) {
        out.append(in);
      } else {
        cssValueFilter(in, out);
      }
      return;
    case Escaper::CssEscape:
      cssEscape(in, out);
      return;
    case Escaper::JsVal:
      if (trust == Trust::JS) {
        out.append(in);
      } else {
        jsQuote(in, out);
      }
      return;
    case Escaper::JsStr:
      jsStrEscape(in, out);
      return;
    case Escaper::JsRegexp:
      jsRegexpEscape(in, out);
      return;
    case Escaper::Elide:
      return;
  }
}

void Plan::apply(std::string_view text, Trust trust, std::string& out) const {
  if (!ok() || size == 0) return;
  if (size == 1) {
    applyEscaper(steps[0], text, trust, out);
    return;
  }
  std::string a, b;
  applyEscaper(steps[0], text, trust, a);
  for (std::uint8_t k = 1; k + 1 < size; ++k) {
    b.clear();
    applyEscaper(steps[k], a, Trust::None, b);
    a.swap(b);
  }
  applyEscaper(steps[size - 1], a, Trust::None, out);
}

std::string Plan::apply(std::string_view text, Trust trust) const {
  std::string out;
  apply(text, trust, out);
  return out;
}

Plan escapersFor(const Context& in) {
  const Context c = canonical(in);
  const bool inAttr = c.delim != Delim::None;
  const Escaper attr = c.delim == Delim::SpaceOrTagEnd ? Escaper::HtmlUnquoted : Escaper::HtmlAttr;
  std::string why;
  switch (c.state) {
    case State::Text:
      return make({Escaper::HtmlText}, attr, false);
    case State::RCDATA:
      return make({Escaper::Rcdata}, attr, false);
    case State::Tag:
    case State::AfterName:
      return make({Escaper::AttrName}, attr, false);
    case State::TagName:
      return refuse("a value cannot be part of a tag name");
    case State::AttrName:
    case State::TagOrAttrName:
      return refuse("a value cannot continue an attribute name");
    case State::BeforeValue:
      return escapersFor(unquotedValueOf(c));
    case State::HTMLComment:
    case State::JSBlockCmt:
    case State::JSLineCmt:
    case State::CSSBlockCmt:
      return make({Escaper::Elide}, attr, false);
    case State::Attr:
      if (c.attr == AttrKind::HTML) return make({Escaper::HtmlText}, attr, inAttr);
      return make({}, attr, inAttr);
    case State::URL:
    case State::CSSDqURL:
    case State::CSSSqURL:
    case State::CSSURL: {
      // In url(...) too the URL steps suffice: what they leave (letters, digits, %XX and
      // !#$&*+,-./:;=?@[]_~) can end neither a CSS string nor a url token.
      Plan p;
      if (!pushUrlSteps(c.urlPart, p, why)) return refuse(std::move(why));
      if (inAttr) push(p, attr);
      return p;
    }
    case State::SrcSet:
      return make({Escaper::Srcset}, attr, inAttr);
    case State::JS:
      return make({Escaper::JsVal}, attr, inAttr);
    case State::JSDqStr:
    case State::JSSqStr:
      return make({Escaper::JsStr}, attr, inAttr);
    case State::JSTmplLit:
      return refuse("a value cannot be written inside a JavaScript template literal; use ${...}");
    case State::JSRegexp:
    case State::JSRegexpClass:
      return make({Escaper::JsRegexp}, attr, inAttr);
    case State::CSS:
      return make({Escaper::CssValue}, attr, inAttr);
    case State::CSSDqStr:
    case State::CSSSqStr:
      return make({Escaper::CssEscape}, attr, inAttr);
    case State::Error:
      return refuse(c.error);
  }
  return refuse("unknown context");
}

std::string escapeFor(const Context& c, std::string_view text, Trust trust) {
  return escapersFor(c).apply(text, trust);
}

Context afterAction(const Context& in) {
  Context c = canonical(in);
  switch (c.state) {
    case State::Tag:
    case State::AfterName:
      c.state = State::AttrName;
      c.attr = AttrKind::None;
      return c;
    case State::BeforeValue:
      return afterAction(unquotedValueOf(c));
    case State::JS:
      c.jsCtx = JsCtx::DivOp;
      return c;
    default:
      break;
  }
  if (detail::hasUrlPart(c.state) &&
      (c.urlPart == UrlPart::Start || c.urlPart == UrlPart::SchemeOpen)) {
    c.urlPart = UrlPart::SchemeOpen;
  }
  return c;
}

}  // namespace folio::engine::escape
