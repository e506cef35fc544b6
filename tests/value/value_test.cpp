/*
 * Exercises the runtime value model: types that are interned and compared by address, records
 * bound from C++ structs, and values that are built, indexed, stored, compared and called.
 * pointType and outerType register the shared records once, and kRegistered calls both during
 * static initialization, so a test that builds a Point or Outer needs no other test to have run.
 * DeepEqual checks content, while storageId tells shared storage from a copy. Tests that need
 * other records register them under names of their own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "value/bytes.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::value {
namespace {

using namespace lit;

// Name is bound on the record and Ptr on the reference only, so the two method sets differ in
// size. The lower-case label is registered like X but counts as not exported.
struct Point {
  long long X = 0;
  std::string label;
  std::string Name() const { return std::string("p").append(std::to_string(X)); }
  std::string Ptr() const { return "ref" + label; }
};

struct Outer {
  Point P;
  std::string Title;
};

// The function-local static registers the record on the first call only; later calls return the
// same pointer, which the tests compare by identity.
const Type* pointType() {
  static const Type* t = Record<Point>("test.Point")
                             .field("X", &Point::X)
                             .field("label", &Point::label)
                             .method("Name", &Point::Name)
                             .pointerMethod("Ptr", &Point::Ptr)
                             .build();
  return t;
}

const Type* outerType() {
  // Point must be registered before Outer, because a field whose C++ type is still unregistered is
  // refused when the record is bound.
  pointType();
  static const Type* t = Record<Outer>("test.Outer")
                             .field("P", &Outer::P, /*embedded=*/true)
                             .field("Title", &Outer::Title)
                             .build();
  return t;
}

// Registered before any test runs, whichever tests a run selects.
const Type* const kRegistered[] = {pointType(), outerType()};

TEST(ValueTypes, InternedWithPrintedNames) {
  // Two separate calls must give one Type object, so comparing addresses is enough to compare
  // types.
  EXPECT_EQ(SliceOf(types::String()), SliceOf(types::String()));
  EXPECT_EQ(SliceOf(types::String())->name(), "[]string");
  EXPECT_EQ(MapOf(types::String(), types::Int())->name(), "map[string]int");
  EXPECT_EQ(SliceOf(types::Any())->name(), "[]interface {}");
  EXPECT_EQ(ArrayOf(4, types::Int())->name(), "[4]int");
  EXPECT_EQ(PtrTo(pointType())->name(), "*test.Point");
  EXPECT_EQ(PtrTo(pointType()), PtrTo(pointType()));
  // SafeHTML has the kind of a string but is a type of its own, so kind alone cannot tell the two
  // apart.
  EXPECT_NE(types::SafeHTML(), types::String());
  EXPECT_EQ(types::SafeHTML()->kind(), Kind::String);
  EXPECT_EQ(types::ErrorString()->name(), "*errors.errorString");
}

TEST(ValueTypes, MethodSetsOfRecordAndReference) {
  const Type* t = pointType();
  EXPECT_EQ(t->numMethods(), 1u);
  EXPECT_NE(t->methodByName("Name"), nullptr);
  EXPECT_EQ(t->methodByName("Ptr"), nullptr);
  // The reference's set holds the record's Name as well as its own Ptr, hence 2 against 1.
  EXPECT_EQ(PtrTo(t)->numMethods(), 2u);
  EXPECT_NE(PtrTo(t)->methodByName("Ptr"), nullptr);
  EXPECT_TRUE(types::ErrorString()->isError());
  EXPECT_TRUE(types::ErrorString()->assignableTo(types::Error()));
  EXPECT_FALSE(t->assignableTo(types::Error()));
  EXPECT_TRUE(t->assignableTo(types::Any()));
}

// Registered three times under different names and bindings, so what differs between those types
// comes from the registration and not from the struct.
struct Texts {
  std::string text;
  std::string String() const { return "s"; }
  std::string Error() const { return "e"; }
  int Count() const { return 1; }
};

