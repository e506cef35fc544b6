// A small working site to start from: configuration, a base layout, a template for every page
// kind, two posts and a stylesheet.
#pragma once

#include <string>

#include "value/value.h"

namespace folio::site {

// Writes the starter site into `dir`, which must not exist or be empty.
value::Error NewSite(const std::string& dir);

}  // namespace folio::site
