// The name matcher of the check executable: an unanchored regular-expression search of a routine
// name, with the pattern compiled once per distinct pattern text and kept for the process.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "value/value.h"

namespace folio::checkmain {

// Whether pat matches anywhere in str; false and the compile error for a bad pattern. The empty
// pattern matches every name. Called from one thread at a time.
std::pair<bool, value::Error> matchString(std::string_view pat, std::string_view str);

// How many times matchString has compiled a pattern so far.
uint64_t matchCompiles();

}  // namespace folio::checkmain
