// TOML through toml++. The library offers no event interface, so its table is walked once into
// values; the walk keeps its own depth limit, since dotted keys can nest tables without bound.
#include <toml++/toml.h>

#include <sstream>

#include "convert/time.h"
#include "decode/decode.h"
#include "decode/detail.h"

namespace folio::decode {

namespace {

using value::Value;
namespace types = value::types;

struct Stop {
  toml::source_position at;
  std::string what;
};

class Walker {
 public:
  explicit Walker(const Options& o) : opt_(o) {}

  Value node(const toml::node& n, size_t depth) {
    switch (n.type()) {
      case toml::node_type::table:
        return table(*n.as_table(), depth);
      case toml::node_type::array: {
        const toml::array& a = *n.as_array();
        enter(n, depth);
        value::ListBuilder b(value::SliceOf(types::Any()), a.size());
        for (const toml::node& e : a) b.push(node(e, depth + 1));
        return b.finish();
      }
      case toml::node_type::string:
        return Value::MakeString(n.as_string()->get());
      case toml::node_type::integer: {
        int64_t i = n.as_integer()->get();
        return Value::MakeInt(opt_.tomlIntAsInt ? types::Int() : types::Int64(), i);
      }
      case toml::node_type::floating_point:
        return Value::MakeFloat(types::Float64(), n.as_floating_point()->get());
      case toml::node_type::boolean:
        return Value::MakeBool(n.as_boolean()->get());
      case toml::node_type::date: {
        const toml::date& d = n.as_date()->get();
        return value::ValueOf(convert::Time::FromCivil(d.year, d.month, d.day, 0, 0, 0, 0, "", 0));
      }
      case toml::node_type::date_time: {
        const toml::date_time& dt = n.as_date_time()->get();
        int64_t offset = dt.offset ? int64_t{dt.offset->minutes} * 60 : 0;
        return value::ValueOf(convert::Time::FromCivil(
            dt.date.year, dt.date.month, dt.date.day, dt.time.hour, dt.time.minute,
            dt.time.second, dt.time.nanosecond, "", offset));
      }
      case toml::node_type::time: {
        // A time of day without a date is no point in time: it stays text, as written in TOML.
        std::ostringstream os;
        os << n.as_time()->get();
        return Value::MakeString(os.str());
      }
      case toml::node_type::none:
        break;
    }
    return {};
  }

  Value table(const toml::table& t, size_t depth) {
    enter(t, depth);
    value::MapBuilder b(value::MapOf(types::String(), types::Any()));
    for (const auto& [k, v] : t) b.set(Value::MakeString(k.str()), node(v, depth + 1));
    return b.finish();
  }

 private:
  void enter(const toml::node& n, size_t depth) {
    if (depth >= opt_.maxDepth) throw Stop{n.source().begin, detail::tooDeep(opt_.maxDepth)};
  }
  const Options& opt_;
};

}  // namespace

value::Result<Value> ParseTOML(std::string_view text, const Options& options,
                               std::string_view name) {
  try {
    toml::table t = toml::parse(text, name);
    return {Walker(options).table(t, 0), {}};
  } catch (const toml::parse_error& e) {
    return {Value(), detail::located(name, e.source().begin.line, e.source().begin.column,
                                     e.description())};
  } catch (const Stop& s) {
    return {Value(), detail::located(name, s.at.line, s.at.column, s.what)};
  }
}

}  // namespace folio::decode
