// Urlize on arbitrary text: no crash, and only path characters and upper-case escapes come out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "helpers/url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string out = folio::helpers::Urlize(in);
  for (unsigned char c : out) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
              c == '%' || c == '.' || c == '/' || c == '_' || c == '-' || c >= 0x80;
    if (!ok) std::abort();
  }
  return 0;
}