TEST(ValueTypes, TextMethodAndTrustFacts) {
  // The facts kept on a type agree with the method sets they summarise, the reference's too.
  static const Type* byValue = Record<Texts>("test.TextsByValue")
                                   .method("String", &Texts::String)
                                   .pointerMethod("Error", &Texts::Error)
                                   .build();
  // String is bound to Count, which returns int: the name fits but the signature does not, so the
  // type must not count as a Stringer.
  static const Type* wrongSig =
      Record<Texts>("test.TextsWrongSig").method("String", &Texts::Count).build();
  // Methods on the reference only: the record's own method set is empty.
  static const Type* refOnly =
      Record<Texts>("test.TextsRefOnly").pointerMethod("Count", &Texts::Count).build();
  // Besides records, the list holds built-in types, interfaces and containers of a record.
  // PtrTo(refOnly) is itself a reference, so the loop also asks about a reference to a reference.
  const Type* all[] = {byValue,
                       wrongSig,
                       pointType(),
                       types::String(),
                       types::SafeHTML(),
                       types::ErrorString(),
                       types::Stringer(),
                       types::Error(),
                       types::Any(),
                       SliceOf(byValue),
                       MapOf(types::String(), byValue),
                       refOnly,
                       PtrTo(refOnly)};
  // Works the fact out afresh from the method set: a method of that name, with no parameters and
  // one string result. The == on signatures relies on FuncOf giving the same type for the same
  // signature.
  auto hasText = [](const Type* t, const char* name) {
    const MethodInfo* m = t->methodByName(name);
    return m && m->signature == FuncOf({}, {types::String()}, false);
  };
  for (const Type* t : all) {
    SCOPED_TRACE(t->name());
    EXPECT_EQ(t->isStringer(), hasText(t, "String"));
    EXPECT_EQ(t->isError(), hasText(t, "Error"));
    EXPECT_EQ(t->refIsStringer(), hasText(PtrTo(t), "String"));
    EXPECT_EQ(t->refIsError(), hasText(PtrTo(t), "Error"));
    // Either set is enough: refOnly has 0 methods of its own and 1 on its reference, so hasMethods
    // is true.
    EXPECT_EQ(t->hasMethods(), t->numMethods() > 0 || PtrTo(t)->numMethods() > 0);
  }
  EXPECT_EQ(refOnly->numMethods(), 0u);
  EXPECT_TRUE(refOnly->hasMethods());
  EXPECT_TRUE(byValue->isStringer());
  EXPECT_FALSE(byValue->isError());
  EXPECT_TRUE(byValue->refIsError());
  EXPECT_FALSE(wrongSig->isStringer());

  EXPECT_EQ(types::SafeHTML()->trusted(), TrustedKind::HTML);
  EXPECT_EQ(types::SafeHTMLAttr()->trusted(), TrustedKind::HTMLAttr);
  EXPECT_EQ(types::SafeCSS()->trusted(), TrustedKind::CSS);
  EXPECT_EQ(types::SafeURL()->trusted(), TrustedKind::URL);
  EXPECT_EQ(types::SafeJS()->trusted(), TrustedKind::JS);
  EXPECT_EQ(types::SafeJS()->name(), "template.JS");
  EXPECT_EQ(types::String()->trusted(), TrustedKind::None);
  // Trust belongs to particular types. A new string type whose name merely ends in HTML gets none.
  EXPECT_EQ(NamedType("test.HTML", Kind::String)->trusted(), TrustedKind::None);
}

TEST(ValueTypes, PromotedFieldsOfEmbeddedRecords) {
  const Type* t = outerType();
  const FieldPath* x = t->fieldByName("X");
  ASSERT_NE(x, nullptr);
  // The path has one index per level: 0 picks P in Outer, then 0 picks X in Point. X is found on
  // Outer only because P is registered as embedded.
  EXPECT_EQ(x->index, (std::vector<uint32_t>{0, 0}));
  EXPECT_FALSE(t->fieldByName("label")->field->exported);
  EXPECT_EQ(t->fieldByName("Nope"), nullptr);
  // Looked up by a key with its hash computed once, the same fields.
  EXPECT_EQ(t->fieldByName(StringKey("X")), x);
  EXPECT_EQ(t->fieldByName(StringKey("Title")), t->fieldByName("Title"));
  EXPECT_EQ(t->fieldByName(StringKey("Nope")), nullptr);
  Value o = Rec(Outer{Point{7, "l"}, "t"});
  // Following {0, 0} from the outer record reaches the 7 stored in its Point.
  EXPECT_EQ(o.fieldByIndex(x->index).asInt(), 7);
  EXPECT_EQ(o.fieldByIndex(t->fieldByName("Title")->index).asString(), "t");
}

