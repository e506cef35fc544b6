// JSON through simdjson's on-demand reader: values are built straight from the text as the reader
// walks it, with no document tree in between, so the only buffer beside the text is its index of
// structural characters (strings without escapes are copied from the text itself, not unescaped
// into a buffer first). Anything it does not accept, and anything nested too deep, is left to the
// event reader, whose errors name the line and column.
#include <simdjson.h>

#include "decode/detail/decode.h"

namespace folio::decode::detail {

namespace {

using value::Value;
namespace od = simdjson::ondemand;
namespace types = value::types;

class OnDemandReader {
 public:
  OnDemandReader(const Options& o, const char* text)
      : opt_(o), mapType_(value::MapOf(types::String(), types::Any())), text_(text) {}

  bool object(od::object obj, size_t depth) {
    if (depth >= opt_.maxDepth) return false;
    b_.open();
    for (auto item : obj) {
      od::field field;
      std::string_view key;
      if (std::move(item).get(field)) return false;
      // The key as written, when it needs no unescaping.
      const char* raw = field.key().raw();
      size_t plain = plainLength(raw);
      if (raw[plain] == '"') {
        key = std::string_view(raw, plain);
      } else if (field.unescaped_key().get(key)) {
        return false;
      }
      b_.pushString(key);
      if (!read(field.value(), depth + 1)) return false;
    }
    b_.closeMap(mapType_);
    return true;
  }

  bool array(od::array arr, size_t depth) {
    if (depth >= opt_.maxDepth) return false;
    b_.open();
    for (auto item : arr) {
      od::value x;
      if (std::move(item).get(x) || !read(x, depth + 1)) return false;
    }
    b_.closeList();
    return true;
  }

  bool read(od::value v, size_t depth) {
    last_ = v;
    lastDepth_ = depth;
    if (--untilCheck_ == 0) passed(v);
    od::json_type type;
    if (v.type().get(type)) return false;
    switch (type) {
      case od::json_type::object: {
        od::object obj;
        return !v.get_object().get(obj) && object(obj, depth);
      }
      case od::json_type::array: {
        od::array arr;
        return !v.get_array().get(arr) && array(arr, depth);
      }
      case od::json_type::string: {
        const char* raw = v.raw_json_token().data() + 1;  // past the opening quote
        size_t plain = plainLength(raw);
        std::string_view s;
        if (raw[plain] == '"') {
          od::raw_json_string consumed;
          if (v.get_raw_json_string().get(consumed)) return false;
          s = std::string_view(raw, plain);
        } else if (v.get_string().get(s)) {
          return false;
        }
        b_.pushString(s);
        return true;
      }
      case od::json_type::number: return number(v);
      case od::json_type::boolean: {
        bool b;
        if (v.get_bool().get(b)) return false;
        b_.push(Value::MakeBool(b));
        return true;
      }
      case od::json_type::null: {
        bool null = false;
        if (v.is_null().get(null) || !null) return false;
        b_.push(Value());
        return true;
      }
    }
    return false;
  }

  Value finish() { return b_.finish(); }

  // The on-demand reader stops at the end of the first document and does not look at what
  // follows, so that is checked here: after the last value read come only the brackets that close
  // it and its containers.
  bool endsAfterRoot(std::string_view text) {
    const char* at = text.data() + text.find_first_not_of(" \t\r\n") + 1;
    size_t closers = 1;  // the root's, when it is empty
    if (lastDepth_ > 0) {
      std::string_view token = last_.raw_json_token();
      bool empty = token[0] == '{' || token[0] == '[';
      at = token.data() + (empty ? 1 : token.size());
      closers = lastDepth_ + (empty ? 1 : 0);
    }
    for (const char* end = text.data() + text.size(); at < end; ++at) {
      char c = *at;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      if ((c != '}' && c != ']') || closers == 0) return false;
      --closers;
    }
    return closers == 0;
  }

 private:
  // As the event reader reads numbers: written without fraction or exponent and fitting a signed
  // 64-bit integer, an int when integers are asked for; any other a float64. Integers too large
  // for 64 bits are left to the event reader.
  bool number(od::value v) {
    od::number_type kind;
    if (v.get_number_type().get(kind)) return false;
    switch (kind) {
      case od::number_type::signed_integer: {
        int64_t i;
        if (v.get_int64().get(i)) return false;
        b_.push(opt_.jsonIntegers ? Value::MakeInt(types::Int(), i)
                                  : Value::MakeFloat(types::Float64(), static_cast<double>(i)));
        return true;
      }
      case od::number_type::unsigned_integer: {
        uint64_t u;
        if (v.get_uint64().get(u)) return false;
        b_.push(Value::MakeFloat(types::Float64(), static_cast<double>(u)));
        return true;
      }
      case od::number_type::floating_point_number: {
        double d;
        if (v.get_double().get(d)) return false;
        b_.push(Value::MakeFloat(types::Float64(), d));
        return true;
      }
    }
    return false;
  }

  // The bytes of a string's text up to its closing quote, a backslash or a control character,
  // whichever comes first: only a string that ends at its quote is taken as it is written. The
  // closing quote is there: the reader's index matched every quote before any value was read.
  static size_t plainLength(const char* raw) {
    size_t n = 0;
    for (;; ++n) {
      auto c = static_cast<unsigned char>(raw[n]);
      if (c == '"' || c == '\\' || c < 0x20) return n;
    }
  }

  // Now and then, tells the caller how much of the text lies behind: everything before v.
  void passed(od::value& v) {
    untilCheck_ = kCheckEvery;
    if (!opt_.textRead) return;
    size_t at = static_cast<size_t>(v.raw_json_token().data() - text_);
    if (at >= told_ + kTellStep) {
      told_ = at;
      opt_.textRead(at);
    }
  }

  static constexpr uint32_t kCheckEvery = 4096;         // values read between looks at the position
  static constexpr size_t kTellStep = size_t{1} << 20;  // bytes passed between two tellings

  const Options& opt_;
  const value::Type* mapType_;
  const char* text_;
  uint32_t untilCheck_ = kCheckEvery;
  size_t told_ = 0;
  Builder b_;
  od::value last_;
  size_t lastDepth_ = 0;  // 0: nothing read below the root
};

}  // namespace

bool FastJSON(std::string_view text, const Options& options, Value& out) {
  static_assert(kTextPadding >= simdjson::SIMDJSON_PADDING);
  od::parser parser;
  // The parser's own limit sits above ours, so that ours decides (and the event reader reports).
  if (parser.allocate(text.size(), options.maxDepth + 2)) return false;
  simdjson::padded_string copy;
  simdjson::padded_string_view padded;
  if (options.textPadded) {
    padded = simdjson::padded_string_view(text.data(), text.size(), text.size() + kTextPadding);
  } else {
    copy = simdjson::padded_string(text);
    padded = copy;
  }
  od::document doc;
  if (parser.iterate(padded).get(doc)) return false;
  od::json_type type;
  if (doc.type().get(type)) return false;
  OnDemandReader r(options, padded.data());
  // A lone scalar is left to the event reader: the on-demand reader reads it apart from values.
  if (type == od::json_type::object) {
    od::object obj;
    if (doc.get_object().get(obj) || !r.object(obj, 0)) return false;
  } else if (type == od::json_type::array) {
    od::array arr;
    if (doc.get_array().get(arr) || !r.array(arr, 0)) return false;
  } else {
    return false;
  }
  // (The values read point into the text that was read, which may be the copy.)
  if (!r.endsAfterRoot(std::string_view(padded.data(), padded.length()))) return false;
  out = r.finish();
  return true;
}

}  // namespace folio::decode::detail
