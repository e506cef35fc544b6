#include "site/detail/write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "site/detail/parallel.h"

namespace folio::site::detail {

namespace fs = std::filesystem;

namespace {

// Whether the file of `st` (already looked up) holds exactly `bytes`.
bool SameBytesAs(const char* p, const struct stat& st, std::string_view bytes) {
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != bytes.size()) return false;
  int fd = ::open(p, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1 << 16];
  size_t at = 0;
  bool same = true;
  while (same && at < bytes.size()) {
    ssize_t got = ::read(fd, buf, std::min(sizeof buf, bytes.size() - at));
    if (got < 0 && errno == EINTR) continue;
    same =
        got > 0 && bytes.compare(at, static_cast<size_t>(got), buf, static_cast<size_t>(got)) == 0;
    if (same) at += static_cast<size_t>(got);
  }
  ::close(fd);
  return same;
}

bool SameBytes(const fs::path& p, std::string_view bytes) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && SameBytesAs(p.c_str(), st, bytes);
}

bool SameFiles(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(b, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::string bx(1 << 16, '\0'), by(1 << 16, '\0');
  while (x && y) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount()) return false;
    if (std::string_view(bx.data(), static_cast<size_t>(x.gcount())) !=
        std::string_view(by.data(), static_cast<size_t>(y.gcount()))) {
      return false;
    }
  }
  return !x.bad() && !y.bad();
}

fs::path TempFor(const fs::path& p) {
  return p.parent_path() / ("." + p.filename().string() + ".folio-tmp");
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string WriteAtomic(const fs::path& p, const WriteJob& job) {
  fs::path tmp = TempFor(p);
  std::error_code ec;
  if (!job.from.empty()) {
    fs::copy_file(job.from, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) return ec.message();
  } else {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return "cannot create the file";
    bool ok = WriteAll(fd, job.bytes);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
      ::unlink(tmp.c_str());
      return "cannot write the file";
    }
  }
  if (::rename(tmp.c_str(), p.c_str()) != 0) {
    std::string err = std::generic_category().message(errno);
    ::unlink(tmp.c_str());
    return err;
  }
  return "";
}

// Over the file itself: no new inode and no rename. Not truncated first either: ext4 flushes a
// file cut to nothing (as one renamed over another) when it is closed, the cost that dominates
// when thousands change. A reader must not read it meanwhile. Never through a symbolic link.
std::string WriteInPlace(const fs::path& p, const WriteJob& job) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    return errno == ELOOP ? "refused: writing through a symbolic link" : "cannot create the file";
  }
  bool ok = WriteAll(fd, job.bytes);
  ok = ok && ::ftruncate(fd, static_cast<off_t>(job.bytes.size())) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok ? "" : "cannot write the file";
}

std::vector<std::string> ReadManifest(const fs::path& dest) {
  std::vector<std::string> out;
  std::ifstream in(dest / kManifest);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

bool SafeRelative(std::string_view p) {
  if (p.empty() || p[0] == '/' || p.find('\\') != std::string_view::npos) return false;
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t slash = p.find('/', pos);
    if (slash == std::string_view::npos) slash = p.size();
    std::string_view seg = p.substr(pos, slash - pos);
    if (seg.empty() || seg == "." || seg == "..") return false;
    pos = slash + 1;
  }
  return true;
}

}  // namespace

