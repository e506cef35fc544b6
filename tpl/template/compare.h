// Comparison functions of templates: eq and ne by deep equality; gt, ge, lt and le on the numbers
// compareGetFloat reduces each operand to. None of them fails.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "value/value.h"

namespace folio::tpl {

bool Eq(const value::Value& x, const value::Value& y);
bool Ne(const value::Value& x, const value::Value& y);
bool Gt(const value::Value& a, const value::Value& b);
bool Ge(const value::Value& a, const value::Value& b);
bool Lt(const value::Value& a, const value::Value& b);
bool Le(const value::Value& a, const value::Value& b);
// What Gt, Ge, Lt and Le give for two signed integers.
bool GtSigned(int64_t a, int64_t b);
bool GeSigned(int64_t a, int64_t b);
bool LtSigned(int64_t a, int64_t b);
bool LeSigned(int64_t a, int64_t b);

// Reduces each operand on its own to a float: a signed integer or float stands for itself, a
// list, array or map for its length, a text for the number it spells; anything else is 0. Two
// texts that are both not numbers are compared as bytes instead, and two points in time by
// instant, giving (0, 1), (0, 0) or (1, 0).
std::pair<double, double> compareGetFloat(const value::Value& a, const value::Value& b);

// One operand of the ordering functions, reduced once: the number it stands for and, for a text
// that does not read as a number, the text (a view into the value's storage: keep it alive).
struct OrderOperand {
  // The family of an operand, as a bit, so that a sort can tell keys that are all of one: texts
  // that are not numbers, signed integers a float holds exactly (up to 2^53 in magnitude) and
  // floats, wider signed and all unsigned integers, truth values, points in time, and the rest
  // (numeric texts, containers, records, nothing).
  enum Family : uint8_t {
    kText = 1,
    kNumber = 2,
    kWideNumber = 4,
    kBool = 8,
    kTime = 16,
    kOther = 32,
  };
  double number = 0;
  bool isText = false;
  uint8_t family = 0;  // set by reduceOperand
  std::string_view text;
};
OrderOperand reduceOperand(const value::Value& v);
// compareGetFloat of two reduced operands.
std::pair<double, double> compareReduced(const OrderOperand& a, const OrderOperand& b);

}  // namespace folio::tpl
