// A small site for concurrency tests and the parallel render benchmark: one HTML set with a base
// layout, a page template and two partials, and one frozen site-data tree (the page list, a menu,
// site parameters) that every page render reads.
#pragma once

#include <memory>
#include <string>

#include "engine/template.h"
#include "value/value.h"

namespace folio::testsite {

struct Site {
  std::unique_ptr<engine::Set> set;  // parsed, not yet executed
  value::Frozen data;                // {"Pages": [...], "Menu": [...], "Params": {...}}
  size_t pages = 0;
};

// A site with `pages` pages.
Site Make(size_t pages);
// A set of the site's templates alone (for a second, independent set).
std::unique_ptr<engine::Set> Templates();
// Renders page `i`: the page template with {"Page": page i, "Site": the site data}.
value::Error Render(const Site& site, size_t i, std::string& out, const engine::Set* set = nullptr);

}  // namespace folio::testsite
