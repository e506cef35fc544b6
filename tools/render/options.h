// The command line of folio-render. Options are rows of one table, which also gives the help text,
// so a new option is one row and one field.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "decode/read.h"

namespace folio::render {

// The bound on each template file read.
inline constexpr size_t kMaxTemplateBytes = size_t{64} << 20;

// "-" as a file name means standard input (the output: standard output).
struct Options {
  std::string templateFile;  // the page's template; empty with -e
  std::string entry;         // -e: a template of the loaded set to execute instead
  std::string dataFile;      // --data
  std::string configFile;    // --config
  std::string dir;           // --dir
  std::string outFile;       // -o; empty for standard output
  bool text = false;         // --text
  bool strict = false;       // --strict
  long repeat = 0;           // --repeat: timed renders after the first; -1 for a bad count
  bool help = false;         // --help
  bool version = false;      // --version

  // The most bytes read from one file of each kind; 0 for a bad size.
  size_t dataLimit = decode::kMaxDataBytes;      // --data-limit
  size_t templateLimit = kMaxTemplateBytes;      // --template-limit
  size_t configLimit = decode::kMaxConfigBytes;  // --config-limit
};

// The options, or the usage problem to report (exit status 2).
struct ParsedArgs {
  Options options;
  std::string problem;  // empty when the command line is sound
};

// Long options take their value as `--name=VALUE` or as the next argument; short ones as the next
// argument. "--" ends the options.
ParsedArgs ParseArgs(const std::vector<std::string>& args);

// The help text: a usage line, what the tool does, the options and the exit statuses.
std::string Usage();

}  // namespace folio::render
