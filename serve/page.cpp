/*
 * Produces the text the preview adds to a site without touching the built files: the reload script
 * and its tag, the error page, and the JSON of a reload event. The pieces must agree with each
 * other. InjectReload writes the build and file into data attributes, the script reads them to
 * open its event stream and recognise its page, and EventData lists URL paths in the form the
 * script's norm() gives. No state is kept between calls.
 */
#include "serve/detail/page.h"

#include <algorithm>

#include "engine/builtins.h"
#include "serve/detail/files.h"

namespace folio::serve::detail {

namespace {

// The event address repeats kEventsPath and has to change with it. A page compares both its own
// address and data-file, because a 404 page is shown under an address that is not its file's. For
// styles, the added query parameter makes a new URL, so the browser fetches the sheet again, while
// the comparison uses the path alone and still matches after earlier swaps. The old link goes only
// once the new one has loaded or failed, so the page does not lose its styling in between.
constexpr std::string_view kScript = R"JS((() => {
  const me = document.currentScript;
  const build = (me && me.dataset.build) || "";
  const file = (me && me.dataset.file) || "";
  const norm = (p) => {
    try { p = decodeURI(p); } catch (e) {}
    return p.replace(/\/index\.html$/, "/");
  };
  const here = norm(location.pathname);
  const es = new EventSource("/__folio/events?since=" + encodeURIComponent(build));
  es.addEventListener("reload", (e) => {
    const d = JSON.parse(e.data);
    if (d.all || d.pages.includes(here) || d.pages.includes(norm(file))) {
      es.close();
      location.reload();
      return;
    }
    for (const link of document.querySelectorAll('link[rel~="stylesheet"]')) {
      const u = new URL(link.href, location.href);
      if (u.origin !== location.origin || !d.styles.includes(norm(u.pathname))) continue;
      u.searchParams.set("folio-reload", Date.now());
      const fresh = link.cloneNode();
      fresh.href = u.href;
      fresh.onload = fresh.onerror = () => link.remove();
      link.after(fresh);
    }
  });
})();
)JS";

// Folds only the text's letters: `lower` must already be in lower case.
bool EqualFoldAt(std::string_view s, size_t at, std::string_view lower) {
  if (at + lower.size() > s.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    char c = s[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower[i]) return false;
  }
  return true;
}

void AppendJSONString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>') {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// "blog/a/index.html" -> "/blog/a/"; "404.html" -> "/404.html".
std::string URLPath(std::string_view file) {
  // Cutting 10 characters removes "index.html" but keeps the slash before it. The leading slash is
  // added first so that the root's own "index.html" also matches and becomes "/".
  std::string p = "/" + std::string(file);
  if (p.ends_with("/index.html")) p.resize(p.size() - 10);
  return p;
}

}  // namespace

std::string_view ReloadScript() { return kScript; }

std::string InjectReload(std::string_view html, std::string_view build, std::string_view file) {
  std::string tag = "<script src=\"" + std::string(kScriptPath) + "\" data-build=\"" +
                    engine::HTMLEscapeString(build) + "\" data-file=\"" +
                    engine::HTMLEscapeString(file) + "\"></script>";
  size_t at = html.size();
  // Searching from the end finds the last closing tag, so an earlier "</body" inside a script or
  // comment is passed over. Without any, `at` stays at the size and the tag is appended.
  for (size_t i = html.size(); i-- > 0;) {
    if (html[i] == '<' && EqualFoldAt(html, i, "</body")) {
      at = i;
      break;
    }
  }
  std::string out;
  out.reserve(html.size() + tag.size());
  out.append(html.substr(0, at)).append(tag).append(html.substr(at));
  return out;
}

std::string ErrorPage(const std::vector<std::string>& errors, std::string_view build,
                      std::string_view path) {
  std::string body =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Build failed</title>\n<style>body{font:15px/1.4 sans-serif;margin:2em;color:#222}"
      "h1{color:#b00020;font-size:1.4em}pre{background:#fff4f4;border-left:4px solid #b00020;"
      "padding:.8em 1em;overflow:auto;font:13px/1.4 monospace;white-space:pre-wrap}</style>\n"
      "</head>\n<body>\n<h1>The site did not build</h1>\n<p>";
  body += std::to_string(errors.size());
  body += errors.size() == 1 ? " error" : " errors";
  body += "; this page (" + engine::HTMLEscapeString(path) +
          ") comes back when a save fixes them.</p>\n<div id=\"folio-errors\">\n";
  for (const std::string& e : errors)
    body += "<pre class=\"folio-error\">" + engine::HTMLEscapeString(e) + "</pre>\n";
  body += "</div>\n</body>\n</html>\n";
  // With an empty file name, the script can match this page only by its address or by an event for
  // all pages.
  return InjectReload(body, build, "");
}

// "sitemap.xml" alone gives all = false and two empty lists, so no page reloads, while "logo.png"
// sets all to true.
std::string EventData(const std::vector<std::string>& files, bool all) {
  std::string pages, styles;
  for (const std::string& f : files) {
    if (IsHTML(f)) {
      if (!pages.empty()) pages += ',';
      AppendJSONString(pages, URLPath(f));
    } else if (ContentType(f).starts_with("text/css")) {
      if (!styles.empty()) styles += ',';
      AppendJSONString(styles, URLPath(f));
    } else if (!f.ends_with(".xml")) {
      // Feeds and sitemaps are not shown in pages; anything else a page may load.
      all = true;
    }
  }
  return std::string("{\"all\":") + (all ? "true" : "false") + ",\"pages\":[" + pages +
         "],\"styles\":[" + styles + "]}";
}

}  // namespace folio::serve::detail
