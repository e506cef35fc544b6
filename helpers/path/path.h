// Turning free text (titles, tags) into path material: the characters a path segment may keep,
// blanks as hyphens, optionally lower-cased. All are total: any bytes in, UTF-8 out.
#pragma once

#include <string>
#include <string_view>

namespace folio::helpers {

// Keeps, in order, Unicode letters, Unicode decimal digits and ".", "/", "_", "-"; drops every
// other character, malformed UTF-8 included.
std::string UnicodeSanitize(std::string_view s);

// Trims Unicode white space at both ends, turns each ASCII blank into "-" (other white space
// inside is dropped by the sanitising), then UnicodeSanitize.
std::string MakePath(std::string_view s);

// MakePath, then every character mapped to its Unicode lower case.
std::string MakePathToLower(std::string_view s);

}  // namespace folio::helpers
