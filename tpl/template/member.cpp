// Member lookup: one name resolved on one value, as a method, a map entry or a record field, with
// the refusals worded as `where` reports them.
#include "tpl/template/collections.h"
#include "tpl/template/detail/collections.h"
#include "value/format.h"

namespace folio::tpl {

namespace detail {

namespace {

using engine::Found;
using value::Kind;

bool satisfiesError(const Type* t) { return t->implements(value::types::Error()); }

// Only methods taking nothing and giving a value, or a value and an error, can be read as a member.
bool qualifies(const value::MethodInfo& m) {
  auto results = m.signature->results();
  return m.signature->params().empty() && !results.empty() && results.size() <= 2 &&
         !(results.size() == 1 && satisfiesError(results[0])) &&
         !(results.size() == 2 && !satisfiesError(results[1]));
}

}  // namespace

Result<Value> MemberLookup::called(const engine::Member& m, const Type* typ) const {
  const std::string& tn = typ->name();
  if (!m.info->exported) {
    return {Value(),
            value::Error(value::Sprintf("%s is an unexported method of type %s", name_, tn))};
  }
  if (!qualifies(*m.info)) {
    return {Value(), value::Error(value::Sprintf(
                         "%s is a method of type %s but doesn't satisfy requirements", name_, tn))};
  }
  value::CallResult r;
  const Value& recv = m.method.receiver;
  // The method cannot run without a value behind its receiver.
  if (m.method.found() && !(recv.kind() == Kind::Ptr && recv.isNil())) r = m.method.call({});
  if (r.count == 0) {
    return {Value(), value::Error(value::Sprintf("can't call method %s of type %s on a nil value",
                                                 name_, tn))};
  }
  if (r.count == 2) {
    value::Error err = value::Error::FromValue(r.second);
    if (!err.ok()) {
      return {Value(), value::Error(value::Sprintf("error at calling a method %s of type %s: %s",
                                                   name_, tn, err.message()))};
    }
  }
  return {std::move(r.first), {}};
}

Result<Value> MemberLookup::operator()(const Value& obj) {
  engine::Member m = lookup_(obj);
  const char* format = nullptr;
  switch (m.found) {
    case Found::Entry:
    case Found::Field: return {std::move(m.value), {}};
    case Found::Method: return called(m, obj.type());
    case Found::Invalid: return {Value(), value::Error("can't evaluate an invalid value")};
    case Found::EmptySlot:
    case Found::Nil:
    case Found::NilEmbedded:
      return {Value(),
              value::Error(value::Sprintf(
                  "can't evaluate a nil pointer of type %s by a struct field or map key name %s",
                  obj.type()->name(), name_))};
    case Found::Unexported: format = "%s is an unexported field of struct type %s"; break;
    case Found::NoField: format = "%s isn't a field of struct type %s"; break;
    case Found::KeyType: format = "%s isn't a key of map type %s"; break;
    case Found::Other:
      format = "%s is neither a struct field, a method nor a map element of type %s";
      break;
  }
  return {Value(), value::Error(value::Sprintf(format, name_, obj.type()->name()))};
}

}  // namespace detail

Result<Value> evaluateSubElem(const Value& obj, std::string_view elemName) {
  return detail::MemberLookup(std::string(elemName))(obj);
}

}  // namespace folio::tpl
