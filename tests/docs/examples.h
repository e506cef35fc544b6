// The executable examples of the documentation. A page is Markdown; an example is a run of fenced
// blocks inside one section:
//
//   ```json                     optional: the data value, as folio-render reads it
//   ```template NAME            optional, repeatable: further named templates of the set
//   ```template                 the template executed (as an HTML template)
//   ```output  or  ```error     what it writes, exactly; or a text its error message contains
//
// A section begins at a "## " heading; when the heading is a name in backticks (## `where`), the
// section documents that template function.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace folio::docs {

struct Example {
  int line = 0;  // of the main template block
  std::string data;
  std::vector<std::pair<std::string, std::string>> partials;  // name, text
  std::string text;
  bool wantsError = false;
  std::string want;  // the output, or the expected part of the error message
};

struct Section {
  std::string heading;
  std::string function;  // the backticked name of the heading, or empty
  int line = 0;
  std::vector<Example> examples;
};

// Reads the sections of a Markdown page. Malformed examples (an output without a template, a
// template without an output) are reported in `problems`.
std::vector<Section> ReadSections(const std::string& markdown, std::vector<std::string>& problems);

struct Outcome {
  int status = -1;  // the renderer's exit status
  std::string out;  // standard output: the page
  std::string err;  // standard error: errors and log lines
};

// Runs an example with the renderer as a site author would: the data in a file given with
// --data, the named templates in a folder given with --dir, the template in a file. `work` is
// emptied and used for the files.
Outcome RunExample(const Example& ex, const std::string& renderer,
                   const std::filesystem::path& work);

// Whether the run is what the example documents: for an output block, that page exactly (log
// lines on standard error do not matter); for an error block, a failure whose message contains
// the text. A failure is described in `why`.
bool Holds(const Example& ex, const Outcome& run, std::string& why);

}  // namespace folio::docs
