// The check routines of the sequence, lookup, sorting and text functions.
#pragma once

#include "check/check.h"

namespace folio::tpl::checks {

void TestFirst(check::T& t);
void TestIn(check::T& t);
void TestIntersect(check::T& t);
void TestEvaluateSubElem(check::T& t);
void TestCheckCondition(check::T& t);
void TestWhere(check::T& t);
void TestDelimit(check::T& t);
void TestSort(check::T& t);
void TestReturnWhenSet(check::T& t);
void TestApply(check::T& t);
void TestChomp(check::T& t);
void TestReplace(check::T& t);
void TestTrim(check::T& t);

}  // namespace folio::tpl::checks
