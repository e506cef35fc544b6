// Start-up of the template-function library; runs once, before anything calls into it.
#pragma once

namespace folio::tpl {

// Starts the libraries this one depends on, then builds the function registry. Idempotent and
// thread-safe: concurrent callers wait until the first has finished.
void Init();

}  // namespace folio::tpl
