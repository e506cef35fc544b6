// Reading the template's own text (the literal markup between actions) as HTML: how a piece of text
// moves the context, and which bytes to write for it.
#pragma once

#include <string>
#include <string_view>

#include "engine/escape/context.h"

namespace folio::engine::escape {

// The context after the template text `text` when it starts in `c`. Pieces of text that are only
// separated by template comments or other output-free nodes must be joined before they are read:
// a name split across two pieces ("<a on" "click=...") is an error.
Context transition(const Context& c, std::string_view text);

// The bytes to write for `text` starting in `c`: HTML comments left out, and any tail that a
// following value could complete into markup neutralised: a "<" (or "</", "<!", "<!-") at the end
// of HTML text becomes "&lt;", a "&" that starts an unfinished reference at the end of an attribute
// value piece becomes "&amp;". A browser renders the result as it renders `text`.
std::string emitText(const Context& c, std::string_view text);

// Both at once.
struct TextStep {
  Context end;
  std::string out;
};
TextStep scanText(const Context& c, std::string_view text);

// The kind of an attribute's value from its name: on* is JS, style CSS, srcset SrcSet, srcdoc HTML;
// href, src, action and the other URL names, and names containing src, uri or url, are URL.
// "data-x" and "ns:x" count as "x"; xmlns and "xmlns:x" are URL.
AttrKind attrKindOf(std::string_view name);

// The element whose content is special (script, style, title, textarea, xmp, iframe, noembed,
// noframes) by tag name, ignoring case; Element::None for all others.
Element elementOf(std::string_view tagName);

}  // namespace folio::engine::escape
