/*
 * Converts dynamic values to bool, integer, float and string. Each E form first unwraps its input,
 * through indirect or, for strings, indirectToStringerOrError, then logs the type it reached and
 * compares it with the exact types it accepts. Input that matches no branch ends in the shared
 * unableToCast error, with a zero value beside it. The plain forms call the E forms and keep just
 * the value, so they cannot tell a failure from a real zero.
 */
#include "convert/convert.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "convert/detail/convert.h"
#include "logging/logging.h"
#include "text/number_text.h"
#include "value/format.h"

namespace folio::convert {

namespace types = value::types;
using value::Kind;

namespace detail {

// Checks the logger first, so that with debugging off a conversion does not pay for building the
// line. An absent value has no type to ask for a name and is written as "<nil>".
void logEntry(std::string_view label, const Value& v) {
  logging::Logger& debug = *logging::DEBUG;
  if (!debug.enabled()) return;
  std::string line(label);
  line.push_back(' ');
  line.append(v.valid() ? std::string_view(v.type()->name()) : std::string_view("<nil>"));
  debug.output(line);
}

value::Error unableToCast(const Value& v, std::string_view to) {
  std::string msg = "Unable to Cast ";
  msg += value::MessageLiteral(v);
  msg += " to ";
  msg += to;
  return value::Error(std::move(msg));
}

}  // namespace detail

namespace {

using detail::logEntry;
using detail::unableToCast;
using text::FloatRead;
using text::IntegerRead;
using text::ReadFloat64;
using text::ReadInteger;
using text::TextRead;

// A signed 64-bit integer in integer text, within range.
std::optional<int64_t> parseInt(std::string_view s) {
  const IntegerRead r = ReadInteger(s, true);
  if (r.status != TextRead::Ok) return std::nullopt;
  constexpr uint64_t limit = uint64_t{1} << 63;  // magnitude of the smallest value
  if (r.negative) {
    if (r.magnitude > limit) return std::nullopt;
    // The smallest value, with magnitude 2^63, is returned directly, since that magnitude does not
    // fit in int64_t and could not be negated after the cast.
    return r.magnitude == limit ? std::numeric_limits<int64_t>::min()
                                : -static_cast<int64_t>(r.magnitude);
  }
  // The positive side ends one earlier, at 2^63 - 1, hence >= here and > above.
  if (r.magnitude >= limit) return std::nullopt;
  return static_cast<int64_t>(r.magnitude);
}

// A 64-bit float in float text. A finite text beyond the range fails; one below it reads as zero.
std::optional<double> parseFloat(std::string_view s) {
  const FloatRead<double> r = ReadFloat64(s);
  if (r.status != TextRead::Ok) return std::nullopt;
  return r.value;
}

}  // namespace

Value indirect(const Value& v) {
  Value cur = v.dynamic();
  if (cur.kind() != Kind::Ptr) return cur;
  while (cur.kind() == Kind::Ptr && !cur.isNil()) cur = cur.elem();
  return cur.dynamic();
}

// Differs from indirect by checking the type at each step: a pointer whose own type has String or
// Error is kept, because following it could lose the method.
Value indirectToStringerOrError(const Value& v) {
  Value cur = v.dynamic();
  while (cur.valid()) {
    const value::Type* t = cur.type();
    if (t->isStringer() || t->isError() || cur.kind() != Kind::Ptr || cur.isNil()) break;
    cur = cur.elem();
  }
  return cur.dynamic();
}

Result<bool> ToBoolE(const Value& in) {
  Value v = indirect(in);
  logEntry("ToBoolE called on type:", v);
  // An absent value is false without an error, so callers cannot distinguish it from a stored
  // false.
  if (!v.valid()) return {false, {}};
  const value::Type* t = v.type();
  if (t == types::Bool()) return {v.asBool(), {}};
  // Only plain int is accepted; the sized integers that ToIntE takes fall through to the cast
  // error.
  if (t == types::Int()) return {v.asInt() != 0, {}};
  if (t == types::String()) {
    std::string_view s = v.asString();
    if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
      return {true, {}};
    }
    if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
      return {false, {}};
    }
    return {false, value::Error("ParseBool: parsing " + value::Quote(s) + ": invalid syntax")};
  }
  return {false, unableToCast(v, "bool")};
}

