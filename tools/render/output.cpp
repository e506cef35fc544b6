/*
 * Delivers a finished page to standard output or to a file. For a file, WritePage fills a
 * temporary neighbour, syncs and closes it, and renames it as the last step; a failure on the way
 * removes the temporary file and leaves the target alone.
 */
#include "tools/render/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace folio::render {

namespace fs = std::filesystem;
using value::Error;

namespace {

Error failure(const std::string& path, int errnum) {
  return Error("cannot write " + path + ": " + std::strerror(errnum));
}

// Loops because write may take fewer bytes than asked. On false, errno holds the reason.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Error WritePage(const std::string& path, std::string_view page) {
  if (path.empty() || path == "-") {
    // fwrite may just fill the buffer, so a full disk can first show at the flush.
    if (std::fwrite(page.data(), 1, page.size(), stdout) != page.size() || std::fflush(stdout)) {
      return Error(std::string("cannot write the page: ") + std::strerror(errno));
    }
    return {};
  }
  // The temporary file sits in the target's folder, so that the rename stays on one file system.
  fs::path target(path);
  fs::path folder = target.parent_path();
  std::string tmp = (folder.empty() ? fs::path(".") : folder).string() + "/." +
                    target.filename().string() + ".tmp-XXXXXX";
  // Replaces the X's in tmp with the name chosen, which the rename and unlink below use.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return failure(path, errno);
  // mkstemp makes the file private; a page gets the mode of any new file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // Syncing before the rename keeps the target's name from pointing at data not yet on disk.
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, page) && ::fsync(fd) == 0;
  // Saved here because close and unlink may overwrite errno.
  int errnum = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    errnum = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    errnum = errno;
  }
  if (ok) return {};
  ::unlink(tmp.c_str());
  return failure(path, errnum);
}

}  // namespace folio::render
