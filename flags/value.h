// Typed flag values: the interface every flag's value object offers, and the sixteen kinds a flag
// set defines flags of. A value object is bound to one variable of its kind; setting the flag
// changes that variable, and the variable always shows the flag's current value.
//
// Text accepted by Set, per kind:
//   bool      1 t T TRUE true True / 0 f F FALSE false False
//   int*      optional sign, then 0x/0X and hex digits, 0 and octal digits, or decimal digits
//   uint*     the same without a sign
//   float*    sign, digits, fraction, exponent; inf, infinity (any case, signed), nan
//   duration  signed groups of a number and a unit (ns us µs ms s m h), or "0": 1h2m3.5s
//   ip        dotted-decimal IPv4 or standard IPv6 text
//   ipMask    what ParseIPv4Mask accepts
//   string    anything
// A failed Set of a number stores 0 for malformed text and the nearest limit (an infinity for
// floats) for a number out of range; a bool stores false and a duration 0; ip and ipMask keep
// their old value; a string never fails.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "value/value.h"

namespace folio::flags {

using value::Error;

// A count of nanoseconds; its text is "1h2m3.5s", "1.5ms", "0".
using Duration = std::chrono::nanoseconds;
// An address in its 16-byte form (IPv4 held as IPv4-mapped), or absent.
using IP = std::optional<std::array<uint8_t, 16>>;
// An IPv4 network mask, or absent.
using IPMask = std::optional<std::array<uint8_t, 4>>;

class FlagValue {
 public:
  virtual ~FlagValue() = default;
  // Parses the text into the bound variable.
  virtual Error Set(std::string_view text) = 0;
  // The bound variable's current value as text.
  virtual std::string String() const = 0;
  // The kind's type name: "bool", "int8", "ipMask", ...
  virtual std::string Type() const = 0;
  // The bound variable when it is of type T (bool, int64_t, std::string, Duration, IP, ...),
  // else null. The int and int64 kinds share int64_t, uint and uint64 share uint64_t.
  template <class T> const T* as() const { return static_cast<const T*>(variableOf(typeid(T))); }

