// Where a Markdown text goes beyond the bounds of limits.h.
#pragma once

#include <string>
#include <string_view>

#include "helpers/content/limits.h"

namespace folio::helpers::detail {

// Empty when the text may be parsed with these extensions; otherwise the HTML that stands in for
// the rendering (the reason is also written to the ERROR channel).
std::string refuseShape(std::string_view markdown, int extensions, const MarkdownLimits& limits);

}  // namespace folio::helpers::detail
