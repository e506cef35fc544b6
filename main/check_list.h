// The check list of folio-check: the routines in their fixed order.
#pragma once

#include <span>

#include "check/check.h"

namespace folio::checkmain {

// The entries in list order, filled on the first call.
std::span<const check::Entry> Tests();

}  // namespace folio::checkmain
