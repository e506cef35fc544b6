// The map-to-record decoder behind Marshal and MarshalKey.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "config/registry.h"
#include "convert/time.h"
#include "text/case.h"
#include "value/format.h"

namespace folio::config {

namespace {

using value::Kind;
using value::Type;

std::string typeName(const Value& v) { return v.valid() ? v.type()->name() : "<nil>"; }

class Decoder {
 public:
  Error decode(const Value& in, const Value& dst, const std::string& path) {
    const Value src = in.dynamic();
    if (!src.valid()) return {};  // nothing to decode: the field keeps its value
    const Type* t = dst.type();
    if (src.type() == t || (t->kind() == Kind::Interface && src.type()->assignableTo(t))) {
      dst.set(src);
      return {};
    }
    switch (t->kind()) {
      case Kind::Struct:
        if (t == convert::TimeType()) return decodeTime(src, dst, path);
        return decodeRecord(src, dst, path);
      case Kind::Slice: return decodeList(src, dst, path);
      case Kind::Map: return decodeMap(src, dst, path);
      case Kind::Ptr: {
        if (src.kind() == Kind::Ptr && src.isNil()) return {};
        Value target = value::New(t->elem());
        if (Error err = decode(src, target.elem(), path)) return err;
        dst.set(target);
        return {};
      }
      case Kind::Bool:
      case Kind::String:
        // Only the same kind: a string of a named string type, a bool of a named bool type.
        if (src.kind() != t->kind()) return mismatch(src, t, path);
        dst.set(t->kind() == Kind::Bool ? Value::MakeBool(src.asBool())
                                        : Value::MakeString(t, src.asString()));
        return {};
      default:
        if (value::IsSigned(t->kind()) || value::IsUnsigned(t->kind()) ||
            value::IsFloat(t->kind())) {
          return decodeNumber(src, dst, path);
        }
        return mismatch(src, t, path);
    }
  }

 private:
  static Error mismatch(const Value& src, const Type* t, const std::string& path) {
    return Error("cannot decode " + where(path, t) + ": expected " + t->name() + ", got " +
                 typeName(src));
  }
  static std::string where(const std::string& path, const Type* t) {
    return path.empty() ? "into " + t->name() : "field " + path;
  }

  // Numbers convert between widths and kinds when the value survives exactly.
  static Error decodeNumber(const Value& src, const Value& dst, const std::string& path) {
    const Type* t = dst.type();
    Kind sk = src.kind(), dk = t->kind();
    bool fromSigned = value::IsSigned(sk), fromUnsigned = value::IsUnsigned(sk),
         fromFloat = value::IsFloat(sk);
    if (!fromSigned && !fromUnsigned && !fromFloat) return mismatch(src, t, path);
    if (value::IsFloat(dk)) {
      double f = fromFloat    ? src.asFloat()
                 : fromSigned ? static_cast<double>(src.asInt())
                              : static_cast<double>(src.asUint());
      dst.set(Value::MakeFloat(t, f));
      return {};
    }
    // The source as a signed or unsigned 64-bit integer, when it is a whole number in range.
    std::optional<int64_t> asSigned;
    std::optional<uint64_t> asUnsigned;
    if (fromSigned) {
      asSigned = src.asInt();
      if (src.asInt() >= 0) asUnsigned = static_cast<uint64_t>(src.asInt());
    } else if (fromUnsigned) {
      asUnsigned = src.asUint();
      if (src.asUint() <= static_cast<uint64_t>(INT64_MAX))
        asSigned = static_cast<int64_t>(src.asUint());
    } else {
      double f = src.asFloat();
      if (std::isfinite(f) && std::trunc(f) == f) {
        if (f >= -9223372036854775808.0 && f < 9223372036854775808.0)
          asSigned = static_cast<int64_t>(f);
        if (f >= 0 && f < 18446744073709551616.0) asUnsigned = static_cast<uint64_t>(f);
      }
    }
    // Made at the field's width, the value must read back unchanged.
    if (value::IsSigned(dk) && asSigned) {
      Value out = Value::MakeInt(t, *asSigned);
      if (out.asInt() == *asSigned) {
        dst.set(out);
        return {};
      }
    } else if (value::IsUnsigned(dk) && asUnsigned) {
      Value out = Value::MakeUint(t, *asUnsigned);
      if (out.asUint() == *asUnsigned) {
        dst.set(out);
        return {};
      }
    }
    return doesNotFit(src, t, path);
  }
  static Error doesNotFit(const Value& src, const Type* t, const std::string& path) {
    return Error("cannot decode " + where(path, t) + ": " + typeName(src) + " " +
                 value::MessageForm(src) + " does not fit " + t->name());
  }

