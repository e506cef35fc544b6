// The last stage. Files are written atomically (a temporary file renamed into place; pages of a
// private destination over themselves), only when their bytes changed; a manifest in the
// destination lists what the build wrote, so that the next build removes exactly the files it no
// longer makes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace folio::site::detail {

inline constexpr const char* kManifest = ".folio-manifest";

struct WriteJob {
  std::string path;    // relative to the destination, "/"-separated
  std::string bytes;   // what to write, unless `from` is set
  std::string from;    // a file to copy
  bool skip = false;   // failed: keep whatever an earlier build left
  bool fresh = false;  // its folder was made by this build: nothing stands at its path yet
};

// Creates the folders every job needs below `dest`, on `threads` threads, one level of depth
// after another, and marks the jobs whose folder it made; a symbolic link or a file where a
// folder goes is an error.
value::Error PrepareFolders(const std::string& dest, std::vector<WriteJob>& jobs, int threads);

// Whether `inPlace` writes a file of this path over itself: HTML pages, which a reader of a
// private destination reads whole; feeds, copies and other files are still renamed into place,
// so that a reader streaming the old one keeps it.
bool InPlaceKind(std::string_view path);

// Writes one job unless the file already holds its bytes; the error text, or empty. Without
// `compare`, for a caller that knows the file holds other bytes, the file is not read first.
// With `inPlace`, a file of InPlaceKind is truncated and written over instead of replaced.
std::string WriteOne(const std::string& dest, const WriteJob& job, bool* changed,
                     bool compare = true, bool inPlace = false);

// Writes the manifest of the jobs and, when `removeStale`, removes the files of the previous
// manifest that no job names (and the folders that leaves empty); returns how many it removed.
// A build that keeps stale files keeps them in the manifest too.
size_t FinishDestination(const std::string& dest, const std::vector<WriteJob>& jobs,
                         bool removeStale, std::vector<std::string>& errors);

}  // namespace folio::site::detail
