/*
 * Creates and interns the type descriptors of the value model, and answers method, field and
 * assignability questions about them. The constructor functions go through one process-wide
 * TypeRegistry, which looks a type up by its parts, name or signature text and creates it only
 * when absent, so equal types share one pointer. RecordBuilder fills a descriptor privately and
 * hands it to the registry in build(). Lookup tables and fact bits are derived lazily on first use
 * and then kept in atomics on the descriptor. That works only because fields and methods no longer
 * change once a type has been registered.
 */
#include "value/type.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "value/detail/storage.h"
#include "value/value.h"

namespace folio::value {

namespace {
// A name with its hash computed already (a StringKey's).
struct HashedName {
  // The hash must equal StringHash of the text; with any other value the lookup probes the wrong
  // bucket and misses a name that is present.
  std::string_view text;
  size_t hash;
};
// Names hash as map keys do, so that a key's hash serves both.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return text::Hash(s); }
  size_t operator()(const HashedName& n) const { return n.hash; }
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
  bool operator()(const HashedName& a, std::string_view b) const { return a.text == b; }
  bool operator()(std::string_view a, const HashedName& b) const { return a == b.text; }
};
template <class V> using NameMap = std::unordered_map<std::string, V, StringHash, NameEqual>;

// The names of the trusted-content string types.
constexpr std::string_view kHTMLName = "template.HTML";
constexpr std::string_view kHTMLAttrName = "template.HTMLAttr";
constexpr std::string_view kCSSName = "template.CSS";
constexpr std::string_view kURLName = "template.URL";
constexpr std::string_view kJSName = "template.JS";
}  // namespace

// Per-type tables that borrow from the descriptors: the MethodInfo pointers belong to methods_ of
// this type or of its element, and each FieldPath points into a record's fields_. They stay valid
// because those vectors are fixed once the type is registered.
struct Type::Lookup {
  std::vector<const MethodInfo*> methods;  // method set, sorted by name
  NameMap<const MethodInfo*> methodIndex;
  NameMap<FieldPath> fieldIndex;
};

// The table is indexed by the enumerator's value, so its order must follow Kind exactly; a kind
// inserted in the enum needs its name at the same position here.
const char* KindName(Kind k) {
  static const char* const names[] = {
      "invalid", "bool",   "int",    "int8",   "int16",     "int32",   "int64",  "uint",
      "uint8",   "uint16", "uint32", "uint64", "float32",   "float64", "string", "array",
      "slice",   "map",    "struct", "ptr",    "interface", "func"};
  return names[static_cast<int>(k)];
}

// Only an ASCII capital counts: "Name" is exported, while "name", "_Name", an empty name and one
// starting with a non-ASCII letter are not.
bool IsExportedName(std::string_view name) {
  return !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
}

// All descriptors live here for the life of the process.
struct TypeRegistry {
  // Guards the containers below. make() does not take it, so its callers must already hold it.
  std::recursive_mutex mu;
  std::deque<std::unique_ptr<Type>> owned;
  std::map<const Type*, const Type*> slices, ptrs;
  std::map<std::pair<size_t, const Type*>, const Type*> arrays;
  std::map<std::pair<const Type*, const Type*>, const Type*> maps;
  // Records, named basic types and interfaces share one name space, so a name taken by one kind is
  // unavailable to the others. The transparent comparator allows searching by string_view.
  std::map<std::string, const Type*, std::less<>> named;  // records, named basic types, ifaces
  std::map<std::string, const Type*, std::less<>> funcs;  // by signature text

  static TypeRegistry& get() {
    static TypeRegistry* r = new TypeRegistry();  // never destroyed: types outlive every value
    return *r;
  }

  // Takes ownership at once and returns a bare pointer for the caller to complete. The caller must
  // set the remaining members before releasing mu, since other threads can find the type from then
  // on.
  Type* make(Kind k, std::string name) {
    auto t = std::make_unique<Type>();
    t->kind_ = k;
    t->name_ = std::move(name);
    Type* raw = t.get();
    owned.push_back(std::move(t));
    return raw;
  }

  const Type* basic(Kind k, const char* name) {
    std::lock_guard lock(mu);
    auto it = named.find(name);
    if (it != named.end()) return it->second;
    Type* t = make(k, name);
    named.emplace(name, t);
    return t;
  }

