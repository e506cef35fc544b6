/*
 * Links the loaded pages into the site's tree: sections, URLs, ordered lists, neighbours and
 * taxonomy terms. Assemble moves each page into site.all, which owns it, and every other list
 * holds plain pointers to it. The order of steps matters: sections must exist before parents are
 * looked up, and URLs must be placed before the regular pages are sorted, since a URL is the last
 * tie-breaker. The lists filled from the sorted pages then inherit their order.
 */
#include "site/detail/tree.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "site/detail/paths.h"
#include "value/lit.h"

namespace folio::site::detail {

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Page: return "page";
    case Kind::Section: return "section";
    case Kind::Home: return "home";
    case Kind::Term: return "term";
    case Kind::Terms: return "terms";
    case Kind::NotFound: return "404";
  }
  return "page";
}

// Rounds up, so 25 pages at 10 a pager give (25 + 9) / 10 = 3. An empty list still has one pager,
// as does one with paging off (a size of 0 or less).
int Page::pagers() const {
  if (pagerSize <= 0 || pages.empty()) return 1;
  return static_cast<int>((pages.size() + pagerSize - 1) / pagerSize);
}

// Newest first, then lowest weight, then title. File and URL come last to keep the order stable
// between builds; generated pages are given no file, so for them the URL decides.
bool PageLess(const Page* a, const Page* b) {
  if (a->date.sec != b->date.sec) return a->date.sec > b->date.sec;
  if (a->date.nsec != b->date.nsec) return a->date.nsec > b->date.nsec;
  if (a->weight != b->weight) return a->weight < b->weight;
  if (a->title != b->title) return a->title < b->title;
  if (a->file != b->file) return a->file < b->file;
  return a->relURL < b->relURL;
}

namespace {

// "release-notes" becomes "Release notes": only the first byte is raised. The cast to unsigned
// char is needed because toupper is undefined for negative values.
std::string TitleOf(std::string_view folder) {
  std::string t(folder);
  for (char& c : t) {
    if (c == '-' || c == '_') c = ' ';
  }
  if (!t.empty()) t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
  return t;
}

Value EmptyParams() { return value::lit::StrMap(value::types::Any(), {}); }

// The returned pointer stays good as site.all grows, because the page itself lives on the heap.
// The section is the first folder of dir, or all of dir when it has no slash.
Page* Generated(Site& site, Kind kind, std::string dir, std::string title) {
  auto p = std::make_unique<Page>();
  p->kind = kind;
  p->dir = std::move(dir);
  p->section = p->dir.substr(0, p->dir.find('/'));
  p->title = std::move(title);
  p->params = EmptyParams();
  site.all.push_back(std::move(p));
  return site.all.back().get();
}

// Places a page at a URL path given relative to the site root.
void Place(const Site& site, Page& p, const std::string& urlPath) {
  p.outPath = OutputPathOf(urlPath);
  p.relURL = site.basePath + URLPathOf(p.outPath);
}

}  // namespace

