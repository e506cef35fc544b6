// Lenient conversion of dynamic values to bool, integer, float and string. The E forms return the
// error beside the result; the plain forms drop it and return the zero value on failure. Each E
// form writes one DEBUG line naming the type it was called on.
#pragma once

#include <cstdint>
#include <string>

#include "value/value.h"

namespace folio::convert {

using value::Result;
using value::Value;

Result<bool> ToBoolE(const Value& v);
Result<int64_t> ToIntE(const Value& v);
Result<double> ToFloat64E(const Value& v);
Result<std::string> ToStringE(const Value& v);

bool ToBool(const Value& v);
int64_t ToInt(const Value& v);
double ToFloat64(const Value& v);
std::string ToString(const Value& v);

// Follows references (not interface slots) to the last value reached.
Value indirect(const Value& v);
// Follows references until a value whose type has String or Error, or a non-reference.
Value indirectToStringerOrError(const Value& v);

}  // namespace folio::convert
