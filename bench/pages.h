// Generated page data for the workload benchmarks and for timing folio-render: N pages of the
// shape {title, url, section, date, weight, tags[1-5], params: {author, draft, views, lang}},
// deterministic for a given N, with titles that often hold & < > " '.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace folio::bench {

struct PageParams {
  std::string author;
  bool draft = false;
  int64_t views = 0;
  std::string lang;
};

struct Page {
  std::string title;
  std::string url;
  std::string section;
  std::string date;
  int64_t weight = 0;
  std::vector<std::string> tags;
  PageParams params;
};

std::vector<Page> MakePages(int n);

// The document {"pages": [...]} as JSON text.
std::string PagesJSON(const std::vector<Page>& pages);

}  // namespace folio::bench
