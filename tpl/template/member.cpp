// Member lookup: one name resolved on one value, as a method, a map entry or a record field.
#include "tpl/template/collections.h"
#include "tpl/template/detail/collections.h"
#include "value/format.h"

namespace folio::tpl {

namespace detail {

namespace {

using value::Kind;

bool satisfiesError(const Type* t) { return t->implements(value::types::Error()); }

}  // namespace

void MemberLookup::makePlan(const Type* typ, const Value& reached, bool isNil) {
  Plan p;
  p.typ = typ;
  p.reached = reached.type();
  p.addressable = reached.addressable();
  p.isNil = isNil;
  const std::string& tn = typ->name();

  // Methods declared on the reference are seen when the value could be referred to. An interface
  // slot offers the methods its interface declares.
  bool isIface = reached.kind() == Kind::Interface;
  p.viaAddr = !isIface && reached.addressable();
  const Type* methodsOf = p.viaAddr ? value::PtrTo(reached.type()) : reached.type();
  if (const value::MethodInfo* m = methodsOf->methodByName(name_)) {
    auto results = m->signature->results();
    if (!m->exported) {
      p.error = value::Sprintf("%s is an unexported method of type %s", name_, tn);
    } else if (!m->signature->params().empty() || results.empty() || results.size() > 2 ||
               (results.size() == 1 && satisfiesError(results[0])) ||
               (results.size() == 2 && !satisfiesError(results[1]))) {
      p.error =
          value::Sprintf("%s is a method of type %s but doesn't satisfy requirements", name_, tn);
    } else {
      p.op = isIface ? Op::IfaceMethod : Op::Method;
      p.method = m;
      p.errorResult = results.size() == 2;
    }
    plan_ = std::move(p);
    return;
  }
  if (isNil) {
    p.error = value::Sprintf(
        "can't evaluate a nil pointer of type %s by a struct field or map key name %s", tn, name_);
    plan_ = std::move(p);
    return;
  }
  switch (reached.kind()) {
    case Kind::Map: {
      const Type* kt = reached.type()->key();
      if (value::types::String()->assignableTo(kt)) {
        p.op = Op::MapEntry;
      } else {
        p.error = value::Sprintf("%s isn't a key of map type %s", name_, tn);
      }
      break;
    }
    case Kind::Struct: {
      const value::FieldPath* f = reached.type()->fieldByName(name_);
      if (!f) {
        p.error = value::Sprintf("%s isn't a field of struct type %s", name_, tn);
      } else if (!f->field->exported) {
        p.error = value::Sprintf("%s is an unexported field of struct type %s", name_, tn);
      } else {
        p.op = Op::Field;
        p.field = f;
      }
      break;
    }
    default:
      p.error = value::Sprintf(
          "%s is neither a struct field, a method nor a map element of type %s", name_, tn);
      break;
  }
  plan_ = std::move(p);
}

Result<Value> MemberLookup::callResult(const value::CallResult& r, const Type* typ) const {
  if (r.count == 0) {
    // The method could not run on what it was given (a receiver without a value behind it).
    return {Value(), value::Error(value::Sprintf("can't call method %s of type %s on a nil value",
                                                 name_, typ->name()))};
  }
  if (plan_.errorResult) {
    value::Error err = value::Error::FromValue(r.second);
    if (!err.ok()) {
      return {Value(), value::Error(value::Sprintf("error at calling a method %s of type %s: %s",
                                                   name_, typ->name(), err.message()))};
    }
  }
  return {r.first, {}};
}

Result<Value> MemberLookup::operator()(const Value& obj) {
  if (!obj.valid()) return {Value(), value::Error("can't evaluate an invalid value")};
  const Type* typ = obj.type();
  std::pair<Value, bool> walked;
  const Value* at = value::IndirectInPlace(obj);
  if (!at) {
    walked = value::Indirect(obj);
    at = &walked.first;
  }
  const Value& reached = *at;
  const bool isNil = walked.second;
  if (!planned_ || plan_.typ != typ || plan_.reached != reached.type() ||
      plan_.addressable != reached.addressable() || plan_.isNil != isNil) {
    makePlan(typ, reached, isNil);
    planned_ = true;
  }
  switch (plan_.op) {
    case Op::Method: {
      Value recv = plan_.viaAddr ? reached.addr() : reached;
      if (recv.kind() == Kind::Ptr && recv.isNil()) return callResult({}, typ);
      return callResult(plan_.method->fn(recv, {}), typ);
    }
    case Op::IfaceMethod: {
      value::BoundMethod m = reached.methodByName(name_);
      if (!m.found()) return callResult({}, typ);  // an empty slot
      return callResult(m.call({}), typ);
    }
    case Op::Field: {
      Value f = reached.fieldByIndex(plan_.field->index);
      if (!f.valid()) {
        // The field is promoted through an embedded reference that is nil.
        return {Value(), value::Error(value::Sprintf(
                             "can't evaluate a nil pointer of type %s by a struct field or map "
                             "key name %s",
                             typ->name(), name_))};
      }
      return {std::move(f), {}};
    }
    case Op::MapEntry: return {reached.mapIndex(key_), {}};
    case Op::Fail: break;
  }
  return {Value(), value::Error(plan_.error)};
}

}  // namespace detail

Result<Value> evaluateSubElem(const Value& obj, std::string_view elemName) {
  return detail::MemberLookup(std::string(elemName))(obj);
}

}  // namespace folio::tpl
