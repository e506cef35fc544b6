/*
 * Builds, reads, copies and walks dynamic values, where a value pairs a type with inline data or a
 * handle on counted storage. Readers resolve a slot reference through data() first, then switch on
 * the kind; those that yield part of a container hand back a reference into the same storage,
 * which set() can write when it is addressable. Values headed for a container slot pass through
 * dynamic() or storable(), which strip slot references, so the builders and set() store direct
 * data. Bounds and kinds are largely the caller's duty: accessors such as index(), slice() and
 * field() do no range checks.
 */
#include "value/value.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <unordered_map>

#include "value/detail/storage.h"

namespace folio::value {

namespace detail {
// Release comes here when its single comparison fails: for a count of 1, r - 2 wraps to a huge
// number, and a frozen count has its top bit set. Frozen storage must leave refs untouched because
// other threads may be reading it, so the drop goes to an atomic tally; otherwise the last count
// deletes the block.
void ReleaseRare(Storage* s) {
  if (s->refs & Storage::kFrozen) {
    s->releasedWhileFrozen.fetch_add(1, std::memory_order_relaxed);
  } else if (--s->refs == 0) {
    delete s;
  }
}
}  // namespace detail

using detail::CellStorage;
using detail::ElemsStorage;
using detail::FuncStorage;
using detail::MapStorage;
using detail::MapTable;
using detail::StrStorage;

using VA = ValueAccess;

namespace detail {
// first may be null for an empty list. The owner is still set, and that is what keeps such a list
// from counting as nil in isNil().
Value ElemsValue(const Type* t, ElemsStorage* s, Value* first, uint32_t n) {
  Value v = VA::make(t, s, n, 0);
  VA::u(v).elems = first;
  return v;
}
Storage* OwnerOf(const Value& v) { return VA::owner(v); }
}  // namespace detail

// ---- making values ----

Value Value::MakeBool(bool b) {
  Value v = VA::make(types::Bool(), nullptr, 0, 0);
  v.u_.b = b;
  return v;
}

// Wraps i to the width of the kind, so later reads need no masking: 300 as Int8 keeps the low byte
// 0x2C and becomes 44. Int and Int64 keep all 64 bits.
Value Value::MakeInt(const Type* t, int64_t i) {
  Value v = VA::make(t, nullptr, 0, 0);
  switch (t->kind()) {
    case Kind::Int8: i = static_cast<int8_t>(i); break;
    case Kind::Int16: i = static_cast<int16_t>(i); break;
    case Kind::Int32: i = static_cast<int32_t>(i); break;
    default: break;
  }
  v.u_.i = i;
  return v;
}

// The unsigned counterpart wraps by dropping high bits: 256 as Uint8 becomes 0, and -1 passed in
// as a uint64_t becomes 65535 as Uint16.
Value Value::MakeUint(const Type* t, uint64_t u) {
  Value v = VA::make(t, nullptr, 0, 0);
  switch (t->kind()) {
    case Kind::Uint8: u = static_cast<uint8_t>(u); break;
    case Kind::Uint16: u = static_cast<uint16_t>(u); break;
    case Kind::Uint32: u = static_cast<uint32_t>(u); break;
    default: break;
  }
  v.u_.u = u;
  return v;
}

Value Value::MakeFloat(const Type* t, double f) {
  Value v = VA::make(t, nullptr, 0, 0);
  // Rounding through float and back keeps one double field for both kinds while giving Float32 its
  // real precision: 0.1 is held as about 0.100000001.
  v.u_.f = t->kind() == Kind::Float32 ? static_cast<double>(static_cast<float>(f)) : f;
  return v;
}

Value Value::MakeString(std::string_view s) { return MakeString(types::String(), s); }

Value Value::MakeString(const Type* t, std::string_view s) {
  // len_ has 32 bits, so a longer text would have its length cut by the cast below.
  if (s.size() > UINT32_MAX) throw std::length_error("string too long for a value");
  if (s.empty()) {
    Value v = VA::make(t, nullptr, 0, 0);
    v.u_.s = "";
    return v;
  }
  // The characters are copied into storage that the value owns, so s may go away after the call.
  // An empty text took the branch above and needs no owner.
  auto* st = StrStorage::Make(s);
  Value v = VA::make(t, st, static_cast<uint32_t>(s.size()), 0);
  v.u_.s = st->bytes();
  return v;
}

Value Value::BorrowString(std::string_view s) { return BorrowString(types::String(), s); }

// With no owner, nothing keeps the characters alive. Slices and stored copies still point at the
// caller's text, since neither slice() nor storable() duplicates characters. The length is
// narrowed to 32 bits without a check, so s must fit.
Value Value::BorrowString(const Type* t, std::string_view s) {
  Value v = VA::make(t, nullptr, static_cast<uint32_t>(s.size()), 0);
  v.u_.s = s.data();
  return v;
}

Value Value::NilOf(const Type* t) {
  Value v = VA::make(t, nullptr, 0, 0);
  // An interface value always has a slot to read; the nil one holds nothing, shared and never
  // written.
  static Value empty;
  // isNil(), elem() and held() dereference the slot of an interface value without testing the
  // pointer.
  if (t->kind() == Kind::Interface) VA::u(v).slot = &empty;
  return v;
}

Value Value::MakeFunc(const Type* funcType, FuncFn fn) {
  auto* st = new FuncStorage(std::move(fn));
  Value v = VA::make(funcType, st, 0, 0);
  // The pointer goes in as a FuncStorage*, which is the type call() must cast it back to.
  v.u_.p = st;
  return v;
}

// ---- inspection ----

size_t Value::len() const {
  const Value& d = data();
  switch (kind()) {
    case Kind::String:
    case Kind::Slice:
    case Kind::Array: return d.len_;
    case Kind::Map: return d.u_.map ? d.u_.map->size() : 0;
    default: return 0;
  }
}

// The caller ensures i < len(). Elements of a slice are addressable even when the slice value
// itself is not, because they live in shared storage; elements of an array are addressable just
// when the array is.
Value Value::index(size_t i) const {
  const Value& d = data();
  switch (kind()) {
    case Kind::Slice: return VA::slotRef(type_->elem(), d.owner_, d.u_.elems + i, true);
    case Kind::Array: return VA::slotRef(type_->elem(), d.owner_, d.u_.elems + i, addressable());
    // The cast to uint8_t keeps a byte above 0x7F from being sign-extended: 0xE9 gives 233.
    case Kind::String: return MakeUint(types::Uint8(), static_cast<uint8_t>(d.u_.s[i]));
    default: return {};
  }
}

// Makes a narrower view on the same storage without copying. The caller ensures i <= j <= len().
// For example, slice(2, 5) of a six-element list has length 3 and starts at elems + 2, so a write
// through its index 0 changes element 2 of the original.
Value Value::slice(size_t i, size_t j) const {
  const Value& d = data();
  switch (kind()) {
    case Kind::Slice: {
      Value v = VA::make(type_, d.owner_, static_cast<uint32_t>(j - i), 0);
      // Nil and empty lists can have no element pointer to offset. The owner is passed on
      // unchanged, so a nil list stays nil and an empty present one stays present.
      v.u_.elems = d.u_.elems ? d.u_.elems + i : nullptr;
      return v;
    }
    case Kind::Array: {
      // Slicing an array changes the type to a slice of its elements, which makes them addressable
      // through index().
      Value v = VA::make(SliceOf(type_->elem()), d.owner_, static_cast<uint32_t>(j - i), 0);
      v.u_.elems = d.u_.elems + i;
      return v;
    }
    case Kind::String: {
      Value v = VA::make(type_, d.owner_, static_cast<uint32_t>(j - i), 0);
      v.u_.s = d.u_.s + i;
      return v;
    }
    default: return {};
  }
}

Value Value::first(size_t n) const { return slice(0, n); }

// A list or function is nil when it has no owner, not when it is empty. An absent value reports
// false here, so callers who care must test valid() as well.
bool Value::isNil() const {
  switch (kind()) {
    case Kind::Interface: return !u_.slot->valid();
    case Kind::Slice:
    case Kind::Func: return data().owner_ == nullptr;
    case Kind::Map: return data().u_.map == nullptr;
    case Kind::Ptr: return data().u_.slot == nullptr;
    default: return false;
  }
}

Value Value::elem() const {
  switch (kind()) {
    case Kind::Interface: return *u_.slot;
    case Kind::Ptr: {
      const Value& d = data();
      if (!d.u_.slot) return {};
      // The target is addressable, so set() on the result writes the cell that other copies of the
      // reference see.
      return VA::slotRef(type_->elem(), d.owner_, d.u_.slot, true);
    }
    default: return {};
  }
}

namespace {
// owner: the storage the map's table lives in.
Value entryElem(const Type* mapType, detail::Storage* owner, Value* elem) {
  // For interface elements the caller gets the slot rather than its content, so an entry that
  // holds nothing can be told from a missing key, which yields an absent value.
  if (mapType->elem()->kind() == Kind::Interface) {
    return VA::slotRef(mapType->elem(), owner, elem, false);
  }
  return *elem;
}
}  // namespace

Value Value::mapIndex(const Value& key) const {
  const Value& d = data();
  MapTable* m = d.u_.map;
  if (!m) return {};
  Value probe = key.dynamic();
  // Unless the key type is an interface, the probe must have exactly the map's key type; a
  // different type is treated as not found instead of being converted.
  if (type_->key()->kind() != Kind::Interface && probe.type_ != type_->key()) return {};
  Value* e = m->find(probe);
  return e ? entryElem(type_, d.owner_, e) : Value();
}

Value Value::mapIndex(std::string_view key) const {
  const Value& d = data();
  MapTable* m = d.u_.map;
  if (!m) return {};
  const Type* kt = type_->key();
  Value probe = BorrowString(key);
  if (kt->kind() == Kind::String) {
    // Relabelling the borrowed probe lets a plain text find keys of a named string type, whose
    // lookup takes the type into account. In an interface-keyed map the probe stays a plain
    // string.
    probe.type_ = kt;
  } else if (kt->kind() != Kind::Interface) {
    return {};
  }
  Value* e = m->find(probe);
  return e ? entryElem(type_, d.owner_, e) : Value();
}

// Members are initialised in declaration order, and stringHash_ reads string_ and hash_, so it
// must stay declared after both.
StringKey::StringKey(std::string_view text)
    : text_(text),
      hash_(text::Hash(text)),
      string_(types::String()),
      stringHash_(detail::StringKeyHash(string_, hash_)) {}

[[gnu::always_inline]] inline Value* Value::findElem(const StringKey& key) const {
  MapTable* m = data().u_.map;
  if (!m) return nullptr;
  const Type* kt = type_->key();
  // A key of an interface-keyed map is looked for as a plain string.
  const Type* t = kt->kind() == Kind::Interface ? key.string_ : kt;
  if (t->kind() != Kind::String) return nullptr;
  // The precomputed hash fits plain string keys. A named string type needs its own key hash,
  // derived from the saved text hash so that the text is not hashed again.
  size_t h = t == key.string_ ? key.stringHash_ : detail::StringKeyHash(t, key.hash_);
  uint32_t i = m->keys->findText(h, t, key.text_, key.hint_);
  // Keys and elements are parallel, so the position found in the key set is also the index into
  // elems.
  return i == detail::MapKeys::kNone ? nullptr : m->elems + i;
}

Value Value::mapIndex(const StringKey& key) const {
  Value* e = findElem(key);
  return e ? entryElem(type_, data().owner_, e) : Value();
}

const Value* Value::mapFind(const StringKey& key) const { return findElem(key); }

// Searches once and records the result, including absence, under the key set and map type. If 100
// maps share one key set, the first call searches and the next 99 are answered inline by mapFind
// from memo.at. A nil map returns before the memo is touched, so it does not disturb the
// remembered position.
const Value* Value::mapFindNew(const StringKey& key, KeySetMemo& memo) const {
  MapTable* m = data().u_.map;
  if (!m) return nullptr;
  Value* e = findElem(key);
  memo.keys = m->keys;
  memo.type = type_;
  // mapFind compares this field with MapTable::kAbsent, so kNone has to be the same number.
  memo.at = e ? static_cast<uint32_t>(e - m->elems) : detail::MapKeys::kNone;
  ++memo.misses;
  return e;
}

std::vector<Value> Value::mapKeys() const {
  std::vector<Value> out;
  MapTable* m = data().u_.map;
  if (!m) return out;
  out.reserve(m->size());
  for (size_t i = 0; i < m->size(); ++i) out.push_back(mapKeyAt(i));
  return out;
}

// There is no nil check: i < len() already implies a table.
Value Value::mapKeyAt(size_t i) const {
  const Value& d = data();
  MapTable* m = d.u_.map;
  if (type_->key()->kind() == Kind::Interface) {
    // The key set is const only to the maps that share it; a slot of it is never written.
    return VA::slotRef(type_->key(), d.owner_, const_cast<Value*>(&m->keys->keys[i].key), false);
  }
  return m->keys->keys[i].key;
}

Value Value::mapElemAt(size_t i) const {
  const Value& d = data();
  MapTable* m = d.u_.map;
  return entryElem(type_, d.owner_, m->elems + i);
}

Value Value::field(size_t i) const {
  const Value& d = data();
  // Fields inherit addressability from the record, so a record reached through a reference has
  // writable fields, while those of a plain record value are refused by set().
  return VA::slotRef(type_->fields()[i].type, d.owner_, d.u_.elems + i, addressable());
}

// Follows references between steps but not before the first, so the receiver must already be a
// record. For path {2, 0} it takes field 2, steps through it if it is a reference, then takes
// field 0. A nil reference on the way gives an absent value.
Value Value::fieldByIndex(std::span<const uint32_t> path) const {
  if (path.size() == 1) return field(path[0]);  // most fields are not promoted
  Value v = *this;
  for (size_t k = 0; k < path.size(); ++k) {
    if (k > 0 && v.kind() == Kind::Ptr) {
      if (v.isNil()) return {};
      v = v.elem();
    }
    v = v.field(path[k]);
  }
  return v;
}

BoundMethod Value::methodByName(std::string_view name) const {
  if (!type_) return {};
  if (kind() == Kind::Interface) {
    // The interface must declare the method itself, even if the held value has it. The lookup then
    // moves to the held value, so the bound receiver is the concrete one.
    if (!type_->methodByName(name) || isNil()) return {};
    return u_.slot->methodByName(name);
  }
  const MethodInfo* m = type_->methodByName(name);
  if (!m) return {};
  return BoundMethod{m, *this};
}

// Requires found(): info is dereferenced unchecked.
CallResult BoundMethod::call(std::span<const Value> args) const { return info->fn(receiver, args); }

CallResult Value::call(std::span<const Value> args) const {
  const Value& d = data();
  auto* f = static_cast<FuncStorage*>(d.u_.p);
  if (!d.owner_ || !f) throw std::logic_error("call of nil function");
  return f->fn(args);
}

// The reference carries the same owner and slot as this value, so writing through it changes the
// original place, and a reference to one list element designates the whole list's storage.
Value Value::addr() const {
  if (!addressable()) return {};
  Value v = VA::make(PtrTo(type_), owner_, 0, 0);
  v.u_.slot = u_.slot;
  return v;
}

// Const because it writes the designated slot, not this handle. Both the frozen and the sealed
// test precede the write, since a frozen block may have concurrent readers.
bool Value::set(const Value& v) const {
  if (!addressable() || (owner_ && (owner_->frozen() || owner_->sealed))) return false;
  if (kind() == Kind::Interface) {
    // Unwrapping v first keeps interface values from nesting inside a slot. An absent value is
    // accepted and empties the slot.
    Value d = v.dynamic();
    if (d.valid() && !d.type()->assignableTo(type_)) return false;
    *u_.slot = d.storable();
    return true;
  }
  // A concrete slot takes only its exact type; an interface value is refused even if what it holds
  // would match.
  if (v.type() != type_) return false;
  *u_.slot = v.storable();
  return true;
}

// Copies records and arrays recursively but leaves other kinds as handles. Storing a record that
// contains a record and a list gives the copy its own inner record, while both copies share the
// list.
Value Value::storable() const {
  Value d = dynamic();
  Kind k = d.kind();
  if (k != Kind::Struct && k != Kind::Array) return d;
  // A record keeps len_ at 0, so its slot count comes from the type. The original len_ is passed
  // on below to preserve that.
  size_t n = k == Kind::Struct ? d.type_->fields().size() : d.len_;
  auto* st = new ElemsStorage();
  st->elems.reserve(n);
  for (size_t i = 0; i < n; ++i) st->elems.push_back(d.u_.elems[i].storable());
  return detail::ElemsValue(d.type_, st, st->elems.data(), static_cast<uint32_t>(d.len_));
}

// The address is that of the first element in view, so slice(1, 3) has a different identity from
// its list, while slice(0, 3) has the same one. Empty lists may give null.
const void* Value::storageId() const {
  const Value& d = data();
  switch (kind()) {
    case Kind::Slice:
    case Kind::Array:
    case Kind::Struct: return d.u_.elems;
    case Kind::Map: return d.u_.map;
    case Kind::Ptr: return d.u_.slot;
    default: return nullptr;
  }
}

bool Value::truth() const {
  switch (kind()) {
    case Kind::Invalid: return false;
    case Kind::Bool: return asBool();
    case Kind::Int:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64: return asInt() != 0;
    case Kind::Uint:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64: return asUint() != 0;
    // NaN counts as true because it compares unequal to 0; negative zero counts as false.
    case Kind::Float32:
    case Kind::Float64: return asFloat() != 0;
    case Kind::String:
    case Kind::Array:
    case Kind::Slice:
    case Kind::Map: return len() > 0;
    // An interface is judged by whether its slot is filled, not by the content: a slot holding 0
    // is true. Callers who want the content judged must unwrap it first.
    case Kind::Ptr:
    case Kind::Interface:
    case Kind::Func: return !isNil();
    case Kind::Struct: return true;
  }
  return false;
}

// ---- errors ----

const std::string& Error::message() const {
  // A static string gives the returned reference something to refer to when there is no message.
  static const std::string none;
  return msg_ ? *msg_ : none;
}

Value Error::toValue() const {
  if (ok()) return {};
  const Type* rec = types::ErrorString()->elem();
  Value msg = Value::MakeString(*msg_);
  return NewRef(MakeRecord(rec, std::span<const Value>(&msg, 1)));
}

// Returns success for an absent value, a nil reference and a value that is not an error alike, so
// the result cannot tell these apart. The nil test comes first so that the method is not called on
// a nil receiver.
Error Error::FromValue(const Value& v) {
  Value d = v.dynamic();
  if (!d.valid()) return {};
  if (d.kind() == Kind::Ptr && d.isNil()) return {};
  BoundMethod m = d.methodByName("Error");
  if (!m.found() || !d.type()->isError()) return {};
  CallResult r = m.call({});
  return Error(std::string(r.first.asString()));
}

// ---- builders ----

struct ListBuilder::Impl {
  const Type* type;
  ElemsStorage* storage;
};

ListBuilder::ListBuilder(const Type* sliceType, size_t reserve)
    : impl_(new Impl{sliceType, new ElemsStorage()}) {
  // The builder holds a count of its own from the start; finish() and the destructor each give one
  // back.
  detail::Retain(impl_->storage);
  impl_->storage->elems.reserve(reserve);
}

ListBuilder::~ListBuilder() {
  detail::Release(impl_->storage);
  delete impl_;
}

const Type* ListBuilder::elemType() const { return impl_->type->elem(); }
size_t ListBuilder::size() const { return impl_->storage->elems.size(); }

// An interface list takes the dynamic value as it is, so a record goes in sharing its storage. A
// concrete list demands the exact type and stores a copy from storable().
void ListBuilder::push(const Value& v) {
  const Type* et = impl_->type->elem();
  if (et->kind() == Kind::Interface) {
    impl_->storage->elems.push_back(v.dynamic());
    return;
  }
  if (v.type() != et) {
    throw std::logic_error("list of " + et->name() + " cannot hold " +
                           (v.valid() ? v.type()->name() : std::string("<nil>")));
  }
  impl_->storage->elems.push_back(v.storable());
}

void ListBuilder::pushEach(std::span<const Value> from, std::span<const uint32_t> positions) {
  std::vector<Value>& elems = impl_->storage->elems;
  elems.reserve(elems.size() + positions.size());
  if (impl_->type->elem()->kind() != Kind::Interface) {
    for (uint32_t i : positions) push(from[i]);
    return;
  }
  // Counting a reference writes to each element's storage, which an ordering visits at random:
  // it is asked for some elements ahead.
  constexpr size_t kAhead = 8;
  const size_t n = positions.size();
  for (size_t k = 0; k < n; ++k) {
    // With 20 positions, step 0 prefetches the owner for step 8 and step 11 the one for step 19;
    // later steps have nothing left to fetch. The second argument asks for the line in a writable
    // state, as the count will be changed.
    if (k + kAhead < n) __builtin_prefetch(VA::owner(from[positions[k + kAhead]]), 1);
    const Value& v = from[positions[k]];
    // A value that is its own dynamic value (the contents of slots, as heldElems gives them) is
    // copied into place.
    if (v.kind() != Kind::Interface && !VA::indirect(v) && !v.addressable()) {
      elems.emplace_back(v);
    } else {
      elems.push_back(v.dynamic());
    }
  }
}

Value ListBuilder::finish() {
  auto& elems = impl_->storage->elems;
  Value out =
      detail::ElemsValue(impl_->type, impl_->storage, elems.empty() ? nullptr : elems.data(),
                         static_cast<uint32_t>(elems.size()));
  // The count is dropped after out has been made, or the storage would be deleted under it. Fresh
  // storage then replaces it, because a later push into the old vector could move the elements out
  // records by address.
  detail::Release(impl_->storage);
  impl_->storage = new ElemsStorage();
  detail::Retain(impl_->storage);
  return out;
}

MapBuilder::MapBuilder(const Type* mapType) : type_(mapType) {}

// The table lives inside the storage block, so the pointer to it is good for as long as map_ or a
// copy owns that block.
void MapBuilder::start() {
  auto* st = new MapStorage();
  map_ = VA::make(type_, st, 0, 0);
  VA::u(map_).map = &st->table;
}

void MapBuilder::reserve(size_t entries) {
  if (!map_.valid()) start();
  static_cast<MapStorage*>(VA::owner(map_))->reserve(entries);
}
MapBuilder::~MapBuilder() = default;

// Both types are checked before the insert, so a throw adds no entry. The checks look at the
// unwrapped values, so an interface slot holding a string is accepted as a string key, unlike in
// ListBuilder::push.
void MapBuilder::set(const Value& key, const Value& elem) {
  if (!map_.valid()) start();
  const Type* t = type_;
  Value k = t->key()->kind() == Kind::Interface ? key.dynamic() : key.storable();
  Value e = t->elem()->kind() == Kind::Interface ? elem.dynamic() : elem.storable();
  if (t->key()->kind() != Kind::Interface && k.type() != t->key()) {
    throw std::logic_error("map key of wrong type for " + t->name());
  }
  if (t->elem()->kind() != Kind::Interface && e.type() != t->elem()) {
    throw std::logic_error("map element of wrong type for " + t->name());
  }
  static_cast<MapStorage*>(VA::owner(map_))->insert(std::move(k), std::move(e));
}

Value MapBuilder::finish() {
  // The finished map is never written again: values read from it designate its entries.
  if (!map_.valid()) start();
  Value out = std::move(map_);
  map_ = Value();
  return out;
}

Value MakeList(const Type* sliceType, std::span<const Value> elems) {
  ListBuilder b(sliceType, elems.size());
  for (const Value& e : elems) b.push(e);
  return b.finish();
}

namespace {
// Fills n slots from elems, pads with zero values and ignores extras: two values for an array of
// length 4 leave slots 2 and 3 zero. The elemType callback lets arrays, with one element type, and
// records, with a type per field, share the loop.
Value makeElems(const Type* t, std::span<const Value> elems, size_t n,
                const Type* (*elemType)(const Type*, size_t)) {
  auto* st = new ElemsStorage();
  st->elems.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Type* et = elemType(t, i);
    if (i >= elems.size()) {
      st->elems.push_back(Zero(et));
    } else if (et->kind() == Kind::Interface) {
      st->elems.push_back(elems[i].dynamic());
    } else {
      if (elems[i].type() != et) {
        // No value owns the block yet, so it has to be deleted by hand before the throw.
        delete st;
        throw std::logic_error(t->name() + ": element " + std::to_string(i) + " must be " +
                               et->name());
      }
      st->elems.push_back(elems[i].storable());
    }
  }
  uint32_t len = t->kind() == Kind::Array ? static_cast<uint32_t>(n) : 0;
  return detail::ElemsValue(t, st, st->elems.empty() ? nullptr : st->elems.data(), len);
}
}  // namespace

