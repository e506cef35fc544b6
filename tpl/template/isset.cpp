// isset and echoParam: one element of a collection looked up by index or key.
#include "tpl/template/collections.h"

namespace folio::tpl {

namespace {
using value::Kind;
}  // namespace

bool IsSet(const Value& a, const Value& key) {
  Value av = a.dynamic();
  Value kv = key.dynamic();
  switch (av.kind()) {
    case Kind::Array:
    case Kind::Slice:
      // Only signed integers index; there is no lower bound.
      return value::IsSigned(kv.kind()) && kv.asInt() < static_cast<int64_t>(av.len());
    case Kind::Map: return kv.valid() && kv.type() == av.type()->key() && av.mapIndex(kv).valid();
    default: return false;
  }
}

Value ReturnWhenSet(const Value& a, const Value& k) {
  auto [av, isNil] = value::Indirect(a.dynamic());
  Value kv = k.dynamic();
  Value elem;
  if (!isNil) {
    switch (av.kind()) {
      case Kind::Array:
      case Kind::Slice:
        if (kv.kind() == Kind::Int && kv.asInt() >= 0 &&
            static_cast<uint64_t>(kv.asInt()) < av.len()) {
          elem = av.index(static_cast<size_t>(kv.asInt()));
        }
        break;
      case Kind::Map:
        if (kv.valid() && kv.type()->assignableTo(av.type()->key())) elem = av.mapIndex(kv);
        break;
      default: break;
    }
  }
  // By the kind of the element, or of the value its interface slot holds: data read from files
  // keeps every element in such a slot.
  if (elem.kind() == Kind::Interface) elem = elem.dynamic();
  Kind ek = elem.kind();
  if (value::IsSigned(ek)) return Value::MakeInt(value::types::Int64(), elem.asInt());
  if (value::IsUnsigned(ek)) return Value::MakeUint(value::types::Uint64(), elem.asUint());
  if (value::IsFloat(ek)) return Value::MakeFloat(value::types::Float64(), elem.asFloat());
  if (ek == Kind::String) return Value::MakeString(elem.asString());
  return Value::MakeString("");
}

}  // namespace folio::tpl
