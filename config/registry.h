// The configuration registry: named settings gathered from values set explicitly, command-line
// flags, environment variables, a configuration file, a remote key/value store and defaults. A
// read takes the value of the highest-ranking source holding the key, in this order: a flag given
// on the command line, Set, the environment (automatic, then bound), the file, the remote store,
// SetDefault. Keys are case-insensitive (folded to lower case) and may be reached through aliases.
//
//   folio::config::SetDefault("PygmentsStyle", Str("monokai"));
//   std::string style = folio::config::GetString("pygmentsstyle");
//
// Threads: a registry is filled at start-up from one thread; afterwards any number of threads may
// read it at once. Reads change nothing in the registry; IsSet, InConfig, AllKeys and reads of
// keys holding bools, numbers or strings touch no stored value. A list, map or record that Get
// returns shares the stored data: call Freeze once the registry is filled, and such values may
// then be used on many threads at once. Writing while others read is not supported.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "convert/time.h"
#include "decode/read.h"
#include "value/value.h"

namespace folio::config {

using value::Error;
using value::Value;

// A command-line flag as the registry sees it once bound to a key: whether it was given on the
// command line, its current value as text, and its value's type name ("int", "bool", ...).
class FlagSource {
 public:
  virtual ~FlagSource() = default;
  virtual bool Changed() const = 0;
  virtual std::string ValueString() const = 0;
  virtual std::string ValueType() const = 0;
};

// One remote key/value store the registry may read its document from.
struct RemoteProvider {
  std::string provider;  // "etcd" or "consul"
  std::string endpoint;
  std::string path;
  std::string secretKeyring;  // empty for a plain provider
  friend bool operator==(const RemoteProvider&, const RemoteProvider&) = default;
};

// The formats a configuration file may have, in the order extensions are tried in a directory:
// "json", "toml", "yaml", "yml".
extern const std::vector<std::string> SupportedExts;
// "etcd", "consul".
extern const std::vector<std::string> SupportedRemoteProviders;

// "Unsupported Config Type \"ini\"".
Error UnsupportedConfigError(std::string_view type);

using ValueMap = std::unordered_map<std::string, Value>;

class Registry {
 public:
  Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // ---- Reading --------------------------------------------------------------------------------
  // The value of the highest-ranking source, normalised by exact type: every signed integer as
  // int, both float widths as float64, bool, string and time as themselves; absent when no source
  // holds the key.
  Value Get(std::string_view key) const;
  // Conversions of Get; an absent or unconvertible value gives the zero result.
  std::string GetString(std::string_view key) const;
  bool GetBool(std::string_view key) const;
  int64_t GetInt(std::string_view key) const;
  double GetFloat64(std::string_view key) const;
  convert::Time GetTime(std::string_view key) const;
  Value GetStringSlice(std::string_view key) const;      // []string, or absent
  Value GetStringMap(std::string_view key) const;        // map[string]interface {}
  Value GetStringMapString(std::string_view key) const;  // map[string]string
  bool IsSet(std::string_view key) const;
  // Whether the key, lower-cased and resolved through aliases, is in the file's contents.
  bool InConfig(std::string_view key) const;
  // Every key of the defaults, the file, the remote store and the explicit settings, once each,
  // in no particular order.
  std::vector<std::string> AllKeys() const;
  // map[string]interface {} of every key of AllKeys to its Get.
  Value AllSettings() const;
  // Prints every source, one after the other: the defaults, the file's contents, the
  // environment (prefix, automatic lookup, bound variables), the flags, the explicit settings,
  // the remote store and the aliases. Debug() prints to standard output.
  void Debug(std::ostream& out) const;
  void Debug() const;

  // ---- Writing --------------------------------------------------------------------------------
  void Set(std::string_view key, const Value& v);
  void SetDefault(std::string_view key, const Value& v);
  // Makes alias stand for key. Values already stored under the alias move to the key; an alias
  // that would resolve to itself is refused with a WARN line; a second registration is ignored.
  void RegisterAlias(std::string_view alias, std::string_view key);
  // Freezes every stored value (value::Freeze), so that lists, maps and records read from the
  // registry may be used by many threads at once. Call it when the registry is filled, before
  // readers start; values read afterwards must be gone before the registry is destroyed. Values
  // stored later are not frozen until the next call.
  void Freeze();

  // ---- Decoding into records ------------------------------------------------------------------
  // Decodes Get(key) into the record a reference designates (a value of PtrTo(record type)):
  // map entries fill the fields whose names they match, letter case ignored; nested records and
  // lists of records are decoded recursively. A value of the wrong kind is an error naming the
  // field and both types.
  Error MarshalKey(std::string_view key, const Value& target) const;
  // Decodes the defaults, the file, the explicit settings and the remote store, in that order,
  // into the record, so that later maps win; then folds the keys of those maps to lower case.
  Error Marshal(const Value& target);
  // The same for a C++ struct registered with value::Record.
  template <class T>
  requires(!std::is_same_v<T, Value>) Error MarshalKey(std::string_view key, T& out)
  const { return decodeInto(Get(key), out); }
  template <class T>
  requires(!std::is_same_v<T, Value>) Error Marshal(T& out);

