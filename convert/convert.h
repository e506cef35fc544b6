// Lenient conversion of dynamic values to bool, integer, float and string. The E forms return the
// error beside the result; the plain forms drop it and return the zero value on failure. Each E
// form writes one DEBUG line naming the type it was called on ("ToIntE called on type: int64").
//
// Dispatch is on the exact type after dereferencing: a named type that merely shares a kind with
// a recognised one (SafeCSS, a user integer type) is rejected with
// "Unable to Cast <literal> to int" (bool, float, string).
#pragma once

#include <cstdint>
#include <string>

#include "value/value.h"

namespace folio::convert {

using value::Result;
using value::Value;

// bool; int (non-zero); the texts 1 t T TRUE true True / 0 f F FALSE false False; absent is false.
Result<bool> ToBoolE(const Value& v);
// int, int8..int64, float64 (truncated; NaN and out-of-range give the smallest int64), bool,
// absent (0), and integer text with base detection ("0x1F", "010", "-12").
Result<int64_t> ToIntE(const Value& v);
// float64, float32, int, int8..int64, and float text ("1e3", "-Inf", "nan"); absent is an error.
Result<double> ToFloat64E(const Value& v);
// absent (""), string, float64 (shortest positional digits), int, byte list, SafeHTML, and any
// value whose type has String() or Error(), String preferred.
Result<std::string> ToStringE(const Value& v);

bool ToBool(const Value& v);
int64_t ToInt(const Value& v);
double ToFloat64(const Value& v);
std::string ToString(const Value& v);

// Containers. Recognised inputs, by exact type: map[string]string, map[string]interface {},
// map[interface {}]interface {} (nested YAML mappings), []string and []interface {}. Keys and
// elements go through ToString; one that does not convert becomes "". Where the input already has
// the result's type, the result is that same map or list, not a copy.
//
// map[string]interface {}; "Unable to Cast <literal> to map[string]interface{}".
Result<Value> ToStringMapE(const Value& v);
// map[string]string; "Unable to Cast <literal> to map[string]string".
Result<Value> ToStringMapStringE(const Value& v);
// []string, absent for an empty []interface {}; "Unable to Cast <literal> to []string".
Result<Value> ToStringSliceE(const Value& v);
// On failure: an empty map, an empty map, an absent list.
Value ToStringMap(const Value& v);
Value ToStringMapString(const Value& v);
Value ToStringSlice(const Value& v);

// Follows references (not interface slots) to the last value reached: a non-reference or a nil
// reference.
Value indirect(const Value& v);
// Follows references until a value whose type has String or Error, a non-reference, or a nil
// reference.
Value indirectToStringerOrError(const Value& v);

}  // namespace folio::convert