TEST(Value, IdentityOfTypeNotJustKind) {
  // The same number in two integer types is not equal; the types have to match before the contents
  // count.
  EXPECT_FALSE(DeepEqual(Int(3), Int64(3)));
  EXPECT_TRUE(DeepEqual(Int(3), Int(3)));
  EXPECT_FALSE(DeepEqual(Str("x"), Html("x")));
  EXPECT_TRUE(DeepEqual(Nil(), Nil()));
  EXPECT_FALSE(DeepEqual(Nil(), Int(0)));
}

TEST(Value, NilAndEmptyListsDiffer) {
  // Both lists have no elements, yet one is nil and the other is not, and DeepEqual keeps them
  // apart.
  EXPECT_FALSE(DeepEqual(NilList(types::String()), Strings({})));
  EXPECT_TRUE(DeepEqual(Strings({}), Strings({})));
  EXPECT_TRUE(Strings({}).valid());
  EXPECT_FALSE(Strings({}).isNil());
  EXPECT_TRUE(NilList(types::String()).isNil());
}

TEST(Value, MapsEqualWhateverTheInsertionOrder) {
  Value a = StrMap(types::Int(), {{"a", Int(1)}, {"b", Int(2)}});
  Value b = StrMap(types::Int(), {{"b", Int(2)}, {"a", Int(1)}});
  EXPECT_TRUE(DeepEqual(a, b));
  Value c = StrMap(types::Int(), {{"b", Int(2)}, {"a", Int(3)}});
  EXPECT_FALSE(DeepEqual(a, c));
  // The same rule for maps: a nil map is not equal to an empty one.
  EXPECT_FALSE(
      DeepEqual(Value::NilOf(MapOf(types::String(), types::Int())), StrMap(types::Int(), {})));
}

TEST(Value, FloatsCompareAsFloats) {
  double nan = std::nan("");
  // Comparing the stored bits would get both cases wrong: this NaN has the same bits on each side
  // but is unequal, while 0.0 and -0.0 differ in the sign bit but are equal.
  EXPECT_FALSE(DeepEqual(Float64(nan), Float64(nan)));
  EXPECT_TRUE(DeepEqual(Float64(0.0), Float64(-0.0)));
}

TEST(Value, InterfaceElementsAndTargets) {
  Value list = Anys({Int(1), Str("a"), Nil()});
  Value e = list.index(0);
  // Indexing a list of interfaces gives the slot, not what it holds; elem() or dynamic() is needed
  // to reach the Int inside.
  EXPECT_EQ(e.kind(), Kind::Interface);
  EXPECT_EQ(e.elem().kind(), Kind::Int);
  EXPECT_TRUE(list.index(2).isNil());
  EXPECT_EQ(e.dynamic().kind(), Kind::Int);
  EXPECT_FALSE(e.dynamic().addressable());
}

TEST(Value, Addressability) {
  Value list = Ints({1, 2, 3});
  // A value standing alone has no address to give, but a list element has one, since it lives in
  // the list's storage. Map entries are never addressable here, and a field is addressable only
  // when its record is, as after going through a reference.
  EXPECT_FALSE(list.addressable());
  EXPECT_TRUE(list.index(1).addressable());
  Value m = StrMap(types::Int(), {{"a", Int(1)}});
  EXPECT_FALSE(m.mapIndex("a").addressable());
  Value rec = Rec(Point{1, "x"});
  EXPECT_FALSE(rec.field(0).addressable());
  Value ref = Ref(rec);
  EXPECT_TRUE(ref.elem().addressable());
  EXPECT_TRUE(ref.elem().field(0).addressable());
  Value p = ref.elem().addr();
  EXPECT_EQ(p.type(), PtrTo(pointType()));
  // Taking the address of the target leads back to the same storage, so a write through p would be
  // seen through ref.
  EXPECT_EQ(p.storageId(), ref.storageId());
}

// The word-at-a-time comparison sees a difference at every position of every length it
// handles in its own way (under 4, 4 to 7, 8 to 16, longer).
TEST(Value, SameBytesComparesEveryByte) {
  // Going to 20 passes the last boundary at 16. The string of n + 1 bytes begins with all of a, so
  // only its length gives it away.
  for (size_t n = 0; n <= 20; ++n) {
    std::string a(n, 'a');
    EXPECT_TRUE(SameBytes(a, std::string(n, 'a'))) << n;
    EXPECT_FALSE(SameBytes(a, std::string(n + 1, 'a'))) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string b = a;
      b[i] = 'b';
      EXPECT_FALSE(SameBytes(a, b)) << n << " at " << i;
    }
  }
}

