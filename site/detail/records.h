// Pages, pagers and the site as records of the value model. A record holds only the
// address of its page in the frozen tree; its methods read the tree, so templates on any number
// of threads read pages without copying them.
#pragma once

#include "site/detail/model.h"

namespace folio::site::detail {

// Registers "site.Page", "site.Pager" and "site.Site" (once).
void RegisterRecords();

// Makes every value templates read and freezes them with the site, on `jobs` threads. After it,
// the tree must not change.
void MakeValues(Site& site, int jobs = 1);

// The page a record designates, or null when the value is no page record.
const Page* PageOf(const Value& v);
int PagerOf(const Value& v);

// The page at a content path ("blog/a.md", "/blog/a.md", "a.md" beside `from`), or null.
const Page* Resolve(const Site& site, const Page& from, std::string_view ref);

}  // namespace folio::site::detail
