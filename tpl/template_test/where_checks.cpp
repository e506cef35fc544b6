/*
 * Checks which elements Where keeps from a list when a key, an optional operator and a match value
 * are given. Small lambdas build records, references and maps, and their types are used both for
 * the input lists and for the expected ones, so a kept element has to come back in a list of the
 * same type. After the table, a few direct calls cover argument lists that a row cannot describe.
 * Registration of the fixtures has to come before any of these values is made.
 */
#include "tpl/template/collections.h"
#include "tpl/template_test/checks.h"
#include "tpl/template_test/collection_checks.h"
#include "tpl/template_test/collection_fixtures.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;
using value::Value;

void TestWhere(check::T& t) {
  RegisterCollectionFixtures();
  namespace types = value::types;
  using value::MapOf;
  using value::PtrTo;
  // These lambdas differ in two ways: whether the record is the outer one or is nested inside Mid,
  // and whether the result is the record or a reference to it. The third member of TstX plays no
  // part in the rows and stays empty.
  auto tx = [](const char* a, const char* b) { return Rec(TstX{a, b, ""}); };
  auto txRef = [](const char* a, const char* b) { return RecRef(TstX{a, b, ""}); };
  auto mid = [](const char* a, const char* b) { return Rec(Mid{TstX{a, b, ""}}); };
  auto midRef = [](const char* a, const char* b) { return RecRef(Mid{TstX{a, b, ""}}); };
  // The record types are read from throwaway values, which works only after the fixtures are
  // registered.
  const value::Type* tstX = tx("", "").type();
  const value::Type* midT = mid("", "").type();
  const value::Type* intStr = MapOf(types::Int(), types::String());
  const value::Type* strInt = MapOf(types::String(), types::Int());
  auto is = [](std::initializer_list<std::pair<Value, Value>> e) {
    return Map(types::Int(), types::String(), e);
  };
  auto si = [](std::initializer_list<std::pair<std::string_view, Value>> e) {
    return StrMap(types::Int(), e);
  };
  // Wraps one value in a map under "foo", so that a key such as "foo.B" has to step through the
  // map before it reaches the field.
  auto strTo = [](const value::Type* elem, const Value& v) { return StrMap(elem, {{"foo", v}}); };
  const value::Type* strTstX = MapOf(types::String(), tstX);
  const value::Type* strTstXRef = MapOf(types::String(), PtrTo(tstX));
  const value::Type* strMid = MapOf(types::String(), midT);
  const value::Type* strMidRef = MapOf(types::String(), PtrTo(midT));

  const Value tstxABCDEF = List(tstX, {tx("a", "b"), tx("c", "d"), tx("e", "f")});
  const Value fooTstX = List(
      strTstX, {strTo(tstX, tx("a", "b")), strTo(tstX, tx("c", "d")), strTo(tstX, tx("e", "f"))});
  const Value fooMid = List(
      strMid, {strTo(midT, mid("a", "b")), strTo(midT, mid("c", "d")), strTo(midT, mid("e", "f"))});
  const Value abMaps =
      List(strInt, {si({{"a", Int(1)}, {"b", Int(2)}}), si({{"a", Int(3)}, {"b", Int(4)}}),
                    si({{"a", Int(5)}, {"b", Int(6)}})});
  // The marker that expectsError recognises: a row with it passes only when Where returns an
  // error.
  const Value err = Bool(false);

  struct Row {
    Value sequence, key;
    // Empty means that the row passes no operator at all, and the rows written that way expect a
    // test for equality.
    const char* op;
    Value match, expect;
  };
  // Elements without the key drop out: {1: "e", 3: "m"} is not kept for key 2 although it holds
  // "m". Dotted keys walk through maps, fields and methods, with or without a leading dot. For the
  // records (c, d) and (e, c), "TstRp" equal to "rc" selects the first by its A, while "TstRv"
  // equal to "rc" selects the second by its B. "TstRp" is used only on references, since it stands
  // for a method of the reference.
  const Row rows[] = {
      {List(intStr, {is({{Int(1), Str("a")}, {Int(2), Str("m")}}),
                     is({{Int(1), Str("c")}, {Int(2), Str("d")}}),
                     is({{Int(1), Str("e")}, {Int(3), Str("m")}})}),
       Int(2), "", Str("m"), List(intStr, {is({{Int(1), Str("a")}, {Int(2), Str("m")}})})},
      {List(strInt, {si({{"a", Int(1)}, {"b", Int(2)}}), si({{"a", Int(3)}, {"b", Int(4)}}),
                     si({{"a", Int(5)}, {"x", Int(4)}})}),
       Str("b"), "", Int(4), List(strInt, {si({{"a", Int(3)}, {"b", Int(4)}})})},
      {tstxABCDEF, Str("B"), "", Str("f"), List(tstX, {tx("e", "f")})},
      {List(PtrTo(intStr), {Ref(is({{Int(1), Str("a")}, {Int(2), Str("m")}})),
                            Ref(is({{Int(1), Str("c")}, {Int(2), Str("d")}})),
                            Ref(is({{Int(1), Str("e")}, {Int(3), Str("m")}}))}),
       Int(2), "", Str("m"),
       List(PtrTo(intStr), {Ref(is({{Int(1), Str("a")}, {Int(2), Str("m")}}))})},
      {List(PtrTo(tstX), {txRef("a", "b"), txRef("c", "d"), txRef("e", "f")}), Str("B"), "",
       Str("f"), List(PtrTo(tstX), {txRef("e", "f")})},
      {List(PtrTo(tstX), {txRef("a", "b"), txRef("c", "d"), txRef("e", "c")}), Str("TstRp"), "",
       Str("rc"), List(PtrTo(tstX), {txRef("c", "d")})},
      {List(tstX, {tx("a", "b"), tx("c", "d"), tx("e", "c")}), Str("TstRv"), "", Str("rc"),
       List(tstX, {tx("e", "c")})},
      {fooTstX, Str("foo.B"), "", Str("d"), List(strTstX, {strTo(tstX, tx("c", "d"))})},
      {fooTstX, Str(".foo.B"), "", Str("d"), List(strTstX, {strTo(tstX, tx("c", "d"))})},
      {fooTstX, Str("foo.TstRv"), "", Str("rd"), List(strTstX, {strTo(tstX, tx("c", "d"))})},
      {List(strTstXRef, {strTo(PtrTo(tstX), txRef("a", "b")), strTo(PtrTo(tstX), txRef("c", "d")),
                         strTo(PtrTo(tstX), txRef("e", "f"))}),
       Str("foo.TstRp"), "", Str("rc"), List(strTstXRef, {strTo(PtrTo(tstX), txRef("c", "d"))})},
      {fooMid, Str("foo.Tst.B"), "", Str("d"), List(strMid, {strTo(midT, mid("c", "d"))})},
      {fooMid, Str("foo.Tst.TstRv"), "", Str("rd"), List(strMid, {strTo(midT, mid("c", "d"))})},
      {List(strMidRef, {strTo(PtrTo(midT), midRef("a", "b")), strTo(PtrTo(midT), midRef("c", "d")),
                        strTo(PtrTo(midT), midRef("e", "f"))}),
       Str("foo.Tst.TstRp"), "", Str("rc"),
       List(strMidRef, {strTo(PtrTo(midT), midRef("c", "d"))})},
      {abMaps, Str("b"), ">", Int(3),
       List(strInt, {si({{"a", Int(3)}, {"b", Int(4)}}), si({{"a", Int(5)}, {"b", Int(6)}})})},
      {tstxABCDEF, Str("B"), "!=", Str("f"), List(tstX, {tx("a", "b"), tx("c", "d")})},
      {abMaps, Str("b"), "in", Ints({3, 4, 5}), List(strInt, {si({{"a", Int(3)}, {"b", Int(4)}})})},
      {tstxABCDEF, Str("B"), "not in", Strings({"c", "d", "e"}),
       List(tstX, {tx("a", "b"), tx("e", "f")})},
      {NilRef(value::SliceOf(tstX)), Str("A"), "", Str("a"), err},
      {tx("a", "b"), Str("A"), "", Str("a"), err},
      {List(strTstXRef, {strTo(PtrTo(tstX), NilRef(tstX))}), Str("foo.B"), "", Str("d"), err},
      {tstxABCDEF, Str("B"), "op", Str("f"), err},
  };
  int i = 0;
  for (const Row& r : rows) {
    // The first character of op decides between the two argument forms, since an empty string
    // starts with its terminator.
    Result<Value> got = *r.op ? Where(r.sequence, r.key, {Str(r.op), r.match})
                              : Where(r.sequence, r.key, {r.match});
    // This comes before the success branches, because the marker is not a list and must not be
    // compared with a result.
    if (expectsError(r.expect)) {
      if (got.ok()) t.Errorf("[%d] Where didn't return an expected error", i);
    } else if (!got.ok()) {
      t.Errorf("[%d] failed: %s", i, got.err);
    } else if (!value::DeepEqual(got.value, r.expect)) {
      t.Errorf("[%d] Where clause matching %v with %v, got %v but expected %v", i, r.key, r.match,
               got.value, r.expect);
    }
    ++i;
  }

  // The calls below pass what the table cannot: an operator given as a list of bytes instead of a
  // string, three arguments, and none. Each has to return an error.
  const Value seq = si({{"a", Int(1)}, {"b", Int(2)}});
  const Value opBytes = List(types::Uint8(), {Uint8('=')});
  if (Where(seq, Str("a"), {opBytes, Int(1)}).ok()) {
    t.Error("Where called with none string op value didn't return an expected error");
  }
  if (Where(seq, Str("a"), {opBytes, Int(1), Int(2)}).ok()) {
    t.Error("Where called with more than two variable arguments didn't return an expected error");
  }
  if (Where(seq, Str("a"), {}).ok()) {
    t.Error("Where called with no variable arguments didn't return an expected error");
  }
}

}  // namespace folio::tpl::checks
