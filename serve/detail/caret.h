// Internal: an error that names a position in a file of the site, but does not show it, gets the
// source line and a caret under the column.
#pragma once

#include <string>

namespace folio::serve::detail {

// "…templates/page.html:6:22: missing value for if" + "\n    <line 6>\n    <caret>". Messages that
// already show a caret, and positions in files that cannot be read, are left as they are.
std::string WithSourceLine(const std::string& message, const std::string& source);

}  // namespace folio::serve::detail
