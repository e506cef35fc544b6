/*
 * Checks checkCondition, which applies an operator given as text to a value and a match. The table
 * separates three outcomes: the condition holds, it does not hold, or the operator is unknown and
 * the call fails.
 */
#include "tpl/template/collections.h"
#include "tpl/template_test/collection_checks.h"
#include "tpl/template_test/fixtures.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;
using value::Value;

void TestCheckCondition(check::T& t) {
  RegisterFixtures();
  // Result and error are kept apart because false is an ordinary answer here, so it cannot also
  // mark a failing row.
  struct Expect {
    bool result;
    bool isError;
  };
  struct Row {
    Value value, match;
    const char* op;
    Expect expect;
  };
  // A nil reference that still has a type, unlike Nil(), which is absent altogether; both must
  // compare as false.
  const Value nilTstX = NilRef(Rec(TstX{}).type());
  // An empty operator means equality. With "in", a list match is searched for an equal element,
  // while a string match is searched for a substring, so "foo" is in "bar-foo-baz". Operands that
  // cannot be compared, such as a string with a map or with a list of Ints, give false without an
  // error, and so does "in" on an empty list. Only the unknown operator "op" must fail.
  const Row rows[] = {
      {Int(123), Int(123), "", {true, false}},
      {Str("foo"), Str("foo"), "", {true, false}},
      {Int(123), Int(456), "!=", {true, false}},
      {Str("foo"), Str("bar"), "!=", {true, false}},
      {Int(456), Int(123), ">=", {true, false}},
      {Str("foo"), Str("bar"), ">=", {true, false}},
      {Int(456), Int(123), ">", {true, false}},
      {Str("foo"), Str("bar"), ">", {true, false}},
      {Int(123), Int(456), "<=", {true, false}},
      {Str("bar"), Str("foo"), "<=", {true, false}},
      {Int(123), Int(456), "<", {true, false}},
      {Str("bar"), Str("foo"), "<", {true, false}},
      {Int(123), Ints({123, 45, 678}), "in", {true, false}},
      {Str("foo"), Strings({"foo", "bar", "baz"}), "in", {true, false}},
      {Int(123), Ints({45, 678}), "not in", {true, false}},
      {Str("foo"), Strings({"bar", "baz"}), "not in", {true, false}},
      {Str("foo"), Str("bar-foo-baz"), "in", {true, false}},
      {Str("foo"), Str("bar--baz"), "not in", {true, false}},
      {Nil(), Str("foo"), "", {false, false}},
      {Str("foo"), Nil(), "", {false, false}},
      {nilTstX, Str("foo"), "", {false, false}},
      {Str("foo"), nilTstX, "", {false, false}},
      {Str("foo"), Map(value::types::Int(), value::types::String(), {}), "", {false, false}},
      {Str("foo"), Ints({1, 2}), "", {false, false}},
      {Int(123), Ints({}), "in", {false, false}},
      {Int(123), Int(123), "op", {false, true}},
  };
  int i = 0;
  for (const Row& r : rows) {
    Result<bool> got = checkCondition(r.value, r.match, r.op);
    if (r.expect.isError) {
      if (got.ok()) t.Errorf("[%d] checkCondition didn't return an expected error", i);
    } else if (!got.ok()) {
      t.Errorf("[%d] failed: %s", i, got.err);
    } else if (got.value != r.expect.result) {
      t.Errorf("[%d] check condition %v %s %v, got %v but expected %v", i, r.value, r.op, r.match,
               got.value, r.expect.result);
    }
    ++i;
  }
}

}  // namespace folio::tpl::checks
