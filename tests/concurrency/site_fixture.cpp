/*
 * Builds one in-memory site and renders its pages. Templates parses the table of sources into an
 * HTML set; Make adds to it n generated pages, a menu and the site parameters, and freezes that
 * data as one tree. Render joins one page of the tree with the whole tree in a small map and runs
 * "page.html" on it. Callers of Render share the set and the frozen data, while the map belongs to
 * the single call.
 */
#include "tests/concurrency/site_fixture.h"

#include <stdexcept>

#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"
#include "value/lit.h"

namespace folio::testsite {

using namespace value::lit;
using value::Value;

namespace {

// Parsed in this order into one set. "page.html" defines "main" and then runs "base", which calls
// "main" in its middle, so a page starts at its own template and comes back into it from the
// layout.
constexpr std::pair<const char*, const char*> kTemplates[] = {
    {"_default/baseof.html",
     R"({{define "base"}}<!DOCTYPE html><html><head><title>{{.Page.Title}} | {{.Site.Params.title}}</title>)"
     R"(<meta name="description" content="{{.Site.Params.description}}"></head><body>)"
     R"({{partial "menu.html" .}}<main>{{template "main" .}}</main>)"
     R"(<footer>{{.Site.Params.copyright}}</footer></body></html>{{end}})"},
    {"partials/menu.html",
     R"(<nav>{{range .Site.Menu}}<a href="{{.URL}}"{{if eq .Name $.Page.Section}} class="active"{{end}}>)"
     R"({{.Name}}</a>{{end}}</nav>)"},
    {"partials/tags.html",
     R"(<ul class="tags">{{range .}}<li><a href="/tags/{{. | lower}}/">{{.}}</a></li>{{end}}</ul>)"},
    {"page.html",
     R"({{define "main"}}<article><h1>{{.Page.Title}}</h1>{{partial "tags.html" .Page.Tags}})"
     R"(<p>{{.Page.Summary}}</p><script>var page = {{.Page.Weight}};</script>)"
     R"(<aside>{{range first 5 .Site.Pages}}<a href="{{.URL}}">{{.Title}}</a> {{end}}</aside>)"
     R"(</article>{{end}}{{template "base" .}})"},
};

// Supplies both the pages' Section and the menu's Name, so the menu partial's comparison marks one
// entry as active on a page.
const char* const kSections[] = {"Blog", "Docs", "About", "News"};

}  // namespace

std::unique_ptr<engine::Set> Templates() {
  tpl::Init();
  auto set = std::make_unique<engine::Set>(engine::Mode::HTML, &tpl::FuncMap);
  for (const auto& [name, text] : kTemplates) {
    // The function returns only a set, so a source that does not parse leaves by exception.
    if (value::Error e = set->Parse(name, text)) throw std::runtime_error(e.message());
  }
  return set;
}

Site Make(size_t n) {
  Site site;
  site.set = Templates();
  site.pages = n;
  value::ListBuilder pages(value::SliceOf(value::types::Any()), n);
  for (size_t i = 0; i < n; ++i) {
    std::string id = std::to_string(i);
    // Titles, URLs and summaries hold markup characters and quotes, which gives the escaper work
    // on every page. Page 5, for example, is "Page 5 <& friends>" in section "Docs" (5 % 4 = 1),
    // with weight 5 and the tags Go, Templates and C++.
    pages.push(StrMap(value::types::Any(),
                      {{"Title", Str("Page " + id + " <& friends>")},
                       {"URL", Str("/posts/" + id + "/?ref=a&b")},
                       {"Section", Str(kSections[i % 4])},
                       {"Summary", Str("Summary of page " + id + ": \"quoted\" and 'single'.")},
                       {"Weight", Int(static_cast<int64_t>(i % 17))},
                       {"Tags", Strings({"Go", i % 2 ? "Templates" : "Sites", "C++"})}}));
  }
  value::ListBuilder menu(value::SliceOf(value::types::Any()), 4);
  for (const char* s : kSections) {
    menu.push(StrMap(value::types::Any(), {{"Name", Str(s)}, {"URL", Str(std::string("/") + s)}}));
  }
  site.data = value::Freeze(
      StrMap(value::types::Any(),
             {{"Pages", pages.finish()},
              {"Menu", menu.finish()},
              {"Params", StrMap(value::types::Any(), {{"title", Str("Folio & Co")},
                                                      {"description", Str("A \"test\" site")},
                                                      {"copyright", Str("© 2026")}})}}));
  return site;
}

value::Error Render(const Site& site, size_t i, std::string& out, const engine::Set* set) {
  // Types come from the locked registry: look the context's type up once, not once a page.
  static const value::Type* contextType = value::MapOf(value::types::String(), value::types::Any());
  const Value& data = site.data.value();
  value::MapBuilder page(contextType);
  // Needs i below site.pages, the length of the list built by Make.
  page.set(Str("Page"), data.mapIndex("Pages").dynamic().index(i));
  page.set(Str("Site"), data);
  return (set ? set : site.set.get())->Execute(out, "page.html", page.finish());
}

}  // namespace folio::testsite
