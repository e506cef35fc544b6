// What a build keeps for the next build of the same site, so that a rebuild after a small edit
// does only the work the edit calls for. Hand the same cache to every build of a site:
//
//   folio::site::BuildCache cache;
//   folio::site::Options o;
//   o.source = "mysite";
//   o.cache = &cache;
//   folio::site::Build(o);  // reads and renders everything
//   ...                     // a page is edited
//   folio::site::Build(o);  // reads and renders that page only, writes only what changed
//
// The result is always that of a build without a cache: a content file is read again when its
// size, modification time or inode changed, everything loaded is dropped when any setting
// changes, and the templates are parsed again when any template file changed. The cache assumes
// that nothing but these builds writes the destination folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace folio::site {

namespace detail {
struct CacheAccess;
}

class BuildCache {
 public:
  BuildCache();
  ~BuildCache();
  BuildCache(const BuildCache&) = delete;
  BuildCache& operator=(const BuildCache&) = delete;

  // Forgets everything: the next build does all its work again.
  void Clear();

  // The files (relative to the source folder, as a watcher reports them) that changed since the
  // last build, for the next build alone. Given, that build may look at these files only: when
  // each is a page edited without moving it in the site (the same title, dates, weight, terms,
  // URL, aliases, layout), a template or a static file, it renders again only the outputs that
  // read what changed. Anything else, or no call, and the build compares every file.
  void SourcesChanged(std::vector<std::string> paths);

  // The files of the destination (relative to it) that the last build wrote with new bytes or
  // removed, in no order; every file it wrote after a build without this cache's knowledge.
  const std::vector<std::string>& changed() const;

 private:
  friend struct detail::CacheAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace folio::site
