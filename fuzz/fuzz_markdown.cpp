// Renders arbitrary bytes as Markdown; the first byte chooses the per-document switches and
// whether the document has an id. Nothing may crash, hang or read out of bounds, and the HTML
// must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "helpers/content/content.h"
#include "logging/logging.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace folio::helpers;
  // Refusals are logged on the ERROR channel; a run would print one line per refused input.
  static const bool quiet = (folio::logging::SetStdoutThreshold(folio::logging::LevelFatal), true);
  (void)quiet;
  if (size == 0) return 0;
  RenderingContext ctx;
  ctx.Content.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  ctx.PageFmt = "markdown";
  if (data[0] & 1) ctx.DocumentId = "doc";
  if (data[0] & 2) {
    ctx.ConfigFlags = std::map<std::string, bool>{{"angledQuotes", (data[0] & 4) != 0},
                                                  {"plainIdAnchors", (data[0] & 8) != 0}};
  }
  std::string html = MarkdownRender(ctx);
  for (std::size_t i = 0; i < html.size();) {
    auto d = folio::text::DecodeUtf8(html, i);
    if (!d.ok) std::abort();
    i += d.len;
  }
  return 0;
}
