/*
 * Supplies the longer TstX methods and registers TstX and tstNoStringer with the value model. The
 * registration sits in the initialiser of a function-local static, so it runs once however many
 * checks ask for it.
 */
#include "tpl/template_test/fixtures.h"

#include "value/bind.h"
#include "value/format.h"

namespace folio::tpl::checks {

value::Error TstX::MethodReturnErrorOnly() const { return value::Error("something error occured"); }

std::pair<std::string, value::Error> TstX::MethodReturnValueWithError() const {
  return {"", value::Error("something error occured")};
}

// A record with A "foo" and B "bar" gives "A: foo, B: bar", the text TestEvaluateSubElem expects.
std::string TstX::String() const { return value::Sprintf("A: %s, B: %s", A, B); }

void RegisterFixtures() {
  static const bool registered = [] {
    // The unexported members are registered too, so that a lookup has to refuse them by rule and
    // not merely fail to find them. TstRp goes through pointerMethod, which makes it reachable
    // from a reference only.
    value::Record<TstX>("tpl.TstX")
        .field("A", &TstX::A)
        .field("B", &TstX::B)
        .field("unexported", &TstX::unexported)
        .pointerMethod("TstRp", &TstX::TstRp)
        .method("TstRv", &TstX::TstRv)
        .method("unexportedMethod", &TstX::unexportedMethod)
        .method("MethodWithArg", &TstX::MethodWithArg)
        .method("MethodReturnNothing", &TstX::MethodReturnNothing)
        .method("MethodReturnErrorOnly", &TstX::MethodReturnErrorOnly)
        .method("MethodReturnTwoValues", &TstX::MethodReturnTwoValues)
        .method("MethodReturnValueWithError", &TstX::MethodReturnValueWithError)
        .method("String", &TstX::String)
        .build();
    // Registered without a String method, which is what makes chomp fail on it in TestApply.
    value::Record<tstNoStringer>("tpl.tstNoStringer").build();
    return true;
  }();
  (void)registered;
}

}  // namespace folio::tpl::checks
