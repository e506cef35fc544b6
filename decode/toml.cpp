// TOML through toml++. The library offers no event interface, so its table is walked once into
// values; the walk keeps its own depth limit, since dotted keys can nest tables without bound.
#include <toml++/toml.h>

#include <optional>
#include <sstream>
#include <vector>

#include "convert/time.h"
#include "decode/decode.h"
#include "decode/detail/decode.h"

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
      case toml::node_type::table: return table(*n.as_table(), depth);
      case toml::node_type::array: {
        const toml::array& a = *n.as_array();
        enter(n, depth);
        value::ListBuilder b(value::SliceOf(types::Any()), a.size());
        for (const toml::node& e : a) b.push(node(e, depth + 1));
        return b.finish();
      }
      case toml::node_type::string: return Value::MakeString(n.as_string()->get());
      case toml::node_type::integer: {
        int64_t i = n.as_integer()->get();
        return Value::MakeInt(opt_.tomlIntAsInt ? types::Int() : types::Int64(), i);
      }
      case toml::node_type::floating_point:
        return Value::MakeFloat(types::Float64(), n.as_floating_point()->get());
      case toml::node_type::boolean: return Value::MakeBool(n.as_boolean()->get());
      case toml::node_type::date: {
        const toml::date& d = n.as_date()->get();
        return value::ValueOf(convert::Time::FromCivil(d.year, d.month, d.day, 0, 0, 0, 0, "", 0));
      }
      case toml::node_type::date_time: {
        const toml::date_time& dt = n.as_date_time()->get();
        int64_t offset = dt.offset ? int64_t{dt.offset->minutes} * 60 : 0;
        return value::ValueOf(convert::Time::FromCivil(dt.date.year, dt.date.month, dt.date.day,
                                                       dt.time.hour, dt.time.minute, dt.time.second,
                                                       dt.time.nanosecond, "", offset));
      }
      case toml::node_type::time: {
        // A time of day without a date is no point in time: it stays text, as written in TOML.
        std::ostringstream os;
        os << n.as_time()->get();
        return Value::MakeString(os.str());
      }
      case toml::node_type::none: break;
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

// Skips the string starting at text[i] (a quote); returns the offset after it.
size_t skipString(std::string_view text, size_t i) {
  const char q = text[i];
  const bool multi = text.substr(i, 3) == std::string(3, q);
  size_t j = i + (multi ? 3 : 1);
  while (j < text.size()) {
    if (q == '"' && text[j] == '\\') {
      j += 2;
    } else if (multi ? text.substr(j, 3) == std::string(3, q) : text[j] == q) {
      return j + (multi ? 3 : 1);
    } else if (!multi && text[j] == '\n') {
      return j;
    } else {
      ++j;
    }
  }
  return j;
}

// The library nests a table per part of a dotted key, recursively, and exhausts the stack on
// keys of tens of thousands of parts. This rough count of nesting (header parts, key parts, open
// inline arrays and tables) finds such documents before the library sees them: the offset where
// the count passes `limit`, if it does.
std::optional<size_t> tooDeepForTheLibrary(std::string_view text, size_t limit) {
  struct Open {
    size_t depth;
    bool table;
  };
  std::vector<Open> open;
  size_t header = 0, valueDepth = 0, keyParts = 1;
  bool expectKey = true, lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      i = skipString(text, i) - 1;
      lineStart = false;
      continue;
    }
    if (c == '\n') {
      if (open.empty()) expectKey = true, keyParts = 1;
      lineStart = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    const bool atLineStart = lineStart;
    lineStart = false;
    if (open.empty() && atLineStart && c == '[') {
      header = 1 + (i + 1 < text.size() && text[i + 1] == '[');
      for (size_t j = i + 1; j < text.size() && text[j] != ']' && text[j] != '\n'; ++j) {
        if (text[j] == '"' || text[j] == '\'')
          j = skipString(text, j) - 1;
        else if (text[j] == '.' && ++header > limit)
          return j;
      }
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;  // a header fills its line
      continue;
    }
    if (expectKey) {
      if (c == '.' && ++keyParts + (open.empty() ? header : open.back().depth) > limit) return i;
      if (c == '=') {
        valueDepth = (open.empty() ? header : open.back().depth) + keyParts;
        expectKey = false;
        keyParts = 1;
      }
      if (c == '}' && !open.empty()) open.pop_back(), expectKey = false;
      continue;
    }
    if (c == '[' || c == '{') {
      if (valueDepth + 1 > limit) return i;
      open.push_back({valueDepth + 1, c == '{'});
      valueDepth += 1;
      expectKey = c == '{';
    } else if ((c == ']' || c == '}') && !open.empty()) {
      open.pop_back();
      valueDepth = open.empty() ? header : open.back().depth;
    } else if (c == ',' && !open.empty()) {
      expectKey = open.back().table;
      valueDepth = open.back().depth;
    }
  }
  return std::nullopt;
}

}  // namespace

value::Result<Value> ParseTOML(std::string_view text, const Options& options,
                               std::string_view name) {
  // Twice our own limit, so that the walk below reports the exact depth of moderately deep
  // documents; only those far beyond it are stopped here.
  if (auto at = tooDeepForTheLibrary(text, 2 * options.maxDepth + 8)) {
    auto [line, col] = detail::lineColumn(text, *at);
    return {Value(), detail::located(name, line, col, detail::tooDeep(options.maxDepth))};
  }
  try {
    toml::table t = toml::parse(text, name);
    return {Walker(options).table(t, 0), {}};
  } catch (const toml::parse_error& e) {
    return {Value(),
            detail::located(name, e.source().begin.line, e.source().begin.column, e.description())};
  } catch (const Stop& s) {
    return {Value(), detail::located(name, s.at.line, s.at.column, s.what)};
  }
}

}  // namespace folio::decode
