// Input shapes the Markdown parser would take more than linear time on. Internal.
#pragma once

#include <string>
#include <string_view>

namespace folio::helpers::detail {

// Empty when the text may be parsed; otherwise the HTML that stands in for the rendering.
std::string refuseShape(std::string_view markdown, int extensions);

}  // namespace folio::helpers::detail
