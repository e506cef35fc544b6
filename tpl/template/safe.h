// Marking text as trusted content of one kind, so that HTML templates write it unescaped in the
// matching context. The caller vouches for the text.
#pragma once

#include <string>

#include "value/bind.h"

namespace folio::tpl {

value::SafeHTML SafeHtml(std::string text);
value::SafeHTMLAttr SafeHtmlAttr(std::string text);
value::SafeCSS SafeCss(std::string text);
value::SafeURL SafeUrl(std::string text);

}  // namespace folio::tpl
