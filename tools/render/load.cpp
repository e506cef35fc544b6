#include "tools/render/load.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "decode/decode.h"

namespace folio::render {

namespace fs = std::filesystem;
using value::Error;
using value::Result;

namespace {

// The name standard input goes by in messages and in the set.
constexpr const char* kStdinName = "<stdin>";

std::string displayName(const std::string& path) { return path == "-" ? kStdinName : path; }

Result<std::string> readStream(std::FILE* f, const std::string& path) {
  std::string out;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  if (std::ferror(f)) {
    return {"", Error("cannot read " + displayName(path) + ": " + std::strerror(errno))};
  }
  return {std::move(out), {}};
}

}  // namespace

Result<std::string> ReadInput(const std::string& path) {
  if (path == "-") return readStream(stdin, path);
  std::error_code ec;
  if (fs::is_directory(path, ec)) return {"", Error("cannot read " + path + ": is a folder")};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {"", Error("cannot read " + path + ": " + std::strerror(errno))};
  Result<std::string> r = readStream(f, path);
  std::fclose(f);
  return r;
}

Result<value::Value> LoadData(const std::string& path) {
  if (path.empty()) return {};
  Result<std::string> text = ReadInput(path);
  if (!text.ok()) return {value::Value(), text.err};
  // Standard input has no extension to tell its format by: it is JSON.
  auto format = decode::FormatOfPath(path).value_or(decode::Format::JSON);
  // Room after the text lets the JSON reader read it where it lies.
  size_t size = text.value.size();
  text.value.append(decode::kTextPadding, '\0');
  decode::Options options = decode::Options::Data();
  options.textPadded = true;
  return decode::Parse(std::string_view(text.value).substr(0, size), format, options,
                       displayName(path));
}

Result<std::vector<Loaded>> LoadDir(engine::Set& set, const std::string& dir,
                                    Sources& sources) {
  std::vector<Loaded> files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {{}, Error(dir + " is not a folder")};
  // Names are the paths as found under the folder (a symlinked partial keeps its own name); a
  // folder that cannot be read is an error, not a silent gap in the set.
  fs::path last = dir;  // the entry the iterator stands on when an error stops it
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    last = it->path();
    std::error_code fileEc;
    bool regular = it->is_regular_file(fileEc);
    if (fileEc) {
      std::fprintf(stderr, "folio-render: skipping %s: %s\n", it->path().c_str(),
                   fileEc.message().c_str());
      continue;
    }
    if (!regular) continue;
    files.push_back({it->path().lexically_relative(dir).generic_string(), it->path().string()});
  }
  if (ec) return {{}, Error("cannot read folder " + last.string() + ": " + ec.message())};
  // Directory order differs between machines; name order makes the set the same everywhere.
  std::sort(files.begin(), files.end(),
            [](const Loaded& a, const Loaded& b) { return a.name < b.name; });
  for (const Loaded& f : files) {
    Result<std::string> body = ReadInput(f.path);
    if (!body.ok()) return {{}, body.err};
    Error err = set.Parse(f.name, body.value);
    sources.Add(f.name, f.path, std::move(body.value));
    if (err) return {{}, err};
  }
  return {std::move(files), {}};
}

Result<std::string> LoadTemplate(engine::Set& set, const std::string& path,
                                 const std::vector<Loaded>& fromDir, Sources& sources) {
  std::error_code ec;
  if (path != "-") {
    for (const Loaded& f : fromDir) {
      if (fs::equivalent(path, f.path, ec)) return {f.name, {}};
    }
  }
  std::string name = path == "-" ? kStdinName : fs::path(path).filename().string();
  if (set.Has(name)) {
    std::string other = "a template defined in the folder";
    for (const Loaded& f : fromDir) {
      if (f.name == name) other = f.path;
    }
    return {"", Error("template " + displayName(path) + " has the name \"" + name + "\" of " +
                      other + "; rename one of them")};
  }
  Result<std::string> body = ReadInput(path);
  if (!body.ok()) return body;
  Error err = set.Parse(name, body.value);
  sources.Add(name, displayName(path), std::move(body.value));
  if (err) return {"", err};
  return {std::move(name), {}};
}

}  // namespace folio::render
