/*
 * Looks up members by name with evaluateSubElem on records, a reference, a string-keyed map and an
 * interface-typed field, and checks which names resolve and which must be refused. Successful rows
 * all yield strings, which leaves Bool false free as the failure marker.
 */
#include "tpl/template/collections.h"
#include "tpl/template_test/checks.h"
#include "tpl/template_test/collection_checks.h"
#include "tpl/template_test/collection_fixtures.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;
using value::Value;

void TestEvaluateSubElem(check::T& t) {
  // Rec(tstx) below needs TstX registered, and this call does that as well.
  RegisterCollectionFixtures();
  const TstX tstx{"foo", "bar", ""};
  const Value holder = Value(Rec(tstx));
  // Puts the record into field S of the holder and reads the field back through a reference, so
  // that String is looked up on an interface-typed value and not directly on a TstX.
  const Value interfaceValue =
      Ref(value::MakeRecord(tstInterfaceHolderType(), std::span<const Value>(&holder, 1)))
          .elem()
          .field(0);
  const Value err = Bool(false);
  struct Row {
    Value value;
    const char* key;
    Value expect;
  };
  // TstRp is asked of a reference because it is registered there only. Methods that take an
  // argument, return nothing, or return an error or a pair must fail. So must a nil reference, the
  // unknown name "C", and the key "1" on an integer-keyed map or a list.
  const Row rows[] = {
      {Rec(tstx), "A", Str("foo")},
      {RecRef(tstx), "TstRp", Str("rfoo")},
      {Rec(tstx), "TstRv", Str("rbar")},
      {StrMap(value::types::String(), {{"key1", Str("foo")}, {"key2", Str("bar")}}), "key1",
       Str("foo")},
      {interfaceValue, "String", Str("A: foo, B: bar")},
      {Nil(), "foo", err},
      {Rec(tstx), "unexported", err},
      {Rec(tstx), "unexportedMethod", err},
      {Rec(tstx), "MethodWithArg", err},
      {Rec(tstx), "MethodReturnNothing", err},
      {Rec(tstx), "MethodReturnErrorOnly", err},
      {Rec(tstx), "MethodReturnTwoValues", err},
      {Rec(tstx), "MethodReturnValueWithError", err},
      {NilRef(Rec(tstx).type()), "A", err},
      {Rec(tstx), "C", err},
      {Map(value::types::Int(), value::types::String(),
           {{Int(1), Str("foo")}, {Int(2), Str("bar")}}),
       "1", err},
      {Strings({"foo", "bar"}), "1", err},
  };
  int i = 0;
  for (const Row& r : rows) {
    Result<Value> got = evaluateSubElem(r.value, r.key);
    if (expectsError(r.expect)) {
      if (got.ok()) t.Errorf("[%d] evaluateSubElem didn't return an expected error", i);
    } else if (!got.ok()) {
      t.Errorf("[%d] failed: %s", i, got.err);
    } else {
      // The result may still be wrapped in an interface, so its dynamic value is taken. The kind
      // is tested before asString reads it, and the text is wrapped again for the comparison.
      Value s = got.value.dynamic();
      if (s.kind() != value::Kind::String || !value::DeepEqual(Str(s.asString()), r.expect)) {
        t.Errorf("[%d] evaluateSubElem with %v got %v but expected %v", i, r.key, got.value,
                 r.expect);
      }
    }
    ++i;
  }
}

}  // namespace folio::tpl::checks
