// Lets the unit tests reach the registry's maps and key resolution.
#pragma once

#include "config/registry.h"

namespace folio::config {

// The map accessors return references to the registry's own maps, so a test can plant an entry
// without a file or a setter. Such a write skips key folding and aliases: the key stays as
// spelled.
struct RegistryTestAccess {
  static ValueMap& kvstore(Registry& r) { return r.kvstore_; }
  static ValueMap& config(Registry& r) { return r.config_; }
  static ValueMap& defaults(Registry& r) { return r.defaults_; }
  static ValueMap& override(Registry& r) { return r.override_; }
  static const std::vector<std::string>& configPaths(Registry& r) { return r.configPaths_; }
  static std::string realKey(const Registry& r, std::string_view key) { return r.realKey(key); }
  static std::string envName(const Registry& r, std::string_view key) {
    return r.mergeWithEnvPrefix(key);
  }
};

}  // namespace folio::config
