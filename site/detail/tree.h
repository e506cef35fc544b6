// Assembling the site tree from the loaded pages: the home page, sections, taxonomy
// terms and their lists, URLs, the order of every list, previous and next.
#pragma once

#include <string>
#include <vector>

#include "site/detail/load.h"
#include "site/detail/model.h"

namespace folio::site::detail {

// Takes the loaded pages; errors (a bad url or alias, a page folder escaping) name the page.
void Assemble(Site& site, std::vector<std::unique_ptr<Page>> loaded, const Settings& settings,
              std::vector<std::string>& errors);

}  // namespace folio::site::detail
