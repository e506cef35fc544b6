// The one adapter between C++ callables and dynamic calls: the signature of a function pointer,
// member function or lambda; its parameter types as value types; conversion of a list of values
// to its arguments; and how its result becomes a call's results. Record methods (bind.h) and
// template functions (engine/func.h) are both made with it.
#pragma once

#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "value/value.h"

namespace folio::value {

template <class T, class = void>
struct Convert;  // type(), to(const T&), from(const Value&, T&) -> bool; see bind.h

namespace callable {

// Result and decayed parameter types of a callable.
template <class F, class = void> struct Signature;
template <class R, class... A> struct Signature<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};
// A lambda or other function object: its call operator.
template <class F>
struct Signature<F, std::enable_if_t<std::is_class_v<F>>> : Signature<decltype(&F::operator())> {};

// A last parameter of this type takes any number of further values.
using Rest = std::span<const Value>;

template <class Args> constexpr bool HasRest() {
  constexpr size_t n = std::tuple_size_v<Args>;
  if constexpr (n == 0) {
    return false;
  } else {
    return std::is_same_v<std::tuple_element_t<n - 1, Args>, Rest>;
  }
}

// The value type of one parameter; a Rest parameter is a list of interface values.
template <class P> const Type* ParamType() {
  if constexpr (std::is_same_v<P, Rest>) {
    return SliceOf(types::Any());
  } else {
    return Convert<P>::type();
  }
}

// The value types of the parameters.
template <class Args> std::vector<const Type*> ParamTypes() {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return std::vector<const Type*>{ParamType<std::tuple_element_t<I, Args>>()...};
  }
  (std::make_index_sequence<std::tuple_size_v<Args>>{});
}

// Converts `in[I]` (or, for a Rest parameter, the values from I on) to parameter I.
template <size_t I, class Args> bool ConvertArg(std::span<const Value> in, Args& out) {
  using P = std::tuple_element_t<I, Args>;
  if constexpr (std::is_same_v<P, Rest>) {
    std::get<I>(out) = in.subspan(I);
    return true;
  } else {
    return Convert<P>::from(in[I].dynamic(), std::get<I>(out));
  }
}

// Converts `in` to the arguments; false when the count is wrong or a value does not convert. A
// Rest parameter receives the values from its position on.
template <class Args> bool ConvertArgs(std::span<const Value> in, Args& out) {
  constexpr size_t n = std::tuple_size_v<Args>;
  if (HasRest<Args>() ? in.size() + 1 < n : in.size() != n) return false;
  return [&]<size_t... I>(std::index_sequence<I...>) { return (ConvertArg<I>(in, out) && ...); }
  (std::make_index_sequence<n>{});
}

// Argument I of parameter type P from values already converted to the parameter types (the
// engine converted them, so this cannot fail): a Value parameter reads the value in place, a
// Rest parameter the values from I on, any other its C++ value.
template <class P, size_t I> decltype(auto) ConvertedArg(std::span<const Value> in) {
  if constexpr (std::is_same_v<P, Rest>) {
    return in.subspan(I);
  } else if constexpr (std::is_same_v<P, Value>) {
    return static_cast<const Value&>(in[I]);
  } else {
    P out{};
    (void)Convert<P>::from(in[I], out);
    return out;
  }
}

// How a method's C++ result becomes its results: nothing, one value, or a pair as two values.
template <class R> struct MethodResult {
  static std::vector<const Type*> types() { return {Convert<R>::type()}; }
  static CallResult wrap(R&& r) { return CallResult::One(Convert<R>::to(r)); }
};
template <> struct MethodResult<void> {
  static std::vector<const Type*> types() { return {}; }
};
template <class A, class B> struct MethodResult<std::pair<A, B>> {
  static std::vector<const Type*> types() { return {Convert<A>::type(), Convert<B>::type()}; }
  static CallResult wrap(std::pair<A, B>&& r) {
    return CallResult::Two(Convert<A>::to(r.first), Convert<B>::to(r.second));
  }
};

// How a template function's C++ result becomes a value and, for Error and Result<T>, an error.
template <class R> struct FunctionResult {
  static const Type* type() { return Convert<R>::type(); }
  static constexpr bool error = false;
  static CallResult wrap(R&& r) { return CallResult::One(Convert<R>::to(r)); }
};
template <> struct FunctionResult<Error> {
  static const Type* type() { return nullptr; }
  static constexpr bool error = true;
  static CallResult wrap(Error&& e) { return CallResult::Two(Value(), e.toValue()); }
};
template <class T> struct FunctionResult<Result<T>> {
  static const Type* type() { return Convert<T>::type(); }
  static constexpr bool error = true;
  static CallResult wrap(Result<T>&& r) {
    if (!r.err.ok()) return CallResult::Two(Value(), r.err.toValue());
    return CallResult::Two(Convert<T>::to(r.value), Value());
  }
};

}  // namespace callable
}  // namespace folio::value
