// Configuration files: naming or finding the file, reading it, and the format readers.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "config/detail/keys.h"
#include "config/detail/registry.h"
#include "config/registry.h"
#include "decode/decode.h"
#include "logging/logging.h"
#include "value/format.h"

namespace folio::config {

namespace {

Value stringList(const std::vector<std::string>& xs) {
  value::ListBuilder b(value::SliceOf(value::types::String()), xs.size());
  for (const std::string& x : xs) b.push(Value::MakeString(x));
  return b.finish();
}

std::string listForm(const std::vector<std::string>& xs) { return value::ToText(stringList(xs)); }

// Lexical cleaning: repeated separators collapsed, "." removed, ".." resolved against its parent
// (and dropped at the root); no trailing separator.
std::string clean(const std::string& path) {
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += "/";
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string userHomeDir() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

// Something is there; a failure other than "nothing there" counts as not found as well.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string absPathify(std::string path) {
  logging::INFO->Println("Trying to resolve absolute path to", path);
  if (path.rfind("$HOME", 0) == 0) path = userHomeDir() + path.substr(5);
  if (path.rfind("$", 0) == 0) {
    // "$NAME/rest" reads NAME; with no "/", the whole remainder names the variable.
    size_t slash = path.find('/');
    std::string name = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const char* val = std::getenv(name.c_str());
    path = (val ? val : "") + (slash == std::string::npos ? std::string() : path.substr(slash));
  }
  if (!path.empty() && path[0] == '/') return clean(path);
  std::string cwd(4096, '\0');
  if (!::getcwd(cwd.data(), cwd.size())) {
    logging::ERROR->Println("Couldn't discover absolute path");
    logging::ERROR->Println(std::strerror(errno));
    return "";
  }
  cwd.resize(std::strlen(cwd.c_str()));
  return clean(cwd + "/" + path);
}

// The directory of the running executable.
value::Result<std::string> findCWD() {
  std::string exe(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<size_t>(n) >= exe.size()) {
    return {"", Error(value::Sprintf("Can't get absolute path for executable: %v",
                                     std::string(std::strerror(errno))))};
  }
  exe.resize(static_cast<size_t>(n));
  return {exe.substr(0, exe.rfind('/')), {}};
}

std::string extension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

void insensativiseMap(ValueMap& map) {
  std::vector<std::string> folded;
  for (const auto& [k, v] : map) {
    if (detail::lower(k) != k) folded.push_back(k);
  }
  for (const std::string& k : folded) {
    auto it = map.find(k);
    Value v = std::move(it->second);
    map.erase(it);
    map[detail::lower(k)] = std::move(v);
  }
}

}  // namespace

void Registry::SetConfigFile(std::string_view path) {
  if (!path.empty()) configFile_ = path;
}

void Registry::SetConfigName(std::string_view name) {
  if (!name.empty()) configName_ = name;
}

void Registry::SetConfigType(std::string_view type) {
  if (!type.empty()) configType_ = type;
}

void Registry::AddConfigPath(std::string_view dir) {
  if (dir.empty()) return;
  std::string abs = absPathify(std::string(dir));
  logging::INFO->Println("adding", abs, "to paths to search");
  for (const std::string& p : configPaths_) {
    if (p == abs) return;
  }
  configPaths_.push_back(abs);
}

std::string Registry::getConfigType() {
  if (!configType_.empty()) return configType_;
  return extension(getConfigFile());
}

std::string Registry::getConfigFile() {
  if (!configFile_.empty()) return configFile_;
  auto found = findConfigFile();
  if (!found.ok()) return "";
  configFile_ = found.value;
  return configFile_;
}

value::Result<std::string> Registry::findConfigFile() const {
  logging::INFO->Println("Searching for config in ", stringList(configPaths_));
  for (const std::string& dir : configPaths_) {
    std::string file = searchInPath(dir);
    if (!file.empty()) return {file, {}};
  }
  // A failure to locate the executable searches the bare names, relative to the working directory.
  std::string file = searchInPath(findCWD().value);
  if (!file.empty()) return {file, {}};
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size())) {
    cwd.resize(std::strlen(cwd.c_str()));
    file = searchInPath(cwd);
    if (!file.empty()) return {file, {}};
  }
  return {"", Error("config file not found in: " + listForm(configPaths_))};
}

std::string Registry::searchInPath(const std::string& dir) const {
  logging::DEBUG->Println("Searching for config in ", dir);
  for (const std::string& ext : SupportedExts) {
    std::string path = (dir.empty() ? "" : dir + "/") + configName_ + "." + ext;
    logging::DEBUG->Println("Checking for", path);
    if (exists(path)) {
      logging::DEBUG->Println("Found: ", path);
      return path;
    }
  }
  return "";
}

Error Registry::ReadInConfig() { return readInConfig(true); }

Error Registry::TryReadInConfig() { return readInConfig(false); }

Error Registry::readInConfig(bool fatal) {
  logging::INFO->Println("Attempting to read in config file");
  std::string type = getConfigType();
  bool supported = false;
  for (const std::string& ext : SupportedExts) supported = supported || ext == type;
  if (!supported) return UnsupportedConfigError(getConfigType());

  const std::string file = getConfigFile();
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error("open " + file + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Error("read " + file + ": " + std::strerror(errno));
  if (!fatal) return detail::parseConfig(text.str(), config_, getConfigType(), file);
  marshalReader(text.str(), config_, file);
  return {};
}

void Registry::marshalReader(std::string_view text, ValueMap& map, std::string_view name) {
  detail::marshallConfigReader(text, map, getConfigType(), name);
}

Error detail::parseConfig(std::string_view text, ValueMap& map, std::string_view format,
                          std::string_view name) {
  if (auto f = decode::FormatNamed(format)) {
    auto parsed = decode::Parse(text, *f, decode::Options::Config(), name);
    if (!parsed.ok()) return Error("Error parsing config: " + parsed.err.message());
    const Value& top = parsed.value;
    for (size_t i = 0; i < top.len(); ++i) {
      map[std::string(top.mapKeyAt(i).dynamic().asString())] = top.mapElemAt(i).dynamic();
    }
  }
  insensativiseMap(map);
  return {};
}

void detail::marshallConfigReader(std::string_view text, ValueMap& map, std::string_view format,
                                  std::string_view name) {
  if (Error err = parseConfig(text, map, format, name)) logging::ERROR->Fatalf("%s", err.message());
}

void Registry::insensativiseMaps() {
  for (ValueMap* m : {&config_, &defaults_, &override_, &kvstore_}) insensativiseMap(*m);
}

}  // namespace folio::config
