// Command-line flags of a flags::FlagSet as a registry source:
//
//   folio::flags::FlagSet fs("site", folio::flags::ErrorExit);
//   fs.IntP("port", "p", 1313, "port to serve on");
//   registry.BindFlag("port", folio::config::FromFlag(fs.Lookup("port")));
//
// The flag is read at every lookup, so the set must outlive the registry's reads.
#pragma once

#include <memory>

#include "config/registry.h"
#include "flags/flagset.h"

namespace folio::config {

// The flag as the registry sees it; null for a null flag (which BindFlag refuses).
std::shared_ptr<const FlagSource> FromFlag(const flags::Flag* flag);

}  // namespace folio::config
