// Syntax highlighting through the external program pygmentize, started once per call. Safe to
// call from many threads at once; the settings are read from the configuration registry on
// every call.
#pragma once

#include <string>
#include <string_view>

namespace folio::helpers {

// Whether "pygmentize" is found through the search path (looked up on every call).
bool HasPygments();

// HTML for the code: pygmentize's output for the lexer, with the style of "PygmentsStyle" and
// CSS classes when "PygmentsUseClasses". When the program is missing (a WARN line) or fails (its
// standard error on the ERROR channel), the code HTML-escaped, so that it can still be placed in
// a page as HTML.
std::string Highlight(std::string_view code, std::string_view lexer);

}  // namespace folio::helpers
