#include "decode/read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

namespace folio::decode {

namespace {

constexpr size_t kChunk = size_t{1} << 16;

}  // namespace

ReadOutcome ReadBounded(int fd, size_t maxBytes, std::string& out, size_t extra) {
  out.clear();
  struct stat st;
  if (::fstat(fd, &st) != 0) return {ReadStatus::Failed, errno};
  if (S_ISDIR(st.st_mode)) return {ReadStatus::Failed, EISDIR};
  try {
    if (S_ISREG(st.st_mode)) {
      if (static_cast<unsigned long long>(st.st_size) > maxBytes) return {ReadStatus::TooLarge, 0};
      // Room for the probe at the end too, so that it needs no larger buffer.
      out.reserve(static_cast<size_t>(st.st_size) + std::max<size_t>(extra, 1));
    } else {
      out.reserve(kChunk);
    }
    size_t len = 0;
    for (;;) {
      // One byte past the bound is asked for, so that an input of exactly maxBytes passes and a
      // longer one is caught without reading on.
      size_t left = maxBytes - len;
      size_t want = left >= kChunk ? kChunk : left + 1;
      if (out.capacity() > len) want = std::min(want, out.capacity() - len);
      out.resize(len + want);
      ssize_t n = ::read(fd, out.data() + len, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        out.clear();
        return {ReadStatus::Failed, err};
      }
      if (n == 0) break;
      len += static_cast<size_t>(n);
      if (len > maxBytes) {
        out.clear();
        out.shrink_to_fit();
        return {ReadStatus::TooLarge, 0};
      }
    }
    out.resize(len);
    if (extra > 0 && out.capacity() < len + extra) out.reserve(len + extra);
  } catch (const std::bad_alloc&) {
    out = std::string();
    return {ReadStatus::OutOfMemory, 0};
  } catch (const std::length_error&) {
    out = std::string();
    return {ReadStatus::OutOfMemory, 0};
  }
  return {};
}

std::string SizeText(size_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes == 0 || bytes % 1024 != 0) return std::to_string(bytes) + " bytes";
  size_t n = bytes / 1024;
  int unit = 0;
  while (n % 1024 == 0 && unit < 3) n /= 1024, ++unit;
  return std::to_string(n) + " " + kUnits[unit];
}

}  // namespace folio::decode
