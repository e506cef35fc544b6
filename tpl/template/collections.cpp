// The FuncMap entries of the collection and text functions.
#include "tpl/template/collections.h"

#include "engine/func.h"
#include "engine/template.h"
#include "tpl/template/funcmap.h"

namespace folio::tpl {

// Each lambda's parameter list fixes the argument types of its template function; a trailing Args
// takes the remaining arguments as a span.
void RegisterCollectionFuncs() {
  using engine::MakeFunction;
  using Args = std::span<const Value>;
  Register(MakeFunction("in", [](Value l, Value v) { return In(l, v); }));
  Register(MakeFunction("intersect", [](Value l1, Value l2) { return Intersect(l1, l2); }));
  Register(MakeFunction("first", [](Value limit, Value seq) { return First(limit, seq); }));
  Register(
      MakeFunction("where", [](Value seq, Value key, Args args) { return Where(seq, key, args); }));
  // The mode is read from the execution at each call, so one entry serves strict and lenient sets.
  // Without an execution the lenient Sort runs, and an unknown key or direction is then no error.
  Register(MakeFunction("sort", [](engine::Execution* exec, Value seq, Args args) {
    return exec && exec->set().strict() ? SortStrict(seq, args) : Sort(seq, args);
  }));
  Register(MakeFunction("delimit", [](Value seq, Value delimiter, Args last) {
    return Delimit(seq, delimiter, last);
  }));
  Register(MakeFunction("isset", [](Value a, Value key) { return IsSet(a, key); }));
  Register(MakeFunction("echoParam", [](Value a, Value k) { return ReturnWhenSet(a, k); }));
  // The execution comes first here but last in Apply, which hands it on to the function called for
  // each element.
  Register(MakeFunction("apply", [](engine::Execution* exec, Value seq, std::string fname,
                                    Args args) { return Apply(seq, fname, args, exec); }));
  Register(MakeFunction("chomp", [](Value text) { return Chomp(text); }));
  Register(MakeFunction("trim", [](Value a, std::string cutset) { return Trim(a, cutset); }));
  Register(MakeFunction("replace", [](Value a, Value b, Value c) { return Replace(a, b, c); }));
}

}  // namespace folio::tpl
