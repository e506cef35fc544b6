// The function registry of the template library: every template function by its exact name.
#pragma once

#include <memory>

#include "engine/func.h"
#include "engine/template.h"
#include "value/value.h"

namespace folio::tpl {

// Filled once by Init() and only read afterwards.
extern engine::FuncMap FuncMap;
// The type description of the error interface, taken at start-up.
extern const value::Type* errorType;

// Adds an entry; a second entry of the same name is a programming error.
void Register(engine::Function f);

// The shared named-template set the site's loader installs (an HTML set using FuncMap), or null.
engine::Set* localTemplates();
void SetLocalTemplates(std::shared_ptr<engine::Set> set);

}  // namespace folio::tpl
