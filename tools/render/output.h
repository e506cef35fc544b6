// Where folio-render writes the page.
#pragma once

#include <string>
#include <string_view>

#include "value/value.h"

namespace folio::render {

// Writes the page to standard output (an empty name or "-"), or to the file `path`: the text goes
// to a new file beside it, which is then renamed over `path`, so `path` holds either its old
// contents or the whole page, never part of it.
value::Error WritePage(const std::string& path, std::string_view page);

}  // namespace folio::render
