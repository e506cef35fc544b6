/*
 * Joins lists and maps with Delimit and compares the HTML text it returns. Lists are joined in
 * element order, maps by their values in ascending key order. The map fixtures are therefore
 * mostly written out of key order, so that output in listing order would be noticed. Each map kind
 * is tried both with and without a separate last delimiter.
 */
#include "tpl/template/collections.h"
#include "tpl/template_test/collection_checks.h"
#include "tpl/template_test/collection_fixtures.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;
using value::Value;

void TestDelimit(check::T& t) {
  namespace types = value::types;
  const Value classes = Strings({"class1", "class2", "class3"});
  const Value ints = Ints({1, 2, 3, 4, 5});
  const Value si12345 =
      si({{"1", Int(10)}, {"2", Int(20)}, {"3", Int(30)}, {"4", Int(40)}, {"5", Int(50)}});
  // Key "1" holds 30 and key "3" holds 10, so key order gives 30--20--10--40--50, while listing
  // order would give 10--20--30--40--50.
  const Value si32145 =
      si({{"3", Int(10)}, {"2", Int(20)}, {"1", Int(30)}, {"4", Int(40)}, {"5", Int(50)}});
  const Value ss12345 = ss(
      {{"1", Str("10")}, {"2", Str("20")}, {"3", Str("30")}, {"4", Str("40")}, {"5", Str("50")}});
  const Value ss32145 = ss(
      {{"3", Str("10")}, {"2", Str("20")}, {"1", Str("30")}, {"4", Str("40")}, {"5", Str("50")}});
  // Text keys sort alphabetically, not by the number they spell: five, four, one, three, two,
  // which gives 50--40--10--30--20.
  const Value ssWords = ss({{"one", Str("10")},
                            {"two", Str("20")},
                            {"three", Str("30")},
                            {"four", Str("40")},
                            {"five", Str("50")}});
  const Value is12345 = is({{Int(1), Str("10")},
                            {Int(2), Str("20")},
                            {Int(3), Str("30")},
                            {Int(4), Str("40")},
                            {Int(5), Str("50")}});
  // Same shape as si32145 but with integer keys, so the keys have to be sorted as numbers of their
  // own kind.
  const Value is32145 = is({{Int(3), Str("10")},
                            {Int(2), Str("20")},
                            {Int(1), Str("30")},
                            {Int(4), Str("40")},
                            {Int(5), Str("50")}});
  // Floating-point keys sort from 1.3 up to 5.3, so the joined text starts with 30. This map is
  // used without a last delimiter and fs5 with one.
  const Value fs3 = fs({{Float64(3.3), Str("10")},
                        {Float64(2.3), Str("20")},
                        {Float64(1.3), Str("30")},
                        {Float64(4.3), Str("40")},
                        {Float64(5.3), Str("50")}});
  const Value fs5 = fs({{Float64(3.5), Str("10")},
                        {Float64(2.5), Str("20")},
                        {Float64(1.5), Str("30")},
                        {Float64(4.5), Str("40")},
                        {Float64(5.5), Str("50")}});
  const Value dd = Str("--"), dAnd = Str("--and--");

  struct Row {
    Value sequence, delimiter, last, expect;
  };
  // The last delimiter replaces the ordinary one before the final element: 1 to 5 with ", " and ",
  // and " gives "1, 2, 3, 4, and 5". A last delimiter equal to the ordinary one gives the same
  // text as none at all. The expectations are Html values, not strings, because the kind is
  // compared as well.
  const Row rows[] = {
      {classes, Str(" "), Nil(), Html("class1 class2 class3")},
      {ints, Str(","), Nil(), Html("1,2,3,4,5")},
      {ints, Str(", "), Nil(), Html("1, 2, 3, 4, 5")},
      {classes, Str(" "), Str(" and "), Html("class1 class2 and class3")},
      {ints, Str(","), Str(","), Html("1,2,3,4,5")},
      {ints, Str(", "), Str(", and "), Html("1, 2, 3, 4, and 5")},
      {si12345, dd, Nil(), Html("10--20--30--40--50")},
      {si32145, dd, Nil(), Html("30--20--10--40--50")},
      {ss12345, dd, Nil(), Html("10--20--30--40--50")},
      {ss32145, dd, Nil(), Html("30--20--10--40--50")},
      {ssWords, dd, Nil(), Html("50--40--10--30--20")},
      {is12345, dd, Nil(), Html("10--20--30--40--50")},
      {is32145, dd, Nil(), Html("30--20--10--40--50")},
      {fs3, dd, Nil(), Html("30--20--10--40--50")},
      {si12345, dd, dAnd, Html("10--20--30--40--and--50")},
      {si32145, dd, dAnd, Html("30--20--10--40--and--50")},
      {ss12345, dd, dAnd, Html("10--20--30--40--and--50")},
      {ss32145, dd, dAnd, Html("30--20--10--40--and--50")},
      {ssWords, dd, dAnd, Html("50--40--10--30--and--20")},
      {is12345, dd, dAnd, Html("10--20--30--40--and--50")},
      {is32145, dd, dAnd, Html("30--20--10--40--and--50")},
      {fs5, dd, dAnd, Html("30--20--10--40--and--50")},
  };
  int i = 0;
  for (const Row& r : rows) {
    // An absent last selects the call without the optional argument, so both ways of calling
    // Delimit are covered.
    Result<value::SafeHTML> got = r.last.valid() ? Delimit(r.sequence, r.delimiter, {r.last})
                                                 : Delimit(r.sequence, r.delimiter);
    if (!got.ok()) {
      t.Errorf("[%d] failed: %s", i, got.err);
      // The continue below skips the increment at the end of the loop, so the index moves on here;
      // otherwise later rows would be reported under the wrong number.
      ++i;
      continue;
    }
    // DeepEqual works on values, so the native result is wrapped first.
    Value result = value::ValueOf(got.value);
    if (!value::DeepEqual(result, r.expect)) {
      t.Errorf(
          "[%d] Delimit called on sequence: %v | delimiter: `%v` | last: `%v`, got %v but "
          "expected %v",
          i, r.sequence, r.delimiter, r.last, result, r.expect);
    }
    ++i;
  }
}

}  // namespace folio::tpl::checks
