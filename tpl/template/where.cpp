// where: the elements of a sequence whose member satisfies a condition.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/case.h"
#include "tpl/template/collections.h"
#include "tpl/template/detail/collections.h"

namespace folio::tpl {

namespace detail {

namespace {

// The length of the Unicode white-space character at the start (or end) of UTF-8 text, or 0.
size_t spaceAt(std::string_view s, bool atEnd) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(atEnd ? s.back() : s.front());
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c < 0x80) return 0;
  static constexpr std::string_view kSpaces[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001",
                                                 "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                                 "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                                                 "\u2029", "\u202F", "\u205F", "\u3000"};
  for (std::string_view e : kSpaces) {
    if (atEnd ? s.ends_with(e) : s.starts_with(e)) return e.size();
  }
  return 0;
}

}  // namespace

std::string NormalizeOperator(std::string_view op) {
  while (size_t n = spaceAt(op, false)) op.remove_prefix(n);
  while (size_t n = spaceAt(op, true)) op.remove_suffix(n);
  return text::Lower(op);
}

}  // namespace detail

namespace {

using value::Kind;
using value::Type;

// A map entry selected by a key that is not a text. Whether the key fits is decided once per map
// type.
class MapKeyLookup {
 public:
  explicit MapKeyLookup(const Value& key) : key_(key) {}
  Value operator()(const Value& elem) {
    Value m = value::Indirect(elem).first;
    if (m.kind() != Kind::Map || !key_.valid()) return {};
    if (m.type() != mapType_) {
      mapType_ = m.type();
      fits_ = key_.type()->assignableTo(mapType_->key());
    }
    return fits_ ? m.mapIndex(key_) : Value();
  }

 private:
  Value key_;
  const Type* mapType_ = nullptr;
  bool fits_ = false;
};

// The segments of a key path: leading and trailing dots dropped, split at every dot.
std::vector<detail::MemberLookup> keyPath(std::string_view key) {
  while (!key.empty() && key.front() == '.') key.remove_prefix(1);
  while (!key.empty() && key.back() == '.') key.remove_suffix(1);
  std::vector<detail::MemberLookup> path;
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    path.emplace_back(std::string(key.substr(start, dot - start)));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return path;
}

}  // namespace

