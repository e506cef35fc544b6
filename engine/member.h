// Member lookup: one name resolved on one value as a method, a record field or a map entry. Every
// reader of members goes through it (the executor's fields, `where`'s key paths, `sort`'s keys);
// it reports what it found or why it found nothing, and each caller words its own errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "value/type.h"
#include "value/value.h"

namespace folio::engine {

using value::Value;

// What a lookup found.
enum class Found : uint8_t {
  Entry,        // `value`: the entry of a map whose keys take a text; absent when there is none
  Field,        // `value`: an exported field of a record
  Method,       // `method`: a method of the name, not yet called; see Member::method
  Invalid,      // the value passed in is absent
  EmptySlot,    // an empty slot of the empty interface was met
  Nil,          // a nil reference or an empty slot with methods was met, and no method of the name
  NilEmbedded,  // the exported field is promoted through a nil embedded reference
  Unexported,   // the record's field of that name is not exported
  NoField,      // a record without a field of that name
  KeyType,      // a map whose keys do not take a text
  Other,        // neither a record nor a map
};

struct Member {
  Found found = Found::Invalid;
  Value value;  // Entry, Field
  // Method: as declared on the type looked in (`info`, for checks of its name and signature) and
  // bound to its receiver. The receiver is a nil reference when one was met; for an empty slot
  // with methods `method` is not found.
  const value::MethodInfo* info = nullptr;
  value::BoundMethod method;
  // The value the name was looked up on, references and interface slots followed: in place, or
  // held by the lookup until its next use.
  const Value* reached = nullptr;
};

// Which interface slots a lookup follows before looking at the value inside.
enum class Slots : uint8_t {
  Empty,  // only those of the empty interface: a slot with methods offers what it declares
  All,    // every one, as templates act on what a slot holds
};

// Where the callers' rules differ.
struct MemberRules {
  Slots slots = Slots::Empty;
  bool methods = true;  // false: fields and map entries only
  // Maps keyed by a named text type (or an interface with methods) are read by the name's text
  // too; otherwise only maps whose key type takes a plain text are.
  bool anyTextKeys = false;
};

// The rules of one lookup, and the name. What it does with a value depends only on the type passed
// in, the type reached, its addressability and whether a nil was met, so that decision is kept
// for the last such combination and reused while elements keep arriving with it. Not for sharing
// between threads.
class MemberLookup {
 public:
  // `name` is read in place and must outlive the lookup.
  MemberLookup(const value::StringKey& name, MemberRules rules) : key_(name), rules_(rules) {}
  MemberLookup(const MemberLookup&) = delete;
  MemberLookup& operator=(const MemberLookup&) = delete;

  Member operator()(const Value& obj);
  const value::StringKey& key() const { return key_; }

 private:
  struct Plan {
    const value::Type* typ = nullptr;      // as passed in
    const value::Type* reached = nullptr;  // after following references and slots
    bool addressable = false;
    bool isNil = false;
    Found found = Found::Invalid;
    bool viaAddr = false;  // the method is called through a reference to the value
    const value::MethodInfo* method = nullptr;
    const value::FieldPath* field = nullptr;
  };
  void makePlan(const value::Type* typ, const Value& reached, bool isNil);

  const value::StringKey& key_;
  MemberRules rules_;
  Value walked_;  // the value reached, when following references made one
  Plan plan_;
};

}  // namespace folio::engine
