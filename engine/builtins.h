// The built-in functions of the template language (and/or are evaluated lazily by the executor).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/func.h"
#include "value/value.h"

namespace folio::engine {

// Calls the built-in `name` with evaluated arguments; errors read "error calling NAME: ...".
value::Result<Value> CallBuiltin(std::string_view name, std::span<const Value> args);

// The escaping the html, js and urlquery built-ins apply.
std::string HTMLEscapeString(std::string_view s);
std::string JSEscapeString(std::string_view s);
std::string QueryEscape(std::string_view s);

}  // namespace folio::engine
