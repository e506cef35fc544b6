/*
 * Maps a function chosen by name over a sequence through Apply and compares the resulting list,
 * then goes through calls that must come back not ok. RegisterFixtures runs first because the
 * tstNoStringer records below are built from a registered type.
 */
#include "tpl/template/collections.h"
#include "tpl/template_test/collection_checks.h"
#include "tpl/template_test/fixtures.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;
using value::Value;

void TestApply(check::T& t) {
  RegisterFixtures();
  const Value strings = Anys({Str("a\n"), Str("b\n")});
  const Value noStringer = Rec(tstNoStringer{});
  const Value noStringers = List(noStringer.type(), {noStringer, noStringer});

  // The argument "." stands for the current element, so "a\n" is chomped to "a". The literal "c\n"
  // in the next call is passed as it is for both elements, which gives "c" twice.
  check::Equal(t, Anys({Str("a"), Str("b")}), Apply(strings, "chomp", {Str(".")}).value);
  check::Equal(t, Anys({Str("c"), Str("c")}), Apply(strings, "chomp", {Str("c\n")}).value);
  // A nil sequence is expected to give an empty list.
  check::Equal(t, Anys({}), Apply(Nil(), "chomp", {Str(".")}).value);

  if (Apply(strings, "apply", {Str(".")}).ok()) t.Errorf("apply with apply should fail");
  if (Apply(NilRef(value::types::Error()), "chomp", {Str(".")}).ok()) {
    t.Errorf("apply with nil in seq should fail");
  }
  if (Apply(strings, "dobedobedo", {Str(".")}).ok())
    t.Errorf("apply with unknown func should fail");
  // The element has no string form, so chomp fails on it and Apply has to hand that failure on.
  if (Apply(noStringers, "chomp", {Str(".")}).ok()) t.Errorf("apply when func fails should fail");
  if (Apply(noStringer, "chomp", {Str(".")}).ok()) t.Errorf("apply with non-sequence should fail");
}

}  // namespace folio::tpl::checks
