// The bool and string kinds, and the kind tests the flag set needs.
#include <string>

#include "flags/value.h"
#include "value/format.h"

namespace folio::flags {

namespace detail {

// The text is quoted by %q in both messages; the number readers share this function with SetBool.
Error ReadError(std::string_view text, bool outOfRange) {
  return Error(value::Sprintf(
      outOfRange ? "parsing %q: value out of range" : "parsing %q: invalid syntax", text));
}

Error SetBool(std::string_view text, bool& var) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  // Stored up front, so malformed text leaves false and the second loop only has to accept the
  // spelling. Matching is exact: "tRUE" is an error.
  var = false;
  for (std::string_view t : kTrue) {
    if (text == t) {
      var = true;
      return {};
    }
  }
  for (std::string_view f : kFalse) {
    if (text == f) return {};
  }
  return ReadError(text, false);
}

std::string BoolText(const bool& var) { return var ? "true" : "false"; }

Error SetString(std::string_view text, std::string& var) {
  var = text;
  return {};
}

std::string StringText(const std::string& var) { return var; }

}  // namespace detail

// Tests the type of the bound variable, not the name from Type(). A value class that keeps the
// default variableOf is therefore not a bool, and its flag needs an argument.
bool IsBoolKind(const FlagValue& v) { return v.as<bool>() != nullptr; }
bool IsStringKind(const FlagValue& v) { return v.as<std::string>() != nullptr; }

}  // namespace folio::flags
