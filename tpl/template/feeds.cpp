// The FuncMap entries of the feed and data functions.
#include "tpl/template/feeds.h"

#include "engine/func.h"
#include "tpl/template/funcmap.h"
#include "value/format.h"

namespace folio::tpl {

namespace {

using Args = std::span<const Value>;

value::Error wrongCount(const char* fn, const char* want, size_t got) {
  return value::Error(value::Sprintf("wrong number of args for %s: want %s got %d", fn, want, got));
}

// The optional first argument of jsonify: a map of options.
Result<JsonOptions> jsonOptions(const Value& in) {
  // References are followed first. An empty map leaves the defaults, and an unknown key is an
  // error rather than being skipped, so a misspelt option does not pass unnoticed.
  Value m = value::Indirect(in).first;
  if (m.kind() != value::Kind::Map) {
    return value::Error("jsonify options must be a map, not " +
                        (m.valid() ? m.type()->name() : std::string("<nil>")));
  }
  JsonOptions o;
  for (size_t i = 0; i < m.len(); ++i) {
    Value k = m.mapKeyAt(i).dynamic();
    Value v = m.mapElemAt(i).dynamic();
    if (k.kind() != value::Kind::String || k.asString() != "indent") {
      return value::Error(value::Sprintf("unknown jsonify option %q", value::ToText(k)));
    }
    if (v.kind() != value::Kind::String) {
      return value::Error(value::Sprintf("jsonify indent must be a string, not %v", v));
    }
    o.indent.assign(v.asString());
  }
  return o;
}

// truncate and truncateWords: N [ELLIPSIS] TEXT.
template <Result<std::string> (*Cut)(const Value&, std::string_view, const Value&)>
Result<std::string> cutText(const char* fn, const Value& n, const Value& a, Args rest) {
  // The meaning of a depends on the count: with two arguments it is the text, with three it is the
  // ellipsis and rest[0] is the text. The text is last in both forms.
  if (rest.empty()) return Cut(n, kDefaultEllipsis, a);
  // The + 2 adds n and a back: four arguments leave two in rest and are reported as 4.
  if (rest.size() > 1) return wrongCount(fn, "2 or 3", rest.size() + 2);
  Value ellipsis = a.dynamic();
  if (ellipsis.kind() != value::Kind::String) {
    return value::Error("wrong type for value; expected string; got " +
                        (ellipsis.valid() ? ellipsis.type()->name() : std::string("<nil>")));
  }
  // The view is taken from the local ellipsis, which has to live until Cut returns.
  return Cut(n, ellipsis.asString(), rest[0]);
}

}  // namespace

// The lambdas fix the argument lists: a Value parameter is required, while Args gathers whatever
// follows, so optional arguments are counted by hand inside. Must run between BeginRegistration
// and EndRegistration.
void RegisterFeedFuncs() {
  using engine::MakeFunction;
  Register(MakeFunction("dateFormat",
                        [](std::string layout, Value t) { return DateFormat(layout, t); }));
  Register(MakeFunction("now", [] { return Now(); }));
  Register(MakeFunction("jsonify", [](Value a, Args rest) -> Result<value::SafeJS> {
    if (rest.empty()) return Jsonify(a);
    if (rest.size() > 1) return wrongCount("jsonify", "1 or 2", rest.size() + 1);
    // With two arguments the first holds the options and the second the value; bad options end the
    // call before any JSON is written.
    Result<JsonOptions> o = jsonOptions(a);
    if (!o.ok()) return o.err;
    return Jsonify(rest[0], o.value);
  }));
  Register(MakeFunction("list", [](Args args) { return List(args); }));
  Register(MakeFunction("dict", [](Args args) { return Dict(args); }));
  Register(MakeFunction("append", [](Args args) { return Append(args); }));
  Register(MakeFunction("uniq", [](Value list) { return Uniq(list); }));
  Register(MakeFunction("plainify", [](Value text) { return Plainify(text); }));
  Register(MakeFunction("truncate", [](Value n, Value a, Args rest) {
    return cutText<&Truncate>("truncate", n, a, rest);
  }));
  Register(MakeFunction("truncateWords", [](Value n, Value a, Args rest) {
    return cutText<&TruncateWords>("truncateWords", n, a, rest);
  }));
  Register(MakeFunction("countwords", [](Value text) { return CountWords(text); }));
  Register(MakeFunction("xmlEscape", [](Value text) { return XmlEscape(text); }));
}

}  // namespace folio::tpl
