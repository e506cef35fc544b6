/*
 * Wraps the content helpers as template functions: text goes in, a helper renders or cleans it,
 * and the two HTML results come back typed as SafeHTML. RegisterContentFuncs must run while
 * registration is open, because Register throws at other times.
 */
#include "tpl/template/content.h"

#include "engine/func.h"
#include "helpers/content/content.h"
#include "helpers/pygments/pygments.h"
#include "helpers/url/url.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/unescape.h"

namespace folio::tpl {

value::SafeHTML Markdownify(std::string text) {
  helpers::RenderingContext ctx;
  ctx.Content = std::move(text);
  ctx.PageFmt = "markdown";
  return {helpers::RenderBytes(ctx)};
}

value::SafeHTML Highlight(const value::Value& in, std::string lang) {
  std::string text = in.kind() == value::Kind::String ? std::string(in.asString()) : std::string();
  // The decoding comes first, so "a &lt; b" reaches the highlighter as "a < b".
  return {helpers::Highlight(UnescapeHtml(text), lang)};
}

void RegisterContentFuncs() {
  using engine::MakeFunction;
  Register(MakeFunction("urlize", [](std::string s) { return helpers::Urlize(s); }));
  Register(MakeFunction("sanitizeurl", [](std::string s) { return helpers::SanitizeUrl(s); }));
  Register(MakeFunction("markdownify", &Markdownify));
  Register(MakeFunction("highlight", [](value::Value in, std::string lang) {
    return Highlight(in, std::move(lang));
  }));
}

}  // namespace folio::tpl
