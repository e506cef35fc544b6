// Bounds on the Markdown that reaches the parser. cmark-gfm keeps every node of a document in
// memory (up to about 400 bytes per input byte for tables of narrow cells) and takes more than
// linear time on some table shapes, so a text beyond these bounds is not parsed: its rendering is
// an error paragraph, and the reason goes to the ERROR channel.
//
// The bounds are process-wide: set them at start-up, before renderings run; reading them is safe
// from any number of threads.
#pragma once

#include <cstddef>

namespace folio::helpers {

struct MarkdownLimits {
  // Bytes of one text. At this size the densest shapes peak near 400 MB (bench_content).
  std::size_t maxBytes = 1 << 20;
  // Lines of one text (ended by "\n", "\r\n" or "\r"); a line costs the parser some 400 bytes.
  std::size_t maxLines = 100'000;
  // Cells of one table row, counted as the parser splits them; its time grows with their square.
  std::size_t maxTableCells = 256;
  // Bytes of paragraph text the parser re-reads, summed over the text, when lines that look like
  // a table's delimiter row follow it: each one makes the parser read the paragraph again.
  std::size_t maxTableHeaderBytes = 1 << 20;
};

// The bounds in force.
MarkdownLimits GetMarkdownLimits();
// Replaces the bounds in force; a zero field means no bound of that kind.
void SetMarkdownLimits(const MarkdownLimits& limits);

}  // namespace folio::helpers
