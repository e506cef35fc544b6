// Fixture records the check routines hand to the library: TstX exercises every rule of member
// lookup (exported and unexported fields, methods that qualify and methods that do not, a method
// reachable through a reference only, a String method); tstNoStringer has no string form.
#pragma once

#include <string>
#include <utility>

#include "value/value.h"

namespace folio::tpl::checks {

struct TstX {
  std::string A;
  std::string B;
  std::string unexported;

  // Registered on the reference only.
  std::string TstRp() const { return "r" + A; }
  std::string TstRv() const { return "r" + B; }
  std::string unexportedMethod() const { return unexported; }
  std::string MethodWithArg(std::string s) const { return s; }
  void MethodReturnNothing() const {}
  value::Error MethodReturnErrorOnly() const;
  std::pair<std::string, std::string> MethodReturnTwoValues() const { return {"foo", "bar"}; }
  std::pair<std::string, value::Error> MethodReturnValueWithError() const;
  std::string String() const;
};

struct tstNoStringer {};

// Registers "tpl.TstX" and "tpl.tstNoStringer" with the value model. Must run before any routine
// uses them; later calls do nothing.
void RegisterFixtures();

}  // namespace folio::tpl::checks
