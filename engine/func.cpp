/*
 * Converts template arguments to parameter types and runs the functions and methods that templates
 * call. CallFunction checks the argument count, passes each argument through ConvertArg into a
 * local buffer, and hands that buffer to CallConverted; the first failure ends the call before the
 * function runs. CallMethod does no conversion, so its caller must have done it. Failures come
 * back as error results, except a duplicate registration in FuncMap::Add, which throws.
 */
#include "engine/func.h"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "engine/detail/args.h"
#include "value/format.h"

namespace folio::engine {

using value::Kind;
using value::Type;

namespace {

// Kinds not listed pass unchecked, so ConvertArg confirms that the target is a signed kind before
// asking.
bool fitsSigned(int64_t v, Kind k) {
  switch (k) {
    case Kind::Int8: return v >= INT8_MIN && v <= INT8_MAX;
    case Kind::Int16: return v >= INT16_MIN && v <= INT16_MAX;
    case Kind::Int32: return v >= INT32_MIN && v <= INT32_MAX;
    default: return true;
  }
}

bool fitsUnsigned(uint64_t v, Kind k) {
  switch (k) {
    case Kind::Uint8: return v <= UINT8_MAX;
    case Kind::Uint16: return v <= UINT16_MAX;
    case Kind::Uint32: return v <= UINT32_MAX;
    default: return true;
  }
}

value::Error wrongType(const Type* want, const Value& got) {
  return value::Error(value::Sprintf("wrong type for value; expected %s; got %s", want->name(),
                                     got.valid() ? got.type()->name() : std::string("<nil>")));
}

}  // namespace

value::Result<Value> ConvertArg(const Value& raw, const Type* t) {
  Value v = raw.dynamic();
  if (!v.valid()) {
    // An absent value has no type to compare, so the target alone decides: kinds that have a nil
    // accept it, the others report an error.
    switch (t->kind()) {
      case Kind::Interface: return Value();
      case Kind::Ptr:
      case Kind::Slice:
      case Kind::Map:
      case Kind::Func: return Value::NilOf(t);
      default: return value::Error("invalid value; expected " + t->name());
    }
  }
  if (v.type() == t) return v;
  if (t->kind() == Kind::Interface) {
    if (t == value::types::Any() || v.type()->implements(t)) return v;
    return wrongType(t, v);
  }
  Kind vk = v.kind();
  Kind tk = t->kind();
  if (tk == Kind::String && vk == Kind::String) return Value::MakeString(t, v.asString());
  if (tk == Kind::Bool && vk == Kind::Bool) {
    if (t == value::types::Bool()) return Value::MakeBool(v.asBool());
  }
  if (value::IsSigned(tk)) {
    if (value::IsSigned(vk) && fitsSigned(v.asInt(), tk)) return Value::MakeInt(t, v.asInt());
    // The bound comes before the cast because 2^63 or more would turn negative and could then pass
    // the range check. For an Int8 target, 100 converts, while 300 passes this bound, fails
    // fitsSigned and ends in wrongType.
    if (value::IsUnsigned(vk) && v.asUint() <= static_cast<uint64_t>(INT64_MAX) &&
        fitsSigned(static_cast<int64_t>(v.asUint()), tk)) {
      return Value::MakeInt(t, static_cast<int64_t>(v.asUint()));
    }
  }
  if (value::IsUnsigned(tk)) {
    if (value::IsUnsigned(vk) && fitsUnsigned(v.asUint(), tk))
      return Value::MakeUint(t, v.asUint());
    // The sign test must come first: -1 cast to uint64_t is 2^64-1, which a 64-bit target would
    // accept.
    if (value::IsSigned(vk) && v.asInt() >= 0 &&
        fitsUnsigned(static_cast<uint64_t>(v.asInt()), tk)) {
      return Value::MakeUint(t, static_cast<uint64_t>(v.asInt()));
    }
  }
  if (value::IsFloat(tk) && value::IsFloat(vk)) return Value::MakeFloat(t, v.asFloat());
  // A reference to a value of the wanted type stands for that value.
  if (vk == Kind::Ptr && !v.isNil() && v.type()->elem() == t) return v.elem().dynamic();
  return wrongType(t, v);
}

void FuncMap::Add(Function f) {
  // Copied first, since f is moved from below and the error message still needs the name.
  std::string name = f.name;
  if (!map_.emplace(name, std::move(f)).second) {
    throw std::logic_error("template function " + name + " registered twice");
  }
}

value::Error ArityError(std::string_view name, size_t want, bool atLeast, size_t given) {
  return value::Error(value::Sprintf(atLeast
                                         ? "wrong number of args for %s: want at least %d got %d"
                                         : "wrong number of args for %s: want %d got %d",
                                     name, want, given));
}

value::Result<Value> CallMethod(const value::BoundMethod& m, std::span<const Value> args) {
  const char* failed = nullptr;
  value::CallResult r = Contained([&] { return m.call(args); }, failed);
  if (failed) return value::Error(failed);
  auto results = m.info->signature->results();
  // Only a second result of the error type counts as failure; a lone error result is returned as
  // an ordinary value.
  return detail::Finish(results.size() == 2 && results[1] == value::types::Error(), std::move(r));
}

value::Result<Value> CallFunction(const Function& f, std::span<const Value> args, Execution* exec) {
  // Must precede the loop: ParamTypeAt reads params.back() for surplus arguments, which is invalid
  // when the list is empty.
  if (value::Error e = CheckArity(f.name, f.params.size(), f.variadic, args.size())) return e;
  detail::ArgBuf conv(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    value::Result<Value> c = ConvertArg(args[i], ParamTypeAt(f.params, f.variadic, i));
    if (!c.ok()) return c;
    conv[i] = std::move(c.value);
  }
  return CallConverted(f, conv.span(), exec);
}

}  // namespace folio::engine
