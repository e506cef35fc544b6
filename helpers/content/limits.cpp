#include "helpers/content/limits.h"

#include "helpers/content/content.h"

namespace folio::helpers::detail {

std::string refuseShape(std::string_view, int) { return {}; }

}  // namespace folio::helpers::detail
