// The built-in functions of the template language (and/or are evaluated lazily by the executor).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/func.h"
#include "value/value.h"

namespace folio::engine {

// The built-in functions, resolved once when a template is parsed, so that a call never matches
// names. and/or are evaluated lazily by the executor.
enum class Builtin : uint8_t {
  None,
  And,
  Or,
  Not,
  Len,
  Index,
  Slice,
  Print,
  Println,
  Printf,
  Html,
  Js,
  Urlquery,
  Call,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
};
Builtin BuiltinByName(std::string_view name);  // None for any other name
std::string_view BuiltinName(Builtin b);
class NearestName;
// Offers every built-in's name to `nearest`.
void ConsiderBuiltinNames(NearestName& nearest);

// Calls a built-in with evaluated arguments; errors read "error calling NAME: ...".
[[nodiscard]] value::Result<Value> CallBuiltin(Builtin b, std::span<const Value> args);

// The escaping the html, js and urlquery built-ins apply.
std::string HTMLEscapeString(std::string_view s);
std::string JSEscapeString(std::string_view s);
std::string QueryEscape(std::string_view s);

}  // namespace folio::engine
