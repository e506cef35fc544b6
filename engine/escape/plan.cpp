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
    case UrlPart::Path: push(p, Escaper::UrlNormalize); return true;
    case UrlPart::QueryOrFragment: push(p, Escaper::UrlEscape); return true;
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
    case AttrKind::URL: v.state = State::URL; break;
    case AttrKind::CSS: v.state = State::CSS; break;
    case AttrKind::JS: v.state = State::JS; break;
    case AttrKind::SrcSet: v.state = State::SrcSet; break;
    case AttrKind::None:
    case AttrKind::HTML: v.state = State::Attr; break;
  }
  return v;
}

}  // namespace

std::string_view escaperName(Escaper e) {
  switch (e) {
    case Escaper::HtmlText: return "html";
    case Escaper::HtmlAttr: return "htmlAttr";
    case Escaper::HtmlUnquoted: return "htmlUnquoted";
    case Escaper::Rcdata: return "rcdata";
    case Escaper::AttrName: return "attrName";
    case Escaper::UrlFilter: return "urlFilter";
    case Escaper::UrlNoScheme: return "urlNoScheme";
    case Escaper::UrlNormalize: return "urlNormalize";
    case Escaper::UrlEscape: return "urlEscape";
    case Escaper::Srcset: return "srcset";
    case Escaper::CssValue: return "cssValue";
    case Escaper::CssEscape: return "cssEscape";
    case Escaper::JsVal: return "jsVal";
    case Escaper::JsStr: return "jsStr";
    case Escaper::JsRegexp: return "jsRegexp";
    case Escaper::Elide: return "elide";
    case Escaper::Keep: return "keep";
    case Escaper::HtmlUnquotedNorm: return "htmlUnquotedNorm";
    case Escaper::JsStrNorm: return "jsStrNorm";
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
    case Escaper::Rcdata: rcdataEscape(in, trust == Trust::HTML, out); return;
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
    case Escaper::UrlNormalize: urlNormalize(in, out); return;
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
    case Escaper::CssEscape: cssEscape(in, out); return;
    case Escaper::JsVal:
      if (trust == Trust::JS) {
        out.append(in);
      } else {
        jsQuote(in, out);
      }
      return;
    case Escaper::JsStr: jsStrEscape(in, out); return;
    case Escaper::JsRegexp: jsRegexpEscape(in, out); return;
    case Escaper::Elide: return;
    case Escaper::Keep: out.append(in); return;
    case Escaper::HtmlUnquotedNorm: htmlNospaceEscape(in, out, true); return;
    case Escaper::JsStrNorm: jsStrNormEscape(in, out); return;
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

namespace {

// Steps that escape text a piece at a time and never write less than they read. Such a step can
// run over slices of a long input and stop once it has written more than the room left; the rest
// (filters, and trusted HTML whose tags are stripped) take their whole input at once.
bool sliceable(Escaper e, Trust trust) {
  switch (e) {
    case Escaper::HtmlText:
    case Escaper::HtmlAttr:
    case Escaper::HtmlUnquoted:
    case Escaper::Rcdata: return trust != Trust::HTML;
    case Escaper::HtmlUnquotedNorm:
    case Escaper::UrlNormalize:
    case Escaper::UrlEscape:
    case Escaper::CssEscape:
    case Escaper::JsVal:
    case Escaper::JsStr:
    case Escaper::JsStrNorm:
    case Escaper::JsRegexp:
    case Escaper::Keep: return true;
    default: return false;
  }
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Where a slice that should end near `p` may end, so that escaping slice after slice writes what
// escaping the whole text at once does: no code point, and no %XX that normalising keeps, is cut.
size_t sliceEnd(Escaper e, std::string_view in, size_t p) {
  const size_t n = in.size();
  if (p >= n) return n;
  if (e == Escaper::UrlNormalize || e == Escaper::UrlEscape) {
    auto cutsEscape = [&](size_t q) {
      return (in[q - 1] == '%' && isHex(in[q])) ||
             (q >= 2 && in[q - 2] == '%' && isHex(in[q - 1]) && isHex(in[q]));
    };
    while (p < n && cutsEscape(p)) ++p;
    return p;
  }
  // Past three continuation bytes no code point that began before them can reach further.
  for (int k = 0; k < 3 && p < n && isContinuation(in[p]); ++k) ++p;
  return p;
}

// The bytes after which cssEscape writes a hex escape.
bool cssEscapes(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80 || c == '\0') return false;
  return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ',');
}
bool isCssBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

constexpr size_t kSlice = 64 * 1024;

// One step over `in` into `out`, writing at most `room` bytes: false once it has written more.
bool stepWithin(Escaper e, std::string_view in, Trust trust, std::string& out, size_t room) {
  const size_t start = out.size();
  auto within = [&] { return out.size() - start <= room; };
  if (!sliceable(e, trust)) {
    applyEscaper(e, in, trust, out);
    return within();
  }
  // The output is never shorter than the input, so too long an input need not be escaped.
  if (in.size() > room) return false;
  if (in.size() <= kSlice) {
    applyEscaper(e, in, trust, out);
    return within();
  }
  Escaper each = e;
  if (e == Escaper::JsVal) {
    if (trust == Trust::JS) {
      each = Escaper::Keep;
    } else {
      out.push_back('"');
      each = Escaper::JsStr;
    }
  }
  for (size_t i = 0; i < in.size();) {
    const size_t end = sliceEnd(each, in, i + kSlice);
    applyEscaper(each, in.substr(i, end - i), trust, out);
    // A hex escape at the end of a slice is closed by a blank when the next slice begins with
    // what it would swallow, as within one slice.
    if (each == Escaper::CssEscape && end < in.size() && cssEscapes(in[end - 1]) &&
        (isHex(in[end]) || isCssBlank(in[end]))) {
      out.push_back(' ');
    }
    if (!within()) return false;
    i = end;
  }
  if (e == Escaper::JsVal && trust != Trust::JS) out.push_back('"');
  return within();
}

}  // namespace

bool Plan::applyWithin(std::string_view text, Trust trust, std::string& out, size_t room) const {
  if (!ok() || size == 0) return true;
  const size_t start = out.size();
  std::string a, b;
  std::string_view in = text;
  for (std::uint8_t k = 0; k < size; ++k) {
    const bool last = k + 1 == size;
    std::string& dest = last ? out : b;
    if (!last) b.clear();
    if (!stepWithin(steps[k], in, k == 0 ? trust : Trust::None, dest, room)) {
      out.resize(start);
      return false;
    }
    if (!last) {
      a.swap(b);
      in = a;
    }
  }
  return true;
}

Plan afterPredefined(Plan p, Predefined f) {
  if (!p.ok() || p.size == 0) return p;
  Escaper& first = p.steps[0];
  switch (f) {
    case Predefined::Html:
      // html escapes as htmlEscape does.
      if (first == Escaper::HtmlText || first == Escaper::HtmlAttr || first == Escaper::Rcdata) {
        first = Escaper::Keep;
      } else if (first == Escaper::HtmlUnquoted) {
        first = Escaper::HtmlUnquotedNorm;
      }
      break;
    case Predefined::UrlQuery:
      // urlquery leaves only unreserved bytes, %XX and "+" (a blank), all harmless in a query.
      if (first == Escaper::UrlEscape) first = Escaper::Keep;
      break;
    case Predefined::Js:
      // js escapes quotes, "\\", "<", ">", "&" and controls; what it leaves ("/", "+", U+2028,
      // malformed UTF-8) is still escaped.
      if (first == Escaper::JsStr) first = Escaper::JsStrNorm;
      break;
  }
  return p;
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
    case State::Text: return make({Escaper::HtmlText}, attr, false);
    case State::RCDATA: return make({Escaper::Rcdata}, attr, false);
    case State::Tag:
    case State::AfterName: return make({Escaper::AttrName}, attr, false);
    case State::TagName: return refuse("a value cannot be part of a tag name");
    case State::AttrName:
    case State::TagOrAttrName: return refuse("a value cannot continue an attribute name");
    case State::BeforeValue: return escapersFor(unquotedValueOf(c));
    case State::HTMLComment:
    case State::JSBlockCmt:
    case State::JSLineCmt:
    case State::CSSBlockCmt: return make({Escaper::Elide}, attr, false);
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
    case State::SrcSet: return make({Escaper::Srcset}, attr, inAttr);
    case State::JS: return make({Escaper::JsVal}, attr, inAttr);
    case State::JSDqStr:
    case State::JSSqStr: return make({Escaper::JsStr}, attr, inAttr);
    case State::JSTmplLit:
      return refuse("a value cannot be written inside a JavaScript template literal; use ${...}");
    case State::JSRegexp:
    case State::JSRegexpClass: return make({Escaper::JsRegexp}, attr, inAttr);
    case State::CSS: return make({Escaper::CssValue}, attr, inAttr);
    case State::CSSDqStr:
    case State::CSSSqStr: return make({Escaper::CssEscape}, attr, inAttr);
    case State::Error: return refuse(c.error);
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
    case State::BeforeValue: return afterAction(unquotedValueOf(c));
    case State::JS: c.jsCtx = JsCtx::DivOp; return c;
    default: break;
  }
  if (detail::hasUrlPart(c.state) &&
      (c.urlPart == UrlPart::Start || c.urlPart == UrlPart::SchemeOpen)) {
    c.urlPart = UrlPart::SchemeOpen;
  }
  return c;
}

}  // namespace folio::engine::escape
