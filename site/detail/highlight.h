// Highlighting the fenced code blocks of rendered pages with Pygments, in one helper
// process for each worker rather than one process a block.
#pragma once

#include <string>
#include <vector>

#include "site/detail/model.h"

namespace folio::site::detail {

struct HighlightOptions {
  std::string style = "monokai";
  bool classes = false;
  int workers = 1;
};

// Replaces every <pre><code class="language-X"> block of the pages' content (and summaries)
// by Pygments' HTML for lexer X. Blocks whose language Pygments does not know, and every block
// when Python or Pygments is missing (one warning), stay as they are: escaped code.
void HighlightCode(const std::vector<Page*>& pages, const HighlightOptions& options,
                   std::vector<std::string>& warnings);

// Whether a lexer or style name is one Pygments could have: letters, digits, "_", "-", "+", ".".
bool IsHighlightName(std::string_view name);

}  // namespace folio::site::detail
