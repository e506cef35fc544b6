// Fixture types of single check routines: Mid (a record holding a TstX, for TestWhere), ts (three
// fields of different kinds, for TestSort) and a holder of an interface-typed field (for
// TestEvaluateSubElem).
#pragma once

#include <string>

#include "tpl/template_test/fixtures.h"
#include "value/value.h"

namespace folio::tpl::checks {

struct Mid {
  TstX Tst;
};

struct ts {
  long long MyInt = 0;
  double MyFloat = 0;
  std::string MyString;
};

// "tpl.tstInterfaceHolder": one exported field S of the one-method String interface.
const value::Type* tstInterfaceHolderType();

// Registers TstX and tstNoStringer (RegisterFixtures), then Mid, ts and the holder. Later calls
// do nothing.
void RegisterCollectionFixtures();

}  // namespace folio::tpl::checks