Value MakeArray(const Type* arrayType, std::span<const Value> elems) {
  return makeElems(arrayType, elems, arrayType->length(),
                   [](const Type* t, size_t) { return t->elem(); });
}

Value MakeRecord(const Type* recordType, std::span<const Value> fields) {
  return makeElems(recordType, fields, recordType->fields().size(),
                   [](const Type* t, size_t i) { return t->fields()[i].type; });
}

// The reference type comes from the unwrapped value, so an interface slot holding a record gives a
// reference to the record type. The cell has its own copy of that record, separate from v.
Value NewRef(const Value& v) {
  Value d = v.dynamic();
  auto* cell = new CellStorage(d.storable());
  Value p = VA::make(PtrTo(d.type()), cell, 0, 0);
  VA::u(p).slot = &cell->v;
  return p;
}

// Unlike NewRef, this keeps t itself as the target type, so for an interface type the cell starts
// as an empty slot.
Value New(const Type* t) {
  auto* cell = new CellStorage(Zero(t));
  Value p = VA::make(PtrTo(t), cell, 0, 0);
  VA::u(p).slot = &cell->v;
  return p;
}

// Arrays and records recurse through makeElems, which calls back here for each missing slot. The
// recursion ends at scalars, interfaces and the nil kinds, so a record type that refers to itself
// through a reference or list terminates.
Value Zero(const Type* t) {
  switch (t->kind()) {
    case Kind::Bool: return Value::MakeBool(false);
    case Kind::Int:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64: return Value::MakeInt(t, 0);
    case Kind::Uint:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64: return Value::MakeUint(t, 0);
    case Kind::Float32:
    case Kind::Float64: return Value::MakeFloat(t, 0);
    case Kind::String: return Value::MakeString(t, "");
    case Kind::Array: return MakeArray(t, {});
    case Kind::Struct: return MakeRecord(t, {});
    case Kind::Interface:
    case Kind::Invalid: return {};
    default: return Value::NilOf(t);
  }
}

