// Case mapping of texts: every character mapped by itself (lower, upper), and title-casing of the
// first letter after each separator.
#pragma once

#include <string>
#include <string_view>

namespace folio::tpl {

std::string Lower(std::string_view s);
std::string Upper(std::string_view s);
// Maps the character after each separator (and the first) to title case; nothing is lowered. A
// separator is, in ASCII, anything but a letter, a digit or '_'; beyond ASCII, white space.
std::string Title(std::string_view s);

}  // namespace folio::tpl
