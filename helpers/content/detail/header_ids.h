// Header ids of a Markdown document and the Unicode word tests they share with the renderer.
// Internal to the renderer.
#pragma once

#include <cmark-gfm.h>

#include <string>
#include <string_view>
#include <vector>

namespace folio::helpers::detail {

// The id of every heading, in document order (empty where a heading gets none): an explicit
// "{#id}" at the end of the header text (taken off the text) with EXTENSION_HEADER_IDS, else one
// generated from the text with EXTENSION_AUTO_HEADER_IDS. Generated ids avoid every id already
// given in the document by a "-1", "-2", ... suffix; each id is then framed by prefix and suffix.
std::vector<std::string> assignHeaderIds(cmark_node* document, int extensions,
                                         std::string_view prefix, std::string_view suffix);

// The lower-cased letters and digits of the text, "-" between runs of them; "section" if none.
std::string anchorName(std::string_view text);

// Whether the text's last (first) character is a Unicode letter or digit.
bool endsWithWordChar(std::string_view s);
bool startsWithWordChar(std::string_view s);

}  // namespace folio::helpers::detail
