#include "tools/render/load.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "decode/decode.h"
#include "decode/read.h"
#include "logging/logging.h"

namespace folio::render {

namespace fs = std::filesystem;
using value::Error;
using value::Result;

namespace {

// The name standard input goes by in messages and in the set.
constexpr const char* kStdinName = "<stdin>";

std::string displayName(const std::string& path) { return path == "-" ? kStdinName : path; }

Result<std::string> readFd(int fd, const std::string& path, size_t maxBytes,
                           std::string_view limitOption, size_t extra) {
  std::string out;
  decode::ReadOutcome got = decode::ReadBounded(fd, maxBytes, out, extra);
  const std::string prefix = "cannot read " + displayName(path) + ": ";
  switch (got.status) {
    case decode::ReadStatus::Ok: return {std::move(out), {}};
    case decode::ReadStatus::TooLarge:
      return {"", Error(prefix + "larger than " + decode::SizeText(maxBytes) +
                        " (the limit set with " + std::string(limitOption) + ")")};
    case decode::ReadStatus::Failed:
      if (got.errnum == EISDIR) return {"", Error(prefix + "is a folder")};
      return {"", Error(prefix + std::strerror(got.errnum))};
    case decode::ReadStatus::OutOfMemory: break;
  }
  return {"", Error(prefix + "out of memory")};
}

// A parse that runs out of memory fails like any other.
Error parseInto(engine::Set& set, const std::string& name, const std::string& text) {
  try {
    return set.Parse(name, text);
  } catch (const std::bad_alloc&) {
    return Error(name + ":1:1: out of memory parsing the template");
  }
}

}  // namespace

Result<std::string> ReadInput(const std::string& path, size_t maxBytes,
                              std::string_view limitOption, size_t extra) {
  if (path == "-") return readFd(STDIN_FILENO, path, maxBytes, limitOption, extra);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", Error("cannot read " + path + ": " + std::strerror(errno))};
  Result<std::string> r = readFd(fd, path, maxBytes, limitOption, extra);
  ::close(fd);
  return r;
}

Error RefuseFolder(const std::string& path) {
  std::error_code ec;
  if (path != "-" && fs::is_directory(path, ec)) {
    return Error("cannot read " + path + ": is a folder");
  }
  return {};
}

namespace {

// A large data file mapped rather than read: no copy and no zeroed buffer to fill. Only when the
// bytes past its end, up to the page's end, leave the padding the JSON reader may read.
class MappedFile {
 public:
  static constexpr size_t kLarge = size_t{1} << 20;
  // A file larger than maxBytes is left to the reader, which refuses it.
  MappedFile(const std::string& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      size_t size = static_cast<size_t>(st.st_size);
      size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
      // A file that ends on a page boundary has no bytes after it in the mapping at all.
      size_t tail = size % page;
      if (size >= kLarge && size <= maxBytes && tail != 0 && page - tail >= decode::kTextPadding) {
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p != MAP_FAILED) data_ = static_cast<const char*>(p), size_ = size;
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  bool ok() const { return data_ != nullptr; }
  std::string_view text() const { return {data_, size_}; }
  // Gives back the pages of the first `bytes` bytes, which the reader has gone past: a large
  // document then never holds its whole text and all its values at once. Should they be read
  // again, they come back from the file.
  void release(size_t bytes) {
    size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    size_t upTo = std::min(bytes, size_) / page * page;
    if (upTo <= released_) return;
    ::madvise(const_cast<char*>(data_) + released_, upTo - released_, MADV_DONTNEED);
    released_ = upTo;
  }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  size_t released_ = 0;
};

}  // namespace

Result<value::Value> LoadData(const std::string& path, size_t maxBytes) {
  if (path.empty()) return {};
  // Standard input has no extension to tell its format by: it is JSON.
  auto format = decode::FormatOfPath(path).value_or(decode::Format::JSON);
  decode::Options options = decode::Options::Data();
  // Room after the text lets the JSON reader read it where it lies.
  options.textPadded = true;
  if (path != "-") {
    MappedFile mapped(path, maxBytes);
    if (mapped.ok()) {
      options.textRead = [&mapped](size_t bytes) { mapped.release(bytes); };
      return decode::Parse(mapped.text(), format, options, displayName(path));
    }
  }
  Result<std::string> text = ReadInput(path, maxBytes, "--data-limit", decode::kTextPadding);
  if (!text.ok()) return {value::Value(), text.err};
  size_t size = text.value.size();
  text.value.append(decode::kTextPadding, '\0');
  return decode::Parse(std::string_view(text.value).substr(0, size), format, options,
                       displayName(path));
}

namespace {

// Why a folder entry is not a template: hidden ("." first, which also covers Emacs' ".#lock"), or
// an editor's leftover (backup "~", Vim's swap files, Emacs' "#autosave#"); null for a template.
const char* leftoverKind(std::string_view name) {
  if (name.starts_with('.')) return "hidden";
  if (name.ends_with('~') || name.ends_with(".swp") || name.ends_with(".swo") ||
      name.ends_with(".swx") ||
      (name.size() >= 2 && name.starts_with('#') && name.ends_with('#'))) {
    return "editor leftover";
  }
  return nullptr;
}

}  // namespace

Result<std::vector<Loaded>> LoadDir(engine::Set& set, const std::string& dir, size_t maxBytes,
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
    if (const char* kind = leftoverKind(it->path().filename().native())) {
      std::error_code typeEc;
      bool folder = it->is_directory(typeEc);
      if (folder) it.disable_recursion_pending();
      logging::DEBUG->Printf("--dir: skipped %s (%s %s)",
                             it->path().lexically_relative(dir).generic_string(), kind,
                             folder ? "folder" : "file");
      continue;
    }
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
    Result<std::string> body = ReadInput(f.path, maxBytes, "--template-limit");
    if (!body.ok()) return {{}, body.err};
    Error err = parseInto(set, f.name, body.value);
    sources.Add(f.name, f.path, std::move(body.value));
    if (err) return {{}, err};
  }
  return {std::move(files), {}};
}

Result<std::string> LoadTemplate(engine::Set& set, const std::string& path,
                                 const std::vector<Loaded>& fromDir, size_t maxBytes,
                                 Sources& sources) {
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
  Result<std::string> body = ReadInput(path, maxBytes, "--template-limit");
  if (!body.ok()) return body;
  Error err = parseInto(set, name, body.value);
  sources.Add(name, displayName(path), std::move(body.value));
  if (err) return {"", err};
  return {std::move(name), {}};
}

}  // namespace folio::render