TEST(Value, StringsCountBytes) {
  Value s = Str("h\xc3\xa9llo");
  // The accented letter is two bytes in UTF-8, C3 A9, so the text counts 1 + 2 + 3 = 6. Indexing
  // gives a byte, which may be half a character.
  EXPECT_EQ(s.len(), 6u);
  EXPECT_EQ(s.index(1).type(), types::Uint8());
  EXPECT_EQ(Str("abc").first(2).asString(), "ab");
  // Cutting a text keeps its type, so trusted HTML is still SafeHTML afterwards.
  EXPECT_EQ(Html("abc").first(2).type(), types::SafeHTML());
}

TEST(Value, FirstSharesElements) {
  Value list = Ints({1, 2, 3});
  Value two = list.first(2);
  EXPECT_TRUE(DeepEqual(two, Ints({1, 2})));
  // The shorter list is a view: neither the list nor its elements are copied.
  EXPECT_EQ(two.storageId(), list.storageId());
  EXPECT_EQ(two.index(0).addr().storageId(), list.index(0).addr().storageId());
}

TEST(Value, PushEachSelectsAndOrdersElements) {
  // A list of the empty interface read as stored, and a list of records, which are copied.
  Value rec = Rec(Point{1, "x"});
  Value any = List(types::Any(), {Int(1), Str("two"), Strings({"three"}), rec});
  std::span<const Value> held = any.heldElems();
  // Positions in held, in the order they are to be pushed, and repeats are allowed. 3, 0, 2, 0
  // picks the record, 1, the string list and 1 again, all behind the "before" that is already in
  // the builder.
  const uint32_t at[] = {3, 0, 2, 0};
  ListBuilder b(SliceOf(types::Any()));
  b.push(Str("before"));
  b.pushEach(held, at);
  Value got = b.finish();
  EXPECT_TRUE(
      DeepEqual(got, List(types::Any(), {Str("before"), rec, Int(1), Strings({"three"}), Int(1)})));
  // Index 3 in the result is the third pushed position, at[2] = 2, shifted by one for "before".
  EXPECT_EQ(got.index(3).dynamic().storageId(), held[2].storageId());  // shared, as push does

  Value recs = List(pointType(), {Rec(Point{1, "a"}), Rec(Point{2, "b"})});
  std::vector<Value> elems = {recs.index(0), recs.index(1)};
  const uint32_t back[] = {1, 0};
  ListBuilder r(recs.type());
  r.pushEach(elems, back);
  Value reversed = r.finish();
  EXPECT_TRUE(DeepEqual(reversed, List(pointType(), {Rec(Point{2, "b"}), Rec(Point{1, "a"})})));
  // The reversed list holds its own copy of the record that was at index 1, so changing one leaves
  // the other alone.
  EXPECT_NE(reversed.index(0).addr().storageId(), recs.index(1).addr().storageId());
  ListBuilder none(SliceOf(types::Any()));
  // An empty selection is allowed and adds nothing, whatever held contains.
  none.pushEach(held, {});
  EXPECT_EQ(none.finish().len(), 0u);
}

TEST(Value, RecordsAreCopiedWhenStored) {
  Value rec = Rec(Point{1, "x"});
  Value list = List(pointType(), {rec, rec});
  // The same record stored twice gives two copies, separate from rec and from each other, though
  // all three have equal content.
  EXPECT_NE(list.index(0).dynamic().storageId(), rec.storageId());
  EXPECT_NE(list.index(0).dynamic().storageId(), list.index(1).dynamic().storageId());
  EXPECT_TRUE(DeepEqual(list.index(0), rec));
}

