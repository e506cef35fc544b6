// The first stages. Scanning finds the files of the site; loading reads the settings,
// the data files and every page (in parallel), rendering each page's markup.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/registry.h"
#include "site/detail/model.h"

namespace folio::site::detail {

inline constexpr size_t kMaxContentBytes = size_t{32} << 20;
inline constexpr size_t kMaxDataBytes = size_t{64} << 20;

struct Copy {
  std::string from;  // absolute
  std::string to;    // relative to the destination
};

struct Settings {
  std::string title, baseURL, theme, publishDir = "public";
  Value params;
  std::vector<std::string> taxonomies{"tags", "categories"};
  std::map<std::string, std::string> permalinks;  // section -> pattern
  int paginate = 10;
  bool highlight = false;  // fenced code through Pygments at build time
  std::string highlightStyle = "monokai";
  bool highlightClasses = false;
};

struct Sources {
  std::vector<std::string> content;  // relative to content/, sorted
  std::vector<std::string> data;     // relative to data/, sorted
  std::vector<Copy> copies;          // static files and content files that are not pages
  // Page folder (relative to content/) -> its other files (relative to content/).
  std::map<std::string, std::vector<std::string>> bundles;
};

Settings ReadSiteSettings(const config::Registry& reg);

// Every file of content/, data/ and static/; symbolic links that lead out of the site are
// refused with an error naming them.
Sources Scan(const std::string& source, std::vector<std::string>& errors);

// The data files as one map: data/authors/jane.yaml is .authors.jane.
Value LoadData(const std::string& source, const std::vector<std::string>& files,
               std::vector<std::string>& errors);

struct LoadOptions {
  bool drafts = false, future = false;
  int jobs = 1;
  convert::Time now;
  // Lowered to the earliest date of a page left out for being in the future, when set.
  std::atomic<int64_t>* nextDue = nullptr;
};

// Reads and renders every content file into a page; the pages left out (drafts, future dates)
// and those that failed are not returned. Errors are appended in path order.
std::vector<std::unique_ptr<Page>> LoadPages(const std::string& source, const Sources& sources,
                                             const Settings& settings, const LoadOptions& options,
                                             std::vector<std::string>& errors,
                                             std::vector<std::string>& warnings,
                                             const std::function<void(size_t)>& tick);

bool IsContentFile(std::string_view name);

}  // namespace folio::site::detail
