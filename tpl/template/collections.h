// Sequence, lookup, sorting and text functions of templates: in, intersect, first, where, sort,
// delimit, isset, echoParam, apply, chomp, trim and replace, with the member lookup and condition
// operators `where` is built on. Every refusal is an error value; nothing throws. Results share
// the elements they were read from (records are copied where they are stored into a new list).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "value/bind.h"
#include "value/value.h"

namespace folio::engine {
class Execution;
}

namespace folio::tpl {

using value::Result;
using value::Value;

// ---- membership, intersection, first ----

// Whether the list or array `l` holds `v`, or the text `l` contains the text `v`. Elements match
// within three families only: signed integers by value, floats by value, strings of the identical
// type by bytes. An element in an interface slot (a list of dynamic values) is matched by the
// value it holds. Never fails.
bool In(const Value& l, const Value& v);
// The values of `l1` that also occur in `l2` (matched as `In` matches), each once, in the order of
// `l1`; a list of `l1`'s element type. Absent operands give an empty list of dynamic values.
Result<Value> Intersect(const Value& l1, const Value& l2);
// The first `limit` elements of a list or array (as a list) or bytes of a text; `limit` is
// converted with ToIntE and must be at least 1.
Result<Value> First(const Value& limit, const Value& seq);

// ---- member lookup and conditions (the parts of `where`) ----

// Resolves one name on a value: a qualifying method (exported, no arguments, one result or a
// result and an error) called, else a map entry under the name, else an exported record field.
Result<Value> evaluateSubElem(const Value& obj, std::string_view elemName);
// Compares `v` with the match value `mv` under the operator `op` ("", "=", "==", "eq", "!=",
// "<>", "ne", ">=", "ge", ">", "gt", "<=", "le", "<", "lt", "in", "not in"). Operands it cannot
// compare answer false; only an unknown operator is an error. For "in" and "not in" a list of
// dynamic values offers the elements it holds of `v`'s type.
Result<bool> checkCondition(const Value& v, const Value& mv, std::string_view op);

// ---- where, sort, delimit ----

// The elements of a list or array whose member named by `key` satisfies the condition; `args` is
// the match value, or an operator name and the match value. A list of the sequence's list type
// (of the element type for an array).
Result<Value> Where(const Value& seq, const Value& key, std::span<const Value> args);
inline Result<Value> Where(const Value& seq, const Value& key, std::initializer_list<Value> args) {
  return Where(seq, key, std::span<const Value>(args.begin(), args.size()));
}

// The elements of a list, array or map as a list of dynamic values in ascending order (`args`:
// a sort key, then "desc" for descending). The key "value" orders by the elements, another name
// by that field of record elements (or that entry of map elements), no key orders lists by their
// elements and maps by their keys. Elements are compared with Lt; equal elements keep their order.
Result<Value> Sort(const Value& seq, std::span<const Value> args);
inline Result<Value> Sort(const Value& seq, std::initializer_list<Value> args = {}) {
  return Sort(seq, std::span<const Value>(args.begin(), args.size()));
}
// Sort as a strict template set runs it: a sort key that no element has, and a direction other
// than "asc" or "desc", are errors rather than an order left as it was.
Result<Value> SortStrict(const Value& seq, std::span<const Value> args);

// Joins the elements of a list, array or map (in key order) with `delimiter`, and with `last[0]`
// before the last element when given. Each element and delimiter is HTML-escaped unless it is
// already SafeHTML, so the result is safe to mark as SafeHTML. Elements without a text form are
// left out.
Result<value::SafeHTML> Delimit(const Value& seq, const Value& delimiter,
                                std::span<const Value> last);
inline Result<value::SafeHTML> Delimit(const Value& seq, const Value& delimiter,
                                       std::initializer_list<Value> last = {}) {
  return Delimit(seq, delimiter, std::span<const Value>(last.begin(), last.size()));
}

// ---- isset, echoParam ----

// Whether the list or array `a` has an index `key` (a signed integer below its length), or the
// map `a` an entry under `key` (of the map's exact key type). References are not followed.
bool IsSet(const Value& a, const Value& key);
// The element of `a` (references followed) under the index or key `k`, as an Int64, Uint64,
// Float64 or String value (an element in an interface slot by the value it holds); the empty
// String when there is none or it is of another kind.
Value ReturnWhenSet(const Value& a, const Value& k);

// ---- apply ----

// Calls the registered function `fname` once per element of a list or array, with `args` in
// which the String "." stands for the element; the list of first results, as dynamic values.
// `exec` is the execution apply runs in, handed on to functions that run templates.
Result<Value> Apply(const Value& seq, std::string_view fname, std::span<const Value> args,
                    engine::Execution* exec = nullptr);
inline Result<Value> Apply(const Value& seq, std::string_view fname,
                           std::initializer_list<Value> args) {
  return Apply(seq, fname, std::span<const Value>(args.begin(), args.size()));
}

// ---- text ----

// The text of `text` (ToStringE) without its trailing carriage returns and line feeds.
Result<std::string> Chomp(const Value& text);
// The text of `a` without the leading and trailing characters that occur in `cutset`.
Result<std::string> Trim(const Value& a, std::string_view cutset);
// The text of `a` with every occurrence of the text of `b` replaced by the text of `c`.
// Fails when the result would pass kMaxReplaceResult bytes.
inline constexpr size_t kMaxReplaceResult = size_t{1} << 30;
Result<std::string> Replace(const Value& a, const Value& b, const Value& c);

// Enters "in", "intersect", "first", "where", "sort", "delimit", "isset", "echoParam", "apply",
// "chomp", "trim" and "replace" into FuncMap. Called once, by Init().
void RegisterCollectionFuncs();

}  // namespace folio::tpl
