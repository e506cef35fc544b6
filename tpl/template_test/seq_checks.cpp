/*
 * Runs First, In and Intersect over tables of dynamic values and reports every mismatch to the
 * given check::T. Rows are called in table order with a running index, so a message names the
 * failing row by its position. First and Intersect return a Result, so the error state is looked
 * at before the value is compared, while In gives a plain bool. The checks share no state and can
 * run in any order.
 */
#include "tpl/template/collections.h"
#include "tpl/template_test/checks.h"
#include "tpl/template_test/collection_checks.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;
using value::Value;

void TestFirst(check::T& t) {
  struct Row {
    // The count is a dynamic value so that rows can vary its type: Str("1") has to act as 1 and
    // give {100}, while "noint" has to fail. A count above the length, such as 100 for two items,
    // gives the whole sequence.
    Value count, sequence, expect;
  };
  const Row rows[] = {
      {Int(2), Strings({"a", "b", "c"}), Strings({"a", "b"})},
      {Int32(3), Strings({"a", "b"}), Strings({"a", "b"})},
      {Int64(2), Ints({100, 200, 300}), Ints({100, 200})},
      {Int(100), Ints({100, 200}), Ints({100, 200})},
      {Str("1"), Ints({100, 200, 300}), Ints({100})},
      {Int64(-1), Ints({100, 200, 300}), Bool(false)},
      {Str("noint"), Ints({100, 200, 300}), Bool(false)},
  };
  int i = 0;
  for (const Row& r : rows) {
    Result<Value> got = First(r.count, r.sequence);
    // The error marker Bool(false) is tested first, because a call that is meant to fail has no
    // value to compare.
    if (expectsError(r.expect)) {
      if (got.ok()) t.Errorf("[%d] First didn't return an expected error", i);
    } else if (!got.ok()) {
      t.Errorf("[%d] failed: %s", i, got.err);
    } else if (!value::DeepEqual(got.value, r.expect)) {
      t.Errorf("[%d] First %d items, got %v but expected %v", i, r.count, got.value, r.expect);
    }
    ++i;
  }
}

void TestIn(check::T& t) {
  struct Row {
    Value v1, v2;
    bool expect;
  };
  // Element types have to match, so Int(12) is not found beside the text "12". Floats are compared
  // without tolerance: 1.234568 does not match 1.234567. When the first value is a string, the
  // search is for a substring.
  const Row rows[] = {
      {Strings({"a", "b", "c"}), Str("b"), true},
      {Strings({"a", "b", "c"}), Str("d"), false},
      {Strings({"a", "12", "c"}), Int(12), false},
      {Ints({1, 2, 4}), Int(2), true},
      {Ints({1, 2, 4}), Int(3), false},
      {Floats({1.23, 2.45, 4.67}), Float64(1.23), true},
      {Floats({1.234567, 2.45, 4.67}), Float64(1.234568), false},
      {Str("this substring should be found"), Str("substring"), true},
      {Str("this substring should not be found"), Str("subseastring"), false},
  };
  int i = 0;
  for (const Row& r : rows) {
    bool got = In(r.v1, r.v2);
    if (got != r.expect) t.Errorf("[%d] Got %v but expected %v", i, got, r.expect);
    ++i;
  }
}

void TestIntersect(check::T& t) {
  struct Row {
    Value sequence1, sequence2, expect;
  };
  // An empty result is expected in the element type of the first list: {"1", "2"} with {1, 2}
  // gives empty strings, and the swapped row gives empty ints. A Nil on either side gives an empty
  // list of Any.
  const Value noStrings = Strings({});
  const Value noInts = Ints({});
  const Value noAnys = Anys({});
  const Row rows[] = {
      {Strings({"a", "b", "c"}), Strings({"a", "b"}), Strings({"a", "b"})},
      {Strings({"a", "b"}), Strings({"a", "b", "c"}), Strings({"a", "b"})},
      {Strings({"a", "b", "c"}), Strings({"d", "e"}), noStrings},
      {Strings({}), Strings({}), noStrings},
      {Strings({"a", "b"}), Nil(), noAnys},
      {Nil(), Strings({"a", "b"}), noAnys},
      {Nil(), Nil(), noAnys},
      {Strings({"1", "2"}), Ints({1, 2}), noStrings},
      {Ints({1, 2}), Strings({"1", "2"}), noInts},
      {Ints({1, 2, 4}), Ints({2, 4}), Ints({2, 4})},
      {Ints({2, 4}), Ints({1, 2, 4}), Ints({2, 4})},
      {Ints({1, 2, 4}), Ints({3, 6}), noInts},
      {Floats({2.2, 4.4}), Floats({1.1, 2.2, 4.4}), Floats({2.2, 4.4})},
  };
  int i = 0;
  for (const Row& r : rows) {
    Result<Value> got = Intersect(r.sequence1, r.sequence2);
    if (!got.ok()) {
      t.Errorf("[%d] failed: %s", i, got.err);
    } else if (!value::DeepEqual(got.value, r.expect)) {
      t.Errorf("[%d] Got %v but expected %v", i, got.value, r.expect);
    }
    ++i;
  }

  // Unlike Nil, which the rows accept as an empty side, a plain string in either position has to
  // give an error.
  const Value notList = Str("not an array or slice");
  const Value list = Strings({"a"});
  if (Intersect(notList, list).ok()) t.Error("Excpected error for non array as first arg");
  if (Intersect(list, notList).ok()) t.Error("Excpected error for non array as second arg");
}

}  // namespace folio::tpl::checks
