// Pages, pagers and the site as records of the value model. A record holds only the
// address of its page in the frozen tree; its methods read the tree, so templates on any number
// of threads read pages without copying them.
#pragma once

#include <string>
#include <vector>

#include "engine/func.h"
#include "site/detail/model.h"

namespace folio::site::detail {

// Registers "site.Page", "site.Pager" and "site.Site" (once).
void RegisterRecords();

// Makes every value templates read and freezes them with the site, on `jobs` threads. After it,
// the tree must not change.
void MakeValues(Site& site, int jobs = 1);
// Freezes what a page holds of its own (its record, its pagers' records, its front matter's free
// fields) anew, after its front matter changed in place.
void FreezeOwn(Page& p);

// The page a record designates, or null when the value is no page record.
const Page* PageOf(const Value& v);
int PagerOf(const Value& v);

// The page at a content path ("blog/a.md", "/blog/a.md", "a.md" beside `from`), or null.
const Page* Resolve(const Site& site, const Page& from, std::string_view ref);

// What one output read while it rendered, so that a rebuild renders again only the outputs an
// edit can reach. Recorded by the rendering thread while RecordReads points at it.
struct Reads {
  static constexpr size_t kMaxPages = 512;
  std::vector<const Page*> pages;  // whose methods it called; sorted, once each, after Finish
  bool many = false;               // more than kMaxPages: it may show any page
  bool time = false;               // the build time, or the clock through "now"
  // With `named`, the templates that functions ran by name ("partial"), once each; the output's
  // entry and the templates reached through {{ template }} are known from its layout.
  bool named = false;
  std::vector<std::string> templates;
  void Finish();
};

// Starts (or with null stops) recording on this thread.
void RecordReads(Reads* reads);

// The library's template functions, with "now" recorded as a read of the time.
const engine::FuncMap& SiteFuncs();

}  // namespace folio::site::detail