TEST(Value, IndirectFollowsReferencesAndEmptyInterfaces) {
  Value five = Int(5);
  // Both levels of reference are followed down to the 5.
  auto [v, isNil] = Indirect(Ref(Ref(five)));
  EXPECT_TRUE(DeepEqual(v, five));
  EXPECT_FALSE(isNil);

  Value nilRef = NilRef(types::Int());
  // The walk stops at a nil reference and returns that reference itself, so its type is still
  // known, with the flag set.
  auto [n, nilFlag] = Indirect(nilRef);
  EXPECT_TRUE(nilFlag);
  EXPECT_EQ(n.type(), nilRef.type());

  // No value at all is not the same as a nil reference: the result is invalid but the flag stays
  // false.
  auto [inv, invNil] = Indirect(Nil());
  EXPECT_FALSE(inv.valid());
  EXPECT_FALSE(invNil);

  // A slot of a method-bearing interface is not looked into.
  const Type* holder = RecordBuilder("test.StringerHolder").field("S", types::Stringer()).build();
  Value h = MakeRecord(holder, std::vector<Value>{Rec(Point{2, ""})});
  auto [s, sNil] = Indirect(h.field(0));
  EXPECT_EQ(s.kind(), Kind::Interface);
  EXPECT_FALSE(sNil);
  auto [a, aNil] = Indirect(Anys({Int(4)}).index(0));
  EXPECT_EQ(a.kind(), Kind::Int);
}

TEST(Value, MethodsCallRealMemberFunctions) {
  Value rec = Rec(Point{3, "lbl"});
  BoundMethod m = rec.methodByName("Name");
  ASSERT_TRUE(m.found());
  EXPECT_EQ(m.call({}).first.asString(), "p3");
  // Ptr was bound with pointerMethod, so the bare record does not offer it; a reference offers
  // both methods.
  EXPECT_FALSE(rec.methodByName("Ptr").found());
  Value ref = Ref(rec);
  EXPECT_EQ(ref.methodByName("Ptr").call({}).first.asString(), "reflbl");
  EXPECT_EQ(ref.methodByName("Name").call({}).first.asString(), "p3");
}

TEST(Value, DeepEqualityOfCyclesAndSharedStorage) {
  // Records that refer to themselves through an interface field.
  const Type* node = RecordBuilder("test.Node").field("Next", types::Any()).build();
  Value ref = New(node);
  // The record's one field now holds the reference to that record, a cycle of length one. A
  // comparison that simply recursed would never end.
  ASSERT_TRUE(ref.elem().field(0).set(ref));
  Value ref2 = New(node);
  ASSERT_TRUE(ref2.elem().field(0).set(ref2));
  // Two separate cycles of the same shape are equal, although they share no storage.
  EXPECT_TRUE(DeepEqual(ref, ref2));
  EXPECT_TRUE(DeepEqual(ref, ref));
  // Reference counting does not collect cycles: break them.
  ref.elem().field(0).set(Nil());
  ref2.elem().field(0).set(Nil());
}

TEST(Value, ErrorsAreValuesOfTheErrorType) {
  Error e("boom");
  Value v = e.toValue();
  EXPECT_EQ(v.type(), types::ErrorString());
  // The message survives the way into a value and back.
  EXPECT_EQ(Error::FromValue(v).message(), "boom");
  EXPECT_TRUE(Error().ok());
  // An Error without a failure turns into the invalid value, not into an error with an empty
  // message.
  EXPECT_FALSE(Error().toValue().valid());
}

TEST(Value, ErrorsCompareByPresenceAndMessage) {
  struct Case {
    Error a, b;
    bool equal;
  };
  const Case cases[] = {
      {Error(), Error(), true},
      {Error("x"), Error("x"), true},
      {Error("x"), Error("y"), false},
      {Error("x"), Error(), false},
      // An error with an empty message is still an error.
      {Error(""), Error(), false},
      {Error(""), Error(""), true},
  };
  // Equality is checked in both directions, and != has to be its exact opposite.
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.message() << " vs " << c.b.message();
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
  EXPECT_EQ(Error().message(), "");
  EXPECT_EQ(Error("boom").message(), "boom");
}

TEST(Value, Truth) {
  EXPECT_FALSE(Nil().truth());
  EXPECT_FALSE(Int(0).truth());
  EXPECT_TRUE(Float64(0.5).truth());
  EXPECT_FALSE(Str("").truth());
  EXPECT_FALSE(Strings({}).truth());
  // A record is true even when all its fields are zero, unlike an empty string, an empty list or a
  // nil reference.
  EXPECT_TRUE(Rec(Point{}).truth());
  EXPECT_FALSE(NilRef(types::Int()).truth());
}

}  // namespace
}  // namespace folio::value
