// Internal: what the executor runs. A text set runs its parsed trees and writes values in their
// default text form; an HTML set runs the analysed trees, whose output actions each have a plan
// that escapes the value for its context.
#pragma once

#include <string>
#include <string_view>

#include "engine/node.h"
#include "value/value.h"

namespace folio::engine {

class Set;

namespace detail {

struct OutputPlan {
  virtual ~OutputPlan() = default;
  // Appends the value escaped for its context; an error when it cannot be written safely.
  virtual value::Error write(std::string& out, const value::Value& v) const = 0;
};

struct Program {
  virtual ~Program() = default;
  virtual const Tree* tree(std::string_view name) const = 0;
  // The plan of an output action; null writes the default text form.
  virtual const OutputPlan* plan(const ActionNode& action) const = 0;
  // How an absent value is written when there is no plan.
  virtual bool html() const = 0;
};

// Runs the template `name` of `program`.
value::Error Run(const Program& program, const class Set& set, std::string& out,
                 std::string_view name, const value::Value& data);

}  // namespace detail
}  // namespace folio::engine
