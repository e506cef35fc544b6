// Shared by the collection tests: the error text of a result, and the registry made ready.
#pragma once

#include <string>

#include "tpl/template/collections.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"
#include "tpl/template_test/collection_fixtures.h"

namespace folio::tpl::testing {

// The error message of a result, or "ok".
template <class T> std::string errText(const value::Result<T>& r) {
  return r.ok() ? std::string("ok") : r.err.message();
}

// Starts the library with its registry and registers the fixture types.
inline void startLibrary() {
  Init();
  checks::RegisterCollectionFixtures();
}

}  // namespace folio::tpl::testing