  static Error decodeTime(const Value& src, const Value& dst, const std::string& path) {
    if (src.kind() != Kind::String) return mismatch(src, dst.type(), path);
    auto r = convert::StringToDate(src.asString());
    if (!r.ok()) return Error("cannot decode " + where(path, dst.type()) + ": " + r.err.message());
    dst.set(value::ValueOf(r.value));
    return {};
  }

  Error decodeRecord(const Value& src, const Value& dst, const std::string& path) {
    const Type* t = dst.type();
    if (src.kind() != Kind::Map) return mismatch(src, t, path);
    // Entries by folded key; when several keys fold alike, the first wins.
    std::unordered_map<std::string, size_t> byName;
    for (size_t i = 0; i < src.len(); ++i) {
      Value k = src.mapKeyAt(i).dynamic();
      if (k.kind() == Kind::String) byName.emplace(text::Lower(k.asString()), i);
    }
    auto fields = t->fields();
    for (size_t f = 0; f < fields.size(); ++f) {
      if (!fields[f].exported) continue;
      auto it = byName.find(text::Lower(fields[f].name));
      if (it == byName.end()) continue;
      std::string sub = path.empty() ? fields[f].name : path + "." + fields[f].name;
      if (Error err = decode(src.mapElemAt(it->second), dst.field(f), sub)) return err;
    }
    return {};
  }

  Error decodeList(const Value& src, const Value& dst, const std::string& path) {
    const Type* t = dst.type();
    if (src.kind() != Kind::Slice && src.kind() != Kind::Array) return mismatch(src, t, path);
    if (src.kind() == Kind::Slice && src.isNil()) return {};
    value::ListBuilder b(t, src.len());
    for (size_t i = 0; i < src.len(); ++i) {
      Value cell = value::New(t->elem());
      std::string sub = (path.empty() ? t->name() : path) + "[" + std::to_string(i) + "]";
      if (Error err = decode(src.index(i), cell.elem(), sub)) return err;
      b.push(cell.elem());
    }
    dst.set(b.finish());
    return {};
  }

  Error decodeMap(const Value& src, const Value& dst, const std::string& path) {
    const Type* t = dst.type();
    if (src.kind() != Kind::Map) return mismatch(src, t, path);
    if (src.isNil()) return {};
    value::MapBuilder b(t);
    for (size_t i = 0; i < src.len(); ++i) {
      Value k = src.mapKeyAt(i).dynamic();
      Value key = value::New(t->key());
      std::string sub = (path.empty() ? t->name() : path) + "[" + value::ToText(k) + "]";
      if (Error err = decode(k, key.elem(), sub)) return err;
      Value elem = value::New(t->elem());
      if (Error err = decode(src.mapElemAt(i), elem.elem(), sub)) return err;
      b.set(key.elem(), elem.elem());
    }
    dst.set(b.finish());
    return {};
  }
};

Value mapValue(const ValueMap& m) {
  value::MapBuilder b(value::MapOf(value::types::String(), value::types::Any()));
  for (const auto& [k, v] : m) b.set(Value::MakeString(k), v);
  return b.finish();
}

}  // namespace

Error Decode(const Value& from, const Value& target) {
  if (target.kind() != Kind::Ptr || target.isNil()) {
    return Error("cannot decode into " + typeName(target) + ": a reference to a record is needed");
  }
  return Decoder().decode(from, target.elem(), "");
}

Error Registry::MarshalKey(std::string_view key, const Value& target) const {
  return Decode(Get(key), target);
}

Error Registry::Marshal(const Value& target) {
  for (const ValueMap* m : {&defaults_, &config_, &override_, &kvstore_}) {
    if (Error err = Decode(mapValue(*m), target)) return err;
  }
  insensativiseMaps();
  return {};
}

}  // namespace folio::config