Result<Value> Where(const Value& seq, const Value& key, std::span<const Value> args) {
  Value passed = seq.dynamic();
  Value kv = key.dynamic();

  Value match;
  std::string op;
  if (args.size() == 1) {
    match = args[0];
  } else if (args.size() == 2) {
    Value o = args[0].dynamic();
    if (o.type() != value::types::String()) {
      return {Value(), value::Error("operator argument must be string type")};
    }
    op = detail::NormalizeOperator(o.asString());
    // Checked before any element is looked at, so that the answer does not depend on the data.
    if (detail::ParseCondOp(op) == detail::CondOp::Unknown) {
      return {Value(), value::Error("no such an operator")};
    }
    match = args[1];
  } else {
    return {Value(), value::Error("can't evaluate the array by no match argument or more than or "
                                  "equal to two arguments")};
  }

  auto [sv, isNil] = value::Indirect(passed);
  if (isNil) {
    return {Value(),
            value::Error("can't iterate over a nil value of type " + passed.type()->name())};
  }
  if (!sv.valid()) return {Value(), value::Error("can't iterate over a nil value")};

  std::vector<detail::MemberLookup> path;
  bool byPath = kv.kind() == Kind::String;
  if (byPath) path = keyPath(kv.asString());

  if (sv.kind() != Kind::Array && sv.kind() != Kind::Slice) {
    return {Value(), value::Error("can't iterate over " + passed.type()->name())};
  }

  // An array gives a list of its element type.
  const Type* resultType = sv.kind() == Kind::Slice ? sv.type() : value::SliceOf(sv.type()->elem());
  detail::Condition cond(match, op);
  MapKeyLookup byKey(kv);
  const size_t n = sv.len();

  // The usual call, a map entry compared with a text, is answered without the general rules for
  // an element that is a text-keyed map (value::TextKeyedMap), with an entry of exactly the match
  // value's type.
  std::string_view text;
  bool negate = false;
  const Type* textType = byPath && path.size() == 1 ? cond.textTest(text, negate) : nullptr;

  // The member of an element that is a text-keyed map read in place, tested against the text.
  auto testEntry = [&](const Value& map) -> Result<bool> {
    // The entry as stored: for maps of the empty interface (data files) what the slot holds.
    const Type* et = map.type()->elem();
    if (et->kind() != Kind::Interface || !et->hasMethods()) {
      const Value* m = path[0].find(map);
      if (!m) return {false, {}};
      if (m->type() == textType) return {value::SameBytes(m->asString(), text) != negate, {}};
    }
    Value member = path[0].entry(map);
    if (!member.valid()) return {false, {}};
    return cond(member);
  };

  // Member lookup and the condition, for any element.
  auto general = [&](const Value& elem) -> Result<bool> {
    if (!byPath) return cond(byKey(elem));
    if (path.size() == 1) {
      Result<Value> r = path[0](elem);
      if (!r.ok()) return {false, r.err};
      const Value& member = r.value;
      if (textType && member.type() == textType) {
        return {value::SameBytes(member.asString(), text) != negate, {}};
      }
      return cond(member);
    }
    Value member = elem;
    for (detail::MemberLookup& seg : path) {
      Result<Value> r = seg(member);
      if (!r.ok()) return {false, r.err};
      member = std::move(r.value);
    }
    return cond(member);
  };

  // Of a list of interface slots, the positions of the elements kept: its list is made at the
  // end, of its final size, from what the slots hold (what index(i).dynamic() gives). Elements of
  // other lists are pushed as they are kept.
  std::span<const Value> all = sv.heldElems();
  std::vector<uint32_t> kept;
  value::ListBuilder out(resultType);
  // A list of interface slots is read in place, and the maps it holds are asked for from memory
  // some elements ahead.
  std::span<const Value> held = textType ? all : std::span<const Value>();
  // A loop step takes a few nanoseconds and memory a hundred or more: twelve ahead measured
  // faster than four at 100,000 pages.
  constexpr size_t kAhead = 12;
  constexpr int kLines = 4;  // the table and the first entries: one entry of each map is read
  // The type of the last element that was a text-keyed map read as stored: the pages of a list
  // are usually all of one type, which is then judged once.
  const Type* storedType = nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (!held.empty()) {
      if (i + kAhead < n) sv.prefetchElem(i + kAhead, kLines);
      if (storedType && held[i].type() == storedType) {
        const Value* m = path[0].find(held[i]);
        if (m && m->type() == textType) {
          if (value::SameBytes(m->asString(), text) != negate)
            kept.push_back(static_cast<uint32_t>(i));
          continue;
        }
      }
      if (const Value* map = value::TextKeyedMap(held[i])) {
        const Type* et = map->type()->elem();
        if (map == &held[i] && (et->kind() != Kind::Interface || !et->hasMethods())) {
          storedType = map->type();
        }
        Result<bool> r = testEntry(*map);
        if (!r.ok()) return {Value(), r.err};
        if (r.value) kept.push_back(static_cast<uint32_t>(i));
        continue;
      }
    }
    Value elem = sv.index(i);
    const Value* map = textType && held.empty() ? value::TextKeyedMap(elem) : nullptr;
    Result<bool> keep = map ? testEntry(*map) : general(elem);
    if (!keep.ok()) return {Value(), keep.err};
    if (!keep.value) continue;
    if (all.empty()) {
      out.push(elem);
    } else {
      kept.push_back(static_cast<uint32_t>(i));
    }
  }
  out.pushEach(all, kept);
  return {out.finish(), {}};
}

}  // namespace folio::tpl
