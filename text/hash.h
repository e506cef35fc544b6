// Hashing of texts for hash tables whose keys are compared after their hashes match: the hash
// only needs to spread keys, and is not stable across versions.
#pragma once

#include <cstddef>
#include <string_view>

namespace folio::text {

size_t Hash(std::string_view s);

// For std::unordered_map and friends keyed by std::string, looked up by std::string_view.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return Hash(s); }
};

}  // namespace folio::text