Result<int64_t> ToIntE(const Value& in) {
  Value v = indirect(in);
  logEntry("ToIntE called on type:", v);
  if (!v.valid()) return {0, {}};
  const value::Type* t = v.type();
  if (t == types::Int() || t == types::Int64() || t == types::Int32() || t == types::Int16() ||
      t == types::Int8()) {
    return {v.asInt(), {}};
  }
  if (t == types::Float64()) {
    double f = v.asFloat();
    // A conversion beyond the range is undefined in C++; the machine's own answer is the
    // smallest value, which callers have come to see.
    constexpr double two63 = 9223372036854775808.0;
    // -2^63 itself is representable and converts normally, so only values below it are caught. In
    // range the fraction is cut toward zero: 3.9 gives 3 and -3.9 gives -3.
    if (std::isnan(f) || f >= two63 || f < -two63) return {std::numeric_limits<int64_t>::min(), {}};
    return {static_cast<int64_t>(f), {}};
  }
  if (t == types::Bool()) return {v.asBool() ? 1 : 0, {}};
  if (t == types::String()) {
    // Text that does not parse or is out of range falls through to the general cast error.
    if (auto i = parseInt(v.asString())) return {*i, {}};
  }
  return {0, unableToCast(v, "int")};
}

Result<double> ToFloat64E(const Value& in) {
  Value v = indirect(in);
  logEntry("ToFloat64E called on type:", v);
  // Unlike the other conversions, an absent value skips the block and ends in the cast error.
  if (v.valid()) {
    const value::Type* t = v.type();
    if (t == types::Float64() || t == types::Float32()) return {v.asFloat(), {}};
    if (t == types::Int() || t == types::Int64() || t == types::Int32() || t == types::Int16() ||
        t == types::Int8()) {
      // Integers beyond 2^53 in magnitude may be rounded: 9007199254740993 becomes
      // 9007199254740992.
      return {static_cast<double>(v.asInt()), {}};
    }
    if (t == types::String()) {
      if (auto f = parseFloat(v.asString())) return {*f, {}};
    }
  }
  return {0, unableToCast(v, "float")};
}

Result<std::string> ToStringE(const Value& in) {
  Value v = indirectToStringerOrError(in);
  logEntry("ToStringE called on type:", v);
  if (!v.valid()) return {};
  const value::Type* t = v.type();
  if (t == types::String()) return {std::string(v.asString()), {}};
  if (t == types::Float64()) return {value::FormatFloatPositional(v.asFloat()), {}};
  // Integers of other widths have no branch here, so an int64 without a String or Error method
  // fails.
  if (t == types::Int()) return {std::to_string(v.asInt()), {}};
  if (t == value::SliceOf(types::Uint8())) {
    std::string out;
    out.reserve(v.len());
    // The bytes are copied one by one as they are, with no check that they form valid text.
    for (size_t i = 0; i < v.len(); ++i) out.push_back(static_cast<char>(v.index(i).asUint()));
    return {std::move(out), {}};
  }
  if (t == types::SafeHTML()) return {std::string(v.asString()), {}};
  // Reached only when no exact type matched, so methods never override the branches above. String
  // wins when a type has both.
  const char* method = t->isStringer() ? "String" : t->isError() ? "Error" : nullptr;
  if (method) {
    value::BoundMethod m = v.methodByName(method);
    if (m.found()) {
      // The result is tested by kind, not exact type, so a method returning a named string type is
      // accepted as well.
      value::CallResult r = m.call({});
      // A method that cannot run (a nil receiver) gives no text; treat it as unconvertible.
      if (r.count >= 1 && r.first.dynamic().kind() == Kind::String) {
        return {std::string(r.first.dynamic().asString()), {}};
      }
    }
  }
  return {std::string(), unableToCast(v, "string")};
}

bool ToBool(const Value& v) { return ToBoolE(v).value; }
int64_t ToInt(const Value& v) { return ToIntE(v).value; }
double ToFloat64(const Value& v) { return ToFloat64E(v).value; }
std::string ToString(const Value& v) { return ToStringE(v).value; }

}  // namespace folio::convert
