// How C++ types become dynamic values: the `Convert<T>` traits, and `Record<T>`, which registers a
// plain C++ struct as a record type with its fields and real member functions as methods.
//
//   Record<TstX>("tpl.TstX")
//       .field("A", &TstX::A)
//       .method("TstRv", &TstX::TstRv)
//       .pointerMethod("TstRp", &TstX::TstRp)
//       .build();
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "value/callable.h"
#include "value/value.h"

namespace folio::value {

// Trusted-content strings as C++ types.
struct SafeHTML {
  // Each of these structs holds only text, and the C++ type alone says which kind of content it
  // is. Convert maps each one to its own value type, so the distinction survives the change to a
  // dynamic value and back.
  std::string text;
};
struct SafeHTMLAttr {
  std::string text;
};
struct SafeCSS {
  std::string text;
};
struct SafeURL {
  std::string text;
};
struct SafeJS {
  std::string text;
};

// type(), to(const T&), from(const Value&, T&) -> bool; declared in callable.h.

template <> struct Convert<Value> {
  static const Type* type() { return types::Any(); }
  static Value to(const Value& v) { return v; }
  static bool from(const Value& v, Value& out) {
    // Accepts whatever it is given and stores the result of dynamic(), so a Value parameter never
    // makes a conversion fail.
    out = v.dynamic();
    return true;
  }
};

template <> struct Convert<bool> {
  static const Type* type() { return types::Bool(); }
  static Value to(bool b) { return Value::MakeBool(b); }
  static bool from(const Value& v, bool& out) {
    // Tests the kind, whereas the number and string conversions below test the exact type.
    if (v.kind() != Kind::Bool) return false;
    out = v.asBool();
    return true;
  }
};

namespace detail {
template <class I> struct IntConvert {
  static Value to(I i) {
    if constexpr (std::is_signed_v<I>) {
      return Value::MakeInt(IntConvert::type(), static_cast<int64_t>(i));
    } else {
      return Value::MakeUint(IntConvert::type(), static_cast<uint64_t>(i));
    }
  }
  static const Type* type();
  static bool from(const Value& v, I& out) {
    // The types are compared by address and have to be the same, with no widening: an Int8 value
    // does not convert to int64_t, and neither does an Int value.
    if (v.type() != type()) return false;
    if constexpr (std::is_signed_v<I>) {
      out = static_cast<I>(v.asInt());
    } else {
      out = static_cast<I>(v.asUint());
    }
    return true;
  }
};
}  // namespace detail

// C++ int and long long are the 64-bit "int"; the fixed-width types keep their widths.
template <> struct Convert<long long> : detail::IntConvert<long long> {};
template <> struct Convert<int> : detail::IntConvert<int> {};
// This needs int64_t and long long to be different C++ types, as on 64-bit Linux, where int64_t is
// long. Where they are the same type, the two specialisations would be a redefinition.
template <> struct Convert<int64_t> : detail::IntConvert<int64_t> {};
template <> struct Convert<int8_t> : detail::IntConvert<int8_t> {};
template <> struct Convert<int16_t> : detail::IntConvert<int16_t> {};
template <> struct Convert<unsigned long long> : detail::IntConvert<unsigned long long> {};
template <> struct Convert<uint64_t> : detail::IntConvert<uint64_t> {};
template <> struct Convert<uint8_t> : detail::IntConvert<uint8_t> {};
// A full specialisation is an ordinary function, so without inline each source that includes this
// header would define it again and linking would fail. A new width needs both a Convert line above
// and a type() here.
template <> inline const Type* detail::IntConvert<long long>::type() { return types::Int(); }
template <> inline const Type* detail::IntConvert<int>::type() { return types::Int(); }
template <> inline const Type* detail::IntConvert<int64_t>::type() { return types::Int64(); }
template <> inline const Type* detail::IntConvert<int8_t>::type() { return types::Int8(); }
template <> inline const Type* detail::IntConvert<int16_t>::type() { return types::Int16(); }
template <> inline const Type* detail::IntConvert<unsigned long long>::type() {
  return types::Uint();
}
template <> inline const Type* detail::IntConvert<uint64_t>::type() { return types::Uint64(); }
template <> inline const Type* detail::IntConvert<uint8_t>::type() { return types::Uint8(); }

template <> struct Convert<double> {
  static const Type* type() { return types::Float64(); }
  static Value to(double f) { return Value::MakeFloat(types::Float64(), f); }
  static bool from(const Value& v, double& out) {
    // An integer value is refused, not converted: a parameter of type double needs a Float64.
    if (v.type() != type()) return false;
    out = v.asFloat();
    return true;
  }
};

template <> struct Convert<std::string> {
  static const Type* type() { return types::String(); }
  static Value to(const std::string& s) { return Value::MakeString(s); }
  static bool from(const Value& v, std::string& out) {
    // Only the plain string type passes. A value of one of the content types, such as SafeHTML, is
    // text too but has another type and is refused.
    if (v.type() != type()) return false;
    out.assign(v.asString());
    return true;
  }
};

namespace detail {
// TypeFn is a template argument, so one body serves all the content structs. The value is a string
// that carries the type TypeFn returns, and from() accepts that type alone, so a plain string
// cannot turn into one of these by conversion.
template <class S, const Type* (*TypeFn)()> struct SafeConvert {
  static const Type* type() { return TypeFn(); }
  static Value to(const S& s) { return Value::MakeString(TypeFn(), s.text); }
  static bool from(const Value& v, S& out) {
    if (v.type() != TypeFn()) return false;
    out.text.assign(v.asString());
    return true;
  }
};
}  // namespace detail
template <> struct Convert<SafeHTML> : detail::SafeConvert<SafeHTML, types::SafeHTML> {};
template <>
struct Convert<SafeHTMLAttr> : detail::SafeConvert<SafeHTMLAttr, types::SafeHTMLAttr> {};
template <> struct Convert<SafeCSS> : detail::SafeConvert<SafeCSS, types::SafeCSS> {};
template <> struct Convert<SafeURL> : detail::SafeConvert<SafeURL, types::SafeURL> {};
template <> struct Convert<SafeJS> : detail::SafeConvert<SafeJS, types::SafeJS> {};

template <> struct Convert<Error> {
  static const Type* type() { return types::Error(); }
  static Value to(const Error& e) { return e.toValue(); }
  static bool from(const Value& v, Error& out) {
    // Reports success for every input and leaves the reading of the value to Error::FromValue.
    out = Error::FromValue(v);
    return true;
  }
};

// The list type is derived from the element's conversion, so nested vectors work, and a vector of
// an unregistered record throws from type().
template <class E> struct Convert<std::vector<E>> {
  static const Type* type() { return SliceOf(Convert<E>::type()); }
  static Value to(const std::vector<E>& xs) {
    ListBuilder b(type(), xs.size());
    for (const auto& x : xs) b.push(Convert<E>::to(x));
    return b.finish();
  }
  static bool from(const Value& v, std::vector<E>& out) {
    // A list with another element type is refused as a whole, even if each of its elements would
    // convert.
    if (v.type() != type()) return false;
    out.clear();
    for (size_t i = 0; i < v.len(); ++i) {
      E e{};
      // Conversion stops at the first element that fails, and out then holds the elements before
      // it. Callers must not use out after a false result.
      if (!Convert<E>::from(v.index(i).dynamic(), e)) return false;
      out.push_back(std::move(e));
    }
    return true;
  }
};

// ---- records ----

namespace detail {
// The C++ name of T as the compiler spells it ("std::basic_string_view<char>"), for messages.
template <class T> constexpr std::string_view CppTypeName() {
  // GCC and Clang write the template argument into this text as "T = " and end it with a semicolon
  // or a bracket, so "[with T = int; ...]" gives "int". The template parameter must keep the name
  // T for the search to work. The view stays valid because the text has static storage.
  std::string_view p = __PRETTY_FUNCTION__;
  size_t start = p.find("T = ");
  if (start == std::string_view::npos) return "?";
  start += 4;
  size_t end = p.find_first_of(";]", start);
  return p.substr(start, end - start);
}

// Library class types that are never records: as members they could only fail at run time.
template <class T> struct NeverRecord : std::false_type {};
// These match the named templates only. A class derived from one of them is not caught here and
// meets the registration test at run time instead.
template <class C, class Tr> struct NeverRecord<std::basic_string_view<C, Tr>> : std::true_type {};
template <class... A> struct NeverRecord<std::map<A...>> : std::true_type {};
template <class... A> struct NeverRecord<std::unordered_map<A...>> : std::true_type {};
template <class V> struct NeverRecord<std::optional<V>> : std::true_type {};
template <class V> struct NeverRecord<std::shared_ptr<V>> : std::true_type {};
template <class V, class D> struct NeverRecord<std::unique_ptr<V, D>> : std::true_type {};
template <class A, class B> struct NeverRecord<std::pair<A, B>> : std::true_type {};
template <class... A> struct NeverRecord<std::tuple<A...>> : std::true_type {};
template <class V, size_t N> struct NeverRecord<std::span<V, N>> : std::true_type {};
}  // namespace detail

// The registration of T, one set per C++ type, filled in by Record<T>::build(). A null type means
// not registered. Entry i of getters, entry i of setters and field i of the record value all stand
// for the same member, so the order must never differ between them.
template <class T> struct RecordInfo {
  static inline const Type* type = nullptr;
  static inline std::vector<std::function<Value(const T&)>> getters;
  static inline std::vector<std::function<bool(const Value&, T&)>> setters;
};

namespace detail {
// Keeps std::vector, which is a class as well, out of the record conversion below, so that the two
// partial specialisations do not compete for it.
template <class T> struct IsVector : std::false_type {};
template <class E> struct IsVector<std::vector<E>> : std::true_type {};
}  // namespace detail

// Any other class type converts as a record registered with Record<T>.
template <class T>
struct Convert<T, std::enable_if_t<std::is_class_v<T> && !detail::IsVector<T>::value>> {
  // Checked as soon as Convert<T> is instantiated, so a wrong member type stops the build.
  // std::string and the content structs are classes too, but their full specialisations are
  // preferred over this one.
  static_assert(!detail::NeverRecord<T>::value,
                "this C++ type has no conversion to a dynamic value: views, maps, optionals, "
                "smart pointers, pairs and tuples are not records. Use std::string, std::vector "
                "or a record type registered with Record<T>, or specialise folio::value::Convert");
  // Asking for the type is what enforces the order of registration: a record with a member of
  // another record type needs that other type built first.
  static const Type* type() {
    if (!RecordInfo<T>::type) {
      throw std::logic_error(
          "record type used before registration: " + std::string(detail::CppTypeName<T>()) +
          " (register it with Record<T> before the types that use it)");
    }
    return RecordInfo<T>::type;
  }
  static Value to(const T& t) {
    std::vector<Value> fields;
    fields.reserve(RecordInfo<T>::getters.size());
    // Reads the members in registration order, the order in which MakeRecord receives them.
    for (const auto& g : RecordInfo<T>::getters) fields.push_back(g(t));
    return MakeRecord(type(), fields);
  }
  static bool from(const Value& v, T& out) {
    // A reference is followed one step, so a T parameter accepts both the record and a reference
    // to it. In both cases out is filled field by field.
    Value r = v.kind() == Kind::Ptr ? v.elem() : v;
    if (r.type() != type()) return false;
    const auto& setters = RecordInfo<T>::setters;
    for (size_t i = 0; i < setters.size(); ++i) {
      // A field that does not convert ends the loop with the earlier members already written, so
      // out is of use only after a true result.
      if (!setters[i](r.field(i).dynamic(), out)) return false;
    }
    return true;
  }
};

// Collects the members of T and publishes them in one step. Calls to field() and the method
// functions only gather; Convert<T> sees nothing until build() has run. A method that takes or
// returns T itself would therefore ask for the type too early and throw.
template <class T> class Record {
 public:
  explicit Record(std::string qualifiedName)
      : name_(qualifiedName), builder_(std::move(qualifiedName)) {}

  // A C++ type that cannot become a value, in a field or a method's signature, is a programming
  // error: a library type that is never a record fails to compile, an unregistered record type
  // throws std::logic_error naming the record, the member and the C++ type.
  template <class F> Record& field(std::string name, F T::*member, bool embedded = false) {
    // The type is found before anything is stored, so an exception leaves the builder and both
    // lists as they were. The name is also still needed for the message here and is moved only
    // afterwards.
    const Type* type =
        described("field " + name + " of C++ type " + std::string(detail::CppTypeName<F>()),
                  [] { return Convert<F>::type(); });
    builder_.field(std::move(name), type, embedded);
    // Getter and setter are added together with the builder's field, which keeps the three in the
    // same order. The lambdas hold only the member pointer and so do not depend on this Record
    // object.
    getters_.push_back([member](const T& t) { return Convert<F>::to(t.*member); });
    setters_.push_back([member](const Value& v, T& t) { return Convert<F>::from(v, t.*member); });
    return *this;
  }

  // A method of the record: callable on the record and through a reference to it.
  template <class M> Record& method(std::string name, M fn) {
    return add(std::move(name), fn, false);
  }
  // A method declared on the reference only.
  template <class M> Record& pointerMethod(std::string name, M fn) {
    return add(std::move(name), fn, true);
  }

  // Call it once, as the last step: the getters and setters are moved out to RecordInfo, where
  // they replace what an earlier registration of T left.
  const Type* build() {
    const Type* t = builder_.build();
    RecordInfo<T>::type = t;
    RecordInfo<T>::getters = std::move(getters_);
    RecordInfo<T>::setters = std::move(setters_);
    return t;
  }

 private:
  template <class M> Record& add(std::string name, M fn, bool pointerOnly) {
    using Sig = callable::Signature<M>;
    using R = typename Sig::Result;
    using Args = typename Sig::Args;
    // The signature comes from the C++ function type, so it cannot drift from the method. A method
    // returning a pair has two result types, and a void method has none.
    const Type* sig = described("method " + name, [] {
      return FuncOf(callable::ParamTypes<Args>(), callable::MethodResult<R>::types(), false);
    });
    MethodFn call = [fn](const Value& recv, std::span<const Value> args) -> CallResult {
      // The method runs on a new T filled from the receiver's fields, so T needs a default
      // constructor, and what the method assigns to its own members ends with the call.
      T obj{};
      Value r = recv.kind() == Kind::Ptr ? recv.elem() : recv;
      // A receiver that is not valid or not a T, like arguments that do not fit, ends the call
      // with no results and without running the method.
      if (!r.valid() || !Convert<T>::from(r, obj)) return CallResult::None();
      Args a{};
      if (!callable::ConvertArgs(args, a)) return CallResult::None();
      // MethodResult<void> has no wrap(), so a void method needs its own branch.
      if constexpr (std::is_void_v<R>) {
        std::apply([&](auto&&... xs) { (obj.*fn)(xs...); }, a);
        return CallResult::None();
      } else {
        return callable::MethodResult<R>::wrap(
            std::apply([&](auto&&... xs) { return (obj.*fn)(xs...); }, a));
      }
    };
    builder_.method(std::move(name), sig, std::move(call), pointerOnly);
    return *this;
  }

  // The type `make` gives, with `what` and this record named in its programming error.
  template <class Make> const Type* described(const std::string& what, Make make) const {
    // Puts the record and member in front of the message, as in "Record tpl.TstX: method TstRv:
    // ...", because the inner error knows only the C++ type. Exceptions other than
    // std::logic_error pass through unchanged.
    try {
      return make();
    } catch (const std::logic_error& e) {
      throw std::logic_error("Record " + name_ + ": " + what + ": " + e.what());
    }
  }

  // Must stay declared before builder_: members are initialised in this order, and the constructor
  // copies the name here before it moves the same string into the builder.
  std::string name_;
  RecordBuilder builder_;
  std::vector<std::function<Value(const T&)>> getters_;
  std::vector<std::function<bool(const Value&, T&)>> setters_;
};

// The value of a C++ object whose type has a conversion.
template <class T> Value ValueOf(const T& x) { return Convert<T>::to(x); }

}  // namespace folio::value
