// Numeric character references ("&#233;", "&#xE9;") as the HTML tokenizer reads them. Named
// references are not read here: which names count, and whether they need their ";", differs
// between the callers.
#pragma once

#include <cstddef>
#include <string_view>

namespace folio::text {

struct NumericRef {
  std::size_t len = 0;  // bytes of the reference, ";" included; 0 when there is none
  char32_t cp = 0;
};

// The reference at s[i] == '&': "&#" and decimal digits, or "&#x"/"&#X" and hex digits, as many
// as follow, then an optional ";". Zero, a surrogate and anything above U+10FFFF read as U+FFFD;
// with `windows1252` the C1 controls U+0080..U+009F read as the Windows-1252 characters of those
// bytes, as a browser reads them in text.
NumericRef ReadNumericRef(std::string_view s, std::size_t i, bool windows1252);

}  // namespace folio::text