  const Type* namedBasic(std::string name, Kind k) {
    std::lock_guard lock(mu);
    auto it = named.find(name);
    if (it != named.end()) {
      // Asking again with the same kind yields the existing type; the same name over another kind
      // is refused, because one descriptor cannot have two kinds.
      if (it->second->kind() != k) throw std::logic_error("type " + name + " redeclared");
      return it->second;
    }
    Type* t = make(k, name);
    t->named_ = true;
    // The mark depends on the exact full name and on the String kind: "template.CSS" over
    // Kind::String gets TrustedKind::CSS, over Kind::Int it would stay None. SafeCSS() and a
    // direct NamedType call therefore reach the same descriptor.
    if (k == Kind::String) t->trusted_ = trustedKindOf(t->name_);
    named.emplace(t->name_, t);
    return t;
  }

  static TrustedKind trustedKindOf(std::string_view name) {
    if (name == kHTMLName) return TrustedKind::HTML;
    if (name == kHTMLAttrName) return TrustedKind::HTMLAttr;
    if (name == kCSSName) return TrustedKind::CSS;
    if (name == kURLName) return TrustedKind::URL;
    if (name == kJSName) return TrustedKind::JS;
    return TrustedKind::None;
  }

  const Type* iface(std::string name, std::vector<std::pair<std::string, const Type*>> ms) {
    std::lock_guard lock(mu);
    auto it = named.find(name);
    if (it != named.end()) return it->second;
    Type* t = make(Kind::Interface, name);
    // The empty interface counts as unnamed although it is interned by name like the others.
    t->named_ = name != "interface {}";
    for (auto& [mname, sig] : ms) {
      auto m = std::make_unique<MethodInfo>();
      m->name = mname;
      m->exported = IsExportedName(mname);
      m->signature = sig;
      t->methods_.push_back(std::move(m));
    }
    named.emplace(t->name_, t);
    return t;
  }
};

// ---- basic types ----

namespace types {
// The function-local static takes the registry lock only on the first call; later calls just
// return the pointer.
#define FOLIO_BASIC(fn, kind, text)                                     \
  const Type* fn() {                                                    \
    static const Type* t = TypeRegistry::get().basic(Kind::kind, text); \
    return t;                                                           \
  }
FOLIO_BASIC(Bool, Bool, "bool")
FOLIO_BASIC(Int, Int, "int")
FOLIO_BASIC(Int8, Int8, "int8")
FOLIO_BASIC(Int16, Int16, "int16")
FOLIO_BASIC(Int32, Int32, "int32")
FOLIO_BASIC(Int64, Int64, "int64")
FOLIO_BASIC(Uint, Uint, "uint")
FOLIO_BASIC(Uint8, Uint8, "uint8")
FOLIO_BASIC(Uint16, Uint16, "uint16")
FOLIO_BASIC(Uint32, Uint32, "uint32")
FOLIO_BASIC(Uint64, Uint64, "uint64")
FOLIO_BASIC(Float32, Float32, "float32")
FOLIO_BASIC(Float64, Float64, "float64")
FOLIO_BASIC(String, String, "string")
#undef FOLIO_BASIC

const Type* Any() {
  static const Type* t = TypeRegistry::get().iface("interface {}", {});
  return t;
}
const Type* Stringer() {
  // The signature comes from FuncOf, so it is the same pointer as that of any method declared with
  // FuncOf({}, {String()}, false). implements() relies on this, as it compares signatures by
  // address.
  static const Type* t =
      TypeRegistry::get().iface("fmt.Stringer", {{"String", FuncOf({}, {String()}, false)}});
  return t;
}
const Type* Error() {
  static const Type* t =
      TypeRegistry::get().iface("error", {{"Error", FuncOf({}, {String()}, false)}});
  return t;
}
const Type* ErrorString() {
  // The record must be built once only, since build() throws on a repeated name; the static
  // initializer guarantees that even with concurrent first calls.
  static const Type* t = [] {
    const Type* rec = RecordBuilder("errors.errorString")
                          .field("s", String())
                          .method(
                              "Error", FuncOf({}, {String()}, false),
                              [](const Value& recv, std::span<const Value>) {
                                // The receiver is the reference, so elem() reaches the record
                                // first and field(0) is then "s".
                                return CallResult::One(recv.elem().field(0).dynamic());
                              },
                              /*pointerOnly=*/true)
                          .build();
    return PtrTo(rec);
  }();
  return t;
}
const Type* SafeHTML() {
  static const Type* t = NamedType(std::string(kHTMLName), Kind::String);
  return t;
}
const Type* SafeHTMLAttr() {
  static const Type* t = NamedType(std::string(kHTMLAttrName), Kind::String);
  return t;
}
const Type* SafeCSS() {
  static const Type* t = NamedType(std::string(kCSSName), Kind::String);
  return t;
}
const Type* SafeURL() {
  static const Type* t = NamedType(std::string(kURLName), Kind::String);
  return t;
}
const Type* SafeJS() {
  static const Type* t = NamedType(std::string(kJSName), Kind::String);
  return t;
}
}  // namespace types