  // ---- Configuration files --------------------------------------------------------------------
  void SetConfigFile(std::string_view path);  // an empty path is ignored
  // A base name without extension; empty is ignored, one with a "/" (or "..") refused with WARN.
  void SetConfigName(std::string_view name);
  void SetConfigType(std::string_view type);  // "json", "toml", "yaml", "yml"; empty is ignored
  // Adds a directory to search, made absolute ($HOME and a leading $VAR expanded), once.
  void AddConfigPath(std::string_view dir);
  std::string ConfigFileUsed() const { return configFile_; }
  // Finds, reads and parses the configuration file into the file's contents, adding to what an
  // earlier read left. A file that does not parse writes an ERROR line and ends the process with
  // status 1. A folder, or a file longer than the bound below, is an error naming it.
  Error ReadInConfig();
  // The same for hosts that must go on: a file that does not parse is returned as the error
  // "Error parsing config: FILE:LINE:COLUMN: ..." and the contents read so far stay as they were.
  Error TryReadInConfig();
  // Forgets what earlier reads of configuration files stored: a host that reads an edited file
  // again calls it first, so that keys the file no longer has are gone.
  void ForgetConfig() { config_.clear(); }
  // The bound on a configuration file's size (default decode::kMaxConfigBytes, 64 MiB); reading
  // stops there, so that a device or an endless pipe given as the file fails quickly.
  void SetMaxConfigBytes(size_t bytes) { maxConfigBytes_ = bytes; }

  // ---- Environment ----------------------------------------------------------------------------
  void SetEnvPrefix(std::string_view prefix);  // an empty prefix is ignored
  void AutomaticEnv();
  // BindEnv({key}) binds key to the prefixed, upper-cased variable; BindEnv({key, name}) to name.
  Error BindEnv(std::initializer_list<std::string_view> args);

  // ---- Flags ----------------------------------------------------------------------------------
  // Binds key to a flag and records the flag's current value as the key's default.
  Error BindFlag(std::string_view key, std::shared_ptr<const FlagSource> flag);

  // ---- Remote stores --------------------------------------------------------------------------
  Error AddRemoteProvider(std::string_view provider, std::string_view endpoint,
                          std::string_view path);
  Error AddSecureRemoteProvider(std::string_view provider, std::string_view endpoint,
                                std::string_view path, std::string_view secretKeyring);
  Error ReadRemoteConfig();

 private:
  std::string realKey(std::string_view key) const;
  std::string mergeWithEnvPrefix(std::string_view key) const;
  std::string getConfigType();
  std::string getConfigFile();
  Error readInConfig(bool fatal);
  void insensativiseMaps();
  // What find located: a stored value (not copied) or a value made for the read.
  struct Found {
    const Value* stored = nullptr;
    Value made;
    bool ok() const { return stored || made.valid(); }
    const Value& get() const { return stored ? *stored : made; }
  };
  Found find(const std::string& lowerKey) const;
  void registerAlias(std::string alias, const std::string& key);
  value::Result<std::string> findConfigFile() const;
  std::string searchInPath(const std::string& dir) const;
  // Parses into map with the registry's configuration type; `name` is the text's origin.
  void marshalReader(std::string_view text, ValueMap& map, std::string_view name);
  // Remote stores: whether an equal provider is registered; the document of the first provider
  // that delivers one, parsed into the remote store's map; one provider's document.
  bool providerPathExists(const RemoteProvider& p) const;
  Error getKeyValueConfig();
  Error getRemoteConfig(const RemoteProvider& p);
  template <class T> static Error decodeInto(const Value& from, T& out);

  std::vector<std::string> configPaths_;
  std::vector<std::shared_ptr<RemoteProvider>> remoteProviders_;
  std::string configName_ = "config";
  std::string configFile_;
  std::string configType_;
  size_t maxConfigBytes_ = decode::kMaxConfigBytes;
  std::string envPrefix_;
  bool automaticEnvApplied_ = false;
  ValueMap config_;
  ValueMap override_;
  ValueMap defaults_;
  ValueMap kvstore_;
  bool kvstoreDecrypted_ = false;  // filled from an encrypted store: its values are never logged
  std::unordered_map<std::string, std::shared_ptr<const FlagSource>> flags_;
  std::unordered_map<std::string, std::string> env_;
  std::unordered_map<std::string, std::string> aliases_;
  // Declared after the maps, so the stored values thaw before the maps release them.
  std::vector<value::Frozen> frozen_;

  friend struct RegistryTestAccess;  // lets unit tests fill the remote store
};

std::unique_ptr<Registry> New();

// The package-level registry, made at start-up before anything reads it.
Registry& Package();
Value Get(std::string_view key);
std::string GetString(std::string_view key);
bool GetBool(std::string_view key);
int64_t GetInt(std::string_view key);
double GetFloat64(std::string_view key);
bool IsSet(std::string_view key);
void Set(std::string_view key, const Value& v);
void SetDefault(std::string_view key, const Value& v);
void Freeze();

// The map-to-record decoder behind Marshal, usable on its own: fills the record `target` refers
// to from a string-keyed map value.
Error Decode(const Value& from, const Value& target);

// ---- templates ------------------------------------------------------------------------------

template <class T> Error Registry::decodeInto(const Value& from, T& out) {
  Value ref = value::NewRef(value::ValueOf(out));
  if (Error err = Decode(from, ref)) return err;
  value::Convert<T>::from(ref.elem(), out);
  return {};
}

template <class T>
requires(!std::is_same_v<T, Value>) Error Registry::Marshal(T& out) {
  Value ref = value::NewRef(value::ValueOf(out));
  if (Error err = Marshal(ref)) return err;
  value::Convert<T>::from(ref.elem(), out);
  return {};
}

}  // namespace folio::config
