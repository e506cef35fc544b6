// delimit: the elements of a sequence joined into one trusted HTML text.
#include <optional>
#include <string>
#include <string_view>

#include "convert/convert.h"
#include "engine/escape/escapers.h"
#include "tpl/template/collections.h"
#include "tpl/template/detail/collections.h"

namespace folio::tpl {

namespace {

using value::Kind;

// Appends the text of a dynamic value as it may stand in trusted HTML: SafeHTML as it is, any
// other text escaped. Appends nothing when the value has no text form, and returns ToStringE's
// error.
value::Error appendText(std::string& out, const Value& v) {
  Result<std::string> s = convert::ToStringE(v);
  if (!s.ok()) return s.err;
  const value::Type* t = v.kind() == Kind::Ptr ? convert::indirect(v).type() : v.type();
  if (t == value::types::SafeHTML()) {
    out += s.value;
  } else {
    engine::escape::htmlEscape(s.value, out);
  }
  return {};
}

}  // namespace

Result<value::SafeHTML> Delimit(const Value& seq, const Value& delimiter,
                                std::span<const Value> last) {
  std::string d;
  if (value::Error err = appendText(d, delimiter.dynamic())) return {{}, err};
  std::optional<std::string> dLast;
  if (!last.empty()) {
    std::string text;
    if (appendText(text, last[0].dynamic()).ok()) dLast = std::move(text);
  }

  Value passed = seq.dynamic();
  auto [sv, isNil] = value::Indirect(passed);
  if (isNil || !sv.valid()) return {{}, value::Error("can't iterate over a nil value")};
  switch (sv.kind()) {
    case Kind::Map: {
      // Maps are joined in the order of their keys.
      Result<Value> sorted = Sort(passed);
      if (!sorted.ok()) return {{}, sorted.err};
      sv = std::move(sorted.value);
      break;
    }
    case Kind::Array:
    case Kind::Slice:
    case Kind::String: break;
    default: return {{}, value::Error("can't iterate over " + passed.type()->name())};
  }

  // Positions count the elements of the sequence, not those that had a text: when the last
  // element is left out, the text ends with the delimiter that followed the one before it.
  size_t n = sv.len();
  std::string str;
  for (size_t i = 0; i < n; ++i) {
    if (appendText(str, sv.index(i).dynamic())) continue;
    if (i + 2 == n && dLast) {
      str += *dLast;
    } else if (i + 1 != n) {
      str += d;
    }
  }
  return {value::SafeHTML{std::move(str)}, {}};
}

}  // namespace folio::tpl
