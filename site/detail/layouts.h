// Finding the template of every output and parsing each combination of templates once
// into a set that all rendering threads share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/template.h"
#include "site/detail/model.h"

namespace folio::site::detail {

// One parsed combination: a page template, the base it fills (if any) and the partials.
struct Layout {
  std::unique_ptr<engine::Set> set;
  std::string entry;               // the template to execute
  std::string error;               // the parse error, when the set cannot be used
  std::vector<std::string> files;  // every template file parsed into the set, as errors name them
};

class Layouts {
 public:
  // Reads every file below templates/ and themes/THEME/templates/.
  void Load(const std::string& source, const std::string& theme, std::vector<std::string>& errors);

  // The layout for a page, parsed on first use; null when no template fits, with the names
  // tried in `tried`. Not for use by several threads at once: pick every layout before rendering.
  const Layout* For(const Page& page, std::string* tried);
  // The feed or sitemap layout: the site's or theme's "rss.xml" / "sitemap.xml", else the
  // built-in one.
  const Layout* Xml(const std::string& name);

  // Whether both were loaded from the same template files, so that either's layouts serve.
  bool SameFiles(const Layouts& o) const;
  // Whether both have the same template names (their texts may differ), so that every page
  // picks the same files from either.
  bool SameNames(const Layouts& o) const;
  // A hash of every template file's name and text.
  uint64_t Hash() const;

  struct File {
    std::string path;  // as errors name it: "templates/page.html"
    std::string text;
    bool operator==(const File&) const = default;
  };

 private:
  const File* Find(const std::string& name) const;
  const Layout* Make(const File* entry, const File* base, bool xml);

  std::map<std::string, File> site_, theme_;  // by name relative to the templates folder
  std::map<std::string, std::unique_ptr<Layout>> made_;
};

// What a layout parsed again from edited files changed: the names of its templates whose
// definition now comes from another file or from an edited text. `all` when the two sets differ
// in more than that (their names, or the template executed first), which every output of the
// layout may show.
struct LayoutChange {
  bool all = false;
  std::set<std::string> changed;
};
LayoutChange Compare(const Layout& before, const Layout& now);

// Whether running the template `name` of `layout` may show a change: it, or a template it calls
// through {{ template }} (executed or not, as the escaper reads them all), is among the changed.
bool Shows(const Layout& layout, const std::string& name, const LayoutChange& change);

// The built-in feed and sitemap templates.
extern const char* const kBuiltinRSS;
extern const char* const kBuiltinSitemap;

}  // namespace folio::site::detail
