/*
 * Runs tables of operand pairs through doArithmetic, Mod and ModBool and compares both the number
 * and the kind of value that comes back. A row that must fail carries a marker in place of a
 * result: Bool false in the first two tables, an absent value in the ModBool table, where false is
 * a real answer. The rows are independent of each other, so a mismatch is recorded and the loop
 * goes on.
 */
#include "tpl/template/arith.h"
#include "tpl/template_test/checks.h"
#include "value/lit.h"

namespace folio::tpl::checks {

using namespace value::lit;
using value::Value;

// The failing rows cover a zero divisor of each number kind (a floating-point zero included, so no
// infinity may come back), a string paired with a number, minus on two strings, and an operator
// outside the four supported ones.
void TestDoArithmetic(check::T& t) {
  struct Row {
    Value a, b;
    char op;
    Value expect;
  };
  // Bool can serve as the marker because no successful row of this table expects a Bool.
  const Value err = Bool(false);
  // The operand kinds decide the result kind. Two Ints give Int64, two Uints give Uint64, and a
  // Float64 on either side gives Float64, so 3 / 2 is 1 for integers but 1.5 with a float. Mixed
  // Int and Uint give Uint64 while the signed operand is not negative, and Int64 once it is: 3 +
  // -2 is Int64(1). Integer division drops the fraction toward zero, so 3 / -2 is -1, not -2. Two
  // zero Ints expect a plain Int(0), not an Int64.
  const Row rows[] = {
      {Int(3), Int(2), '+', Int64(5)},
      {Int(3), Int(2), '-', Int64(1)},
      {Int(3), Int(2), '*', Int64(6)},
      {Int(3), Int(2), '/', Int64(1)},
      {Float64(3.0), Int(2), '+', Float64(5.0)},
      {Float64(3.0), Int(2), '-', Float64(1.0)},
      {Float64(3.0), Int(2), '*', Float64(6.0)},
      {Float64(3.0), Int(2), '/', Float64(1.5)},
      {Int(3), Float64(2.0), '+', Float64(5.0)},
      {Int(3), Float64(2.0), '-', Float64(1.0)},
      {Int(3), Float64(2.0), '*', Float64(6.0)},
      {Int(3), Float64(2.0), '/', Float64(1.5)},
      {Float64(3.0), Float64(2.0), '+', Float64(5.0)},
      {Float64(3.0), Float64(2.0), '-', Float64(1.0)},
      {Float64(3.0), Float64(2.0), '*', Float64(6.0)},
      {Float64(3.0), Float64(2.0), '/', Float64(1.5)},
      {Uint(3), Uint(2), '+', Uint64(5)},
      {Uint(3), Uint(2), '-', Uint64(1)},
      {Uint(3), Uint(2), '*', Uint64(6)},
      {Uint(3), Uint(2), '/', Uint64(1)},
      {Uint(3), Int(2), '+', Uint64(5)},
      {Uint(3), Int(2), '-', Uint64(1)},
      {Uint(3), Int(2), '*', Uint64(6)},
      {Uint(3), Int(2), '/', Uint64(1)},
      {Int(3), Uint(2), '+', Uint64(5)},
      {Int(3), Uint(2), '-', Uint64(1)},
      {Int(3), Uint(2), '*', Uint64(6)},
      {Int(3), Uint(2), '/', Uint64(1)},
      {Uint(3), Int(-2), '+', Int64(1)},
      {Uint(3), Int(-2), '-', Int64(5)},
      {Uint(3), Int(-2), '*', Int64(-6)},
      {Uint(3), Int(-2), '/', Int64(-1)},
      {Int(-3), Uint(2), '+', Int64(-1)},
      {Int(-3), Uint(2), '-', Int64(-5)},
      {Int(-3), Uint(2), '*', Int64(-6)},
      {Int(-3), Uint(2), '/', Int64(-1)},
      {Uint(3), Float64(2.0), '+', Float64(5.0)},
      {Uint(3), Float64(2.0), '-', Float64(1.0)},
      {Uint(3), Float64(2.0), '*', Float64(6.0)},
      {Uint(3), Float64(2.0), '/', Float64(1.5)},
      {Float64(3.0), Uint(2), '+', Float64(5.0)},
      {Float64(3.0), Uint(2), '-', Float64(1.0)},
      {Float64(3.0), Uint(2), '*', Float64(6.0)},
      {Float64(3.0), Uint(2), '/', Float64(1.5)},
      {Int(0), Int(0), '+', Int(0)},
      {Int(0), Int(0), '-', Int(0)},
      {Int(0), Int(0), '*', Int(0)},
      {Str("foo"), Str("bar"), '+', Str("foobar")},
      {Int(3), Int(0), '/', err},
      {Float64(3.0), Int(0), '/', err},
      {Int(3), Float64(0.0), '/', err},
      {Uint(3), Uint(0), '/', err},
      {Int(3), Uint(0), '/', err},
      {Int(-3), Uint(0), '/', err},
      {Uint(3), Int(0), '/', err},
      {Float64(3.0), Uint(0), '/', err},
      {Uint(3), Float64(0.0), '/', err},
      {Int(3), Str("foo"), '+', err},
      {Float64(3.0), Str("foo"), '+', err},
      {Uint(3), Str("foo"), '+', err},
      {Str("foo"), Int(3), '+', err},
      {Str("foo"), Str("bar"), '-', err},
      {Int(3), Int(2), '%', err},
  };
  // Counts rows from zero for the failure text only; "[28]" points at Uint(3) + Int(-2).
  int i = 0;
  for (const Row& r : rows) {
    auto res = doArithmetic(r.a, r.b, r.op);
    // The marker is tested first, since it is not a result to compare with; the value is read only
    // once the call is known to have succeeded.
    if (expectsError(r.expect)) {
      if (res.ok()) t.Errorf("[%d] doArithmetic didn't return an expected error", i);
    } else if (!res.ok()) {
      t.Errorf("[%d] failed: %s", i, res.err);
    } else if (!value::DeepEqual(res.value, r.expect)) {
      t.Errorf("[%d] doArithmetic got %v but expected %v", i, res.value, r.expect);
    }
    ++i;
  }
}

void TestMod(check::T& t) {
  struct Row {
    Value a, b, expect;
  };
  const Value err = Bool(false);
  // Integers of several widths are accepted, while a Float64 on either side or a zero divisor must
  // fail. Mod's native result is wrapped as Int64 before the comparison, so the Int8 row 3 mod 2
  // also expects Int64(1).
  const Row rows[] = {
      {Int(3), Int(2), Int64(1)},
      {Int(3), Int(1), Int64(0)},
      {Int(3), Int(0), err},
      {Int(0), Int(3), Int64(0)},
      {Float64(3.1), Int(2), err},
      {Int(3), Float64(2.1), err},
      {Float64(3.1), Float64(2.1), err},
      {Int8(3), Int8(2), Int64(1)},
      {Int16(3), Int16(2), Int64(1)},
      {Int32(3), Int32(2), Int64(1)},
      {Int64(3), Int64(2), Int64(1)},
  };
  int i = 0;
  for (const Row& r : rows) {
    auto res = Mod(r.a, r.b);
    if (expectsError(r.expect)) {
      if (res.ok()) t.Errorf("[%d] modulo didn't return an expected error", i);
    } else if (!res.ok()) {
      t.Errorf("[%d] failed: %s", i, res.err);
    } else if (Value got = Int64(res.value); !value::DeepEqual(got, r.expect)) {
      t.Errorf("[%d] modulo got %v but expected %v", i, got, r.expect);
    }
    ++i;
  }
}

void TestModBool(check::T& t) {
  struct Row {
    Value a, b, expect;  // absent: an error is expected
  };
  // True means that the division leaves no remainder: 3 by 1 is true, 3 by 2 leaves 1 and is
  // false, and 0 by 3 is true. Nil() marks the rows with a zero divisor or a Float64 operand.
  const Row rows[] = {
      {Int(3), Int(3), Bool(true)},     {Int(3), Int(2), Bool(false)},
      {Int(3), Int(1), Bool(true)},     {Int(3), Int(0), Nil()},
      {Int(0), Int(3), Bool(true)},     {Float64(3.1), Int(2), Nil()},
      {Int(3), Float64(2.1), Nil()},    {Float64(3.1), Float64(2.1), Nil()},
      {Int8(3), Int8(3), Bool(true)},   {Int8(3), Int8(2), Bool(false)},
      {Int16(3), Int16(3), Bool(true)}, {Int16(3), Int16(2), Bool(false)},
      {Int32(3), Int32(3), Bool(true)}, {Int32(3), Int32(2), Bool(false)},
      {Int64(3), Int64(3), Bool(true)}, {Int64(3), Int64(2), Bool(false)},
  };
  int i = 0;
  for (const Row& r : rows) {
    auto res = ModBool(r.a, r.b);
    // expectsError would not do here, because it would take the rows that rightly expect false for
    // failing ones.
    if (!r.expect.valid()) {
      if (res.ok()) t.Errorf("[%d] modulo didn't return an expected error", i);
    } else if (!res.ok()) {
      t.Errorf("[%d] failed: %s", i, res.err);
    } else if (Value got = Bool(res.value); !value::DeepEqual(got, r.expect)) {
      t.Errorf("[%d] modulo got %v but expected %v", i, got, r.expect);
    }
    ++i;
  }
}

}  // namespace folio::tpl::checks