// ---- composite types ----

const Type* SliceOf(const Type* elem) {
  // Fast path without the lock. The acquire load pairs with the release store below, so a thread
  // that sees the pointer also sees the finished descriptor.
  if (const Type* known = elem->sliceOf_.load(std::memory_order_acquire)) return known;
  auto& r = TypeRegistry::get();
  std::lock_guard lock(r.mu);
  auto it = r.slices.find(elem);
  if (it != r.slices.end()) return it->second;
  Type* t = r.make(Kind::Slice, "[]" + elem->name());
  t->elem_ = elem;
  r.slices.emplace(elem, t);
  // Must come after elem_ is set: from here on other threads can reach the type without taking the
  // lock.
  elem->sliceOf_.store(t, std::memory_order_release);
  return t;
}

const Type* ArrayOf(size_t n, const Type* elem) {
  auto& r = TypeRegistry::get();
  std::lock_guard lock(r.mu);
  // The length is part of the key, so arrays of 3 and of 4 ints are distinct types, named "[3]int"
  // and "[4]int". There is no cached pointer on the element as for slices, so each call takes the
  // lock.
  auto it = r.arrays.find({n, elem});
  if (it != r.arrays.end()) return it->second;
  std::string name = "[";
  name += std::to_string(n);
  name += "]";
  name += elem->name();
  Type* t = r.make(Kind::Array, std::move(name));
  t->elem_ = elem;
  t->length_ = n;
  r.arrays.emplace(std::pair{n, elem}, t);
  return t;
}

const Type* MapOf(const Type* key, const Type* elem) {
  auto& r = TypeRegistry::get();
  std::lock_guard lock(r.mu);
  auto it = r.maps.find({key, elem});
  if (it != r.maps.end()) return it->second;
  Type* t = r.make(Kind::Map, "map[" + key->name() + "]" + elem->name());
  t->key_ = key;
  t->elem_ = elem;
  r.maps.emplace(std::pair{key, elem}, t);
  return t;
}

const Type* PtrTo(const Type* elem) {
  if (const Type* known = elem->ptrTo_.load(std::memory_order_acquire)) return known;
  auto& r = TypeRegistry::get();
  std::lock_guard lock(r.mu);
  auto it = r.ptrs.find(elem);
  if (it != r.ptrs.end()) return it->second;
  Type* t = r.make(Kind::Ptr, "*" + elem->name());
  t->elem_ = elem;
  r.ptrs.emplace(elem, t);
  elem->ptrTo_.store(t, std::memory_order_release);
  return t;
}

// The signature text built here is both the type's name and its intern key. For example,
// parameters int and []string, results bool and error, and variadic set give "func(int, ...string)
// (bool, error)".
const Type* FuncOf(std::vector<const Type*> params, std::vector<const Type*> results,
                   bool variadic) {
  std::string sig = "func(";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) sig += ", ";
    if (variadic && i + 1 == params.size()) {
      // A variadic last parameter is passed as its list type and printed by its element, so it
      // must be a type that has an elem().
      sig += "..." + params[i]->elem()->name();
    } else {
      sig += params[i]->name();
    }
  }
  sig += ")";
  if (results.size() == 1) {
    sig += " " + results[0]->name();
  } else if (results.size() > 1) {
    sig += " (";
    for (size_t i = 0; i < results.size(); ++i) {
      if (i) sig += ", ";
      sig += results[i]->name();
    }
    sig += ")";
  }
  auto& r = TypeRegistry::get();
  std::lock_guard lock(r.mu);
  auto it = r.funcs.find(sig);
  if (it != r.funcs.end()) return it->second;
  Type* t = r.make(Kind::Func, sig);
  t->params_ = std::move(params);
  t->results_ = std::move(results);
  t->variadic_ = variadic;
  r.funcs.emplace(sig, t);
  return t;
}

const Type* NamedType(std::string qualifiedName, Kind underlying) {
  return TypeRegistry::get().namedBasic(std::move(qualifiedName), underlying);
}

const Type* InterfaceOf(std::string name,
                        std::vector<std::pair<std::string, const Type*>> methods) {
  return TypeRegistry::get().iface(std::move(name), std::move(methods));
}

