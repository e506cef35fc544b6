// Configuration files: naming or finding the file, reading it, and the format readers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/detail/registry.h"
#include "config/registry.h"
#include "decode/decode.h"
#include "decode/read.h"
#include "logging/logging.h"
#include "text/case.h"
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

// The file's bytes, at most maxBytes of them; errors read as the file system's do ("open F: ...",
// "read F: ...").
value::Result<std::string> readConfigFile(const std::string& file, size_t maxBytes) {
  // A name with a NUL byte would open a shorter name than the one given.
  if (file.find('\0') != std::string::npos) {
    return {"", Error("open " + value::Quote(file) + ": " + std::strerror(EINVAL))};
  }
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", Error("open " + file + ": " + std::strerror(errno))};
  std::string text;
  decode::ReadOutcome got = decode::ReadBounded(fd, maxBytes, text);
  ::close(fd);
  switch (got.status) {
    case decode::ReadStatus::Ok: return {std::move(text), {}};
    case decode::ReadStatus::TooLarge:
      return {"", Error("read " + file + ": larger than " + decode::SizeText(maxBytes) +
                        ", the limit for a configuration file")};
    case decode::ReadStatus::Failed:
      return {"", Error("read " + file + ": " + std::strerror(got.errnum))};
    case decode::ReadStatus::OutOfMemory: break;
  }
  return {"", Error("read " + file + ": out of memory")};
}

// A configuration name is a base name: with a separator or a dot folder it would search outside
// the directories of the search path.
bool validConfigName(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
         name != "." && name != "..";
}

void insensativiseMap(ValueMap& map) {
  std::vector<std::string> folded;
  for (const auto& [k, v] : map) {
    if (text::Lower(k) != k) folded.push_back(k);
  }
  for (const std::string& k : folded) {
    auto it = map.find(k);
    Value v = std::move(it->second);
    map.erase(it);
    map[text::Lower(k)] = std::move(v);
  }
}

}  // namespace

void Registry::SetConfigFile(std::string_view path) {
  if (!path.empty()) configFile_ = path;
}

void Registry::SetConfigName(std::string_view name) {
  if (name.empty()) return;
  if (!validConfigName(name)) {
    logging::WARN->Println("refusing the configuration name", value::Quote(name),
                           "(not the base name of a file); keeping", value::Quote(configName_));
    return;
  }
  configName_ = name;
}

void Registry::SetConfigType(std::string_view type) {
  if (!type.empty()) configType_ = type;
}

void Registry::AddConfigPath(std::string_view dir) {
  if (dir.empty()) return;
  if (dir.find('\0') != std::string_view::npos) {
    logging::WARN->Println("refusing the search path", value::Quote(dir), "(it holds a NUL byte)");
    return;
  }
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
  value::Result<std::string> text = readConfigFile(file, maxConfigBytes_);
  if (!text.ok()) return text.err;
  if (!fatal) return detail::parseConfig(text.value, config_, getConfigType(), file);
  marshalReader(text.value, config_, file);
  return {};
}

void Registry::marshalReader(std::string_view text, ValueMap& map, std::string_view name) {
  detail::marshallConfigReader(text, map, getConfigType(), name);
}

Error detail::parseConfig(std::string_view text, ValueMap& map, std::string_view format,
                          std::string_view name) {
  if (auto f = decode::FormatNamed(format)) {
    decode::Options options = decode::Options::Config();
    options.warn = [](const Error& e) { logging::WARN->Println(e.message()); };
    auto parsed = decode::Parse(text, *f, options, name);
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
