// Functions callable from templates. An entry knows its parameter types, whether its last
// parameter takes any number of further values, and whether it returns an error beside its value.
// `MakeFunction` builds an entry from an ordinary C++ function in one line; the engine and `apply`
// call entries through `CallFunction`, which checks the arity and converts the arguments once.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "text/hash.h"
#include "value/bind.h"
#include "value/value.h"

namespace folio::engine {

using value::Value;

class Execution;

struct Function {
  std::string name;
  std::vector<const value::Type*> params;  // with variadic, the last is a list type
  bool variadic = false;
  const value::Type* result = nullptr;  // null when the function returns nothing
  bool returnsError = false;
  bool usesExecution = false;  // takes the calling execution (may run templates)
  // An ordering function's result for two signed integers (gt .weight 50), which the executor
  // then decides without converting the arguments and calling; null for other functions.
  bool (*signedOrder)(int64_t, int64_t) = nullptr;
  // Receives the entry's `target`, the calling execution (null outside one) and the arguments
  // already converted to the parameter types (variadic ones unpacked, each of the list's element
  // type); returns the value and, when returnsError, the error. A plain function pointer rather
  // than a std::function: one indirect call per template function call.
  using Invoke = value::CallResult (*)(const void* target, Execution*, std::span<const Value>);
  Invoke invoke = nullptr;
  std::shared_ptr<const void> target;  // the C++ callable, shared by copies of the entry
};

// A function registry: filled while it is built, then only read, by any number of threads at once.
// Entries keep their address for the life of the map (templates bind to them when parsed).
class FuncMap {
  using Map = std::unordered_map<std::string, Function, text::TextHash, std::equal_to<>>;

 public:
  using const_iterator = Map::const_iterator;
  FuncMap() = default;
  // `emptyNote` is what a parse error about an unknown function adds while the map is still
  // empty: for a registry that start-up fills, how to fill it.
  explicit FuncMap(std::string emptyNote) : emptyNote_(std::move(emptyNote)) {}
  // Adds an entry; a second entry of the same name is a programming error (std::logic_error).
  void Add(Function f);
  // The entry of exactly this name, or null.
  const Function* Find(std::string_view name) const {
    auto it = map_.find(name);
    return it == map_.end() ? nullptr : &it->second;
  }
  const_iterator find(std::string_view name) const { return map_.find(name); }
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  size_t size() const { return map_.size(); }
  const std::string& emptyNote() const { return emptyNote_; }

