// Fixture types of single check routines: Mid (a record holding a TstX, for TestWhere), ts (three
// fields of different kinds, for TestSort) and a holder of an interface-typed field (for
// TestEvaluateSubElem).
#pragma once

#include <string>

#include "tpl/template_test/fixtures.h"
#include "value/lit.h"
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

// The maps the delimit and sort tables are written with: map[string]int, map[string]string,
// map[int]string and map[float64]string.
using StrEntries = std::initializer_list<std::pair<std::string_view, value::Value>>;
using ValEntries = std::initializer_list<std::pair<value::Value, value::Value>>;
inline value::Value si(StrEntries e) { return value::lit::StrMap(value::types::Int(), e); }
inline value::Value ss(StrEntries e) { return value::lit::StrMap(value::types::String(), e); }
inline value::Value is(ValEntries e) {
  return value::lit::Map(value::types::Int(), value::types::String(), e);
}
inline value::Value fs(ValEntries e) {
  return value::lit::Map(value::types::Float64(), value::types::String(), e);
}

}  // namespace folio::tpl::checks
