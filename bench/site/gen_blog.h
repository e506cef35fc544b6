// A synthetic blog for timing folio build: N posts in 8 sections, tags from a pool of 50, about
// 1.5 KB of Markdown each (headings, emphasis, links, a list, a fenced code block, and a table in
// every fifth post), YAML front matter, 5% drafts. The same N gives the same site.
#pragma once

#include <string>

namespace folio::bench {

// Writes the site into `dir` (created; files already there are overwritten).
void WriteBlog(const std::string& dir, int posts);

}  // namespace folio::bench
