#include "engine/detail/html_writer.h"

#include <charconv>
#include <cmath>

#include "engine/escape/escapers.h"
#include "value/format.h"

namespace folio::engine::detail {

namespace esc = folio::engine::escape;
using value::Kind;
using value::Value;

namespace {

bool hasTextMethod(const value::Type* t) { return t->isStringer() || t->isError(); }

// The value as escaping sees it: references followed until a value with its own text form.
Value textual(const Value& raw) {
  Value v = raw.dynamic();
  while (v.kind() == Kind::Ptr && !v.isNil() && !hasTextMethod(v.type())) v = v.elem();
  // A record reached through a reference prints with its reference's methods.
  if (v.addressable() && !hasTextMethod(v.type()) &&
      (v.type()->refIsStringer() || v.type()->refIsError())) {
    return v.addr();
  }
  bool present = v.kind() == Kind::Interface ? !v.isNil() : v.valid();
  return present ? v : Value();
}

esc::Trust trustOf(const Value& v) {
  if (!v.valid()) return esc::Trust::None;
  switch (v.type()->trusted()) {
    case value::TrustedKind::None: return esc::Trust::None;
    case value::TrustedKind::HTML: return esc::Trust::HTML;
    case value::TrustedKind::HTMLAttr: return esc::Trust::HTMLAttr;
    case value::TrustedKind::CSS: return esc::Trust::CSS;
    case value::TrustedKind::URL: return esc::Trust::URL;
    case value::TrustedKind::JS: return esc::Trust::JS;
  }
  return esc::Trust::None;
}

// Numbers and truth values of the unnamed types: their text has no byte that HTML escaping
// changes, and no method that could give another text.
bool plainScalar(const Value& v) {
  if (v.type()->named()) return false;
  Kind k = v.kind();
  return k == Kind::Bool || value::IsSigned(k) || value::IsUnsigned(k) || value::IsFloat(k);
}

}  // namespace

bool AppendJS(std::string& out, const Value& raw, size_t limit, int depth) {
  // Shared data (a list holding the same list many times) can stand for far more text than
  // memory holds: stop at the limit rather than after building it all.
  if (out.size() > limit) return false;
  Value v = raw.dynamic();
  if (depth > 64) {
    out += "null";
    return true;
  }
  switch (v.kind()) {
    case Kind::Invalid:
    case Kind::Func: out += "null"; return true;
    case Kind::Bool: out += v.asBool() ? "true" : "false"; return true;
    case Kind::Float32:
    case Kind::Float64:
      if (std::isnan(v.asFloat()) || std::isinf(v.asFloat())) {
        out += "null";
        return true;
      }
      value::AppendFloat(out, v.asFloat(), v.kind() == Kind::Float32 ? 32 : 64);
      return true;
    case Kind::String:
      // The literal is never shorter than the text.
      if (v.asString().size() > limit - out.size()) return false;
      esc::jsQuote(v.asString(), out);
      return true;
    case Kind::Ptr:
      if (v.isNil()) {
        out += "null";
      } else if (v.type()->isError()) {
        esc::jsQuote(value::Error::FromValue(v).message(), out);
      } else {
        return AppendJS(out, v.elem(), limit, depth + 1);
      }
      return true;
    case Kind::Slice:
    case Kind::Array:
      if (v.kind() == Kind::Slice && v.isNil()) {
        out += "null";
        return true;
      }
      out.push_back('[');
      for (size_t i = 0; i < v.len(); ++i) {
        if (i) out.push_back(',');
        if (!AppendJS(out, v.index(i), limit, depth + 1)) return false;
      }
      out.push_back(']');
      return out.size() <= limit;
    case Kind::Map: {
      if (v.isNil()) {
        out += "null";
        return true;
      }
      out.push_back('{');
      bool first = true;
      for (size_t i : value::SortedKeyOrder(v)) {
        if (!first) out.push_back(',');
        first = false;
        esc::jsQuote(value::ToText(v.mapKeyAt(i)), out);
        out.push_back(':');
        if (!AppendJS(out, v.mapElemAt(i), limit, depth + 1)) return false;
      }
      out.push_back('}');
      return out.size() <= limit;
    }
    case Kind::Struct: {
      out.push_back('{');
      bool first = true;
      const auto& fields = v.type()->fields();
      for (size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].exported) continue;
        if (!first) out.push_back(',');
        first = false;
        esc::jsQuote(fields[i].name, out);
        out.push_back(':');
        if (!AppendJS(out, v.field(i), limit, depth + 1)) return false;
      }
      out.push_back('}');
      return out.size() <= limit;
    }
    default:
      if (value::IsSigned(v.kind()) || value::IsUnsigned(v.kind())) {
        value::AppendDefault(out, v);
        return true;
      }
      out += "null";
      return true;
  }
}

