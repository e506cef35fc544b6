// Front matter (YAML between "---" lines, TOML between "+++" lines, or a JSON object)
// split from a content file and read into a page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site/detail/model.h"
#include "value/value.h"

namespace folio::site::detail {

struct FrontMatter {
  Value fields;          // map[string]interface {}; empty map without front matter
  std::string_view raw;  // the front matter's own text, for locating keys
  int rawLine = 1;       // its first line in the file
  std::string_view body;
  int bodyLine = 1;
};

// `name` is the file as errors name it ("content/blog/a.md"). Errors read
// "NAME:LINE:COLUMN: what", then the line and a caret under the column.
value::Result<FrontMatter> SplitFrontMatter(std::string_view text, const std::string& name);

// Moves the known fields into the page and the rest into its params. `taxonomies` names the
// fields that list terms.
value::Error ApplyFrontMatter(const FrontMatter& fm, const std::vector<std::string>& taxonomies,
                              const std::string& name, Page& page);

// "NAME:LINE:COLUMN: message", the source line and a caret, from an error text of that form
// about `text` (whose first line is line 1).
std::string WithCaret(std::string message, std::string_view text);

}  // namespace folio::site::detail
