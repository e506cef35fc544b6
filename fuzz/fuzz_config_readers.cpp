// Feeds arbitrary JSON, TOML or YAML (chosen by the first byte: j, t, y, or any other byte by its
// value) to the configuration readers and reads everything back through the registry. Nothing may
// crash or hang; a document that does not parse is an error naming its line and column.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "config/detail/registry.h"
#include "config/registry.h"
#include "convert/convert.h"

using namespace folio;
using folio::value::Error;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kFormats[] = {"json", "toml", "yaml"};
  const char* format = data[0] == 'j'   ? "json"
                       : data[0] == 't' ? "toml"
                       : data[0] == 'y' ? "yaml"
                                        : kFormats[data[0] % 3];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto registry = config::New();
  config::ValueMap map;
  if (Error err = config::detail::parseConfig(text, map, format, "in")) {
    static const std::regex located("^Error parsing config: in:[0-9]+:[0-9]+: [^]*");
    if (!std::regex_match(err.message(), located) || !map.empty()) std::abort();
    return 0;
  }
  for (auto& [key, value] : map) registry->SetDefault(key, value);
  for (const std::string& key : registry->AllKeys()) {
    (void)registry->GetString(key);
    (void)registry->GetStringMap(key);
    (void)registry->GetStringMapString(key);
    (void)registry->GetStringSlice(key);
    (void)registry->GetTime(key);
  }
  (void)registry->AllSettings();
  return 0;
}
