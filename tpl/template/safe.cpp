/*
 * Moves each string, unchanged, into the wrapper type of its context; nothing is checked or
 * escaped here.
 */
#include "tpl/template/safe.h"

namespace folio::tpl {

value::SafeHTML SafeHtml(std::string text) { return {std::move(text)}; }
value::SafeHTMLAttr SafeHtmlAttr(std::string text) { return {std::move(text)}; }
value::SafeCSS SafeCss(std::string text) { return {std::move(text)}; }
value::SafeURL SafeUrl(std::string text) { return {std::move(text)}; }

}  // namespace folio::tpl
