#include "engine/escape_analysis.h"

#include "engine/template.h"

namespace folio::engine::detail {

value::Result<std::unique_ptr<Program>> AnalyzeHTML(const Set&, std::string_view name) {
  return {nullptr, value::Error("html/template: " + std::string(name) + ": not supported yet")};
}

}  // namespace folio::engine::detail
