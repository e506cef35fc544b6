// The function registry of the template library: every template function by its exact name.
#pragma once

#include "engine/func.h"
#include "value/value.h"

namespace folio::tpl {

// Built once by Init() and read-only afterwards: any number of threads may look names up and
// call entries at once. Sets that should know the library's functions are made with &FuncMap.
extern const engine::FuncMap& FuncMap;
// The type description of the error interface, taken at start-up.
extern const value::Type* errorType;

// Adds an entry while Init() builds the registry, in one line:
//   Register(engine::MakeFunction("urlize", &Urlize));
// A second entry of the same name, or a call from anywhere but the registration steps that
// Init() runs, is a programming error (std::logic_error).
void Register(engine::Function f);

}  // namespace folio::tpl
