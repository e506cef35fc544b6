// The environment as a source: a name prefix, bindings of keys to variables, automatic lookup.
#include "config/registry.h"
#include "text/case.h"

namespace folio::config {

void Registry::SetEnvPrefix(std::string_view prefix) {
  if (!prefix.empty()) envPrefix_ = prefix;
}

void Registry::AutomaticEnv() { automaticEnvApplied_ = true; }

Error Registry::BindEnv(std::initializer_list<std::string_view> args) {
  if (args.size() == 0) return Error("BindEnv missing key to bind to");
  const std::string key = text::Lower(*args.begin());
  // The prefix is applied now: a later SetEnvPrefix leaves this binding as it is.
  env_[key] = args.size() == 1 ? mergeWithEnvPrefix(key) : std::string(*(args.begin() + 1));
  return {};
}

}  // namespace folio::config
