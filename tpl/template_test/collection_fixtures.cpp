/*
 * Registers the record types that only some checks need, once per process through a function-local
 * static, and keeps the holder's type for tstInterfaceHolderType.
 */
#include "tpl/template_test/collection_fixtures.h"

#include "value/bind.h"

namespace folio::tpl::checks {

namespace {
// Null until RegisterCollectionFixtures has run, which is why the accessor calls it first.
const value::Type* holderType = nullptr;
}  // namespace

const value::Type* tstInterfaceHolderType() {
  RegisterCollectionFixtures();
  return holderType;
}

void RegisterCollectionFixtures() {
  static const bool registered = [] {
    // Mid has a TstX field, so TstX is registered ahead of it.
    RegisterFixtures();
    value::Record<Mid>("tpl.Mid").field("Tst", &Mid::Tst).build();
    value::Record<ts>("tpl.ts")
        .field("MyInt", &ts::MyInt)
        .field("MyFloat", &ts::MyFloat)
        .field("MyString", &ts::MyString)
        .build();
    // This record has no C++ struct behind it; it is described by field name and field type alone.
    holderType =
        value::RecordBuilder("tpl.tstInterfaceHolder").field("S", value::types::Stringer()).build();
    return true;
  }();
  (void)registered;
}

}  // namespace folio::tpl::checks
