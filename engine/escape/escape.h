// The contextual HTML escaper: contexts, how template text moves them, and what a value written in
// each becomes. Pure functions over text; the executor applies them at each output action.
#pragma once

#include "engine/escape/context.h"     // IWYU pragma: export
#include "engine/escape/escapers.h"    // IWYU pragma: export
#include "engine/escape/plan.h"        // IWYU pragma: export
#include "engine/escape/transition.h"  // IWYU pragma: export
