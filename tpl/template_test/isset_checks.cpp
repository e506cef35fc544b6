/*
 * Looks up an index or key with ReturnWhenSet in lists and maps of several element kinds. The
 * function returns a bare value with no error beside it, so data it cannot deliver shows up as an
 * empty string.
 */
#include "tpl/template/collections.h"
#include "tpl/template_test/collection_checks.h"
#include "tpl/template_test/fixtures.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;
using value::Value;

void TestReturnWhenSet(check::T& t) {
  RegisterFixtures();
  namespace types = value::types;
  auto tx = [](const char* a, const char* b) { return Rec(TstX{a, b, ""}); };
  // The list and map literals need their element type, which is taken here from a throwaway
  // record; TstX must be registered by then.
  const value::Type* tstX = tx("", "").type();
  struct Row {
    Value data, key, expect;
  };
  // Indexes start at zero, so index 1 of {1, 2, 3} is 2. Numbers come back in the widest kind: Int
  // as Int64, Uint as Uint64. Record elements give an empty string even though the index or key
  // exists, and so does a nil reference.
  const Row rows[] = {
      {Ints({1, 2, 3}), Int(1), Int64(2)},
      {List(types::Uint(), {Uint(1), Uint(2), Uint(3)}), Int(1), Uint64(2)},
      {Floats({1.1, 2.2, 3.3}), Int(1), Float64(2.2)},
      {Strings({"foo", "bar", "baz"}), Int(1), Str("bar")},
      {List(tstX, {tx("a", "b"), tx("c", "d"), tx("e", "f")}), Int(1), Str("")},
      {StrMap(types::Int(), {{"foo", Int(1)}, {"bar", Int(2)}, {"baz", Int(3)}}), Str("bar"),
       Int64(2)},
      {StrMap(types::Uint(), {{"foo", Uint(1)}, {"bar", Uint(2)}, {"baz", Uint(3)}}), Str("bar"),
       Uint64(2)},
      {StrMap(types::Float64(),
              {{"foo", Float64(1.1)}, {"bar", Float64(2.2)}, {"baz", Float64(3.3)}}),
       Str("bar"), Float64(2.2)},
      {StrMap(types::String(), {{"foo", Str("FOO")}, {"bar", Str("BAR")}, {"baz", Str("BAZ")}}),
       Str("bar"), Str("BAR")},
      {StrMap(tstX, {{"foo", tx("a", "b")}, {"bar", tx("c", "d")}, {"baz", tx("e", "f")}}),
       Str("bar"), Str("")},
      {NilRef(value::SliceOf(types::String())), Str("bar"), Str("")},
  };
  // An absent value is named by a fixed text and not asked for its type.
  auto typeName = [](const Value& v) {
    return v.valid() ? v.type()->name() : std::string("<nil>");
  };
  int i = 0;
  for (const Row& r : rows) {
    Value got = ReturnWhenSet(r.data, r.key);
    if (!value::DeepEqual(got, r.expect)) {
      t.Errorf("[%d] ReturnWhenSet got %v (type %v) but expected %v (type %v)", i, got,
               typeName(got), r.expect, typeName(r.expect));
    }
    ++i;
  }
}

}  // namespace folio::tpl::checks
