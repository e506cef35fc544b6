/*
 * Runs the template language's built-in functions on evaluated arguments and maps their names to
 * enum values and back. A call enters through CallBuiltin, which switches on the enum value and
 * hands the argument span to a helper, or formats and escapes in place. Helpers report bad input
 * as an error Result. The name table is indexed by enum value, so table and enum must keep the
 * same order.
 */
#include "engine/builtins.h"

#include <cstdio>

#include "engine/detail/suggest.h"
#include "engine/escape/escapers.h"
#include "engine/func.h"
#include "value/format.h"

namespace folio::engine {

using value::Kind;
using value::Result;
using value::Type;

namespace {

Result<Value> fail(std::string_view fn, std::string message) {
  return value::Error(value::Sprintf("error calling %s: %s", fn, message));
}

Result<Value> ok(Value v) { return v; }

using value::IndirectAll;

std::string typeName(const Value& v) { return v.valid() ? v.type()->name() : "<nil>"; }

// An integer argument used as an index or bound.
bool indexArg(const Value& raw, int64_t& out) {
  Value v = raw.dynamic();
  if (value::IsSigned(v.kind())) {
    out = v.asInt();
    return true;
  }
  // An unsigned value above INT64_MAX returns false with out untouched, so it cannot wrap to a
  // negative index. Negative signed values do pass, which is why index and slice test for i < 0
  // themselves.
  if (value::IsUnsigned(v.kind()) && v.asUint() <= static_cast<uint64_t>(INT64_MAX)) {
    out = static_cast<int64_t>(v.asUint());
    return true;
  }
  return false;
}

// The text of the arguments as the escaping built-ins take it.
std::string argsText(std::span<const Value> args) {
  // A lone string is passed on byte for byte; anything else, including several strings, is joined
  // by the same SprintV that print uses.
  if (args.size() == 1 && args[0].kind() == Kind::String) return std::string(args[0].asString());
  return value::SprintV(args);
}

Result<Value> length(std::span<const Value> args) {
  if (args.size() != 1) {
    return ArityError("len", 1, false, args.size());
  }
  auto [v, isNil] = IndirectAll(args[0]);
  if (isNil) return fail("len", "len of nil pointer");
  switch (v.kind()) {
    case Kind::Array:
    case Kind::Slice:
    case Kind::Map:
    case Kind::String:
      return ok(Value::MakeInt(value::types::Int(), static_cast<int64_t>(v.len())));
    default: return fail("len", "len of type " + typeName(v));
  }
}

// Applies the indexes one after another, each to the element the last one found: index x 1 2 is
// x[1][2]. With no indexes the item itself is returned.
Result<Value> index(std::span<const Value> args) {
  if (args.empty()) {
    return ArityError("index", 1, true, 0);
  }
  Value item = args[0].dynamic();
  if (!item.valid()) return fail("index", "index of untyped nil");
  for (size_t k = 1; k < args.size(); ++k) {
    auto [v, isNil] = IndirectAll(item);
    if (isNil) return fail("index", "index of nil pointer");
    item = v;
    switch (item.kind()) {
      case Kind::Array:
      case Kind::Slice:
      case Kind::String: {
        int64_t i;
        if (!indexArg(args[k], i)) {
          return fail("index", "cannot index slice/array with type " + typeName(args[k]));
        }
        // The sign is tested before the cast because a negative i would turn into a huge size_t.
        // An index equal to the length is refused: with 3 elements, 0 to 2 are valid.
        if (i < 0 || static_cast<size_t>(i) >= item.len()) {
          return fail("index", value::Sprintf("index out of range: %d", i));
        }
        item = item.index(static_cast<size_t>(i));
        break;
      }
      case Kind::Map: {
        const Type* kt = item.type()->key();
        Value key = args[k].dynamic();
        // Key types are compared by identity, and numbers are not converted. A map with interface
        // keys skips the test, and a string of another string type is rebuilt with the map's key
        // type.
        if (kt->kind() != Kind::Interface && key.type() != kt) {
          if (!(kt->kind() == Kind::String && key.kind() == Kind::String)) {
            return fail("index", value::Sprintf("value has type %s; should be %s", typeName(key),
                                                kt->name()));
          }
          key = Value::MakeString(kt, key.asString());
        }
        Value e = item.mapIndex(key);
        // A missing key is not an error: the result is the zero value of the element type, and
        // further indexes then apply to that value.
        item = e.valid() ? e : value::Zero(item.type()->elem());
        break;
      }
      case Kind::Invalid: return fail("index", "index of untyped nil");
      default: return fail("index", "can't index item of type " + typeName(item));
    }
  }
  return ok(item);
}

Result<Value> slice(std::span<const Value> args) {
  if (args.empty()) {
    return ArityError("slice", 1, true, 0);
  }
  auto [item, isNil] = IndirectAll(args[0].dynamic());
  if (!item.valid()) return fail("slice", "slice of untyped nil");
  if (isNil) return fail("slice", "slice of nil pointer");
  if (args.size() > 4)
    return fail("slice", value::Sprintf("too many slice indexes: %d", args.size() - 1));
  size_t cap = item.len();
  switch (item.kind()) {
    case Kind::String:
      if (args.size() == 4) return fail("slice", "cannot 3-index slice a string");
      break;
    case Kind::Array:
    case Kind::Slice: break;
    default: return fail("slice", "can't slice item of type " + typeName(item));
  }
  // Defaults for the bounds left out: start 0, the other two the length. For 5 elements, slice x 2
  // gives {2, 5, 5}, so elements 2 to 4 are kept.
  int64_t idx[3] = {0, static_cast<int64_t>(item.len()), static_cast<int64_t>(cap)};
  for (size_t k = 1; k < args.size(); ++k) {
    int64_t i;
    if (!indexArg(args[k], i)) {
      return fail("slice", "cannot index slice/array with type " + typeName(args[k]));
    }
    // Unlike an index in index(), a bound may equal the length: slicing 5 elements from 5 selects
    // nothing and is no error.
    if (i < 0 || static_cast<size_t>(i) > cap) {
      return fail("slice", value::Sprintf("index out of range: %d", i));
    }
    idx[k - 1] = i;
  }
  if (idx[0] > idx[1])
    return fail("slice", value::Sprintf("invalid slice index: %d > %d", idx[0], idx[1]));
  if (args.size() == 4 && idx[1] > idx[2]) {
    return fail("slice", value::Sprintf("invalid slice index: %d > %d", idx[1], idx[2]));
  }
  return ok(item.slice(static_cast<size_t>(idx[0]), static_cast<size_t>(idx[1])));
}

// Comparison of basic values, for the built-in eq, ne, lt, le, gt, ge.
enum class Basic { Bool, Int, Uint, Float, String, Other };
// Sorts kinds into classes so that widths do not matter: two signed integers of different sizes
// both land in Int. Signed and unsigned stay apart because compareBasic treats their mix
// specially.
Basic basicKind(const Value& v) {
  Kind k = v.kind();
  if (k == Kind::Bool) return Basic::Bool;
  if (value::IsSigned(k)) return Basic::Int;
  if (value::IsUnsigned(k)) return Basic::Uint;
  if (value::IsFloat(k)) return Basic::Float;
  if (k == Kind::String) return Basic::String;
  return Basic::Other;
}

// -1, 0, 1; or 2 when the two cannot be ordered, 3 when they cannot be compared.
int compareBasic(const Value& a, const Value& b, bool ordering) {
  // Result 4 also occurs, for a NaN on either side of a float comparison. Callers must test for
  // exact values, since 4 means neither equal nor ordered.
  Basic ka = basicKind(a), kb = basicKind(b);
  if (ka == Basic::Int && kb == Basic::Uint) {
    // A negative signed value is below every unsigned one and must be settled before the cast: -1
    // would become 18446744073709551615 and compare as greater than 1.
    if (a.asInt() < 0) return -1;
    uint64_t x = static_cast<uint64_t>(a.asInt());
    return x < b.asUint() ? -1 : x > b.asUint();
  }
  if (ka == Basic::Uint && kb == Basic::Int) {
    if (b.asInt() < 0) return 1;
    uint64_t y = static_cast<uint64_t>(b.asInt());
    return a.asUint() < y ? -1 : a.asUint() > y;
  }
  if (ka != kb) return 3;
  switch (ka) {
    case Basic::Bool:
      // Bools are equal or different but have no order, so lt and its relatives get 2 while eq and
      // ne get an answer.
      if (ordering) return 2;
      return a.asBool() == b.asBool() ? 0 : 1;
    case Basic::Int: return a.asInt() < b.asInt() ? -1 : a.asInt() > b.asInt();
    case Basic::Uint: return a.asUint() < b.asUint() ? -1 : a.asUint() > b.asUint();
    case Basic::Float:
      if (a.asFloat() < b.asFloat()) return -1;
      if (a.asFloat() > b.asFloat()) return 1;
      return a.asFloat() == b.asFloat() ? 0 : 4;  // NaN: unordered and unequal
    case Basic::String: return a.asString() < b.asString() ? -1 : a.asString() > b.asString();
    default:
      if (ordering) return 2;
      if (!a.type()->comparable()) return 3;
      return value::DeepEqual(a, b) ? 0 : 1;
  }
}

// eq takes two or more arguments and is true when the first equals one of the others: eq 3 1 2 3
// is true. The other comparisons take exactly two. Invalid values are dealt with before
// compareBasic, which may call a.type().
Result<Value> compare(Builtin b, std::span<const Value> args) {
  std::string_view name = BuiltinName(b);
  if (b == Builtin::Eq) {
    if (args.size() < 2) return fail(name, "missing argument for comparison");
    for (size_t i = 1; i < args.size(); ++i) {
      // Two invalid values are equal; one alone is merely unequal, so the search goes on to the
      // next argument.
      if (!args[0].valid() || !args[i].valid()) {
        if (args[0].valid() == args[i].valid()) return ok(Value::MakeBool(true));
        continue;
      }
      int c = compareBasic(args[0], args[i], false);
      if (c == 3) return fail(name, "incompatible types for comparison");
      if (c == 0) return ok(Value::MakeBool(true));
    }
    return ok(Value::MakeBool(false));
  }
  if (args.size() != 2) {
    return ArityError(name, 2, false, args.size());
  }
  if (!args[0].valid() || !args[1].valid()) {
    if (b == Builtin::Ne) return ok(Value::MakeBool(args[0].valid() != args[1].valid()));
    return fail(name, "invalid type for comparison");
  }
  // ne asks for equality only, so it works on bools; the four ordering built-ins ask for an order
  // and get 2 for those.
  int c = compareBasic(args[0], args[1], b != Builtin::Ne);
  if (c == 3) return fail(name, "incompatible types for comparison");
  if (c == 2) return fail(name, "invalid type for comparison");
  bool r = false;
  switch (b) {
    // Exact tests rather than c <= 0 or c >= 0 matter for NaN, where c is 4: ne is true and lt,
    // le, gt and ge are all false.
    case Builtin::Ne: r = c != 0; break;
    case Builtin::Lt: r = c == -1; break;
    case Builtin::Le: r = c == -1 || c == 0; break;
    case Builtin::Gt: r = c == 1; break;
    case Builtin::Ge: r = c == 1 || c == 0; break;
    default: break;
  }
  return ok(Value::MakeBool(r));
}

}  // namespace

std::string HTMLEscapeString(std::string_view s) { return escape::htmlEscape(s); }

std::string JSEscapeString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '`': out += "\\u0060"; break;
      case '<': out += "\\u003C"; break;
      case '>': out += "\\u003E"; break;
      case '&': out += "\\u0026"; break;
      case '=': out += "\\u003D"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

// Leaves letters, digits and - _ . ~ as they are, turns a space into + and writes each other byte
// as % and two hex digits: "a b&c" becomes "a+b%26c".
std::string QueryEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

namespace {

// call f a...: calls a function value.
Result<Value> callFunc(std::span<const Value> args) {
  if (args.empty()) {
    return ArityError("call", 1, true, 0);
  }
  Value fn = args[0].dynamic();
  if (!fn.valid()) return fail("call", "call of nil");
  if (fn.kind() != Kind::Func) return fail("call", "non-function of type " + typeName(fn));
  if (fn.isNil()) return fail("call", "call of nil");
  const Type* sig = fn.type();
  auto params = sig->params();
  size_t n = args.size() - 1;
  // The variadic parameter is not counted as fixed. With two parameters, the last variadic, fixed
  // is 1: one argument or more is accepted, and those after the first are converted to the last
  // parameter's element type.
  size_t fixed = params.size() - (sig->variadic() ? 1 : 0);
  if (sig->variadic() ? n < fixed : n != params.size()) {
    return fail("call", value::Sprintf("wrong number of args: got %d want %d", n, params.size()));
  }
  std::vector<Value> conv;
  for (size_t i = 0; i < n; ++i) {
    const Type* t = i < fixed ? params[i] : params.back()->elem();
    Result<Value> c = ConvertArg(args[i + 1], t);
    if (!c.ok()) return fail("call", c.err.message());
    conv.push_back(c.value);
  }
  value::CallResult r = fn.call(conv);
  auto results = sig->results();
  // A signature with two results, the second of type Error, can report failure: a valid second
  // result becomes the error and the first is dropped.
  if (results.size() == 2 && results[1] == value::types::Error() && r.second.valid()) {
    return fail("call", value::Error::FromValue(r.second).message());
  }
  return ok(r.count ? r.first : Value());
}

// Position is the enum value: "len" is entry 4 and Builtin::Len is 4. Reordering or inserting in
// only one of the two makes names resolve to the wrong built-in.
constexpr std::string_view kNames[] = {
    "",     "and", "or",       "not",  "len", "index", "slice", "print", "println", "printf",
    "html", "js",  "urlquery", "call", "eq",  "ne",    "lt",    "le",    "gt",      "ge",
};
}  // namespace

// The search starts at 1 to pass over the empty entry for None; an unknown or empty name leaves
// the loop and gives None.
Builtin BuiltinByName(std::string_view name) {
  for (size_t i = 1; i < std::size(kNames); ++i) {
    if (kNames[i] == name) return static_cast<Builtin>(i);
  }
  return Builtin::None;
}

std::string_view BuiltinName(Builtin b) { return kNames[static_cast<size_t>(b)]; }

bool IsBuiltinFunc(std::string_view name) { return BuiltinByName(name) != Builtin::None; }

Result<Value> CallBuiltin(Builtin b, std::span<const Value> args) {
  switch (b) {
    case Builtin::Not:
      if (args.size() != 1) {
        return ArityError("not", 1, false, args.size());
      }
      return ok(Value::MakeBool(!args[0].truth()));
    case Builtin::Len: return length(args);
    case Builtin::Index: return index(args);
    case Builtin::Slice: return slice(args);
    case Builtin::Print: return ok(Value::MakeString(value::SprintV(args)));
    case Builtin::Println: return ok(Value::MakeString(value::SprintlnV(args)));
    case Builtin::Printf: {
      if (args.empty() || args[0].kind() != Kind::String) {
        return ArityError("printf", 1, true, 0);
      }
      std::string out;
      // The text is built in a local string, so a format error returns without a partial result.
      value::Error bad = value::AppendFormatChecked(out, args[0].asString(), args.subspan(1));
      if (bad) return fail("printf", bad.message());
      return ok(Value::MakeString(out));
    }
    case Builtin::Html: return ok(Value::MakeString(HTMLEscapeString(argsText(args))));
    case Builtin::Js: return ok(Value::MakeString(JSEscapeString(argsText(args))));
    case Builtin::Urlquery: return ok(Value::MakeString(QueryEscape(argsText(args))));
    case Builtin::Call: return callFunc(args);
    case Builtin::Eq:
    case Builtin::Ne:
    case Builtin::Lt:
    case Builtin::Le:
    case Builtin::Gt:
    case Builtin::Ge: return compare(b, args);
    case Builtin::And:
    case Builtin::Or:
    case Builtin::None: break;
  }
  return value::Error(value::Sprintf("function %q not defined", BuiltinName(b)));
}

void ConsiderBuiltinNames(NearestName& nearest) {
  // Relies on And being the first real entry and Ge the last: a value added after Ge would not be
  // offered. None is skipped because its name is empty.
  for (int b = static_cast<int>(Builtin::And); b <= static_cast<int>(Builtin::Ge); ++b) {
    nearest.Consider(BuiltinName(static_cast<Builtin>(b)));
  }
}

}  // namespace folio::engine
