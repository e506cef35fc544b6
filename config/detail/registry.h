// The configuration text readers behind Registry::ReadInConfig and the remote stores, for the
// module's own files, its fuzz target and its benchmarks.
#pragma once

#include <string_view>

#include "config/registry.h"

namespace folio::config::detail {

// Parses text of the format ("json", "toml", "yaml", "yml") into map, keys folded to lower case
// at the top level; an unknown format parses nothing. A parse error leaves map unchanged and is
// returned as "Error parsing config: NAME:LINE:COLUMN: ...", `name` saying where the text came
// from.
Error parseConfig(std::string_view text, ValueMap& map, std::string_view format,
                  std::string_view name = {});
// The same, with a parse error fatal: an ERROR line, then exit status 1.
void marshallConfigReader(std::string_view text, ValueMap& map, std::string_view format,
                          std::string_view name = {});

}  // namespace folio::config::detail
