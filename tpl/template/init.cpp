#include "tpl/template/init.h"

#include <mutex>

#include "convert/convert.h"
#include "tpl/template/collections.h"
#include "tpl/template/content.h"
#include "tpl/template/feeds.h"
#include "tpl/template/funcmap.h"

namespace folio::tpl {

void RegisterCoreFuncs();
void BeginRegistration();
void EndRegistration();

void Init() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The libraries the functions use come up first (logging wires itself before any static
    // initializer runs; conversion has no state); then the error type, then the registry.
    errorType = value::types::Error();
    BeginRegistration();
    RegisterCoreFuncs();
    RegisterCollectionFuncs();
    RegisterContentFuncs();
    // Beside the library's 37: the feed and data functions, a group of their own.
    RegisterFeedFuncs();
    EndRegistration();
  });
}

}  // namespace folio::tpl
