// The command line of folio's subcommands.
#pragma once

#include <string>
#include <vector>

#include "flags/flagset.h"

namespace folio::tools {

// "--name value" and "-n value" become "--name=value" and "-nvalue" for the flags that take a
// value, so that both spellings work; everything from "--" on is left as it is.
std::vector<std::string> JoinValues(const flags::FlagSet& fs, const std::vector<std::string>& args);

}  // namespace folio::tools
