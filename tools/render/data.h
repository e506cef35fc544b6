// Data files for folio-render: a JSON document as a dynamic value. Objects become maps from
// string to dynamic values, arrays lists of dynamic values, numbers Float64, null absent.
#pragma once

#include <string_view>

#include "value/value.h"

namespace folio::render {

value::Result<value::Value> ParseJSON(std::string_view text);

}  // namespace folio::render
