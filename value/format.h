// The printf-like formatter used by messages, checks and logging.
//
// Verbs: %v (default form), %+v (records with field names), %#v (source-like literal), %T (type
// name), %d, %s, %q, %t, %x, %X, %c, %f, %e, %g, %%, with flags, width and precision. A value
// whose type has an Error or a String method prints as that method's result for %v, %s, %q, %x.
// A verb that does not fit its operand prints as "%!d(string=abc)"; a missing operand as
// "%!d(MISSING)"; operands left over as "%!(EXTRA int=1)". Widths and precisions are bounded by
// kMaxWidth: past it, or given by a non-integer operand, they print "%!(BADWIDTH)" or
// "%!(BADPREC)" and are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "value/value.h"

namespace folio::value {

// How C++ operands of the variadic helpers become values.
inline Value ToArg(const Value& v) { return v; }
inline Value ToArg(const Error& e) { return e.toValue(); }
inline Value ToArg(bool b) { return Value::MakeBool(b); }
inline Value ToArg(double f) { return Value::MakeFloat(types::Float64(), f); }
inline Value ToArg(std::string_view s) { return Value::MakeString(s); }
inline Value ToArg(const std::string& s) { return Value::MakeString(s); }
inline Value ToArg(const char* s) { return Value::MakeString(s); }
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) Value ToArg(I i) {
  if constexpr (std::is_signed_v<I>) {
    return Value::MakeInt(types::Int(), static_cast<int64_t>(i));
  } else {
    return Value::MakeUint(types::Uint(), static_cast<uint64_t>(i));
  }
}

inline constexpr int kMaxWidth = 1'000'000;
void AppendFormat(std::string& out, std::string_view format, std::span<const Value> args);
// As AppendFormat, and an error naming the first width or precision that was out of bounds.
[[nodiscard]] Error AppendFormatChecked(std::string& out, std::string_view format,
                                        std::span<const Value> args);
std::string SprintfV(std::string_view format, std::span<const Value> args);
// Operands in their default form; a blank between two operands when neither is a string.
std::string SprintV(std::span<const Value> args);
// Operands in their default form separated by blanks, then a line feed.
std::string SprintlnV(std::span<const Value> args);
// SprintV (or, with `line`, SprintlnV) appended, stopping soon after `out` passes `limit` bytes;
// false when it did.
[[nodiscard]] bool AppendSprintWithin(std::string& out, std::span<const Value> args, bool line,
                                      size_t limit);

template <class... A> std::string Sprintf(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return SprintfV(format, {});
  } else {
    const Value vs[] = {ToArg(args)...};
    return SprintfV(format, vs);
  }
}
template <class... A> std::string Sprint(const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return {};
  } else {
    const Value vs[] = {ToArg(args)...};
    return SprintV(vs);
  }
}
template <class... A> std::string Sprintln(const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return "\n";
  } else {
    const Value vs[] = {ToArg(args)...};
    return SprintlnV(vs);
  }
}

// The %v form of one value, appended.
void AppendDefault(std::string& out, const Value& v);
// As AppendDefault, but stops soon after `out` passes `limit` bytes (what was written by then
// stays); false when it did.
[[nodiscard]] bool AppendDefaultWithin(std::string& out, const Value& v, size_t limit);
std::string ToText(const Value& v);
// The %#v form.
std::string GoSyntax(const Value& v);
// A value as an error message quotes it: its %v form (MessageForm) or %#v form (MessageLiteral)
// while that is at most kMessageQuoteLimit bytes; else its first bytes up to the limit (cut at a
// character boundary), "...", and in parentheses its type name and length, as in
// `[1 2 3... ([]int, 5000 elements)`. Only the part kept is formatted, so big data costs little.
inline constexpr size_t kMessageQuoteLimit = 200;
std::string MessageForm(const Value& v);
std::string MessageLiteral(const Value& v);
// A double-quoted literal with escapes, as %q writes a string.
std::string Quote(std::string_view s);
// Shortest round-trip digits: the %v form (exponent form when the decimal exponent is below -4
// or at least 6; bits is 32 or 64) and plain
// positional notation.
void AppendFloat(std::string& out, double f, int bits);
std::string FormatFloatPositional(double f);

}  // namespace folio::value
