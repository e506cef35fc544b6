// Syntax highlighting through the external program pygmentize, started once per call. Safe to
// call from many threads at once; the settings are read from the configuration registry on
// every call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace folio::helpers {

// The longest lexer or style name handed to pygmentize (Pygments' own are at most 21 bytes).
inline constexpr std::size_t kMaxHighlightName = 64;

// Whether "pygmentize" is found through the search path (looked up on every call).
bool HasPygments();

// HTML for the code: pygmentize's output for the lexer, with the style of "PygmentsStyle" and
// CSS classes when "PygmentsUseClasses". When the program is missing (a WARN line) or fails (its
// standard error on the ERROR channel), the code HTML-escaped, so that it can still be placed in
// a page as HTML. Names that are no lexer or style names are refused before the program starts
// (an ERROR line naming the language or the setting): a lexer name of up to 64 letters, digits,
// "_", "-", "+", "#", "." and "/", a style name (possibly empty) of letters, digits, "_" and "-".
std::string Highlight(std::string_view code, std::string_view lexer);

}  // namespace folio::helpers
