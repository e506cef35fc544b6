// Interned type descriptors of the dynamic value model. Type identity is pointer identity: every
// constructor below returns the same descriptor for the same arguments.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folio::value {

enum class Kind : uint8_t {
  Invalid,
  Bool,
  Int,
  Int8,
  Int16,
  Int32,
  Int64,
  Uint,
  Uint8,
  Uint16,
  Uint32,
  Uint64,
  Float32,
  Float64,
  String,
  Array,
  Slice,
  Map,
  Struct,
  Ptr,
  Interface,
  Func,
};

const char* KindName(Kind k);
inline bool IsSigned(Kind k) { return k >= Kind::Int && k <= Kind::Int64; }
inline bool IsUnsigned(Kind k) { return k >= Kind::Uint && k <= Kind::Uint64; }
inline bool IsFloat(Kind k) { return k == Kind::Float32 || k == Kind::Float64; }

class Type;
class Value;
class StringKey;
struct CallResult;

// A callable taking its receiver (for methods) or nothing, and a list of arguments.
using MethodFn = std::function<CallResult(const Value& recv, std::span<const Value> args)>;
using FuncFn = std::function<CallResult(std::span<const Value> args)>;

struct FieldInfo {
  std::string name;
  const Type* type = nullptr;
  bool exported = false;
  bool embedded = false;
};

// A field found by name, possibly promoted from embedded records: the path of field indexes.
struct FieldPath {
  const FieldInfo* field = nullptr;
  std::vector<uint32_t> index;
};

struct MethodInfo {
  std::string name;
  bool exported = false;
  bool pointerOnly = false;         // declared on the reference to the record only
  const Type* signature = nullptr;  // Func type of the method without its receiver
  MethodFn fn;                      // empty for interface methods
};

// The trusted-content string types: SafeHTML, SafeHTMLAttr, SafeCSS, SafeURL and SafeJS.
enum class TrustedKind : uint8_t { None, HTML, HTMLAttr, CSS, URL, JS };

class Type {
 public:
  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }

  const Type* elem() const { return elem_; }  // Array, Slice, Ptr, Map
  const Type* key() const { return key_; }    // Map
  size_t length() const { return length_; }   // Array

  // Records.
  std::span<const FieldInfo> fields() const { return fields_; }
  const FieldPath* fieldByName(std::string_view name) const;
  const FieldPath* fieldByName(const StringKey& name) const;  // with the key's hash

  // The method set of this type: for a record its value methods, for a reference to a record all
  // of the record's methods, for an interface the methods it declares. Sorted by name.
  size_t numMethods() const { return methodSet().size(); }
  const MethodInfo& method(size_t i) const { return *methodSet()[i]; }
  const MethodInfo* methodByName(std::string_view name) const;

  // Func types.
  std::span<const Type* const> params() const { return params_; }
  std::span<const Type* const> results() const { return results_; }
  bool variadic() const { return variadic_; }

  bool named() const { return named_; }
  bool implements(const Type* iface) const;
  bool assignableTo(const Type* target) const;
  bool isError() const { return facts() & kError; }        // has Error() string
  bool isStringer() const { return facts() & kStringer; }  // has String() string
  // The same for the reference type to this one, without making it.
  bool refIsError() const { return facts() & kRefError; }
  bool refIsStringer() const { return facts() & kRefStringer; }
  // Whether this type or the reference to it has any method: without, a lookup by name is moot.
  bool hasMethods() const { return facts() & kMethods; }
  // Which trusted-content string type this is, if any.
  TrustedKind trusted() const { return trusted_; }
  bool comparable() const;

 private:
  friend struct TypeRegistry;
  friend class RecordBuilder;
  friend const Type* SliceOf(const Type*);
  friend const Type* ArrayOf(size_t, const Type*);
  friend const Type* MapOf(const Type*, const Type*);
  friend const Type* PtrTo(const Type*);
  friend const Type* FuncOf(std::vector<const Type*>, std::vector<const Type*>, bool);
  const std::vector<const MethodInfo*>& methodSet() const;
  struct Lookup;
  const Lookup& lookup() const {
    const Lookup* l = lookup_.load(std::memory_order_acquire);
    return l ? *l : buildLookup();
  }
  const Lookup& buildLookup() const;
  // Facts read on every write of a value, decided once from the method sets. Computing them is
  // pure, so threads that race to it store the same bits.
  static constexpr uint8_t kStringer = 1, kError = 2, kRefStringer = 4, kRefError = 8,
                           kMethods = 16, kFactsKnown = 0x80;
  uint8_t facts() const {
    uint8_t f = facts_.load(std::memory_order_relaxed);
    return f ? f : computeFacts();
  }
  uint8_t computeFacts() const;

  Kind kind_ = Kind::Invalid;
  bool named_ = false;
  bool variadic_ = false;
  TrustedKind trusted_ = TrustedKind::None;  // set before the type is published
  mutable std::atomic<uint8_t> facts_{0};
  std::string name_;
  const Type* elem_ = nullptr;
  const Type* key_ = nullptr;
  size_t length_ = 0;
  std::vector<FieldInfo> fields_;
  std::vector<std::unique_ptr<MethodInfo>> methods_;  // declared on this named type
  std::vector<const Type*> params_;
  std::vector<const Type*> results_;
  // Name tables, built once on first use and never changed; owned by the type registry.
  mutable std::atomic<const Lookup*> lookup_{nullptr};
  // The reference type to this one, once made: field access on addressable records asks for it
  // on every call, so it is read without the registry's lock.
  mutable std::atomic<const Type*> ptrTo_{nullptr};
  mutable std::atomic<const Type*> sliceOf_{nullptr};  // likewise for the list type
};

