// Conversions to string maps and string lists.
#include "convert/convert.h"
#include "convert/detail/convert.h"

namespace folio::convert {

namespace types = value::types;
using value::Kind;

namespace {

// Types are compared by pointer throughout this code, which relies on MapOf returning the same
// pointer for the same key and element types.
const value::Type* stringMapType() { return value::MapOf(types::String(), types::Any()); }
const value::Type* anyMapType() { return value::MapOf(types::Any(), types::Any()); }
const value::Type* stringStringMapType() { return value::MapOf(types::String(), types::String()); }

Value emptyMap(const value::Type* t) { return value::MapBuilder(t).finish(); }

}  // namespace

// Looks only inside an interface slot, not through references, so a pointer to a map is refused,
// unlike in the scalar conversions.
Result<Value> ToStringMapE(const Value& in) {
  Value v = in.dynamic();
  detail::logEntry("ToStringMapE called on type:", v);
  const value::Type* t = v.type();
  if (t == stringMapType()) return {v, {}};
  if (t == anyMapType()) {
    value::MapBuilder b(stringMapType());
    // A nil map is read as having no entries and gives an empty map, not a nil one.
    for (size_t i = 0, n = v.isNil() ? 0 : v.len(); i < n; ++i) {
      // Only keys become text; elements are kept as they are, so nested maps stay maps. Distinct
      // keys such as the integer 1 and the text "1" end up as the same key.
      b.set(Value::MakeString(ToString(v.mapKeyAt(i))), v.mapElemAt(i));
    }
    return {b.finish(), {}};
  }
  return {emptyMap(stringMapType()), detail::unableToCast(v, "map[string]interface{}")};
}

Result<Value> ToStringMapStringE(const Value& in) {
  Value v = in.dynamic();
  detail::logEntry("ToStringMapStringE called on type:", v);
  const value::Type* t = v.type();
  if (t == stringStringMapType()) return {v, {}};
  if (t == stringMapType() || t == anyMapType()) {
    value::MapBuilder b(stringStringMapType());
    for (size_t i = 0, n = v.isNil() ? 0 : v.len(); i < n; ++i) {
      // ToString drops errors, so an int 3 becomes "3", but a bool or a nested map becomes ""
      // without failing the conversion.
      b.set(Value::MakeString(ToString(v.mapKeyAt(i))),
            Value::MakeString(ToString(v.mapElemAt(i))));
    }
    return {b.finish(), {}};
  }
  return {emptyMap(stringStringMapType()), detail::unableToCast(v, "map[string]string")};
}

Result<Value> ToStringSliceE(const Value& in) {
  Value v = in.dynamic();
  detail::logEntry("ToStringSliceE called on type:", v);
  const value::Type* strings = value::SliceOf(types::String());
  const value::Type* t = v.type();
  if (t == strings) return {v, {}};
  if (t == value::SliceOf(types::Any())) {
    size_t n = v.isNil() ? 0 : v.len();
    // An empty list gives a nil list, whereas an empty []string was already returned unchanged
    // above.
    if (n == 0) return {Value::NilOf(strings), {}};
    value::ListBuilder b(strings, n);
    for (size_t i = 0; i < n; ++i) b.push(Value::MakeString(ToString(v.index(i))));
    return {b.finish(), {}};
  }
  return {Value::NilOf(strings), detail::unableToCast(v, "[]string")};
}

// The plain forms can take value without looking at the error, because each failure path above
// fills it with an empty map or a nil list.
Value ToStringMap(const Value& v) { return ToStringMapE(v).value; }
Value ToStringMapString(const Value& v) { return ToStringMapStringE(v).value; }
Value ToStringSlice(const Value& v) { return ToStringSliceE(v).value; }

}  // namespace folio::convert
