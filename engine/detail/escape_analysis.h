// Internal: the contextual escaping analysis of HTML sets. It reads the templates reachable from
// an entry template as HTML, finds the context of every output action and returns a program
// whose actions escape for their contexts; templates that cannot be made safe are errors.
#pragma once

#include <memory>
#include <string_view>

#include "engine/detail/program.h"
#include "value/value.h"

namespace folio::engine::detail {
[[nodiscard]] value::Result<std::unique_ptr<Program>> AnalyzeHTML(const Trees& set,
                                                                  std::string_view name);
}  // namespace folio::engine::detail
