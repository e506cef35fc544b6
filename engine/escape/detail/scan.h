// The scanners behind transition(): one for the HTML level and one for each language found in
// attribute values and special elements.
#pragma once

#include <string>
#include <string_view>

#include "engine/escape/context.h"

namespace folio::engine::escape::detail {

enum class ScanMode : std::uint8_t {
  Track,      // only follow the context
  Emit,       // also produce the bytes to write for the text (see emitText)
  StripTags,  // also collect the text content, without tags, comments, script or style bodies
};

// Advances `c` over `s` at the HTML level; writes into *out in the Emit and StripTags modes.
Context scanHtml(const Context& c, std::string_view s, ScanMode mode, std::string* out);

// Advance a context that is in a JavaScript (CSS) state over `s`, which is already free of the
// enclosing element's end tag and of character references.
Context scanJs(Context c, std::string_view s);
Context scanCss(Context c, std::string_view s);

// Advances the part of a URL over literal URL text `s`. On a text that would let a value supply
// the scheme, returns false and sets *why.
bool advanceUrl(UrlPart& part, std::string_view s, std::string* why);

}  // namespace folio::engine::escape::detail