 protected:
  // The variable's address when its type is `type`; null for values that keep no such variable.
  virtual const void* variableOf(const std::type_info& type) const {
    (void)type;
    return nullptr;
  }
};

// Offered by the ip, ipMask, uint16 and uint32 kinds: the current value as a dynamic value
// (uint16, uint32, or a byte list of the address's 16 or the mask's 4 bytes; absent when unset).
class Getter {
 public:
  virtual ~Getter() = default;
  virtual value::Value Get() const = 0;
};

// The IPv4 mask made of the last four bytes of the address the text names; absent when the text
// is no IP address.
IPMask ParseIPv4Mask(std::string_view text);
// Reads an address as the ip kind does.
IP ParseIP(std::string_view text);
// Dotted decimal for IPv4 and IPv4-mapped addresses, otherwise the canonical IPv6 text; "<nil>"
// when absent.
std::string IPString(const IP& ip);
std::string DurationString(Duration d);

namespace detail {

// Compile-time text, so that a kind's type name can be a template argument.
template <size_t N> struct Name {
  constexpr Name(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  char text[N];
};

// One kind: its variable type, type name, reader (which stores into the variable, also on
// failure where the kind says so), writer and, for some kinds, a dynamic-value getter.
template <class T, Name TypeName, Error (*SetFn)(std::string_view, T&),
          std::string (*TextFn)(const T&), auto GetFn = nullptr>
struct Kind {
  using Var = T;
  static constexpr const char* type = TypeName.text;
  static Error set(std::string_view text, T& var) { return SetFn(text, var); }
  static std::string text(const T& var) { return TextFn(var); }
  // GetFn is a function `value::Value (const T&)`, or nullptr for a kind without Get.
  static constexpr bool hasGet = !std::is_null_pointer_v<decltype(GetFn)>;
  static value::Value get(const T& var) { return GetFn(var); }
};

// The readers' error: "parsing \"x\": invalid syntax" or "parsing \"x\": value out of range".
Error ReadError(std::string_view text, bool outOfRange);
Error SetBool(std::string_view text, bool& var);
std::string BoolText(const bool& var);
Error SetString(std::string_view text, std::string& var);
std::string StringText(const std::string& var);
template <class I> Error SetInteger(std::string_view text, I& var);  // signed and unsigned widths
template <class I> std::string IntegerText(const I& var);
template <class I> value::Value IntegerGet(const I& var);
template <class F> Error SetFloat(std::string_view text, F& var);
template <class F> std::string FloatText(const F& var);
Error SetDuration(std::string_view text, Duration& var);
std::string DurationText(const Duration& var);
Error SetIP(std::string_view text, IP& var);
std::string IPText(const IP& var);
value::Value IPGet(const IP& var);
Error SetIPMask(std::string_view text, IPMask& var);
std::string IPMaskText(const IPMask& var);
value::Value IPMaskGet(const IPMask& var);

}  // namespace detail

// The sixteen kinds, by definer prefix.
namespace kinds {
using Bool = detail::Kind<bool, "bool", detail::SetBool, detail::BoolText>;
using Duration =
    detail::Kind<flags::Duration, "duration", detail::SetDuration, detail::DurationText>;
using Float32 = detail::Kind<float, "float32", detail::SetFloat<float>, detail::FloatText<float>>;
using Float64 =
    detail::Kind<double, "float64", detail::SetFloat<double>, detail::FloatText<double>>;
using Int = detail::Kind<int64_t, "int", detail::SetInteger<int64_t>, detail::IntegerText<int64_t>>;
using Int8 = detail::Kind<int8_t, "int8", detail::SetInteger<int8_t>, detail::IntegerText<int8_t>>;
using Int32 =
    detail::Kind<int32_t, "int32", detail::SetInteger<int32_t>, detail::IntegerText<int32_t>>;
using Int64 =
    detail::Kind<int64_t, "int64", detail::SetInteger<int64_t>, detail::IntegerText<int64_t>>;
using Uint =
    detail::Kind<uint64_t, "uint", detail::SetInteger<uint64_t>, detail::IntegerText<uint64_t>>;
using Uint8 =
    detail::Kind<uint8_t, "uint8", detail::SetInteger<uint8_t>, detail::IntegerText<uint8_t>>;
using Uint16 = detail::Kind<uint16_t, "uint16", detail::SetInteger<uint16_t>,
                            detail::IntegerText<uint16_t>, detail::IntegerGet<uint16_t>>;
using Uint32 = detail::Kind<uint32_t, "uint32", detail::SetInteger<uint32_t>,
                            detail::IntegerText<uint32_t>, detail::IntegerGet<uint32_t>>;
using Uint64 =
    detail::Kind<uint64_t, "uint64", detail::SetInteger<uint64_t>, detail::IntegerText<uint64_t>>;
using IP = detail::Kind<flags::IP, "ip", detail::SetIP, detail::IPText, detail::IPGet>;
using IPMask =
    detail::Kind<flags::IPMask, "ipMask", detail::SetIPMask, detail::IPMaskText, detail::IPMaskGet>;
using String = detail::Kind<std::string, "string", detail::SetString, detail::StringText>;
}  // namespace kinds

// The definer prefixes, each naming its kind in `kinds`; FlagSet makes the four definers of each
// from this list.
// clang-format off
#define FOLIO_FLAG_KINDS(X) \
  X(Bool) X(Duration) X(Float32) X(Float64) X(Int) X(Int8) X(Int32) X(Int64) \
  X(Uint) X(Uint8) X(Uint16) X(Uint32) X(Uint64) X(IP) X(IPMask) X(String)
// clang-format on

template <class K> class KindValue;

namespace detail {
template <class K, bool = K::hasGet> struct GetBase {};
template <class K> struct GetBase<K, true> : Getter {
  value::Value Get() const override {
    return K::get(*static_cast<const KindValue<K>*>(this)->variable());
  }
};
}  // namespace detail

// The value object of kind K, bound to a variable the caller keeps, or to one it owns itself.
template <class K> class KindValue final : public FlagValue, public detail::GetBase<K> {
 public:
  using Var = typename K::Var;
  // Binds to *var, or to a variable of its own when var is null.
  explicit KindValue(Var* var) : var_(var ? var : (own_ = std::make_unique<Var>()).get()) {}
  Error Set(std::string_view text) override { return K::set(text, *var_); }
  std::string String() const override { return K::text(*var_); }
  std::string Type() const override { return K::type; }
  Var* variable() const { return var_; }

 protected:
  const void* variableOf(const std::type_info& type) const override {
    return type == typeid(Var) ? var_ : nullptr;
  }

 private:
  std::unique_ptr<Var> own_;
  Var* var_;
};

// True when the value is of the bool kind (a bare flag sets it to true) or of the string kind
// (its default is quoted in the usage listing).
bool IsBoolKind(const FlagValue& v);
bool IsStringKind(const FlagValue& v);

}  // namespace folio::flags
