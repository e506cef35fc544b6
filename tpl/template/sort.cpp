// sort: the elements of a list, array or map in the order of Lt.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "text/order.h"
#include "tpl/template/collections.h"
#include "tpl/template/compare.h"
#include "tpl/template/detail/collections.h"
#include "tpl/template/detail/order.h"
#include "value/format.h"

namespace folio::tpl {

namespace {

using value::Kind;
using value::Type;

// The member a named sort key selects on one element: the exported field of that name of a
// record, or the entry under that name of a map, references followed; methods are not read.
class SortKeyLookup {
 public:
  explicit SortKeyLookup(std::string name)
      : name_(std::move(name)), key_(name_), lookup_(key_, {.methods = false}) {}
  SortKeyLookup(const SortKeyLookup&) = delete;
  SortKeyLookup& operator=(const SortKeyLookup&) = delete;

  // The member, or null when the element has none; valid until the next call (a data map's
  // entry is read where it is stored). An unexported field sorts as a missing one.
  const Value* operator()(const Value& elem) {
    // Elements of one map type (the pages of a list) are judged once.
    if (elem.type() == mapType_) return find(elem);
    if (const Value* map = value::TextKeyedMap(elem)) {
      if (map == &elem) mapType_ = elem.type();
      return find(*map);
    }
    engine::Member m = lookup_(elem);
    if ((m.found != engine::Found::Entry && m.found != engine::Found::Field) || !m.value.valid()) {
      return nullptr;
    }
    found_ = std::move(m.value).dynamic();
    return &found_;
  }

 private:
  // What the entry's slot holds. Maps built one by one each have a key set of their own: when
  // the first few lookups met no set twice, the memo is left out.
  const Value* find(const Value& map) {
    if (!memoOn_) return map.mapFind(key_);
    const Value* m = map.mapFind(key_, memo_);
    if (toJudge_ && --toJudge_ == 0) memoOn_ = memo_.misses < kMemoTries;
    return m;
  }

  std::string name_;
  value::StringKey key_;  // name_ as a map key
  engine::MemberLookup lookup_;
  Value found_;                    // a member the general lookup made
  const Type* mapType_ = nullptr;  // of elements that are text-keyed maps themselves
  Value::KeySetMemo memo_;         // the lookup lives for one pass over the sequence
  static constexpr int kMemoTries = 8;
  int toJudge_ = kMemoTries;
  bool memoOn_ = true;
};

// The positions 0..n-1 stably sorted by less (ascending) or by its reverse.
template <class Less> std::vector<uint32_t> sortedBy(size_t n, bool asc, Less less) {
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (asc) {
    std::stable_sort(order.begin(), order.end(), less);
  } else {
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t i, uint32_t j) { return less(j, i); });
  }
  return order;
}

bool reducedLess(const OrderOperand& a, const OrderOperand& b) {
  auto [left, right] = compareReduced(a, b);
  return left < right;
}

// Reads the sort key of an element once more, as the first reading did.
class KeyReader {
 public:
  KeyReader(const Value& seq, bool isMap, std::span<const Value> held, const std::string& byField)
      : seq_(seq), isMap_(isMap), held_(held), byField_(byField), lookup_(byField) {}
  Value operator()(size_t i) {
    if (byField_.empty()) return seq_.mapKeyAt(i).dynamic();
    Value elem = !held_.empty() ? held_[i] : isMap_ ? seq_.mapElemAt(i) : seq_.index(i);
    if (byField_ == "value") return elem.dynamic();
    const Value* key = lookup_(elem);
    return key ? *key : Value();
  }

 private:
  const Value& seq_;
  bool isMap_;
  std::span<const Value> held_;
  const std::string& byField_;
  SortKeyLookup lookup_;
};

// Keys whose values their reduction does not keep: numbers of any kinds, truth values, points in
// time. `keyAt(i)` reads the key of element i once more. Keys all numbers, or all truth values
// (as 0 and 1), compare exactly; points in time by instant, also among keys of other kinds, as
// Lt orders them; any other mixture as Lt reduces it.
[[gnu::noinline]] std::vector<uint32_t> sortedByValue(const std::vector<OrderOperand>& ops,
                                                      const std::vector<uint8_t>& hasKey,
                                                      uint8_t families, bool asc, KeyReader keyAt) {
  using F = OrderOperand;
  const size_t n = ops.size();
  if ((families & ~(F::kNumber | F::kWideNumber)) == 0 || families == F::kBool) {
    std::vector<detail::Number> num(n);
    for (size_t i = 0; i < n; ++i) {
      if (!hasKey[i]) continue;
      Value key = keyAt(i);
      if (key.kind() == Kind::Bool) {
        num[i].i = key.asBool();
      } else {
        detail::numberOf(key, num[i]);
      }
    }
    return sortedBy(n, asc, [&](uint32_t i, uint32_t j) {
      if (!hasKey[i]) return false;
      if (!hasKey[j]) return reducedLess(ops[i], ops[j]);
      return detail::compareNumbers(num[i], num[j]) < 0;
    });
  }
  std::vector<detail::Instant> at;
  std::vector<uint8_t> isTime(n, 0);
  if (families & F::kTime) {
    at.resize(n);
    for (size_t i = 0; i < n; ++i) {
      if (hasKey[i] && ops[i].family == F::kTime) isTime[i] = detail::instantOf(keyAt(i), at[i]);
    }
  }
  return sortedBy(n, asc, [&](uint32_t i, uint32_t j) {
    if (!hasKey[i]) return false;
    if (isTime[i] && isTime[j] && hasKey[j]) return at[i] < at[j];
    return reducedLess(ops[i], ops[j]);
  });
}

