/*
 * Checks Gt on pairs of numbers, strings and lists, where the left side must win only when it is
 * strictly greater.
 */
#include "tpl/template/compare.h"
#include "tpl/template_test/checks.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;

void TestGt(check::T& t) {
  struct Row {
    value::Value left, right;
    bool leftShouldWin;
  };
  // Equal operands expect false. The string "5" beats the longer "0001", so strings are not ranked
  // by length. Lists are: {100, 99} loses to {1, 2, 3, 4} with two elements against four, although
  // its numbers are larger.
  const Row rows[] = {
      {Int(5), Int(8), false},
      {Int(8), Int(5), true},
      {Int(5), Int(5), false},
      {Int(-2), Int(1), false},
      {Int(2), Int(-5), true},
      {Float64(0.0), Float64(1.23), false},
      {Float64(1.23), Float64(0.0), true},
      {Str("8"), Str("5"), true},
      {Str("5"), Str("0001"), true},
      {Ints({100, 99}), Ints({1, 2, 3, 4}), false},
  };
  int i = 0;
  for (const Row& r : rows) {
    bool leftWon = Gt(r.left, r.right);
    if (leftWon != r.leftShouldWin) {
      const char* reason = leftWon ? "expected right to be bigger, but left was"
                                   : "expected left to be bigger, but right was";
      t.Errorf("[%d] %v compared to %v: %s", i, r.left, r.right, reason);
    }
    ++i;
  }
}

}  // namespace folio::tpl::checks
