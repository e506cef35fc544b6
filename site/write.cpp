#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "site/detail/parallel.h"
#include "site/detail/write.h"

namespace folio::site::detail {

namespace fs = std::filesystem;

namespace {

bool SameBytes(const fs::path& p, std::string_view bytes) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(p, ec);
  if (ec || !fs::is_regular_file(st) || fs::file_size(p, ec) != bytes.size() || ec) return false;
  std::ifstream in(p, std::ios::binary);
  std::string buf(1 << 16, '\0');
  size_t at = 0;
  while (at < bytes.size()) {
    in.read(buf.data(), static_cast<std::streamsize>(std::min(buf.size(), bytes.size() - at)));
    std::streamsize got = in.gcount();
    if (got <= 0 ||
        bytes.compare(at, static_cast<size_t>(got), buf.data(), static_cast<size_t>(got)) != 0) {
      return false;
    }
    at += static_cast<size_t>(got);
  }
  return true;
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

std::string WriteAtomic(const fs::path& p, const WriteJob& job) {
  fs::path tmp = TempFor(p);
  std::error_code ec;
  if (!job.from.empty()) {
    fs::copy_file(job.from, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) return ec.message();
  } else {
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return "cannot create the file";
    bool ok = std::fwrite(job.bytes.data(), 1, job.bytes.size(), f) == job.bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      fs::remove(tmp, ec);
      return "cannot write the file";
    }
  }
  fs::rename(tmp, p, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return ec.message();
  }
  return "";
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

value::Error PrepareFolders(const std::string& dest, const std::vector<WriteJob>& jobs,
                            int threads) {
  std::error_code ec;
  fs::create_directories(dest, ec);
  if (ec) return value::Error(dest + ": cannot create the folder: " + ec.message());
  // Every folder on the way to every file, by depth, so that a level is made only below checked
  // folders.
  std::vector<std::set<std::string>> levels;
  for (const WriteJob& j : jobs) {
    size_t pos = 0;
    for (size_t depth = 0;; ++depth) {
      size_t slash = j.path.find('/', pos);
      if (slash == std::string::npos) break;
      if (levels.size() <= depth) levels.resize(depth + 1);
      levels[depth].insert(j.path.substr(0, slash));
      pos = slash + 1;
    }
  }
  for (const std::set<std::string>& level : levels) {
    std::vector<const std::string*> dirs;
    for (const std::string& d : level) dirs.push_back(&d);
    std::vector<std::string> errs(dirs.size());
    ParallelFor(dirs.size(), threads, [&](size_t i, int) {
      fs::path p = fs::path(dest) / *dirs[i];
      std::error_code e;
      fs::file_status st = fs::symlink_status(p, e);
      if (fs::is_symlink(st)) {
        errs[i] = p.string() + ": refused: writing through a symbolic link";
      } else if (fs::exists(st) && !fs::is_directory(st)) {
        errs[i] = p.string() + ": a file stands where the folder goes";
      } else if (!fs::exists(st) && !fs::create_directory(p, e) && e) {
        errs[i] = p.string() + ": cannot create the folder: " + e.message();
      }
    });
    for (const std::string& e : errs) {
      if (!e.empty()) return value::Error(e);
    }
  }
  return {};
}

std::string WriteOne(const std::string& dest, const WriteJob& j, bool* changed) {
  *changed = false;
  fs::path p = fs::path(dest) / j.path;
  std::error_code ec;
  fs::file_status st = fs::symlink_status(p, ec);
  if (fs::is_directory(st)) return p.string() + ": a folder stands where the file goes";
  bool same = j.from.empty() ? SameBytes(p, j.bytes) : SameFiles(j.from, p);
  if (same) return "";
  std::string err = WriteAtomic(p, j);
  if (!err.empty()) return p.string() + ": " + err;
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
