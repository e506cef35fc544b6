// JSON through simdjson: its compact tape is walked once into values and dropped. Anything it
// does not accept, and anything nested too deep, is left to the event reader, whose errors name
// the line and column.
#include <simdjson.h>
#include <sys/mman.h>

#include "decode/detail/decode.h"

namespace folio::decode::detail {

namespace {

using value::Value;
namespace dom = simdjson::dom;
namespace types = value::types;

class TapeReader {
 public:
  explicit TapeReader(const Options& o)
      : opt_(o), mapType_(value::MapOf(types::String(), types::Any())) {}

  bool read(dom::element e, size_t depth) {
    switch (e.type()) {
      case dom::element_type::OBJECT: {
        if (depth >= opt_.maxDepth) return false;
        b_.open();
        for (dom::key_value_pair field : dom::object(e)) {
          b_.pushString(field.key);
          if (!read(field.value, depth + 1)) return false;
        }
        b_.closeMap(mapType_);
        return true;
      }
      case dom::element_type::ARRAY: {
        if (depth >= opt_.maxDepth) return false;
        b_.open();
        for (dom::element x : dom::array(e)) {
          if (!read(x, depth + 1)) return false;
        }
        b_.closeList();
        return true;
      }
      case dom::element_type::STRING:
        b_.pushString(std::string_view(e));
        return true;
      // As the event reader reads numbers: written without fraction or exponent and fitting a
      // signed 64-bit integer, an int when integers are asked for; any other a float64.
      case dom::element_type::INT64: {
        int64_t i = int64_t(e);
        b_.push(opt_.jsonIntegers ? Value::MakeInt(types::Int(), i)
                                  : Value::MakeFloat(types::Float64(), static_cast<double>(i)));
        return true;
      }
      case dom::element_type::UINT64:
        b_.push(Value::MakeFloat(types::Float64(), static_cast<double>(uint64_t(e))));
        return true;
      case dom::element_type::DOUBLE:
        b_.push(Value::MakeFloat(types::Float64(), double(e)));
        return true;
      case dom::element_type::BOOL:
        b_.push(Value::MakeBool(bool(e)));
        return true;
      case dom::element_type::NULL_VALUE:
        b_.push(Value());
        return true;
    }
    return false;
  }

  Value finish() { return b_.finish(); }

 private:
  const Options& opt_;
  const value::Type* mapType_;
  Builder b_;
};

// The parser's buffers, as large as the text or larger, are touched throughout a large parse: in
// huge pages that costs a few page faults rather than one per 4 KB. (The buffers are public
// members of the parser, marked as its own.)
void hugePages(dom::parser& parser, size_t capacity) {
#ifdef MADV_HUGEPAGE
  constexpr size_t kHuge = size_t{2} << 20;
  if (capacity < kHuge / 2) return;  // small documents touch too little to gain
  auto advise = [](const void* p, size_t bytes) {
    uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  };
  advise(parser.doc.tape.get(), capacity * sizeof(uint64_t));
  advise(parser.doc.string_buf.get(), capacity);
  if (parser.implementation) {
    advise(parser.implementation->structural_indexes.get(), capacity * sizeof(uint32_t));
  }
#else
  (void)parser, (void)capacity;
#endif
}

}  // namespace

bool FastJSON(std::string_view text, const Options& options, Value& out) {
  dom::parser parser;
  // The parser's own limit sits above ours, so that ours decides (and the event reader reports).
  if (parser.allocate(text.size(), options.maxDepth + 2)) return false;
  if (parser.doc.allocate(text.size())) return false;
  hugePages(parser, text.size());
  dom::element root;
  static_assert(kTextPadding >= simdjson::SIMDJSON_PADDING);
  if (parser.parse(text.data(), text.size(), !options.textPadded).get(root)) return false;
  TapeReader r(options);
  if (!r.read(root, 0)) return false;
  out = r.finish();
  return true;
}

}  // namespace folio::decode::detail
