// Arithmetic functions of templates: the four operations over any mix of signed, unsigned and
// float operands (and "+" joining two texts), and the integer remainder. Refusals are errors.
#pragma once

#include <cstdint>

#include "value/value.h"

namespace folio::tpl {

// op is '+', '-', '*' or '/'. The result is an Int64, Float64 or Uint64 value, a String for two
// texts joined by '+', or the Int 0 when every working slot is zero.
value::Result<value::Value> doArithmetic(const value::Value& a, const value::Value& b, char op);

// The remainder of truncated division of two signed integers (of any width); it takes the sign of
// a.
value::Result<int64_t> Mod(const value::Value& a, const value::Value& b);
// Whether Mod(a, b) is 0; Mod's error unchanged.
value::Result<bool> ModBool(const value::Value& a, const value::Value& b);

}  // namespace folio::tpl
