// Internal: what the executor runs. A text set runs its parsed trees and writes values in their
// default text form; an HTML set runs the analysed trees, whose output actions each have a plan
// that escapes the value for its context.
#pragma once

#include <string>
#include <string_view>

#include "engine/node.h"
#include "engine/template.h"
#include "value/value.h"

namespace folio::engine::detail {

struct Written {
  value::Error err;        // the value cannot be written safely here
  bool overLimit = false;  // its text is longer than the room left: nothing was written
};

struct OutputPlan {
  virtual ~OutputPlan() = default;
  // Appends the value escaped for its context, if that takes at most `room` bytes. The text is
  // made and escaped only until it passes the room, however much text the value stands for.
  [[nodiscard]] virtual Written write(std::string& out, const value::Value& v,
                                      size_t room) const = 0;
  // True for a plan that writes a plain text (types::String) as escape::htmlEscape does and a
  // plain integer (types::Int) in its decimal form, so that the executor may write the commonest
  // values itself rather than through the virtual call.
  bool escapesText = false;
};

// Read-only once built: shared by every execution of its set.
struct Program {
  virtual ~Program() = default;
  virtual const Tree* tree(std::string_view name) const = 0;
  // The plan of an output action; null writes the default text form.
  virtual const OutputPlan* plan(const ActionNode& action) const = 0;
  // How an absent value is written when there is no plan.
  virtual bool html() const = 0;
};

// Runs the template `name` of `program` as a new execution with its own budgets.
[[nodiscard]] value::Error Run(const Program& program, const Set& set, std::string& out,
                               std::string_view name, const value::Value& data,
                               const Limits& limits);

}  // namespace folio::engine::detail