// The refusals of a strict sort, kept out of its main path.
[[gnu::noinline]] value::Error badDirection(std::string_view shown) {
  return value::Error(value::Sprintf("sort direction %s is neither \"asc\" nor \"desc\"",
                                     value::MessageLiteral(Value::MakeString(shown))));
}
[[gnu::noinline]] value::Error noSuchKey(std::string_view key) {
  return value::Error(value::Sprintf("sort key %s matches no element",
                                     value::MessageLiteral(Value::MakeString(key))));
}

}  // namespace

namespace {

Result<Value> sortSeq(const Value& seq, std::span<const Value> args, bool strict) {
  Value passed = seq.dynamic();
  auto [sv, isNil] = value::Indirect(passed);
  if (isNil || !sv.valid()) return {Value(), value::Error("can't iterate over a nil value")};

  std::string byField;
  bool asc = true;
  for (size_t i = 0; i < args.size(); ++i) {
    Result<std::string> s = convert::ToStringE(args[i]);
    if (i == 0 && s.ok()) byField = std::move(s.value);
    if (i == 1) asc = !(s.ok() && s.value == "desc");
    if (i == 1 && strict && !(s.ok() && (s.value == "asc" || s.value == "desc"))) {
      return {Value(), badDirection(s.ok() ? s.value : value::MessageForm(args[i]))};
    }
  }

  Kind k = sv.kind();
  bool isMap = k == Kind::Map;
  if (!isMap && k != Kind::Array && k != Kind::Slice) {
    return {Value(), value::Error("can't sort " + passed.type()->name())};
  }
  if (!isMap && byField.empty()) byField = "value";

  // The sort key of each element, looked up once per element rather than once per comparison,
  // and reduced as Lt reduces each operand on its own (compareGetFloat). The reduced texts are
  // views into the storage of the sequence, which `sv` keeps alive: keys are read from elements,
  // fields and entries in place, never made anew. The elements themselves are read again from
  // the sequence when the result is built.
  size_t n = sv.len();
  auto elemAt = [&, &sv = sv](size_t i) { return isMap ? sv.mapElemAt(i) : sv.index(i); };
  std::vector<OrderOperand> ops(n);
  std::vector<uint8_t> hasKey(n, 1);
  // A list of interface slots (as `where` gives one) is read in place, and the maps it holds are
  // asked for from memory some elements ahead, as `where` does.
  std::span<const Value> held = isMap ? std::span<const Value>() : sv.heldElems();
  // A loop step takes a few nanoseconds and memory a hundred or more: twelve ahead measured
  // faster than four at 100,000 pages.
  constexpr size_t kAhead = 12;
  constexpr int kLines = 4;  // the table and the first entries: one entry of each map is read
  // The families of the keys that take part: keys all of one family order by their values,
  // more finely than Lt reduces them.
  uint8_t classes = 0;
  if (byField == "value") {
    for (size_t i = 0; i < n; ++i) {
      ops[i] = reduceOperand(elemAt(i).dynamic());
      classes |= ops[i].family;
    }
  } else if (byField.empty()) {
    for (size_t i = 0; i < n; ++i) {
      ops[i] = reduceOperand(sv.mapKeyAt(i).dynamic());
      classes |= ops[i].family;
    }
  } else {
    SortKeyLookup lookup(byField);
    bool anyKey = false;
    for (size_t i = 0; i < n; ++i) {
      const Value* key;
      if (!held.empty()) {
        if (i + kAhead < n) sv.prefetchElem(i + kAhead, kLines);
        key = lookup(held[i]);
      } else {
        key = lookup(elemAt(i));
      }
      hasKey[i] = key != nullptr;
      if (key) {
        ops[i] = reduceOperand(*key);
        classes |= ops[i].family;
      }
      anyKey = anyKey || key;
    }
    if (strict && n > 0 && !anyKey) {
      return {Value(), noSuchKey(byField)};
    }
  }

  // Pair i goes before pair j when its member is Lt the other's; a pair without the member goes
  // before nothing. Descending order asks the same question the other way round. A stable sort
  // keeps equal pairs in their order, and stays in bounds whatever Lt answers.
  using F = OrderOperand;
  std::vector<uint32_t> order;
  if (classes == F::kText &&
      std::all_of(hasKey.begin(), hasKey.end(), [](uint8_t h) { return h; })) {
    order = text::OrderOfTexts(
        ops.size(), [&](size_t i) { return ops[i].text; }, asc);
  } else if ((classes & ~(F::kNumber | F::kOther)) == 0) {
    // Numbers that a float holds exactly, and what Lt reduces to a number: the numbers decide.
    std::vector<double> num(n);
    for (size_t i = 0; i < n; ++i) num[i] = ops[i].number;
    order = sortedBy(n, asc, [&](uint32_t i, uint32_t j) { return hasKey[i] && num[i] < num[j]; });
  } else if ((classes & ~(F::kNumber | F::kWideNumber)) == 0 || (classes & (F::kBool | F::kTime))) {
    order = sortedByValue(ops, hasKey, classes, asc, KeyReader{sv, isMap, held, byField});
  } else {
    order = sortedBy(
        n, asc, [&](uint32_t i, uint32_t j) { return hasKey[i] && reducedLess(ops[i], ops[j]); });
  }

  value::ListBuilder out(value::SliceOf(value::types::Any()), n);
  if (held.empty()) {
    for (uint32_t i : order) out.push(elemAt(i));
  } else {
    out.pushEach(held, order);
  }
  return {out.finish(), {}};
}

}  // namespace

Result<Value> Sort(const Value& seq, std::span<const Value> args) {
  return sortSeq(seq, args, false);
}

Result<Value> SortStrict(const Value& seq, std::span<const Value> args) {
  return sortSeq(seq, args, true);
}

}  // namespace folio::tpl
