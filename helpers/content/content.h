// Page content to HTML: Markdown through our own HTML renderer over cmark-gfm's tree, and
// reStructuredText through the external rst2html.py. Every call builds its own renderer and
// reads the footnote settings from the package-level configuration registry; calls may run on
// many threads at once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "helpers/content/limits.h"

namespace folio::helpers {

// The marker that separates a page summary from the rest.
inline constexpr std::string_view SummaryDivider = "<!--more-->";

struct RenderingContext {
  std::string Content;     // the markup (bytes)
  std::string PageFmt;     // "markdown", "rst"; anything else is Markdown
  std::string DocumentId;  // woven into footnote and header ids unless "plainIdAnchors"
  std::optional<std::map<std::string, bool>> ConfigFlags;  // "plainIdAnchors", "angledQuotes"
};

// Markdown extensions: bits of the set handed to HtmlRenderer::Render.
inline constexpr int EXTENSION_NO_INTRA_EMPHASIS = 1;  // "*" inside a word stays literal
inline constexpr int EXTENSION_TABLES = 2;
inline constexpr int EXTENSION_FENCED_CODE = 4;     // always on in the parser
inline constexpr int EXTENSION_AUTOLINK = 8;        // bare http(s)://, www. and e-mail links
inline constexpr int EXTENSION_STRIKETHROUGH = 16;  // "~~" only
inline constexpr int EXTENSION_SPACE_HEADERS = 64;  // always on: "#x" is a paragraph
inline constexpr int EXTENSION_FOOTNOTES = 512;
inline constexpr int EXTENSION_HEADER_IDS = 2048;  // "Title {#id}"
inline constexpr int EXTENSION_AUTO_HEADER_IDS = 8192;

// HTML renderer options.
inline constexpr int HTML_USE_XHTML = 1024;  // <br />, <hr />, <img ... />
inline constexpr int HTML_USE_SMARTYPANTS = 2048;
inline constexpr int HTML_SMARTYPANTS_FRACTIONS = 4096;
inline constexpr int HTML_SMARTYPANTS_LATEX_DASHES = 8192;
inline constexpr int HTML_SMARTYPANTS_ANGLED_QUOTES = 16384;
inline constexpr int HTML_FOOTNOTE_RETURN_LINKS = 32768;

struct HtmlRendererParameters {
  std::string AbsolutePrefix;
  std::string FootnoteAnchorPrefix;
  std::string FootnoteReturnLinkContents;  // empty: "<sup>[return]</sup>"
  std::string HeaderIDPrefix;
  std::string HeaderIDSuffix;
};

// Footnote HTML, with P the anchor prefix and n the footnote's number (by first reference):
//   reference:  <sup class="footnote-ref" id="fnref:Pn"><a href="#fn:Pn">n</a></sup>
//               (a later reference to the same note: id="fnrefK:Pn", K = 2, 3, ...)
//   notes:      <div class="footnotes">\n<hr />\n<ol>\n<li id="fn:Pn">...</li>\n</ol>\n</div>\n
//   return link, at the end of the note's last paragraph:
//               <a class="footnote-return" href="#fnref:Pn">CONTENTS</a>
// Header ids: "{#id}" as written, otherwise the lower-cased letters and digits of the text with
// "-" between words ("section" when none); a generated id already given in the document gets
// "-1", "-2", ...; then prefix + id + suffix, for explicit and generated ids alike.
class HtmlRenderer {
 public:
  HtmlRenderer(int flags, std::string title, std::string css, HtmlRendererParameters params);
  int flags() const { return flags_; }
  const HtmlRendererParameters& parameters() const { return params_; }
  // Markdown to HTML with the given extension set. Raw HTML in the text passes through: Markdown
  // is the author's own trusted text. A text beyond the bounds of GetMarkdownLimits() (limits.h:
  // its size, its lines, the cells of a table row, ...) is not parsed: the result is an error
  // paragraph, and the reason goes to the ERROR channel.
  std::string Render(std::string_view markdown, int extensions) const;

 private:
  int flags_;
  std::string title_, css_;
  HtmlRendererParameters params_;
};

// The renderer for a document: footnote settings from "FootnoteAnchorPrefix" and
// "FootnoteReturnLinkContents", the DocumentId rules, and the options `defaultFlags` plus 48128
// (plus 16384 with "angledQuotes").
HtmlRenderer GetHtmlRenderer(int defaultFlags, const RenderingContext& ctx);
// The extension set every rendering uses: 10847.
int GetMarkdownExtensions();

std::string MarkdownRender(const RenderingContext& ctx);
// By PageFmt, compared exactly: "rst" through GetRstContent, anything else as Markdown.
std::string RenderBytes(const RenderingContext& ctx);
// The first SummaryDivider removed, the text through "rst2html.py --leave-comments
// --no-file-insertion", and the document's body kept. A failure is written to the ERROR channel
// with the first lines of the converter's standard error; whatever output there was is used.
std::string GetRstContent(std::string_view content);

}  // namespace folio::helpers
