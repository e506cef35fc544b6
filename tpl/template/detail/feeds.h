// What the feed functions share among themselves.
#pragma once

#include <string>
#include <string_view>

#include "convert/time.h"
#include "value/value.h"

namespace folio::tpl::detail {

// YYYY-MM-DDTHH:MM:SS and "Z" or the offset as +hh:mm; with `fraction`, the nanoseconds (when
// any) without trailing zeros after the seconds.
std::string Rfc3339(const convert::Time& t, bool fraction);

// The text of a value (ToStringE); of trusted HTML, its plain text.
value::Result<std::string> PlainTextOf(const value::Value& text);

}  // namespace folio::tpl::detail
