// Functions that run other templates of the executing set or ask a page for a link. None of them
// fails: problems go to the ERROR channel and the function returns what it has.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/template.h"
#include "value/bind.h"
#include "value/value.h"

namespace folio::tpl {

// Executes, as part of `exec`, the first of `layouts` that exists in the set `exec` runs (each
// name also tried with ".html" appended) with `context`; the empty text when none does. Outside an
// execution (`exec` null) there is no set to look in. The ERROR lines of a failure end with
// "(called from NAME:LINE:COLUMN)", the action that asked for the template.
std::string ExecuteTemplate(engine::Execution* exec, const value::Value& context,
                            std::span<const std::string> layouts);
value::SafeHTML ExecuteTemplateToHTML(engine::Execution* exec, const value::Value& context,
                                      std::span<const std::string> layouts);
// Renders "partials/NAME" or "theme/partials/NAME" with the first context value (or none).
value::SafeHTML Partial(engine::Execution* exec, std::string name,
                        std::span<const value::Value> contextList);

// Calls the page's method `methodName` with the reference and returns the link. Fallback texts
// (the reference itself, an error's message) are data, so they come back HTML-escaped.
value::SafeHTML refPage(const value::Value& page, std::string_view ref,
                        std::string_view methodName);
value::SafeHTML Ref(const value::Value& page, std::string ref);
value::SafeHTML RelRef(const value::Value& page, std::string ref);

}  // namespace folio::tpl