 private:
  Map map_;
  std::string emptyNote_;
};

// Converts `v` for a parameter of type `t`: any value for an interface parameter; for string,
// integer, float and boolean parameters a value of that kind, converted to the parameter type
// (an integer must fit). The error reads "wrong type for value; expected T; got U".
[[nodiscard]] value::Result<Value> ConvertArg(const Value& v, const value::Type* t);

// The type a call's argument `i` is converted to: its parameter's, or for the further values of
// a variadic entry the list's element type.
inline const value::Type* ParamTypeAt(std::span<const value::Type* const> params, bool variadic,
                                      size_t i) {
  size_t fixed = params.size() - (variadic ? 1 : 0);
  return i < fixed ? params[i] : params.back()->elem();
}

// "wrong number of args for NAME: want N got M", or "want at least N" when `atLeast`.
[[nodiscard]] value::Error ArityError(std::string_view name, size_t want, bool atLeast,
                                      size_t given);
// ArityError when `given` arguments do not fit the parameters; an absent error when they do.
[[nodiscard]] inline value::Error CheckArity(std::string_view name, size_t nparams, bool variadic,
                                             size_t given) {
  size_t fixed = nparams - (variadic ? 1 : 0);
  if (variadic ? given >= fixed : given == fixed) [[likely]]
    return {};
  return ArityError(name, fixed, variadic, given);
}

// Runs `call` and returns what it returns; an allocation failure or a length error inside it sets
// `failure` to its message ("out of memory", "result too large") instead of ending the program,
// and the result is then a default one. Inlined: a call through it costs no more than the call.
template <class F> [[gnu::always_inline]] inline auto Contained(F&& call, const char*& failure) {
  using R = decltype(call());
  try {
    return call();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::length_error&) {
    failure = "result too large";
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

// Calls an entry with values: checks the count ("wrong number of args for NAME: want N got M",
// "want at least N"), converts each argument and returns the value, or the function's error.
// `exec` is the execution the call happens in, for functions that run templates.
[[nodiscard]] value::Result<Value> CallFunction(const Function& f, std::span<const Value> args,
                                                Execution* exec = nullptr);
namespace detail {
// The value of a call's results, or its error result.
inline value::Result<Value> Finish(bool returnsError, value::CallResult&& r) {
  if (returnsError && r.count >= 2 && r.second.valid()) return value::Error::FromValue(r.second);
  if (r.count == 0) return Value();
  return std::move(r.first);
}
}  // namespace detail

// Calls with arguments already converted (the engine's own path). Allocation failures and length
// errors inside the function come back as errors ("out of memory", "result too large"). Inline:
// the executor calls it for every template function call.
[[nodiscard]] inline value::Result<Value> CallConverted(const Function& f,
                                                        std::span<const Value> args,
                                                        Execution* exec = nullptr) {
  const char* failed = nullptr;
  value::CallResult r = Contained([&] { return f.invoke(f.target.get(), exec, args); }, failed);
  if (failed) return value::Error(failed);
  return detail::Finish(f.returnsError, std::move(r));
}
// Calls a method with arguments already converted: its error result, allocation failures and
// length errors come back as errors, as from CallConverted.
[[nodiscard]] value::Result<Value> CallMethod(const value::BoundMethod& m,
                                              std::span<const Value> args);

namespace detail {
template <class Args> struct TakesExecution : std::false_type {};
template <class... A> struct TakesExecution<std::tuple<Execution*, A...>> : std::true_type {
  using type = std::tuple<A...>;  // the template arguments
};
}  // namespace detail

// An entry from a C++ function or lambda. Parameters: Value (any value), std::string, bool,
// long long, double, trusted-string structs; a last parameter std::span<const Value> takes any
// number of further values. A first parameter `Execution*` receives the calling execution (null
// outside one) and is not a template argument. Results: any convertible type, value::Error, or
// value::Result<T>.
template <class F> Function MakeFunction(std::string name, F f) {
  using Sig = value::callable::Signature<std::decay_t<F>>;
  using R = typename Sig::Result;
  using All = typename Sig::Args;
  constexpr bool withExec = detail::TakesExecution<All>::value;
  using Args = typename std::conditional_t<withExec, detail::TakesExecution<All>,
                                           std::type_identity<All>>::type;
  using Ret = value::callable::FunctionResult<R>;
  Function out;
  out.name = std::move(name);
  out.variadic = value::callable::HasRest<Args>();
  out.params = value::callable::ParamTypes<Args>();
  out.result = Ret::type();
  out.returnsError = Ret::error;
  out.usesExecution = withExec;
  using Fn = std::decay_t<F>;
  out.target = std::make_shared<const Fn>(std::move(f));
  out.invoke = [](const void* target, Execution* exec,
                  std::span<const Value> args) -> value::CallResult {
    const Fn& fn = *static_cast<const Fn*>(target);
    return [&]<size_t... I>(std::index_sequence<I...>) {
      if constexpr (withExec) {
        return Ret::wrap(
            fn(exec, value::callable::ConvertedArg<std::tuple_element_t<I, Args>, I>(args)...));
      } else {
        (void)exec;
        (void)args;
        return Ret::wrap(
            fn(value::callable::ConvertedArg<std::tuple_element_t<I, Args>, I>(args)...));
      }
    }
    (std::make_index_sequence<std::tuple_size_v<Args>>{});
  };
  return out;
}

}  // namespace folio::engine
