// The check routines of the trusted-content functions: each executes a small HTML template with a
// plain string and with the value the function under check makes of it.
#pragma once

#include "check/check.h"

namespace folio::tpl::checks {

void TestSafeHtml(check::T& t);
void TestSafeHtmlAttr(check::T& t);
void TestSafeCss(check::T& t);
void TestSafeUrl(check::T& t);

}  // namespace folio::tpl::checks
