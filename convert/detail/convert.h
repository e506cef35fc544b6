// Internal to the conversion module: what its files share.
#pragma once

#include <string_view>

#include "value/value.h"

namespace folio::convert::detail {

// The DEBUG line every E form writes: its label, a blank and the type name ("<nil>" when absent).
void logEntry(std::string_view label, const value::Value& v);
// "Unable to Cast <literal of v> to <to>".
value::Error unableToCast(const value::Value& v, std::string_view to);

}  // namespace folio::convert::detail
