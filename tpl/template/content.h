// The template functions over the content helpers: Markdown, highlighting and URL clean-up.
#pragma once

#include <string>

#include "value/bind.h"
#include "value/value.h"

namespace folio::tpl {

// The text rendered as Markdown (no document id, no per-document flags), as trusted HTML.
value::SafeHTML Markdownify(std::string text);

// The text of a string value (other kinds: empty) with its character references decoded, through
// the highlighter; its HTML as trusted HTML.
value::SafeHTML Highlight(const value::Value& in, std::string lang);

// Enters markdownify, highlight, urlize and sanitizeurl into FuncMap.
void RegisterContentFuncs();

}  // namespace folio::tpl
