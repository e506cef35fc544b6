// The registry: keys, aliases, the lookup order, typed reads and the package-level registry.
#include "config/registry.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <unordered_set>

#include "convert/convert.h"
#include "logging/logging.h"
#include "text/case.h"
#include "value/format.h"

namespace folio::config {

namespace types = value::types;

const std::vector<std::string> SupportedExts = {"json", "toml", "yaml", "yml"};
const std::vector<std::string> SupportedRemoteProviders = {"etcd", "consul"};

Error UnsupportedConfigError(std::string_view type) {
  return Error("Unsupported Config Type " + value::Quote(type));
}

Registry::Registry() = default;

std::unique_ptr<Registry> New() { return std::make_unique<Registry>(); }

// Follows aliases to the final key: with a to b and b to c registered, "a" gives "c", and a key
// that is no alias comes back unchanged. The key must already be lower-case, as the alias table
// is.
std::string Registry::realKey(std::string_view key) const {
  std::string k(key);
  // Registration refuses cycles, so the chain ends.
  for (auto it = aliases_.find(k); it != aliases_.end(); it = aliases_.find(k)) {
    logging::DEBUG->Println("Alias", k, "to", it->second);
    k = it->second;
  }
  return k;
}

// With the prefix "site" the key "port" becomes "SITE_PORT"; without a prefix it is "PORT".
std::string Registry::mergeWithEnvPrefix(std::string_view key) const {
  if (!envPrefix_.empty()) return text::Upper(envPrefix_ + "_" + std::string(key));
  return text::Upper(key);
}

// Asks the sources from highest rank to lowest and stops at the first that holds the key. Values
// stored in a map are returned by pointer, so a result is good only until that map changes; flag
// and environment text is made afresh and carried in the result.
Registry::Found Registry::find(const std::string& lowerKey) const {
  const std::string key = realKey(lowerKey);
  logging::Logger& trace = *logging::TRACE;

  // A flag left off the command line is passed over here; its value still counts at the lowest
  // rank, through the default that BindFlag recorded.
  if (auto it = flags_.find(key); it != flags_.end() && it->second && it->second->Changed()) {
    std::string text = it->second->ValueString();
    trace.Println(key, "found in override (via optkit):", text);
    return {nullptr, Value::MakeString(text)};
  }
  if (auto it = override_.find(key); it != override_.end()) {
    trace.Println(key, "found in override:", it->second);
    return {&it->second, {}};
  }
  if (automaticEnvApplied_) {
    const char* val = std::getenv(mergeWithEnvPrefix(key).c_str());
    // A variable set to the empty string counts as unset, and the search goes on to the lower
    // sources.
    if (val && *val) {
      trace.Println(key, "found in environment with val:", val);
      return {nullptr, Value::MakeString(val)};
    }
  }
  if (auto it = env_.find(key); it != env_.end()) {
    const std::string& name = it->second;
    trace.Println(key, "registered as env var", name);
    // The bound name is looked up exactly as stored; no prefix is added at this point.
    const char* val = std::getenv(name.c_str());
    if (val && *val) {
      trace.Println(name, "found in environment with val:", val);
      return {nullptr, Value::MakeString(val)};
    }
    trace.Println(name, "env value unset:");
  }
  if (auto it = config_.find(key); it != config_.end()) {
    trace.Println(key, "found in config:", it->second);
    return {&it->second, {}};
  }
  if (auto it = kvstore_.find(key); it != kvstore_.end()) {
    if (kvstoreDecrypted_) {
      trace.Println(key, "found in key/value store:", "(decrypted, not shown)");
    } else {
      trace.Println(key, "found in key/value store:", it->second);
    }
    return {&it->second, {}};
  }
  if (auto it = defaults_.find(key); it != defaults_.end()) {
    trace.Println(key, "found in defaults:", it->second);
    return {&it->second, {}};
  }
  return {};
}

// Finds the value, then picks the result by its type descriptor, compared by address: a stored
// int8 of 5 comes back as an int of 5. Flag and environment values arrive as strings, so a port
// given as "1313" is a string here and becomes a number only in GetInt.
Value Registry::Get(std::string_view key) const {
  Found found = find(text::Lower(key));
  if (!found.ok()) return {};
  // Scalars and strings are read without copying the stored value, so that many threads may read
  // them at once: the result owns its own text.
  const Value& v = found.get();
  // A source can hold the key with an invalid value; that reads as absent, and lower sources are
  // not consulted.
  if (!v.valid()) return {};
  const value::Type* t = v.type();
  if (t == types::Bool()) return Value::MakeBool(convert::ToBool(v));
  if (t == types::String()) {
    return Value::MakeString(convert::ToString(Value::BorrowString(v.asString())));
  }
  if (t == types::Int() || t == types::Int8() || t == types::Int16() || t == types::Int32() ||
      t == types::Int64()) {
    return Value::MakeInt(types::Int(), convert::ToInt(v));
  }
  if (t == types::Float32() || t == types::Float64()) {
    return Value::MakeFloat(types::Float64(), convert::ToFloat64(v));
  }
  if (t == convert::TimeType()) return value::ValueOf(convert::ToTime(v));
  // Lists, maps and other types not matched above are handed out as stored, which is why Freeze
  // matters for them.
  return v;
}

std::string Registry::GetString(std::string_view key) const { return convert::ToString(Get(key)); }
bool Registry::GetBool(std::string_view key) const { return convert::ToBool(Get(key)); }
int64_t Registry::GetInt(std::string_view key) const { return convert::ToInt(Get(key)); }
double Registry::GetFloat64(std::string_view key) const { return convert::ToFloat64(Get(key)); }
convert::Time Registry::GetTime(std::string_view key) const { return convert::ToTime(Get(key)); }
Value Registry::GetStringSlice(std::string_view key) const {
  return convert::ToStringSlice(Get(key));
}
Value Registry::GetStringMap(std::string_view key) const { return convert::ToStringMap(Get(key)); }
Value Registry::GetStringMapString(std::string_view key) const {
  return convert::ToStringMapString(Get(key));
}

bool Registry::IsSet(std::string_view key) const {
  // Get is absent exactly when find is; asking find copies nothing.
  Found found = find(text::Lower(key));
  return found.ok() && found.get().valid();
}

// Looks at the file's contents alone: a key known only from Set, a flag, the environment or a
// default gives false.
bool Registry::InConfig(std::string_view key) const {
  return config_.count(realKey(text::Lower(key))) != 0;
}

// Stores under the resolved key, so the alias and its target share one entry: with "colour"
// registered for "color", Set("Colour", v) writes "color".
void Registry::Set(std::string_view key, const Value& v) {
  override_[realKey(text::Lower(key))] = v.storable();
}

void Registry::SetDefault(std::string_view key, const Value& v) {
  defaults_[realKey(text::Lower(key))] = v.storable();
}

// Flags and environment bindings need no freezing, since find makes a new value for each read of
// them. The handles are kept in the registry because they hold the values frozen for as long as
// they live.
void Registry::Freeze() {
  for (ValueMap* m : {&config_, &override_, &defaults_, &kvstore_}) {
    for (const auto& [key, v] : *m) frozen_.push_back(value::Freeze(v));
  }
}

void Registry::RegisterAlias(std::string_view alias, std::string_view key) {
  registerAlias(std::string(alias), text::Lower(key));
}

// Expects key in lower case already; RegisterAlias sees to that, while the alias is folded here.
void Registry::registerAlias(std::string alias, const std::string& key) {
  alias = text::Lower(alias);
  const std::string target = realKey(key);
  // The second test catches longer loops: with a already standing for b, registering b for a
  // resolves a to b, which equals the new alias, so it is refused. Without it realKey would never
  // return.
  if (alias == key || alias == target) {
    logging::WARN->Println("Creating circular reference alias", alias, key, target);
    return;
  }
  // Tested before the move below, so an ignored second registration leaves stored values where
  // they are.
  if (aliases_.count(alias)) return;
  // Once the alias exists, find looks up only the resolved key, so a value left under the alias
  // could no longer be reached. Within each map, a moved value replaces one already stored under
  // key.
  for (ValueMap* m : {&config_, &kvstore_, &defaults_, &override_}) {
    auto it = m->find(alias);
    if (it == m->end()) continue;
    // The value is taken out first because erase destroys the entry it lives in.
    Value moved = std::move(it->second);
    m->erase(it);
    (*m)[key] = std::move(moved);
  }
  // Records one step rather than the end of the chain, so if key later becomes an alias itself,
  // this alias follows it.
  aliases_[alias] = key;
}

// A key bound only to an environment variable is not listed, while a bound flag appears through
// its default.
std::vector<std::string> Registry::AllKeys() const {
  std::unordered_set<std::string> seen;
  std::vector<std::string> keys;
  for (const ValueMap* m : {&defaults_, &config_, &kvstore_, &override_}) {
    for (const auto& [k, v] : *m) {
      if (seen.insert(k).second) keys.push_back(k);
    }
  }
  return keys;
}

// The keys come from the four maps but each value comes from Get, so a flag or variable that
// outranks the stored value shows here.
Value Registry::AllSettings() const {
  value::MapBuilder b(value::MapOf(types::String(), types::Any()));
  for (const std::string& k : AllKeys()) b.set(Value::MakeString(k), Get(k));
  return b.finish();
}

namespace {

// Hash maps have no fixed order, so the keys are sorted to make the listing repeatable. An empty
// map prints its braces on one line, as in map[string]string{}.
template <class Map, class Render>
void printMap(std::ostream& out, std::string_view title, std::string_view typeName, const Map& m,
              Render render) {
  // These views point into the keys of m, which must not change while they are in use.
  std::vector<std::string_view> keys;
  keys.reserve(m.size());
  for (const auto& [k, v] : m) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  out << title << "\n" << typeName << "{";
  if (!keys.empty()) out << "\n";
  for (std::string_view k : keys) {
    out << "    " << value::Quote(k) << ": " << render(m.find(std::string(k))->second) << ",\n";
  }
  out << "}\n";
}

}  // namespace

// Shows each source as it stands, without resolving ranks. Flags are asked for their present
// state, which may differ from the default recorded at binding.
void Registry::Debug(std::ostream& out) const {
  auto literal = [](const Value& v) { return value::GoSyntax(v); };
  auto quoted = [](const std::string& s) { return value::Quote(s); };
  // Decrypted values are secrets: only their keys are shown.
  auto hidden = [](const Value&) { return std::string("<decrypted>"); };
  auto flag = [](const std::shared_ptr<const FlagSource>& f) {
    if (!f) return std::string("<nil>");
    return value::Sprintf("{Type: %q, Value: %q, Changed: %v}", f->ValueType(), f->ValueString(),
                          f->Changed());
  };
  printMap(out, "Config:", "map[string]interface {}", config_, literal);
  if (kvstoreDecrypted_) {
    printMap(out, "Key/Value Store:", "map[string]interface {}", kvstore_, hidden);
  } else {
    printMap(out, "Key/Value Store:", "map[string]interface {}", kvstore_, literal);
  }
  out << "Env Prefix:\n" << value::Quote(envPrefix_) << "\n";
  out << "Automatic Env:\n" << (automaticEnvApplied_ ? "true" : "false") << "\n";
  printMap(out, "Env:", "map[string]string", env_, quoted);
  printMap(out, "Flags:", "map[string]flag", flags_, flag);
  printMap(out, "Defaults:", "map[string]interface {}", defaults_, literal);
  printMap(out, "Override:", "map[string]interface {}", override_, literal);
  printMap(out, "Aliases:", "map[string]string", aliases_, quoted);
}

void Registry::Debug() const {
  Debug(std::cout);
  std::cout.flush();
}

// ---- the package-level registry -------------------------------------------------------------

Registry& Package() {
  // Initialised once even if several threads arrive together. It is never destroyed, so code
  // running at process exit can still read it.
  static Registry* registry = New().release();  // lives for the whole process
  return *registry;
}

// The functions below forward to that single registry and follow the same rules as its methods.
Value Get(std::string_view key) { return Package().Get(key); }
std::string GetString(std::string_view key) { return Package().GetString(key); }
bool GetBool(std::string_view key) { return Package().GetBool(key); }
int64_t GetInt(std::string_view key) { return Package().GetInt(key); }
double GetFloat64(std::string_view key) { return Package().GetFloat64(key); }
bool IsSet(std::string_view key) { return Package().IsSet(key); }
void Set(std::string_view key, const Value& v) { Package().Set(key, v); }
void SetDefault(std::string_view key, const Value& v) { Package().SetDefault(key, v); }
void Freeze() { Package().Freeze(); }

}  // namespace folio::config
