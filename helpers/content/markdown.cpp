/*
 * Turns page text into HTML, by way of the reStructuredText converter for "rst" pages and
 * cmark-gfm for the others. A Markdown text first passes the shape limits; one that fails comes
 * back as an error paragraph and never reaches the parser. Otherwise the parser builds a tree in
 * an arena that lives for one call, the HTML writer walks that tree into a string, and the string
 * is repaired where it is not valid UTF-8. Renderings share the extension pointers, looked up
 * once, and a mutex that is taken only when the inline phases have to take turns.
 */
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <mutex>

#include "config/registry.h"
#include "helpers/content/content.h"
#include "helpers/content/detail/arena.h"
#include "helpers/content/detail/html_writer.h"
#include "helpers/content/detail/limits.h"
#include "helpers/content/detail/special_chars.h"
#include "text/utf8.h"

namespace folio::helpers {

namespace {

struct Extensions {
  cmark_syntax_extension* table;
  cmark_syntax_extension* strikethrough;
  cmark_syntax_extension* autolink;
  bool inlinePhasesTakeTurns;
};

const Extensions& extensions() {
  static std::once_flag once;
  static Extensions ext;
  std::call_once(once, [] {
    // This has to run before the lookups below, which yield null for an extension that is not
    // registered yet.
    const bool overlapping = detail::markSpecialCharactersOnce();  // registers the extensions
    ext = {cmark_find_syntax_extension("table"), cmark_find_syntax_extension("strikethrough"),
           cmark_find_syntax_extension("autolink"), !overlapping};
  });
  return ext;
}

// Where the extension characters cannot stay marked (see special_chars.h), inline phases with
// such extensions take turns.
std::mutex& inlinePhaseMutex() {
  static std::mutex mu;
  return mu;
}

// cmark-gfm 0.29.0.gfm.6 can cut a character in two (a "[^" reference with a replaced byte in
// its label), so the HTML is checked and any malformed sequence becomes U+FFFD.
void repairUtf8(std::string& html) {
  // Well-formed HTML, the usual case, is only scanned: the string is copied from the first
  // malformed sequence on, and otherwise left untouched.
  std::size_t i = 0;
  while (i < html.size()) {
    if (static_cast<unsigned char>(html[i]) < 0x80) {
      ++i;
      continue;
    }
    auto d = text::DecodeUtf8(html, i);
    if (!d.ok) break;
    i += d.len;
  }
  if (i == html.size()) return;
  std::string fixed(html, 0, i);
  // The spare bytes are for replacements, as U+FFFD takes three bytes and may stand for fewer.
  fixed.reserve(html.size() + 8);
  while (i < html.size()) {
    auto d = text::DecodeUtf8(html, i);
    if (d.ok) {
      fixed.append(html, i, d.len);
    } else {
      fixed += text::kReplacementUtf8;
    }
    // The loop relies on a failed decode reporting a length above zero too.
    i += d.len;
  }
  html = std::move(fixed);
}

// A missing map and a missing key both count as false.
bool flagSet(const RenderingContext& ctx, const std::string& key) {
  if (!ctx.ConfigFlags) return false;
  auto it = ctx.ConfigFlags->find(key);
  return it != ctx.ConfigFlags->end() && it->second;
}

}  // namespace

HtmlRenderer::HtmlRenderer(int flags, std::string title, std::string css,
                           HtmlRendererParameters params)
    : flags_(flags), title_(std::move(title)), css_(std::move(css)), params_(std::move(params)) {}

std::string HtmlRenderer::Render(std::string_view markdown, int exts) const {
  std::string refusal = detail::refuseShape(markdown, exts, GetMarkdownLimits());
  if (!refusal.empty()) return refusal;
  const Extensions& ext = extensions();
  int options = CMARK_OPT_VALIDATE_UTF8;
  if (exts & EXTENSION_FOOTNOTES) options |= CMARK_OPT_FOOTNOTES;
  if (exts & EXTENSION_STRIKETHROUGH) options |= CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;
  // The order of these two matters: destruction runs in reverse, so the use ends before the arena
  // it refers to goes away.
  detail::Arena arena;
  detail::Arena::Use use(arena);
  cmark_parser* parser = cmark_parser_new_with_mem(options, detail::Arena::allocator());
  bool inlineExtensions = false;
  if (exts & EXTENSION_TABLES) cmark_parser_attach_syntax_extension(parser, ext.table);
  if (exts & EXTENSION_STRIKETHROUGH) {
    cmark_parser_attach_syntax_extension(parser, ext.strikethrough);
    inlineExtensions = true;
  }
  if (exts & EXTENSION_AUTOLINK) {
    cmark_parser_attach_syntax_extension(parser, ext.autolink);
    inlineExtensions = true;
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* doc;
  // The inline phase runs inside finish, so feeding stays outside the lock. Tables alone do not
  // set inlineExtensions, and such texts never wait here.
  if (inlineExtensions && ext.inlinePhasesTakeTurns) {
    std::lock_guard lock(inlinePhaseMutex());
    doc = cmark_parser_finish(parser);
  } else {
    doc = cmark_parser_finish(parser);
  }
  std::string out;
  out.reserve(markdown.size() + markdown.size() / 4);
  // The tree must be written out before the parser and the arena go; the result is an ordinary
  // string that outlives both.
  detail::writeHtml(doc, flags_, exts, params_, out);
  repairUtf8(out);
  // The tree's memory goes with the arena.
  cmark_parser_free(parser);
  return out;
}

HtmlRenderer GetHtmlRenderer(int defaultFlags, const RenderingContext& ctx) {
  HtmlRendererParameters params;
  params.FootnoteAnchorPrefix = config::GetString("FootnoteAnchorPrefix");
  params.FootnoteReturnLinkContents = config::GetString("FootnoteReturnLinkContents");
  // Keeps the anchors of documents with different ids apart: with id "ab" and prefix "fn" the
  // footnote prefix becomes "ab:fn" and the header suffix ":ab".
  if (!ctx.DocumentId.empty() && !flagSet(ctx, "plainIdAnchors")) {
    params.FootnoteAnchorPrefix = ctx.DocumentId + ":" + params.FootnoteAnchorPrefix;
    params.HeaderIDSuffix = ":" + ctx.DocumentId;
  }
  // The flags are added to the caller's, so defaultFlags can switch more on but none of these off.
  int flags = defaultFlags | HTML_USE_XHTML | HTML_USE_SMARTYPANTS | HTML_SMARTYPANTS_FRACTIONS |
              HTML_SMARTYPANTS_LATEX_DASHES | HTML_FOOTNOTE_RETURN_LINKS;
  if (flagSet(ctx, "angledQuotes")) flags |= HTML_SMARTYPANTS_ANGLED_QUOTES;
  return HtmlRenderer(flags, "", "", std::move(params));
}

int GetMarkdownExtensions() {
  return EXTENSION_NO_INTRA_EMPHASIS | EXTENSION_TABLES | EXTENSION_FENCED_CODE |
         EXTENSION_AUTOLINK | EXTENSION_STRIKETHROUGH | EXTENSION_SPACE_HEADERS |
         EXTENSION_FOOTNOTES | EXTENSION_HEADER_IDS | EXTENSION_AUTO_HEADER_IDS;
}

std::string MarkdownRender(const RenderingContext& ctx) {
  return GetHtmlRenderer(0, ctx).Render(ctx.Content, GetMarkdownExtensions());
}

std::string RenderBytes(const RenderingContext& ctx) {
  // The match is exact; any other format, the empty one included, is rendered as Markdown.
  if (ctx.PageFmt == "rst") return GetRstContent(ctx.Content);
  return MarkdownRender(ctx);
}

}  // namespace folio::helpers
