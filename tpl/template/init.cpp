#include "tpl/template/init.h"

#include "convert/convert.h"
#include "logging/logging.h"
#include "tpl/template/collections.h"
#include "tpl/template/content.h"
#include "tpl/template/funcmap.h"

namespace folio::tpl {

void RegisterCoreFuncs();

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  // The libraries the functions use come up first; then the error type, then the registry.
  logging::SetStdoutThreshold(logging::StdoutThreshold());
  errorType = value::types::Error();
  RegisterCoreFuncs();
  RegisterCollectionFuncs();
  RegisterContentFuncs();
}

}  // namespace folio::tpl
