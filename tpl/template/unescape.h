// Decoding HTML character references in text.
#pragma once

#include <string>
#include <string_view>

namespace folio::tpl {

// Replaces every character reference by the characters it stands for: the named references of
// HTML (those the standard accepts without ";" also without it), and decimal and hexadecimal
// numeric ones. A numeric reference to nothing valid becomes U+FFFD; text that is no reference
// stays as it is.
std::string UnescapeHtml(std::string_view s);

}  // namespace folio::tpl