const Type* LookupRecord(std::string_view qualifiedName) {
  auto& r = TypeRegistry::get();
  std::lock_guard lock(r.mu);
  auto it = r.named.find(qualifiedName);
  // The name map also holds basic types and interfaces, so a hit such as "int" must still be
  // rejected here.
  if (it == r.named.end() || it->second->kind() != Kind::Struct) return nullptr;
  return it->second;
}

// ---- records ----

RecordBuilder::RecordBuilder(std::string qualifiedName) : type_(std::make_unique<Type>()) {
  type_->kind_ = Kind::Struct;
  // Without this flag buildLookup() would leave the method set empty, for the record and for
  // references to it.
  type_->named_ = true;
  type_->name_ = std::move(qualifiedName);
}
RecordBuilder::~RecordBuilder() = default;

RecordBuilder& RecordBuilder::field(std::string name, const Type* type, bool embedded) {
  FieldInfo f;
  // Has to be worked out before the name is moved from on the next line. The order of field()
  // calls fixes the indexes that FieldPath later records.
  f.exported = IsExportedName(name);
  f.name = std::move(name);
  f.type = type;
  f.embedded = embedded;
  type_->fields_.push_back(std::move(f));
  return *this;
}

RecordBuilder& RecordBuilder::method(std::string name, const Type* signature, MethodFn fn,
                                     bool pointerOnly) {
  auto m = std::make_unique<MethodInfo>();
  m->exported = IsExportedName(name);
  m->name = std::move(name);
  m->signature = signature;
  m->fn = std::move(fn);
  m->pointerOnly = pointerOnly;
  type_->methods_.push_back(std::move(m));
  return *this;
}

// Ends the builder's use: ownership of the descriptor passes to the registry and type_ is left
// null, so no further field(), method() or build() call may follow. If the name is taken it throws
// before that move, and the unregistered type stays with the builder.
const Type* RecordBuilder::build() {
  auto& r = TypeRegistry::get();
  std::lock_guard lock(r.mu);
  if (r.named.count(type_->name_)) {
    throw std::logic_error("record type " + type_->name_ + " registered twice");
  }
  Type* t = type_.get();
  r.owned.push_back(std::move(type_));
  r.named.emplace(t->name_, t);
  return t;
}

// ---- lookups ----

namespace {
// Breadth-first search through embedded records: the shallowest unique name wins.
void collectFields(const Type* t, NameMap<FieldPath>& out) {
  struct Item {
    const Type* type;
    std::vector<uint32_t> path;
  };
  std::vector<Item> level{{t, {}}};
  NameMap<int> seenAtDepth;  // names claimed at shallower depth
  while (!level.empty()) {
    NameMap<std::pair<int, FieldPath>> found;
    std::vector<Item> next;
    for (const auto& item : level) {
      const auto& fields = item.type->fields();
      for (uint32_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = fields[i];
        FieldPath p{&f, item.path};
        p.index.push_back(i);
        auto& slot = found[f.name];
        ++slot.first;
        // Only the first path is kept, but the count goes on, so a name met twice at this depth
        // can be recognised as ambiguous afterwards.
        if (slot.first == 1) slot.second = p;
        if (f.embedded) {
          // An embedded reference is followed to its record, so its fields are promoted like those
          // of a record embedded by value. Embedded types that are not records contribute only
          // their own field name.
          const Type* inner = f.type->kind() == Kind::Ptr ? f.type->elem() : f.type;
          if (inner->kind() == Kind::Struct) next.push_back({inner, p.index});
        }
      }
    }
    for (auto& [name, entry] : found) {
      if (seenAtDepth.count(name)) continue;
      // Ambiguous names are claimed too, though they get no entry: two fields ID at this depth
      // hide each other and also any ID further down.
      seenAtDepth[name] = 1;
      if (entry.first == 1) out.emplace(name, std::move(entry.second));
    }
    level = std::move(next);
  }
}
}  // namespace

