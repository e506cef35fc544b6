// Lets the unit tests reach the registry's maps.
#pragma once

#include "config/registry.h"

namespace folio::config {

struct RegistryTestAccess {
  static ValueMap& kvstore(Registry& r) { return r.kvstore_; }
  static ValueMap& config(Registry& r) { return r.config_; }
  static ValueMap& defaults(Registry& r) { return r.defaults_; }
  static ValueMap& override(Registry& r) { return r.override_; }
  static const std::vector<std::string>& configPaths(Registry& r) { return r.configPaths_; }
};

}  // namespace folio::config
