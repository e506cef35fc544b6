// The check routines of the template-function library, one per function family, named Test
// followed by the function they check. Each runs every row of its table and records one failure
// line per mismatch.
#pragma once

#include "check/check.h"
#include "value/value.h"

namespace folio::tpl::checks {

// In the check tables an expectation of the Bool false marks a row that must fail.
inline bool expectsError(const value::Value& expect) {
  return expect.kind() == value::Kind::Bool && !expect.asBool();
}

void TestGt(check::T& t);
void TestDoArithmetic(check::T& t);
void TestMod(check::T& t);
void TestModBool(check::T& t);
void TestMarkdownify(check::T& t);

}  // namespace folio::tpl::checks
