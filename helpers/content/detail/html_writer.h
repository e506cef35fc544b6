// The HTML renderer over cmark-gfm's tree. Internal to the Markdown renderer.
#pragma once

#include <cmark-gfm.h>

#include <string>

#include "helpers/content/content.h"

namespace folio::helpers::detail {

// Writes the document's HTML to `out`. The tree is changed where explicit header ids are taken
// off the header text.
void writeHtml(cmark_node* document, int flags, int extensions,
               const HtmlRendererParameters& params, std::string& out);

}  // namespace folio::helpers::detail
