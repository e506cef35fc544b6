// Command-line flags as a source: a bound flag given on the command line outranks everything; one
// not given contributes its value at binding time as a default.
#include "config/registry.h"
#include "convert/convert.h"
#include "text/case.h"
#include "value/format.h"

namespace folio::config {

Error Registry::BindFlag(std::string_view key, std::shared_ptr<const FlagSource> flag) {
  if (!flag) return Error("flag for " + value::Quote(key) + " is nil");
  const std::string type = flag->ValueType();
  const Value text = Value::MakeString(flag->ValueString());
  flags_[text::Lower(key)] = std::move(flag);
  if (type == "int" || type == "int8" || type == "int16" || type == "int32" || type == "int64") {
    SetDefault(key, Value::MakeInt(value::types::Int(), convert::ToInt(text)));
  } else if (type == "bool") {
    SetDefault(key, Value::MakeBool(convert::ToBool(text)));
  } else {
    SetDefault(key, text);
  }
  return {};
}

}  // namespace folio::config