value::Error PrepareFolders(const std::string& dest, std::vector<WriteJob>& jobs, int threads) {
  std::error_code ec;
  fs::create_directories(dest, ec);
  if (ec) return value::Error(dest + ": cannot create the folder: " + ec.message());
  // Every folder on the way to every file, by depth, so that a level is made only below checked
  // folders. The names are views of the jobs' paths: 100,000 pages have as many folders.
  struct Dir {
    std::string_view path;
    bool made = false;
    bool operator<(const Dir& o) const { return path < o.path; }
    bool operator==(const Dir& o) const { return path == o.path; }
  };
  std::vector<std::vector<Dir>> levels;
  for (const WriteJob& j : jobs) {
    std::string_view path = j.path;
    size_t pos = 0;
    for (size_t depth = 0;; ++depth) {
      size_t slash = path.find('/', pos);
      if (slash == std::string::npos) break;
      if (levels.size() <= depth) levels.resize(depth + 1);
      levels[depth].push_back({path.substr(0, slash)});
      pos = slash + 1;
    }
  }
  for (std::vector<Dir>& level : levels) {
    std::sort(level.begin(), level.end());
    level.erase(std::unique(level.begin(), level.end()), level.end());
  }
  for (std::vector<Dir>& dirs : levels) {
    std::vector<std::string> errs(dirs.size());
    auto make = [&](size_t i) {
      std::string p = dest;
      p += '/';
      p += dirs[i].path;
      // Made first and looked at only when something stands there already: one call a new folder.
      if (::mkdir(p.c_str(), 0777) == 0) {
        dirs[i].made = true;
        return;
      }
      int made = errno;
      struct stat st;
      if (made != EEXIST || ::lstat(p.c_str(), &st) != 0) {
        errs[i] = p + ": cannot create the folder: " + std::generic_category().message(made);
      } else if (S_ISLNK(st.st_mode)) {
        errs[i] = p + ": refused: writing through a symbolic link";
      } else if (!S_ISDIR(st.st_mode)) {
        errs[i] = p + ": a file stands where the folder goes";
      }
    };
    // Each thread takes a run of neighbours, mostly of one parent: threads making folders in the
    // same parent queue on its lock, so interleaving them would serialise the work.
    if (dirs.empty()) continue;
    size_t runs =
        std::clamp<size_t>(threads < 1 ? 1 : static_cast<size_t>(threads), 1, dirs.size());
    ParallelFor(runs, threads, [&](size_t run, int) {
      for (size_t i = dirs.size() * run / runs; i < dirs.size() * (run + 1) / runs; ++i) make(i);
    });
    for (const std::string& e : errs) {
      if (!e.empty()) return value::Error(e);
    }
  }
  // A file in a folder made just now needs no look for what stands at its path.
  for (WriteJob& j : jobs) {
    size_t slash = j.path.rfind('/');
    if (slash == std::string::npos) continue;
    Dir parent{std::string_view(j.path).substr(0, slash)};
    const std::vector<Dir>& level =
        levels[static_cast<size_t>(std::count(j.path.begin(), j.path.begin() + slash, '/'))];
    auto it = std::lower_bound(level.begin(), level.end(), parent);
    j.fresh = it != level.end() && it->path == parent.path && it->made;
  }
  return {};
}

bool InPlaceKind(std::string_view path) { return path.ends_with(".html"); }

std::string WriteOne(const std::string& dest, const WriteJob& j, bool* changed, bool compare,
                     bool inPlace) {
  *changed = false;
  std::string p = dest;
  p += '/';
  p += j.path;
  // One lookup serves every case: missing (the common case of a clean build), a folder in the
  // way, or a file whose size already tells it differs.
  struct stat st;
  bool exists = !j.fresh && ::lstat(p.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return p + ": a folder stands where the file goes";
  if (exists && compare) {
    bool same = j.from.empty() ? SameBytesAs(p.c_str(), st, j.bytes) : SameFiles(j.from, p);
    if (same) return "";
  }
  bool over = inPlace && j.from.empty() && InPlaceKind(j.path) && (!exists || S_ISREG(st.st_mode));
  std::string err = over ? WriteInPlace(p, j) : WriteAtomic(p, j);
  if (!err.empty()) return p + ": " + err;
  *changed = true;
  return "";
}

size_t FinishDestination(const std::string& dest, const std::vector<WriteJob>& jobs,
                         bool removeStale, std::vector<std::string>& errors) {
  size_t removed = 0;
  std::vector<std::string> old = ReadManifest(dest);
  std::set<std::string> now;
  for (const WriteJob& j : jobs) now.insert(j.path);
  std::set<std::string> listed = now;
  if (removeStale) {
    std::set<fs::path> emptied;
    for (const std::string& o : old) {
      if (now.count(o) || !SafeRelative(o)) continue;
      fs::path p = fs::path(dest) / o;
      std::error_code ec;
      fs::file_status st = fs::symlink_status(p, ec);
      if (fs::is_regular_file(st) || fs::is_symlink(st)) {
        if (fs::remove(p, ec)) ++removed;
        emptied.insert(p.parent_path());
      }
    }
    // Folders the removals left empty go too, up to the destination.
    fs::path root = fs::path(dest);
    for (auto it = emptied.rbegin(); it != emptied.rend(); ++it) {
      fs::path d = *it;
      std::error_code ec;
      while (d != root && d.string().size() > root.string().size() && fs::is_empty(d, ec) && !ec) {
        fs::remove(d, ec);
        d = d.parent_path();
      }
    }
  } else {
    for (const std::string& o : old) {
      if (SafeRelative(o)) listed.insert(o);
    }
  }
  std::string manifest;
  for (const std::string& p : listed) manifest += p + "\n";
  WriteJob m{kManifest, manifest, "", false};
  fs::path mp = fs::path(dest) / kManifest;
  if (!SameBytes(mp, manifest)) {
    std::string err = WriteAtomic(mp, m);
    if (!err.empty()) errors.push_back(mp.string() + ": " + err);
  }
  return removed;
}

}  // namespace folio::site::detail