const Type::Lookup& Type::buildLookup() const {
  // One non-recursive mutex serves all types, so nothing called below may ask for a lookup()
  // again, or the thread would deadlock.
  static std::mutex mu;
  std::lock_guard lock(mu);
  // Another thread may have finished the tables while this one waited for the mutex.
  if (const Lookup* done = lookup_.load(std::memory_order_acquire)) return *done;
  auto l = std::make_unique<Lookup>();
  auto addFrom = [&](const Type* t, bool includePointerOnly) {
    for (const auto& m : t->methods_) {
      if (m->pointerOnly && !includePointerOnly) continue;
      l->methods.push_back(m.get());
    }
  };
  // A reference to a named type gets every method declared on it, pointer-only ones included.
  // References to unnamed types, such as a reference to a reference, match neither branch and end
  // up with an empty set.
  if (kind_ == Kind::Ptr && elem_->named_ && elem_->kind_ != Kind::Interface) {
    addFrom(elem_, true);
  } else if (named_ || kind_ == Kind::Interface) {
    addFrom(this, kind_ == Kind::Interface);
  }
  std::sort(l->methods.begin(), l->methods.end(),
            [](const MethodInfo* a, const MethodInfo* b) { return a->name < b->name; });
  for (const MethodInfo* m : l->methods) l->methodIndex.emplace(m->name, m);
  if (kind_ == Kind::Struct) collectFields(this, l->fieldIndex);
  const Lookup* raw = l.release();  // lives as long as the type: for the whole process
  // Published last, so that lookup() readers, which take no lock, find complete tables.
  lookup_.store(raw, std::memory_order_release);
  return *raw;
}

const std::vector<const MethodInfo*>& Type::methodSet() const { return lookup().methods; }

const MethodInfo* Type::methodByName(std::string_view name) const {
  const Lookup& l = lookup();
  // Saves hashing the name for the many types without methods.
  if (l.methods.empty()) return nullptr;
  auto it = l.methodIndex.find(name);
  return it == l.methodIndex.end() ? nullptr : it->second;
}

// Null means not a record, no such field, or a name that is ambiguous at its shallowest depth. A
// returned path stays valid for the life of the process.
const FieldPath* Type::fieldByName(std::string_view name) const {
  if (kind_ != Kind::Struct) return nullptr;
  const Lookup& l = lookup();
  auto it = l.fieldIndex.find(name);
  return it == l.fieldIndex.end() ? nullptr : &it->second;
}

const FieldPath* Type::fieldByName(const StringKey& name) const {
  if (kind_ != Kind::Struct) return nullptr;
  const Lookup& l = lookup();
  auto it = l.fieldIndex.find(HashedName{name.text(), name.hash()});
  return it == l.fieldIndex.end() ? nullptr : &it->second;
}

// An interface without methods is implemented by every type. A record whose Error method is
// pointer-only does not implement the error interface, while PtrTo of that record does.
bool Type::implements(const Type* iface) const {
  if (iface->kind() != Kind::Interface) return false;
  for (size_t i = 0; i < iface->numMethods(); ++i) {
    const MethodInfo& want = iface->method(i);
    const MethodInfo* have = methodByName(want.name);
    if (!have || have->signature != want.signature) return false;
  }
  return true;
}

// No conversion is considered: int is not assignable to int64, only to itself or to an interface
// it implements.
bool Type::assignableTo(const Type* target) const {
  if (this == target) return true;
  return target->kind() == Kind::Interface && implements(target);
}

uint8_t Type::computeFacts() const {
  static const Type* const textSig = FuncOf({}, {types::String()}, false);
  auto has = [](const MethodInfo* m) { return m && m->signature == textSig; };
  // Starting from kFactsKnown keeps the result nonzero even for a type without methods, since
  // facts() reads zero as not computed yet.
  uint8_t f = kFactsKnown;
  if (has(methodByName("Error"))) f |= kError;
  if (has(methodByName("String"))) f |= kStringer;
  if (numMethods() > 0) f |= kMethods;
  // The method set of a reference to a named type holds every method declared on that type.
  if (named_ && kind_ != Kind::Interface) {
    // Looks at the declared methods directly, because the type's own set omits pointer-only ones.
    // A record with just a pointer-only String() string ends with 128 + 16 + 4 = 148: known, has
    // methods, and its reference is a stringer, but not the record itself.
    if (!methods_.empty()) f |= kMethods;
    for (const auto& m : methods_) {
      if (m->name == "Error" && has(m.get())) f |= kRefError;
      if (m->name == "String" && has(m.get())) f |= kRefStringer;
    }
  }
  // Relaxed order is enough, as the byte is complete in itself and guards no other data.
  facts_.store(f, std::memory_order_relaxed);
  return f;
}

// Decided from the static type alone. A record is comparable only if all its fields are, so one
// slice field rules it out, whereas a reference to that same record is comparable. An interface
// counts as comparable whatever value it may hold.
bool Type::comparable() const {
  switch (kind_) {
    case Kind::Slice:
    case Kind::Map:
    case Kind::Func: return false;
    case Kind::Array: return elem_->comparable();
    case Kind::Struct:
      for (const auto& f : fields_) {
        if (!f.type->comparable()) return false;
      }
      return true;
    default: return true;
  }
}

}  // namespace folio::value
