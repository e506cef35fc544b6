// The site tree the stages pass along. Loading fills the per-page facts, assembling
// links pages to one another, and after the freeze nothing in it changes: rendering threads only
// read it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/time.h"
#include "value/value.h"

namespace folio::site::detail {

using value::Value;

enum class Kind { Page, Section, Home, Term, Terms, NotFound };
const char* KindName(Kind k);

struct Page;

// The values a template reads from a page that are made once before the freeze. Texts are not
// among them: methods hand them out as strings borrowed from the page.
struct PageValues {
  Value self;  // the page record (first pager)
  Value params, pages, terms, aliases, sections;
};

// A page's own freezes: its record, pagers and front matter fields, then the lists it holds. A
// copy of a page (the preview keeps copies of loaded pages) is not frozen: the freeze belongs to
// the page the build froze, and ends with it.
struct PageFreeze {
  value::Frozen own, lists;
  PageFreeze() = default;
  PageFreeze(const PageFreeze&) {}
  PageFreeze& operator=(const PageFreeze&) { return *this; }
  PageFreeze(PageFreeze&&) noexcept = default;
  PageFreeze& operator=(PageFreeze&&) noexcept = default;
};

struct Page {
  Kind kind = Kind::Page;
  std::string file;     // "content/blog/a.md"; empty for generated pages
  std::string dir;      // the folder under content/ ("blog/trip" for a page folder's index.md)
  std::string section;  // the first folder under content/; for terms, the taxonomy
  std::string title;
  convert::Time date, lastmod;
  bool draft = false;
  int64_t weight = 0;
  std::string slug;
  std::string slugFromFile;  // the file name without extension, or the page folder's name
  std::string url;           // front matter url, or empty
  std::string layout;
  std::vector<std::string> aliases;
  Value params;                                               // map[string]interface {}
  std::map<std::string, std::vector<std::string>> termNames;  // taxonomy -> terms as written
  std::string format;                                         // "markdown", "rst", "html"
  std::string body;                                           // the markup after the front matter
  int bodyLine = 1;                                           // its first line in the file
  std::string frontSummary;
  std::vector<std::string> resources;  // a page folder's other files, relative to content/

  // Rendered.
  std::string content, summary, toc;
  bool truncated = false;
  int64_t wordCount = 0;

  // Placed.
  std::string relURL;  // "/blog/a/", with the base URL's path
  std::string permalink;
  std::string outPath;  // "blog/a/index.html", relative to the destination

  // Linked.
  Page* parent = nullptr;  // the section (or home) that lists it
  const Page* prev = nullptr;
  const Page* next = nullptr;
  std::vector<const Page*> pages;                         // list kinds: what they list, in order
  std::vector<const Page*> children;                      // sections below a section or home
  std::map<std::string, std::vector<const Page*>> terms;  // taxonomy -> term pages
  int pagerSize = 0;  // list kinds: pages a pager; 0: no pagination

  const struct Site* site = nullptr;
  PageValues v;
  std::vector<Value> pagerValues;  // list kinds: the page record of each pager
  PageFreeze frozen;
  int pagers() const;
};

struct Site {
  std::string source;
  std::string title, baseURL;
  std::string origin;    // the base URL without its path: "https://example.org"
  std::string basePath;  // the base URL's path without the final "/": "" or "/docs"
  Value params, data;
  convert::Time buildTime;
  std::vector<std::string> taxonomies;     // "tags", "categories"
  std::vector<std::unique_ptr<Page>> all;  // owns every page
  std::vector<const Page*> regular;        // regular pages, in order
  std::vector<const Page*> sections;       // top-level sections, in order
  const Page* home = nullptr;
  std::map<std::string, const Page*> byFile;  // "blog/a.md" (relative to content/) -> page
  Value self, pagesValue, sectionsValue, taxonomiesValue, buildTimeValue;
  // The values above, shared by the rendering threads: the site's own, its page lists and its
  // taxonomies, frozen apart.
  std::vector<value::Frozen> frozen;
};

// The total order of every list: newest first, then weight, title and source path.
bool PageLess(const Page* a, const Page* b);

}  // namespace folio::site::detail
