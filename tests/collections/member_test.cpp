/*
 * Pins down how evaluateSubElem resolves a name on a value, be it a method, a field, a field of an
 * embedded record or a map key, and the exact text of each refusal. There are three outcomes: a
 * value without an error, an error without a value, and neither, for a string-keyed map that lacks
 * the entry. The fixture types are registered once for the suite, before the first test builds a
 * record from them.
 */
#include <gtest/gtest.h>

#include "tests/collections/helpers.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using checks::TstX;
using testing::errText;
using value::Value;
namespace types = value::types;

class CollMember : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::startLibrary(); }
  // A holds "foo" and B holds "bar"; Rec passes the record by value and RecRef by reference. Each
  // test gets its own copy, because gtest constructs a new fixture object for it.
  TstX x{"foo", "bar", ""};
};

TEST_F(CollMember, RefusalsNameTheMemberAndTheTypePassedIn) {
  // MakeRecord takes the fields as a span, so the single field needs a named value whose address
  // can be passed.
  const Value tstxValue = Rec(x);
  // Reaches the field through the record, so the value keeps the interface type the field declares
  // instead of turning into the TstX inside it. The last row depends on this: it expects
  // fmt.Stringer in the message, and A is not found although the held TstX has it.
  const Value slot = Ref(value::MakeRecord(checks::tstInterfaceHolderType(),
                                           std::span<const Value>(&tstxValue, 1)))
                         .elem()
                         .field(0);
  struct Case {
    Value obj;
    const char* name;
    const char* want;
  };
  // Messages give the type as passed in, so the missing C is reported on tpl.TstX for a record and
  // on *tpl.TstX for a reference to it. The map rows fail on the key type and not on absence: the
  // name is text, so "1" does not find the integer key 1, and even a map keyed by HTML text
  // refuses "a".
  const Case cases[] = {
      {Nil(), "A", "can't evaluate an invalid value"},
      {Rec(x), "unexportedMethod", "unexportedMethod is an unexported method of type tpl.TstX"},
      {Rec(x), "MethodWithArg",
       "MethodWithArg is a method of type tpl.TstX but doesn't satisfy requirements"},
      {Rec(x), "MethodReturnTwoValues",
       "MethodReturnTwoValues is a method of type tpl.TstX but doesn't satisfy requirements"},
      {Rec(x), "MethodReturnValueWithError",
       "error at calling a method MethodReturnValueWithError of type tpl.TstX: something error "
       "occured"},
      {NilRef(Rec(x).type()), "A",
       "can't evaluate a nil pointer of type *tpl.TstX by a struct field or map key name A"},
      {Rec(x), "C", "C isn't a field of struct type tpl.TstX"},
      {RecRef(x), "C", "C isn't a field of struct type *tpl.TstX"},
      {Rec(x), "unexported", "unexported is an unexported field of struct type tpl.TstX"},
      // The reference-only method is not seen on a record passed by value.
      {Rec(x), "TstRp", "TstRp isn't a field of struct type tpl.TstX"},
      {Map(types::Int(), types::String(), {{Int(1), Str("foo")}}), "1",
       "1 isn't a key of map type map[int]string"},
      {Map(types::SafeHTML(), types::String(), {}), "a",
       "a isn't a key of map type map[template.HTML]string"},
      {Strings({"foo"}), "1",
       "1 is neither a struct field, a method nor a map element of type []string"},
      // An interface slot declaring methods is not followed past them.
      {slot, "A", "A is neither a struct field, a method nor a map element of type fmt.Stringer"},
  };
  for (const Case& c : cases) {
    Result<Value> r = evaluateSubElem(c.obj, c.name);
    EXPECT_EQ(errText(r), c.want) << c.name;
    // A refusal must leave the value invalid too, so that nothing half resolved reaches a caller.
    EXPECT_FALSE(r.value.valid());
  }
}

TEST_F(CollMember, FoundMembers) {
  struct Case {
    Value obj;
    const char* name;
    Value want;
  };
  // TstRp resolves here because the record comes by reference; the refusals above show the same
  // name failing on a record by value. The third row goes through two references to reach its
  // method.
  const Case cases[] = {
      {RecRef(x), "A", Str("foo")},
      {RecRef(x), "TstRp", Str("rfoo")},
      {Ref(RecRef(x)), "TstRv", Str("rbar")},
      {StrMap(types::Any(), {{"x", Int(1)}}), "x", Int(1)},
      {Map(types::Any(), types::Int(), {{Str("a"), Int(7)}}), "a", Int(7)},
  };
  for (const Case& c : cases) {
    Result<Value> r = evaluateSubElem(c.obj, c.name);
    ASSERT_TRUE(r.ok()) << errText(r);
    // The entry of a map with interface values is compared by what the slot holds, hence the call
    // to dynamic().
    EXPECT_TRUE(value::DeepEqual(r.value.dynamic(), c.want)) << c.name;
  }
  // A map without the entry gives nothing, and no error.
  Result<Value> missing = evaluateSubElem(StrMap(types::Any(), {}), "x");
  // Success does not promise a value: callers have to test valid() as well before they use it.
  EXPECT_TRUE(missing.ok());
  EXPECT_FALSE(missing.value.valid());
}

TEST_F(CollMember, MethodOnNilReferenceIsAnErrorNotACrash) {
  // The method is found from the type of the nil reference, so the refusal names the method.
  // Asking the same value for field A gives the nil pointer text instead.
  Result<Value> r = evaluateSubElem(NilRef(Rec(x).type()), "TstRv");
  EXPECT_EQ(errText(r), "can't call method TstRv of type *tpl.TstX on a nil value");
}

TEST_F(CollMember, PromotedFieldsAndNilEmbeddedReferences) {
  // The flag on the TstX field marks it as embedded, which is what lets its fields be found by
  // name on the outer record.
  static const value::Type* byValue = value::RecordBuilder("tpl.tstEmbedsValue")
                                          .field("TstX", Rec(x).type(), true)
                                          .field("C", types::String())
                                          .build();
  static const value::Type* byRef = value::RecordBuilder("tpl.tstEmbedsRef")
                                        .field("TstX", value::PtrTo(Rec(x).type()), true)
                                        .build();
  // The values stand in the order in which the builder declared the fields: TstX first, then C.
  const Value withValue[] = {Rec(x), Str("c")};
  // B is declared by TstX alone, so finding "bar" proves that the lookup went into the embedded
  // record.
  Result<Value> b = evaluateSubElem(value::MakeRecord(byValue, withValue), "B");
  ASSERT_TRUE(b.ok()) << errText(b);
  EXPECT_EQ(b.value.asString(), "bar");

  // A is only reachable through the nil embedded reference. The lookup has to stop there with an
  // error, and the message names the outer record type, not *tpl.TstX.
  const Value nilEmbedded[] = {NilRef(Rec(x).type())};
  EXPECT_EQ(errText(evaluateSubElem(value::MakeRecord(byRef, nilEmbedded), "A")),
            "can't evaluate a nil pointer of type tpl.tstEmbedsRef by a struct field or map key "
            "name A");
}

}  // namespace
}  // namespace folio::tpl
