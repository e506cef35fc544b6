/*
 * Turns inotify events below a site's source folder into batches of changed relative paths. A
 * watch covers one folder and not its subfolders, so AddTree walks each tree and dirs_ maps every
 * watch descriptor to its relative folder. Next polls, lets Read drain the queue and returns when
 * events settle, or when Stop signals the eventfd.
 */
#include "serve/detail/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

namespace folio::serve::detail {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWatched[] = {"content", "templates", "data", "static", "themes"};

constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_ATTRIB | IN_DELETE_SELF;

bool IsWatchedTop(std::string_view name) {
  for (const char* w : kWatched) {
    if (name == w) return true;
  }
  return false;
}

bool IsConfig(std::string_view name) {
  return name == "site.toml" || name == "site.yaml" || name == "site.yml" || name == "site.json";
}

std::string Join(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

}  // namespace

bool Ignored(std::string_view name) {
  return name.empty() || name[0] == '.' || name.ends_with('~') || name.ends_with(".swp") ||
         name.ends_with(".swx") || name == "4913";  // vim's probe file
}

value::Result<std::unique_ptr<Watcher>> Watcher::Open(const std::string& source) {
  std::unique_ptr<Watcher> w(new Watcher());
  w->source_ = source;
  w->inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  w->stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // On these early returns the destructor closes whichever descriptor was opened.
  if (w->inotify_ < 0 || w->stop_ < 0) {
    return value::Error(std::string("cannot watch the site: ") + std::strerror(errno));
  }
  int root = inotify_add_watch(w->inotify_, source.c_str(), kMask);
  if (root < 0) return value::Error(source + ": cannot watch: " + std::strerror(errno));
  // The root's name is empty, so Join yields bare names. Its watch also reports an input folder
  // that is created later.
  w->dirs_[root] = "";
  for (const char* top : kWatched) {
    std::error_code ec;
    if (fs::is_directory(fs::path(source) / top, ec)) w->AddTree(top);
  }
  return w;
}

Watcher::~Watcher() {
  if (inotify_ >= 0) close(inotify_);
  if (stop_ >= 0) close(stop_);
}

void Watcher::AddTree(const std::string& rel) {
  std::string abs = source_ + "/" + rel;
  int wd = inotify_add_watch(inotify_, abs.c_str(), kMask | IN_ONLYDIR);
  if (wd < 0) {
    // A folder that vanished before it could be watched is ordinary and gives no warning.
    if (errno == ENOSPC) {
      warnings_.push_back(rel +
                          ": not watched: the system's limit on watched folders is reached "
                          "(raise fs.inotify.max_user_watches)");
    } else if (errno != ENOENT && errno != ENOTDIR) {
      warnings_.push_back(rel + ": not watched: " + std::strerror(errno));
    }
    return;
  }
  // The watch is set before the folder is listed, so a subfolder made meanwhile is either listed
  // or reported as an event.
  dirs_[wd] = rel;
  std::error_code ec;
  for (fs::directory_iterator it(abs, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Links are followed only as far as the build follows them: a linked folder is watched too.
    if (!Ignored(name) && it->is_directory(ec)) AddTree(Join(rel, name));
  }
}

void Watcher::Forget(const std::string& rel) {
  for (auto it = dirs_.begin(); it != dirs_.end();) {
    const std::string& d = it->second;
    // The slash test makes forgetting "content/a" drop "content/a/b" but keep "content/ab".
    if (d == rel || (d.size() > rel.size() && d.starts_with(rel) && d[rel.size()] == '/')) {
      inotify_rm_watch(inotify_, it->first);
      it = dirs_.erase(it);
    } else {
      ++it;
    }
  }
}

void Watcher::Read(Batch& batch) {
  alignas(inotify_event) char buf[64 << 10];
  // The set removes duplicates and leaves the batch sorted.
  std::set<std::string> paths(batch.paths.begin(), batch.paths.end());
  for (;;) {
    ssize_t n = read(inotify_, buf, sizeof buf);
    // The descriptor is non-blocking, so an empty queue ends the loop with an error result.
    if (n <= 0) break;
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      p += sizeof(inotify_event) + e->len;
      if (e->mask & IN_Q_OVERFLOW) {
        batch.overflow = true;
        continue;
      }
      auto dir = dirs_.find(e->wd);
      if (dir == dirs_.end()) continue;
      // The kernel has dropped this watch, and its descriptor must no longer map to a folder.
      if (e->mask & IN_IGNORED) {
        dirs_.erase(dir);
        continue;
      }
      std::string_view name = e->len ? std::string_view(e->name) : std::string_view();
      // An event without a name concerns the watched folder itself, which its parent's watch
      // reports by name.
      if (name.empty() || Ignored(name)) continue;
      std::string parent = dir->second;
      if (parent.empty() && !IsWatchedTop(name) && !IsConfig(name)) continue;
      std::string rel = Join(parent, name);
      if (e->mask & IN_ISDIR) {
        if (e->mask & (IN_MOVED_FROM | IN_DELETE)) Forget(rel);
        if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
          // Old descriptors for this path go first, so they cannot stand beside those of the new
          // tree.
          Forget(rel);
          AddTree(rel);
        }
      }
      paths.insert(rel);
    }
  }
  batch.paths.assign(paths.begin(), paths.end());
}

// Waits without limit for the first relevant change, then until quiet passes without events, but
// no longer than longest after that change. With 50 and 1000 ms, a wait begun at 980 ms lasts at
// most 20 ms.
Watcher::Batch Watcher::Next(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) {
  Batch batch;
  using clock = std::chrono::steady_clock;
  clock::time_point first{};
  for (;;) {
    int timeout = -1;
    if (first != clock::time_point{}) {
      auto left = std::min(quiet, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      first + longest - clock::now()));
      timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
    int r = poll(fds, 2, timeout);
    if (r < 0 && errno == EINTR) continue;
    // The eventfd is never read, so it stays signalled and later calls return stopped at once.
    if (fds[1].revents) {
      batch.stopped = true;
      return batch;
    }
    if (r == 0) return batch;  // settled
    Read(batch);
    if (first == clock::time_point{} && (!batch.paths.empty() || batch.overflow))
      first = clock::now();
  }
}

void Watcher::Stop() {
  uint64_t one = 1;
  ssize_t n = write(stop_, &one, sizeof one);
  (void)n;
}

std::vector<std::string> Watcher::TakeWarnings() { return std::move(warnings_); }

}  // namespace folio::serve::detail