void Assemble(Site& site, std::vector<std::unique_ptr<Page>> loaded, const Settings& settings,
              std::vector<std::string>& errors) {
  site.taxonomies = settings.taxonomies;
  std::map<std::string, Page*> sectionsByDir;
  Page* home = nullptr;
  Page* notFound = nullptr;
  std::vector<Page*> regular;
  for (auto& up : loaded) {
    Page* p = up.get();
    site.all.push_back(std::move(up));
    switch (p->kind) {
      case Kind::Home:
        if (home) {
          errors.push_back(p->file + ": a second home page (the first is " + home->file + ")");
          // Skips the byFile entry too, so the extra home page remains in site.all but cannot be
          // found by its path.
          continue;
        }
        home = p;
        break;
      case Kind::Section: sectionsByDir[p->dir] = p; break;
      case Kind::NotFound: notFound = p; break;
      default: regular.push_back(p);
    }
    // Pages come in path order: each goes in at the end, without a search.
    site.byFile.insert_or_assign(site.byFile.end(), p->file.substr(8), p);  // without "content/"
  }
  if (!home) home = Generated(site, Kind::Home, "", settings.title);
  if (home->title.empty()) home->title = settings.title;
  site.home = home;
  // Every top-level folder holding pages is a section, with or without its own _index file.
  for (Page* p : regular) {
    // Only the top-level folder is filled in: a page in "blog/2024" brings about "blog", while
    // "blog/2024" is a section only if it was loaded as one.
    if (!p->section.empty() && !sectionsByDir.count(p->section)) {
      sectionsByDir[p->section] = Generated(site, Kind::Section, p->section, TitleOf(p->section));
    }
  }
  for (auto& [dir, s] : sectionsByDir) {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole name is used.
    if (s->title.empty()) s->title = TitleOf(dir.substr(dir.rfind('/') + 1));
    s->pagerSize = settings.paginate;
    Place(site, *s, "/" + dir + "/");
  }
  home->pagerSize = settings.paginate;
  Place(site, *home, "/");
  if (!notFound) notFound = Generated(site, Kind::NotFound, "", "Page not found");
  Place(site, *notFound, "/404.html");

  // Walks up from the folder itself: "docs/api/v2", "docs/api", "docs", then home, so the result
  // is never null.
  auto nearestSection = [&](const std::string& dir) -> Page* {
    std::string d = dir;
    while (!d.empty()) {
      auto it = sectionsByDir.find(d);
      if (it != sectionsByDir.end()) return it->second;
      size_t slash = d.rfind('/');
      d = slash == std::string::npos ? "" : d.substr(0, slash);
    }
    return home;
  };

  // URLs of regular pages: the url field, else the section's pattern, else folder and slug.
  for (Page* p : regular) {
    std::string slug = p->slug.empty() ? Slugify(p->slugFromFile, false) : Slugify(p->slug, false);
    if (slug.empty()) slug = "page";
    // Stored before the permalink is expanded, as ExpandPermalink is handed the page.
    p->slug = slug;
    std::string path;
    auto pattern = settings.permalinks.find(p->section);
    if (!p->url.empty()) {
      path = p->url;
    } else if (pattern != settings.permalinks.end()) {
      path = ExpandPermalink(pattern->second, *p);
    } else {
      path = (p->dir.empty() ? "" : "/" + p->dir) + "/" + slug + "/";
    }
    value::Result<std::string> clean = CleanURLPath(path);
    if (!clean.ok()) {
      errors.push_back(p->file + ": url \"" + path + "\" " + clean.err.message());
      // An empty outPath marks the page for removal from the regular list below; it stays in
      // site.all and byFile.
      p->outPath.clear();
      continue;
    }
    Place(site, *p, clean.value);
  }
  std::erase_if(regular, [](const Page* p) { return p->outPath.empty(); });
  std::sort(regular.begin(), regular.end(), PageLess);
  site.regular.assign(regular.begin(), regular.end());

  for (Page* p : regular) {
    Page* parent = nearestSection(p->dir);
    p->parent = parent;
    parent->pages.push_back(p);
  }
  // Replaces what the loop above gave home: its list holds every regular page, not just those
  // whose parent it is.
  home->pages.assign(regular.begin(), regular.end());
  for (auto& [dir, s] : sectionsByDir) {
    size_t slash = dir.rfind('/');
    // The search starts one folder up, otherwise a section would find itself as its parent.
    Page* parent = slash == std::string::npos ? home : nearestSection(dir.substr(0, slash));
    s->parent = parent;
    parent->children.push_back(s);
    // A nested section with no section above it also lands here, since its parent is home.
    if (parent == home) site.sections.push_back(s);
  }
  for (auto& [dir, s] : sectionsByDir) {
    std::sort(s->children.begin(), s->children.end(), PageLess);
  }
  std::sort(home->children.begin(), home->children.end(), PageLess);
  std::sort(site.sections.begin(), site.sections.end(), PageLess);
  for (Page* s : [&] {
         std::vector<Page*> lists{home};
         for (auto& [d, s] : sectionsByDir) lists.push_back(s);
         return lists;
       }()) {
    // Neighbours belong to a section. Running this for home would overwrite them with neighbours
    // from the whole site.
    if (s == home) continue;
    const auto& list = s->pages;
    for (size_t i = 0; i < list.size(); ++i) {
      Page* p = const_cast<Page*>(list[i]);
      // Lists run newest first, so prev is the newer page and next the older one.
      p->prev = i > 0 ? list[i - 1] : nullptr;
      p->next = i + 1 < list.size() ? list[i + 1] : nullptr;
    }
  }

  // Taxonomies: one term page per distinct slug, named as first written (in path order).
  std::vector<Page*> byPath(regular.begin(), regular.end());
  // Going by path makes a term's title independent of dates: editing a page's date does not change
  // which spelling comes first.
  auto pathLess = [](const Page* a, const Page* b) { return a->file < b->file; };
  if (!std::is_sorted(byPath.begin(), byPath.end(), pathLess)) {
    std::sort(byPath.begin(), byPath.end(), pathLess);
  }
  for (const std::string& tax : settings.taxonomies) {
    std::string taxSlug = Slugify(tax, true);
    if (taxSlug.empty()) continue;
    Page* list = Generated(site, Kind::Terms, tax, TitleOf(tax));
    list->section = tax;
    // A size of 0 turns paging off, so the list of terms is one page however long it is.
    list->pagerSize = 0;
    Place(site, *list, "/" + taxSlug + "/");
    std::map<std::string, Page*> terms;
    // A name as written -> its term (null: it has no slug). Few names, written many times.
    std::unordered_map<std::string_view, Page*> named;
    for (Page* p : byPath) {
      auto it = p->termNames.find(tax);
      if (it == p->termNames.end()) continue;
      for (const std::string& name : it->second) {
        // Each spelling is slugged once. The keys are views into the pages' own termNames, which
        // must not change while this map is in use. A name without a slug keeps its null entry,
        // which the second loop skips.
        auto [at, fresh] = named.try_emplace(name, nullptr);
        if (!fresh) continue;
        std::string slug = Slugify(name, true);
        if (slug.empty()) continue;
        Page*& term = terms[slug];
        if (!term) {
          term = Generated(site, Kind::Term, tax, name);
          term->section = tax;
          term->slug = slug;
          term->pagerSize = settings.paginate;
          term->parent = list;
          Place(site, *term, "/" + taxSlug + "/" + slug + "/");
        }
        at->second = term;
      }
    }
    // In list order, each term's pages come out in order.
    for (Page* p : regular) {
      auto it = p->termNames.find(tax);
      if (it == p->termNames.end()) continue;
      std::vector<const Page*>* mine = nullptr;
      for (const std::string& name : it->second) {
        // The lookup cannot fail, because byPath and regular hold the same pages. A page's names
        // are handled together, so a repeat can only be the last entry of the term's list.
        Page* term = named.at(name);
        // A page that names a term twice ("Go", "go") is listed once.
        if (!term || (!term->pages.empty() && term->pages.back() == p)) continue;
        term->pages.push_back(p);
        // Taken only once a real term is found, so a page whose names all lack slugs gets no entry
        // for this taxonomy.
        if (!mine) mine = &p->terms[tax];
        mine->push_back(term);
      }
      if (mine) std::sort(mine->begin(), mine->end(), PageLess);
    }
    for (auto& [slug, term] : terms) {
      // The front page is the one with the newest date, as the list was filled in sorted order.
      if (!term->pages.empty()) term->lastmod = term->pages.front()->lastmod;
      list->pages.push_back(term);
    }
    std::sort(list->pages.begin(), list->pages.end(), PageLess);
    // A taxonomy without terms keeps its page in site.all but is not attached to home.
    if (!list->pages.empty()) list->parent = home;
  }
  for (auto& [d, s] : sectionsByDir) {
    // A lastmod the section already has wins; only a missing one is taken from its first page.
    if (!s->pages.empty() && s->lastmod.IsZero()) s->lastmod = s->pages.front()->lastmod;
  }
  if (!home->pages.empty() && home->lastmod.IsZero()) home->lastmod = home->pages.front()->lastmod;
}

}  // namespace folio::site::detail
