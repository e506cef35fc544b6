// Internal: the last stage. Files are written atomically (a temporary file renamed into place),
// only when their bytes changed; a manifest in the destination lists what the build wrote, so
// that the next build removes exactly the files it no longer makes.
#pragma once

#include <string>
#include <vector>

#include "value/value.h"

namespace folio::site::detail {

inline constexpr const char* kManifest = ".folio-manifest";

struct WriteJob {
  std::string path;   // relative to the destination, "/"-separated
  std::string bytes;  // what to write, unless `from` is set
  std::string from;   // a file to copy
  bool skip = false;  // failed: keep whatever an earlier build left
};

struct WriteResult {
  size_t written = 0, removed = 0;
  std::vector<std::string> errors;
};

// Writes the jobs into `dest` on `jobs` threads, then the manifest; removes the files of the
// previous manifest that no job names (only when `removeStale`).
WriteResult WriteAll(const std::string& dest, std::vector<WriteJob>& jobs, int threads,
                     bool removeStale, const std::function<void(size_t)>& tick);

// Whether a content value's path stays inside the destination; refuses symbolic links on the
// way. Creates the folders.
value::Error MakeFolders(const std::string& dest, const std::vector<std::string>& dirs);

}  // namespace folio::site::detail
