/*
 * Checks the order in which Sort returns the elements of lists and maps. The fixture types are
 * registered first, then the input and expected values are built once and shared between the rows.
 * Each row calls Sort either with the sequence alone or with a field and a direction, and an error
 * is reported before any comparison, because no row here expects a failure.
 */
#include "tpl/template/collections.h"
#include "tpl/template_test/collection_checks.h"
#include "tpl/template_test/collection_fixtures.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;
using value::Value;

void TestSort(check::T& t) {
  // Convert<T>::type() throws std::logic_error for a record type that is not registered, so this
  // comes before the first record value is built.
  RegisterCollectionFixtures();
  namespace types = value::types;
  const Value ten = Rec(ts{10, 10.5, "ten"}), twenty = Rec(ts{20, 20.5, "twenty"}),
              thirty = Rec(ts{30, 30.5, "thirty"}), forty = Rec(ts{40, 40.5, "forty"}),
              fifty = Rec(ts{50, 50.5, "fifty"});
  // Taking the element type from one of the records keeps the map's declared type in step with the
  // values it holds.
  const Value tsMap =
      StrMap(ten.type(), {{"1", ten}, {"2", twenty}, {"3", thirty}, {"4", forty}, {"5", fifty}});
  const Value map12345 =
      si({{"1", Int(10)}, {"2", Int(20)}, {"3", Int(30)}, {"4", Int(40)}, {"5", Int(50)}});
  // The keys "3", "2", "1" hold 10, 20, 30, so key order gives 30, 20, 10, 40, 50 and value order
  // gives 10 to 50. With map12345 both orders are the same and could not be told apart.
  const Value map32145 =
      si({{"3", Int(10)}, {"2", Int(20)}, {"1", Int(30)}, {"4", Int(40)}, {"5", Int(50)}});
  // The expected lists hold Any elements even where the input is a typed list or map, so a result
  // that kept the input's element type would be a different kind of list.
  const Value ints1to5 = Anys({Int(10), Int(20), Int(30), Int(40), Int(50)});
  const Value strs1to5 = Anys({Str("10"), Str("20"), Str("30"), Str("40"), Str("50")});
  const Value strs32145 = Anys({Str("30"), Str("20"), Str("10"), Str("40"), Str("50")});
  const Value classes = Anys({Str("class1"), Str("class2"), Str("class3")});
  const Value classesDesc = Anys({Str("class3"), Str("class2"), Str("class1")});

  struct Row {
    Value sequence, sortByField;
    // Passed on only when sortByField is valid; the rows with Nil() carry "asc" as a filler that
    // Sort never receives.
    const char* sortAsc;
    Value expect;
  };
  // Without a field, maps are ordered by key and string keys compare as text: five, four, one,
  // three, two gives 50, 40, 10, 30, 20. The field "value" orders by the element itself, and any
  // other name is a field of the record elements, so "MyString" puts fifty before forty and ten.
  const Row rows[] = {
      {Strings({"class1", "class2", "class3"}), Nil(), "asc", classes},
      {Strings({"class3", "class1", "class2"}), Nil(), "asc", classes},
      {Ints({1, 2, 3, 4, 5}), Nil(), "asc", Anys({Int(1), Int(2), Int(3), Int(4), Int(5)})},
      {Ints({5, 4, 3, 1, 2}), Nil(), "asc", Anys({Int(1), Int(2), Int(3), Int(4), Int(5)})},
      {map12345, Nil(), "asc", ints1to5},
      {map32145, Nil(), "asc", Anys({Int(30), Int(20), Int(10), Int(40), Int(50)})},
      {ss({{"1", Str("10")},
           {"2", Str("20")},
           {"3", Str("30")},
           {"4", Str("40")},
           {"5", Str("50")}}),
       Nil(), "asc", strs1to5},
      {ss({{"3", Str("10")},
           {"2", Str("20")},
           {"1", Str("30")},
           {"4", Str("40")},
           {"5", Str("50")}}),
       Nil(), "asc", strs32145},
      {ss({{"one", Str("10")},
           {"two", Str("20")},
           {"three", Str("30")},
           {"four", Str("40")},
           {"five", Str("50")}}),
       Nil(), "asc", Anys({Str("50"), Str("40"), Str("10"), Str("30"), Str("20")})},
      {is({{Int(1), Str("10")},
           {Int(2), Str("20")},
           {Int(3), Str("30")},
           {Int(4), Str("40")},
           {Int(5), Str("50")}}),
       Nil(), "asc", strs1to5},
      {is({{Int(3), Str("10")},
           {Int(2), Str("20")},
           {Int(1), Str("30")},
           {Int(4), Str("40")},
           {Int(5), Str("50")}}),
       Nil(), "asc", strs32145},
      {fs({{Float64(3.3), Str("10")},
           {Float64(2.3), Str("20")},
           {Float64(1.3), Str("30")},
           {Float64(4.3), Str("40")},
           {Float64(5.3), Str("50")}}),
       Nil(), "asc", strs32145},
      {map12345, Str("value"), "asc", ints1to5},
      {map32145, Str("value"), "asc", ints1to5},
      {tsMap, Str("MyInt"), "asc", Anys({ten, twenty, thirty, forty, fifty})},
      {tsMap, Str("MyFloat"), "asc", Anys({ten, twenty, thirty, forty, fifty})},
      {tsMap, Str("MyString"), "asc", Anys({fifty, forty, ten, thirty, twenty})},
      {Strings({"class1", "class2", "class3"}), Str("value"), "desc", classesDesc},
      {Strings({"class3", "class1", "class2"}), Str("value"), "desc", classesDesc},
  };
  int i = 0;
  for (const Row& r : rows) {
    // A row without a field uses the call with no further arguments, which checks the default
    // order as well.
    Result<Value> got = r.sortByField.valid() ? Sort(r.sequence, {r.sortByField, Str(r.sortAsc)})
                                              : Sort(r.sequence);
    if (!got.ok()) {
      t.Errorf("[%d] failed: %s", i, got.err);
    } else if (!value::DeepEqual(got.value, r.expect)) {
      t.Errorf("[%d] Sort called on sequence: %v | sortByField: `%v` | got %v but expected %v", i,
               r.sequence, r.sortByField, got.value, r.expect);
    }
    ++i;
  }
}

}  // namespace folio::tpl::checks
