// Read-only data trees built in one arena, as decoders read documents: every string, list and map
// of the tree is laid out one after another in a few large blocks, made without an allocation
// each, and freed together when the last value designating the tree goes.
//
//   value::DocumentBuilder doc;
//   Value title = doc.String("Home");
//   Value page = doc.Map(value::MapOf(types::String(), types::Any()),
//                        std::array{doc.String("title"), title});
//
// The values a builder makes are ordinary values (copied, compared, frozen and shared as any
// other) except that the tree cannot be written: `set` on a slot of it returns false.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "value/value.h"

namespace folio::value {

namespace detail {
struct DocStorage;
}

class DocumentBuilder {
 public:
  DocumentBuilder();
  ~DocumentBuilder();
  DocumentBuilder(const DocumentBuilder&) = delete;
  DocumentBuilder& operator=(const DocumentBuilder&) = delete;

  // Short texts that come back again and again (map keys, a section, a tag) are stored once.
  Value String(std::string_view s);
  // A present list of the given list type holding the values, which must be assignable to its
  // element type.
  Value List(const Type* sliceType, std::span<const Value> elems);
  // A map of the given map type from keys and elements in turn (key, element, key, ...); a later
  // key replaces an earlier one and keeps its place.
  Value Map(const Type* mapType, std::span<const Value> keysAndElems);

 private:
  struct Texts;
  struct Shapes;
  detail::DocStorage* doc_;
  std::unique_ptr<Texts> texts_;
  std::unique_ptr<Shapes> shapes_;
};

}  // namespace folio::value
