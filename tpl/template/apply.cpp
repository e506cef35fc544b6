// apply: a registered function called once per element of a sequence.
#include <vector>

#include "engine/func.h"
#include "tpl/template/collections.h"
#include "tpl/template/funcmap.h"

namespace folio::tpl {

namespace {

using value::Kind;

// The placeholder for the element: the plain String ".", nothing of another type.
bool isPlaceholder(const Value& v) {
  Value d = v.dynamic();
  return d.type() == value::types::String() && d.asString() == ".";
}

// Calls `fn` for one element, which stands (exactly as the sequence stores it) wherever the
// argument template holds the placeholder. `callArgs` is reused from call to call.
Result<Value> applyFnToThis(const engine::Function& fn, const Value& self,
                            std::span<const Value> args, std::span<const uint8_t> placeholder,
                            std::vector<Value>& callArgs, engine::Execution* exec) {
  for (size_t i = 0; i < args.size(); ++i) callArgs[i] = placeholder[i] ? self : args[i];
  return engine::CallFunction(fn, callArgs, exec);
}

}  // namespace

Result<Value> Apply(const Value& seq, std::string_view fname, std::span<const Value> args,
                    engine::Execution* exec) {
  Value passed = seq.dynamic();
  const value::Type* anyList = value::SliceOf(value::types::Any());
  if (!passed.valid()) return {value::ListBuilder(anyList).finish(), {}};
  if (fname == "apply") return {Value(), value::Error("can't apply myself (no turtles allowed)")};
  auto [sv, isNil] = value::Indirect(passed);
  if (isNil) return {Value(), value::Error("can't iterate over a nil value")};
  auto it = FuncMap.find(fname);
  if (it == FuncMap.end()) {
    return {Value(), value::Error("can't find function " + std::string(fname))};
  }
  if (sv.kind() != Kind::Array && sv.kind() != Kind::Slice) {
    return {Value(), value::Error("can't apply over " + passed.type()->name())};
  }

  std::vector<uint8_t> placeholder(args.size());
  for (size_t i = 0; i < args.size(); ++i) placeholder[i] = isPlaceholder(args[i]);
  std::vector<Value> callArgs(args.size());
  size_t n = sv.len();
  value::ListBuilder out(anyList, n);
  for (size_t i = 0; i < n; ++i) {
    Result<Value> r = applyFnToThis(it->second, sv.index(i), args, placeholder, callArgs, exec);
    if (!r.ok()) return {Value(), r.err};
    out.push(r.value.dynamic());
  }
  return {out.finish(), {}};
}

}  // namespace folio::tpl
