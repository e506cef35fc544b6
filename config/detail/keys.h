// The key folding the registry's files share.
#pragma once

#include <string>
#include <string_view>

namespace folio::config::detail {

// Unicode lower- and upper-case mapping, character by character; bytes that are not UTF-8 pass
// through unchanged.
std::string lower(std::string_view s);
std::string upper(std::string_view s);

}  // namespace folio::config::detail
