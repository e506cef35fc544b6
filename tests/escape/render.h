// A minimal stand-in for the executor: reads a template whose actions are all "{{...}}"
// placeholders for plain text values, and writes it the way the engine will (text through scanText,
// each value through the plan of its context).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/escape/escape.h"

namespace folio::engine::escape {
// Lets test failures show contexts readably.
inline void PrintTo(const Context& c, std::ostream* os) { *os << debugString(c); }
}  // namespace folio::engine::escape

namespace folio::engine::escape::testing {

struct Rendered {
  std::string out;
  std::string error;  // analysis error; `out` then holds what came before it
};

// Renders `tmpl`; the n-th action writes values[n] (the last value for any further action).
inline Rendered render(std::string_view tmpl, const std::vector<std::string>& values,
                       Trust trust = Trust::None) {
  Rendered r;
  Context c;
  std::size_t i = 0, n = 0;
  for (;;) {
    const std::size_t open = tmpl.find("{{", i);
    const TextStep t =
        scanText(c, tmpl.substr(i, open == std::string_view::npos ? tmpl.npos : open - i));
    r.out += t.out;
    c = t.end;
    if (c.isError()) {
      r.error = c.error;
      return r;
    }
    if (open == std::string_view::npos) break;
    const Plan plan = escapersFor(c);
    if (!plan.ok()) {
      r.error = plan.error;
      return r;
    }
    const std::string& v = values.empty() ? std::string() : values[std::min(n, values.size() - 1)];
    plan.apply(v, trust, r.out);
    ++n;
    c = afterAction(c);
    i = tmpl.find("}}", open) + 2;
  }
  r.error = endError(c);
  return r;
}

inline Rendered render(std::string_view tmpl, const std::string& value, Trust trust = Trust::None) {
  return render(tmpl, std::vector<std::string>{value}, trust);
}

// The context after the whole of `text`, read from HTML text.
inline std::string contextAfter(std::string_view text) {
  return debugString(transition(Context{}, text));
}

}  // namespace folio::engine::escape::testing
