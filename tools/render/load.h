// What folio-render reads: files (or standard input), the data value and the templates.
#pragma once

#include <string>
#include <vector>

#include "engine/template.h"
#include "tools/render/diagnose.h"
#include "value/value.h"

namespace folio::render {

// The bytes of a file, or of standard input for "-". The error names the file. `extra` bytes of
// capacity are kept free after them.
value::Result<std::string> ReadInput(const std::string& path, size_t extra = 0);

// The data value of a data file (absent for an empty name): JSON, or YAML or TOML by the file's
// extension. Errors name the file, the line and the column.
value::Result<value::Value> LoadData(const std::string& path);

// A template file read into a set, by the name it is executed under.
struct Loaded {
  std::string name;
  std::string path;
};

// Parses every regular file under `dir` (in name order) as the template named by its path
// relative to `dir`. Hidden files and folders and editors' leftovers (names ending in "~",
// ".swp", ".swo" or ".swx", and "#name#") are skipped, each with a DEBUG line. Each text read is
// added to `sources`, also the one that failed to parse.
value::Result<std::vector<Loaded>> LoadDir(engine::Set& set, const std::string& dir,
                                           Sources& sources);

// Parses the template file into the set and returns its name: the file's name, or its name in
// `fromDir` when it is one of those files. A file whose name a different template of `fromDir`
// already has is an error, not a replacement.
value::Result<std::string> LoadTemplate(engine::Set& set, const std::string& path,
                                        const std::vector<Loaded>& fromDir, Sources& sources);

}  // namespace folio::render
