// What folio-render reads: files (or standard input), the data value and the templates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/template.h"
#include "tools/render/diagnose.h"
#include "value/value.h"

namespace folio::render {

// The bytes of a file, or of standard input for "-", at most maxBytes of them: reading stops at
// the bound, so a device or an endless pipe fails quickly. The error names the file (and the
// bound, and `limitOption`, the option that sets it). `extra` bytes of capacity are kept free
// after them.
value::Result<std::string> ReadInput(const std::string& path, size_t maxBytes,
                                     std::string_view limitOption, size_t extra = 0);

// The data value of a data file (absent for an empty name): JSON, or YAML or TOML by the file's
// extension, of at most maxBytes. Errors name the file, the line and the column.
value::Result<value::Value> LoadData(const std::string& path, size_t maxBytes);

// Whether a file may be given as a file to read: a folder is refused, with the message folders
// given as data files get.
value::Error RefuseFolder(const std::string& path);

// A template file read into a set, by the name it is executed under.
struct Loaded {
  std::string name;
  std::string path;
};

// Parses every regular file under `dir` (in name order, each of at most maxBytes) as the template
// named by its path relative to `dir`. Hidden files and folders and editors' leftovers (names
// ending in "~", ".swp", ".swo" or ".swx", and "#name#") are skipped, each with a DEBUG line. Each
// text read is added to `sources`, also the one that failed to parse.
value::Result<std::vector<Loaded>> LoadDir(engine::Set& set, const std::string& dir,
                                           size_t maxBytes, Sources& sources);

// Parses the template file into the set and returns its name: the file's name, or its name in
// `fromDir` when it is one of those files. A file whose name a different template of `fromDir`
// already has is an error, not a replacement.
value::Result<std::string> LoadTemplate(engine::Set& set, const std::string& path,
                                        const std::vector<Loaded>& fromDir, size_t maxBytes,
                                        Sources& sources);

}  // namespace folio::render
