// JSON through simdjson: its compact tape is walked once into values and dropped. Anything it
// does not accept, and anything nested too deep, is left to the event reader, whose errors name
// the line and column.
#include <simdjson.h>

#include "decode/detail.h"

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
          b_.push(texts_.key(field.key));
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
        b_.push(texts_.text(std::string_view(e)));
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
  TextCache texts_;
};

}  // namespace

bool FastJSON(std::string_view text, const Options& options, Value& out) {
  dom::parser parser;
  // The parser's own limit sits above ours, so that ours decides (and the event reader reports).
  if (parser.allocate(text.size(), options.maxDepth + 2)) return false;
  dom::element root;
  static_assert(kTextPadding >= simdjson::SIMDJSON_PADDING);
  if (parser.parse(text.data(), text.size(), !options.textPadded).get(root)) return false;
  TapeReader r(options);
  if (!r.read(root, 0)) return false;
  out = r.finish();
  return true;
}

}  // namespace folio::decode::detail