namespace types {
const Type* Bool();
const Type* Int();
const Type* Int8();
const Type* Int16();
const Type* Int32();
const Type* Int64();
const Type* Uint();
const Type* Uint8();
const Type* Uint16();
const Type* Uint32();
const Type* Uint64();
const Type* Float32();
const Type* Float64();
const Type* String();
const Type* Any();          // "interface {}"
const Type* Stringer();     // "fmt.Stringer": String() string
const Type* Error();        // "error": Error() string
const Type* ErrorString();  // "*errors.errorString", the type of values made by NewError
// Trusted-content string types.
const Type* SafeHTML();
const Type* SafeHTMLAttr();
const Type* SafeCSS();
const Type* SafeURL();
const Type* SafeJS();  // a JavaScript value (an expression or JSON)
}  // namespace types

const Type* SliceOf(const Type* elem);
const Type* ArrayOf(size_t n, const Type* elem);
const Type* MapOf(const Type* key, const Type* elem);
const Type* PtrTo(const Type* elem);
const Type* FuncOf(std::vector<const Type*> params, std::vector<const Type*> results,
                   bool variadic);
// A named type over a basic kind (e.g. a user string type). Same name, same type.
const Type* NamedType(std::string qualifiedName, Kind underlying);
// An interface type declaring the given methods (name and signature).
const Type* InterfaceOf(std::string name, std::vector<std::pair<std::string, const Type*>> methods);
// The record type registered under a qualified name, or null.
const Type* LookupRecord(std::string_view qualifiedName);

// Declares a record type: fields in order, then methods. `build` interns it under its name;
// declaring the same name twice is a programming error.
class RecordBuilder {
 public:
  explicit RecordBuilder(std::string qualifiedName);
  ~RecordBuilder();
  RecordBuilder& field(std::string name, const Type* type, bool embedded = false);
  RecordBuilder& method(std::string name, const Type* signature, MethodFn fn,
                        bool pointerOnly = false);
  const Type* build();

 private:
  std::unique_ptr<Type> type_;
};

bool IsExportedName(std::string_view name);

}  // namespace folio::value