HtmlPlan::HtmlPlan(esc::Plan plan) : plan_(std::move(plan)) {
  jsValue_ = plan_.size > 0 && plan_.steps[0] == esc::Escaper::JsVal;
  htmlOnly_ = plan_.ok() && plan_.size > 0;
  for (esc::Escaper e : plan_.escapers()) {
    htmlOnly_ = htmlOnly_ && (e == esc::Escaper::HtmlText || e == esc::Escaper::HtmlAttr ||
                              e == esc::Escaper::Rcdata);
  }
  htmlEscapeOnly_ = htmlOnly_ && plan_.size == 1;
  escapesText = htmlEscapeOnly_;
}

Written HtmlPlan::write(std::string& out, const Value& raw, size_t room) const {
  if (!plan_.ok()) return {value::Error(plan_.error)};
  const Written over{{}, true};
  // The usual values in text and attribute values: plain strings and integers, written without
  // making their dynamic value first. Their types have no methods and no trust.
  if (htmlEscapeOnly_) {
    // One slot of the empty interface is looked through, as dynamic() does.
    const Value* in =
        raw.kind() == Kind::Interface && !raw.type()->hasMethods() ? &raw.held() : &raw;
    const value::Type* t = in->type();
    // No byte grows by more than this ("&#34;"): a string this short fits whatever it holds.
    constexpr size_t kMaxGrowth = 5;
    if (t == string_ && in->asString().size() <= room / kMaxGrowth) {
      esc::htmlEscape(in->asString(), out);
      return {};
    }
    if (t == int_ && room >= 20) {
      char buf[24];
      out.append(buf, std::to_chars(buf, buf + sizeof buf, in->asInt()).ptr);
      return {};
    }
  }
  Value v = textual(raw);
  if (jsValue_) {
    if (v.valid() && v.kind() == Kind::String) {
      // Trusted JavaScript is written as it is; every other string becomes a quoted literal.
      esc::Trust trust = trustOf(v) == esc::Trust::JS ? esc::Trust::JS : esc::Trust::None;
      return plan_.applyWithin(v.asString(), trust, out, room) ? Written{} : over;
    }
    // Blanks keep the literal from joining the tokens around it ("x-{{.}}" with -1).
    std::string js(1, ' ');
    if (!AppendJS(js, v, room) || js.size() + 1 > room) return over;
    js.push_back(' ');
    return plan_.applyWithin(js, esc::Trust::JS, out, room) ? Written{} : over;
  }
  if (!v.valid()) return plan_.applyWithin("", esc::Trust::None, out, room) ? Written{} : over;
  const size_t start = out.size();
  if (htmlOnly_ && plainScalar(v)) {
    value::AppendDefault(out, v);
    if (out.size() - start <= room) return {};
    out.resize(start);
    return over;
  }
  esc::Trust trust = trustOf(v);
  if (v.kind() == Kind::String && (trust != esc::Trust::None || !v.type()->isStringer())) {
    return plan_.applyWithin(v.asString(), trust, out, room) ? Written{} : over;
  }
  // Lists, maps and records: their text is made only as far as the room allows. A filter might
  // have refused a longer text for a short one, but finding out would mean building it all.
  std::string text;
  if (!value::AppendDefaultWithin(text, v, room)) return over;
  return plan_.applyWithin(text, esc::Trust::None, out, room) ? Written{} : over;
}

}  // namespace folio::engine::detail
