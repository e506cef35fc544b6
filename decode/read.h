// Reading the whole of a file descriptor with a bound, so that a huge or endless input (a device,
// a pipe that never closes) ends in an error instead of exhausting memory. The callers word the
// messages; this says what went wrong.
#pragma once

#include <cstddef>
#include <string>

namespace folio::decode {

// The usual bounds: data files up to 1 GiB, configuration files up to 64 MiB (the registry's
// default).
inline constexpr size_t kMaxDataBytes = size_t{1} << 30;
inline constexpr size_t kMaxConfigBytes = size_t{64} << 20;

enum class ReadStatus {
  Ok,
  TooLarge,     // more than maxBytes: reading stopped there
  Failed,       // the system refused (errnum says why; EISDIR for a folder)
  OutOfMemory,  // no room for the bytes
};

struct ReadOutcome {
  ReadStatus status = ReadStatus::Ok;
  int errnum = 0;
  bool ok() const { return status == ReadStatus::Ok; }
};

// Reads fd to its end into `out` (replacing what it held), at most maxBytes. A regular file
// larger than that is refused before anything is read; any other input is read in chunks and
// refused at the first byte past the bound. `extra` bytes of capacity are kept free after the
// text, for readers that want padding.
ReadOutcome ReadBounded(int fd, size_t maxBytes, std::string& out, size_t extra = 0);

// A byte count as messages show it: "64 MiB", "1 GiB", "1500 bytes".
std::string SizeText(size_t bytes);

}  // namespace folio::decode
