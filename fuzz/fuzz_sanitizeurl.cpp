// SanitizeUrl on arbitrary text: no crash, and a second pass changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "helpers/url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string once = folio::helpers::SanitizeUrl(in);
  if (folio::helpers::SanitizeUrl(once) != once) std::abort();
  return 0;
}
