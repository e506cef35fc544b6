// One-expression builders for values, so that tables of cases read like their descriptions:
//   List(types::Int(), {Int(1), Int(2)}), Strings({"a", "b"}), StrMap(types::Int(), {{"a",
//   Int(1)}}), Anys({Int(1), Str("x")}), Ref(ValueOf(TstX{"foo", "bar"})).
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "value/bind.h"
#include "value/value.h"

namespace folio::value::lit {

inline Value Nil() { return {}; }
inline Value Bool(bool b) { return Value::MakeBool(b); }
inline Value Int(int64_t i) { return Value::MakeInt(types::Int(), i); }
inline Value Int8(int64_t i) { return Value::MakeInt(types::Int8(), i); }
inline Value Int16(int64_t i) { return Value::MakeInt(types::Int16(), i); }
inline Value Int32(int64_t i) { return Value::MakeInt(types::Int32(), i); }
inline Value Int64(int64_t i) { return Value::MakeInt(types::Int64(), i); }
inline Value Uint(uint64_t u) { return Value::MakeUint(types::Uint(), u); }
inline Value Uint8(uint64_t u) { return Value::MakeUint(types::Uint8(), u); }
inline Value Uint16(uint64_t u) { return Value::MakeUint(types::Uint16(), u); }
inline Value Uint32(uint64_t u) { return Value::MakeUint(types::Uint32(), u); }
inline Value Uint64(uint64_t u) { return Value::MakeUint(types::Uint64(), u); }
inline Value Float32(double f) { return Value::MakeFloat(types::Float32(), f); }
inline Value Float64(double f) { return Value::MakeFloat(types::Float64(), f); }
inline Value Str(std::string_view s) { return Value::MakeString(s); }
inline Value Html(std::string_view s) { return Value::MakeString(types::SafeHTML(), s); }
inline Value HtmlAttr(std::string_view s) { return Value::MakeString(types::SafeHTMLAttr(), s); }
inline Value Css(std::string_view s) { return Value::MakeString(types::SafeCSS(), s); }
inline Value Url(std::string_view s) { return Value::MakeString(types::SafeURL(), s); }
inline Value Js(std::string_view s) { return Value::MakeString(types::SafeJS(), s); }

// A present list of the given element type.
inline Value List(const Type* elem, std::initializer_list<Value> xs) {
  return MakeList(SliceOf(elem), std::span<const Value>(xs.begin(), xs.size()));
}
inline Value Anys(std::initializer_list<Value> xs) { return List(types::Any(), xs); }
inline Value Ints(std::initializer_list<int64_t> xs) {
  ListBuilder b(SliceOf(types::Int()), xs.size());
  for (int64_t x : xs) b.push(Int(x));
  return b.finish();
}
inline Value Strings(std::initializer_list<std::string_view> xs) {
  ListBuilder b(SliceOf(types::String()), xs.size());
  for (auto x : xs) b.push(Str(x));
  return b.finish();
}
inline Value Floats(std::initializer_list<double> xs) {
  ListBuilder b(SliceOf(types::Float64()), xs.size());
  for (double x : xs) b.push(Float64(x));
  return b.finish();
}
inline Value Array(const Type* elem, std::initializer_list<Value> xs) {
  return MakeArray(ArrayOf(xs.size(), elem), std::span<const Value>(xs.begin(), xs.size()));
}
inline Value NilList(const Type* elem) { return Value::NilOf(SliceOf(elem)); }

// A map with the given key and element types.
inline Value Map(const Type* key, const Type* elem,
                 std::initializer_list<std::pair<Value, Value>> entries) {
  MapBuilder b(MapOf(key, elem));
  for (const auto& [k, v] : entries) b.set(k, v);
  return b.finish();
}
// A map from string keys.
inline Value StrMap(const Type* elem,
                    std::initializer_list<std::pair<std::string_view, Value>> entries) {
  MapBuilder b(MapOf(types::String(), elem));
  for (const auto& [k, v] : entries) b.set(Str(k), v);
  return b.finish();
}

// A reference to a fresh copy of v.
inline Value Ref(const Value& v) { return NewRef(v); }
inline Value NilRef(const Type* elem) { return Value::NilOf(PtrTo(elem)); }

// The record value of a registered C++ struct.
template <class T> Value Rec(const T& x) { return ValueOf(x); }
// A reference to the record value of a registered C++ struct.
template <class T> Value RecRef(const T& x) { return NewRef(ValueOf(x)); }

}  // namespace folio::value::lit
