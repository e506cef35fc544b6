// Internal: how an HTML set writes a value at an output action: the value's text (or JavaScript
// literal) put through the escapers its context needs.
#pragma once

#include <cstdint>
#include <string>

#include "engine/detail/program.h"
#include "engine/escape/plan.h"
#include "value/value.h"

namespace folio::engine::detail {

// The writer of one output action, made by the analysis from the action's context.
class HtmlPlan final : public OutputPlan {
 public:
  explicit HtmlPlan(escape::Plan plan);
  Written write(std::string& out, const value::Value& raw, size_t room) const override;

 private:
  escape::Plan plan_;
  bool jsValue_ = false;
  bool htmlOnly_ = false;  // only HTML escapers, which leave the text of plain scalars as it is
  bool htmlEscapeOnly_ = false;  // one step, which escapes untrusted text with htmlEscape
  const value::Type* string_ = value::types::String();
  const value::Type* int_ = value::types::Int();
};

// A JavaScript (and JSON) literal for a value written where a JavaScript expression stands. Stops
// soon after `out` passes `limit` bytes, and is false when it did.
[[nodiscard]] bool AppendJS(std::string& out, const value::Value& v, size_t limit = SIZE_MAX,
                            int depth = 0);

}  // namespace folio::engine::detail
