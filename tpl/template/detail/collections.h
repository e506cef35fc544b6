// Internals shared by the collection functions: member lookup prepared once per name and
// condition tests prepared once per match value, so that `where` does per element only what
// depends on the element; and the reading of lists of data maps in place and ahead of use, which
// `where` and `sort` share.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/member.h"
#include "tpl/template/detail/order.h"
#include "value/bytes.h"
#include "value/value.h"

namespace folio::tpl::detail {

using value::Result;
using value::Type;
using value::Value;

// Member lookup of one name with the rules of evaluateSubElem: the general lookup, with its
// outcomes worded as `where` reports them.
class MemberLookup {
 public:
  explicit MemberLookup(std::string name)
      : name_(std::move(name)), key_(name_), lookup_(key_, {}) {}
  // The key refers to the name's own text, so it is made anew for the moved name.
  MemberLookup(MemberLookup&& o) noexcept
      : name_(std::move(o.name_)), key_(name_), lookup_(key_, {}) {}
  MemberLookup& operator=(MemberLookup&&) = delete;
  Result<Value> operator()(const Value& obj);
  // The entry under the name of a map the caller reached in place (value::TextKeyedMap), as
  // the lookup would give it, and as stored.
  Value entry(const Value& map) { return map.mapIndex(key_); }
  // Within one pass over a sequence, which keeps the maps alive.
  const Value* find(const Value& map) { return map.mapFind(key_, memo_); }

 private:
  Result<Value> called(const engine::Member& m, const Type* typ) const;

  std::string name_;
  value::StringKey key_;  // name_ as a map key
  engine::MemberLookup lookup_;
  Value::KeySetMemo memo_;
};

// The condition operators, by the names they are written with.
enum class CondOp : uint8_t { Eq, Ne, Ge, Gt, Le, Lt, In, NotIn, Unknown };
CondOp ParseCondOp(std::string_view name);

// The condition operators with the match value and operator fixed (the rules of
// checkCondition). The operand lists drawn from a list match value, and the number or instant a
// scalar match value stands for, are read once.
class Condition {
 public:
  Condition(const Value& mv, std::string_view op);
  Result<bool> operator()(const Value& v);
  // For an equality or inequality test against a text: the text's type, its bytes in `text` and
  // whether the test is inequality. A value of exactly that type is kept when its bytes equal
  // `text` (differ, for inequality); any other value needs operator(). Null for other tests.
  const Type* textTest(std::string_view& text, bool& negate) const {
    if (!usable_ || mv_.kind() != value::Kind::String || (op_ != Op::Eq && op_ != Op::Ne)) {
      return nullptr;
    }
    text = mv_.asString();
    negate = op_ == Op::Ne;
    return mv_.type();
  }

 private:
  using Op = CondOp;
  // The match value as a number, truth value or point in time, for the kinds beyond integers
  // and texts that compare by value.
  enum class Scalar : uint8_t { None, Number, Bool, Time };
  void collectLists(const Type* want);
  bool compareScalar(const Value& v) const;

  Value mv_;             // after indirect
  bool usable_ = false;  // mv valid and no nil met
  Op op_;
  Scalar scalar_ = Scalar::None;
  Number number_;
  Instant instant_;
  const Type* collectedFor_ = nullptr;  // the element type the lists were collected for
  std::vector<int64_t> ints_;           // sorted, for membership
  std::vector<std::string_view> strs_;  // sorted; views into mv_'s storage
};

// Lower-cases `op` and trims white space at both ends, as `where` reads its operator argument.
std::string NormalizeOperator(std::string_view op);

}  // namespace folio::tpl::detail