// Copies the whole list into new storage and leaves the original as it was. Appending in a loop
// therefore costs quadratic time; ListBuilder avoids that.
Value Append(const Value& list, const Value& v) {
  size_t n = list.len();
  ListBuilder b(list.type(), n + 1);
  for (size_t i = 0; i < n; ++i) b.push(list.index(i));
  b.push(v);
  return b.finish();
}

// Walks interface slots by pointer first, then switches to values once a reference is met, because
// elem() returns a new value. A slot holding a reference to a record yields the record and false;
// if that reference is nil, it yields the reference and true.
std::pair<Value, bool> IndirectSlow(const Value& from) {
  // Slots of the empty interface hold their value directly: follow them without copies.
  const Value* p = &from;
  while (p->kind() == Kind::Interface) {
    const Value& held = p->held();
    // Emptiness is tested before methods, so an empty slot of a method-bearing interface is
    // reported as nil, while a filled one ends the walk with false.
    if (!held.valid()) return {*p, true};
    if (p->type()->numMethods() > 0) return {*p, false};
    p = &held;
  }
  if (p->kind() != Kind::Ptr) return {*p, false};
  Value v = *p;
  while (v.kind() == Kind::Ptr || v.kind() == Kind::Interface) {
    if (v.isNil()) return {v, true};
    if (v.kind() == Kind::Interface && v.type()->numMethods() > 0) return {v, false};
    v = v.elem();
  }
  return {v, false};
}

std::pair<Value, bool> IndirectAllSlow(const Value& from) {
  const Value* p = &from;
  while (p->kind() == Kind::Interface) {
    if (!p->held().valid()) return {*p, true};
    p = &p->held();
  }
  if (p->kind() != Kind::Ptr) return {*p, false};
  Value v = *p;
  while (v.kind() == Kind::Ptr || v.kind() == Kind::Interface) {
    if (v.isNil()) return {v, true};
    v = v.elem();
  }
  return {v, false};
}

}  // namespace folio::value
