// Member lookup: methods first (on a nil reference too, whose type still has them), then the nil
// test, then map entries or record fields.
#include "engine/member.h"

#include <utility>

namespace folio::engine {

using value::Kind;
using value::Type;

// Works out what the name means for one combination of types, addressability and nil, and stores
// it in plan_ on every path. The plan is reused for other values of that combination, so it may
// hold facts about types but nothing read from the value itself.
void MemberLookup::makePlan(const Type* typ, const Value& reached, bool isNil) {
  Plan p;
  p.typ = typ;
  p.reached = reached.type();
  p.addressable = reached.addressable();
  p.isNil = isNil;
  const Kind k = reached.kind();
  // The empty interface declares no methods, so there is nothing to look up.
  if (isNil && k == Kind::Interface && !reached.type()->hasMethods()) {
    p.found = Found::EmptySlot;
    plan_ = p;
    return;
  }
  if (rules_.methods) {
    // Methods declared on the reference are seen when the value could be referred to. An
    // interface slot offers the methods its interface declares.
    p.viaAddr = k != Kind::Interface && k != Kind::Ptr && reached.addressable();
    const Type* methodsOf = p.viaAddr ? value::PtrTo(reached.type()) : reached.type();
    if (const value::MethodInfo* m = methodsOf->methodByName(key_.text())) {
      p.found = Found::Method;
      p.method = m;
      plan_ = p;
      return;
    }
  }
  if (isNil) {
    p.found = Found::Nil;
  } else if (k == Kind::Map) {
    const Type* kt = reached.type()->key();
    const bool takesText = rules_.anyTextKeys
                               ? kt->kind() == Kind::String || kt->kind() == Kind::Interface
                               : value::types::String()->assignableTo(kt);
    p.found = takesText ? Found::Entry : Found::KeyType;
  } else if (k == Kind::Struct) {
    p.field = reached.type()->fieldByName(key_);
    p.found = !p.field                    ? Found::NoField
              : !p.field->field->exported ? Found::Unexported
                                          : Found::Field;
  } else {
    p.found = Found::Other;
  }
  plan_ = p;
}

Member MemberLookup::operator()(const Value& obj) {
  Member m;
  if (!obj.valid()) return m;
  const Type* typ = obj.type();
  bool isNil = false;
  // A null result means the value could not be reached in place. The walk below then stores it in
  // walked_, which the next call may overwrite.
  m.reached = value::IndirectInPlace(obj);
  if (!m.reached) {
    std::tie(walked_, isNil) =
        rules_.slots == Slots::All ? value::IndirectAll(obj) : value::Indirect(obj);
    m.reached = &walked_;
  }
  const Value& reached = *m.reached;
  // These four comparisons replace the search by name while similar values keep coming.
  if (plan_.typ != typ || plan_.reached != reached.type() ||
      plan_.addressable != reached.addressable() || plan_.isNil != isNil) {
    makePlan(typ, reached, isNil);
  }
  m.found = plan_.found;
  switch (plan_.found) {
    case Found::Method:
      m.info = plan_.method;
      // The plan knows just the interface's declaration, so the method is taken from the slot at
      // hand.
      if (reached.kind() == Kind::Interface) {
        m.method = reached.methodByName(key_.text());
      } else {
        m.method = value::BoundMethod{plan_.method, plan_.viaAddr ? reached.addr() : reached};
      }
      break;
    case Found::Entry: m.value = reached.mapIndex(key_); break;
    case Found::Field:
      m.value = reached.fieldByIndex(plan_.field->index);
      // Depends on this value and not on its type, so it changes m.found and leaves the plan
      // alone.
      if (!m.value.valid()) m.found = Found::NilEmbedded;
      break;
    default: break;
  }
  return m;
}

}  // namespace folio::engine
