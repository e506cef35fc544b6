// JSON through nlohmann's event interface: values are built as the parser reports them, with no
// document tree in between.
#include <limits>
#include <nlohmann/json.hpp>

#include "decode/decode.h"
#include "decode/detail/decode.h"

namespace folio::decode {

namespace {

using value::Value;
namespace types = value::types;

class Handler {
 public:
  using json = nlohmann::json;
  explicit Handler(const Options& o) : opt_(o) {}

  // Null still pushes an absent value; otherwise a map's keys and values would fall out of step.
  bool null() { return add(Value()); }
  bool boolean(bool b) { return add(Value::MakeBool(b)); }
  // The parser reports negative integers here and the others through number_unsigned.
  bool number_integer(json::number_integer_t i) {
    return add(opt_.jsonIntegers ? Value::MakeInt(types::Int(), i)
                                 : Value::MakeFloat(types::Float64(), static_cast<double>(i)));
  }
  // Integers up to 9223372036854775807 can stay int; one more and the number becomes a float64.
  bool number_unsigned(json::number_unsigned_t u) {
    if (opt_.jsonIntegers && u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return add(Value::MakeInt(types::Int(), static_cast<int64_t>(u)));
    }
    return add(Value::MakeFloat(types::Float64(), static_cast<double>(u)));
  }
  bool number_float(json::number_float_t f, const std::string&) {
    return add(Value::MakeFloat(types::Float64(), f));
  }
  bool string(std::string& s) {
    b_.pushString(s);
    return true;
  }
  bool binary(json::binary_t&) { return false; }  // not produced by the JSON syntax
  bool key(std::string& k) {
    b_.pushString(k);
    return true;
  }
  bool start_object(size_t) { return open(); }
  bool end_object() {
    b_.closeMap(value::MapOf(types::String(), types::Any()));
    return true;
  }
  bool start_array(size_t) { return open(); }
  bool end_array() {
    b_.closeList();
    return true;
  }
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    errorAt = position;
    // The library's text starts with its own position; ours is given in front instead.
    std::string what = ex.what();
    size_t col = what.find("column ");
    size_t colon = col == std::string::npos ? std::string::npos : what.find(": ", col);
    message = colon == std::string::npos ? what : what.substr(colon + 2);
    return false;
  }

  Value finish() { return b_.finish(); }
  bool depthExceeded = false;
  size_t errorAt = 0;
  std::string message;

 private:
  bool add(Value v) {
    b_.push(std::move(v));
    return true;
  }
  // Checked before opening: with maxDepth 512 the 513th nested bracket is refused. Returning false
  // stops the parser just as a syntax error does, and the flag tells EventJSON which of the two
  // happened.
  bool open() {
    if (b_.depth() >= opt_.maxDepth) {
      depthExceeded = true;
      return false;
    }
    b_.open();
    return true;
  }

  // Held by reference, so the options must outlive the handler.
  const Options& opt_;
  detail::Builder b_;
};

// The offset of the bracket that opens level maxDepth + 1, outside strings.
size_t deepestOpening(std::string_view text, size_t maxDepth) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // Skips the character after a backslash, so that an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With maxDepth 2, "[[[" returns offset 2.
      if (++depth > maxDepth) return i;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return text.size();
}

value::Result<Value> checkedDocument(Value v, std::string_view text, const Options& options,
                                     std::string_view name) {
  if (options.requireMap && v.kind() != value::Kind::Map) {
    // The error points at the first character that is not blank.
    auto [line, col] = detail::lineColumn(text, text.find_first_not_of(" \t\r\n"));
    return {Value(), detail::located(name, line, col, "the document is not an object")};
  }
  return {std::move(v), {}};
}

}  // namespace

value::Result<Value> ParseJSON(std::string_view text, const Options& options,
                               std::string_view name) {
  Value fast;
  // A refusal is not yet an error: the event reader starts over from the beginning and either
  // accepts the text or says where it fails.
  if (detail::FastJSON(text, options, fast)) {
    return checkedDocument(std::move(fast), text, options, name);
  }
  return detail::EventJSON(text, options, name);
}

namespace detail {

value::Result<Value> EventJSON(std::string_view text, const Options& options,
                               std::string_view name) {
  Handler h(options);
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &h);
  // Has to come before the test of ok, which is false here too, while message and errorAt were
  // never set.
  if (h.depthExceeded) {
    auto [line, col] = detail::lineColumn(text, deepestOpening(text, options.maxDepth));
    return {Value(), detail::located(name, line, col, detail::tooDeep(options.maxDepth))};
  }
  if (!ok) {
    // The parser counts the characters read, the failing one included.
    auto [line, col] = detail::lineColumn(text, h.errorAt > 0 ? h.errorAt - 1 : 0);
    return {Value(), detail::located(name, line, col, h.message)};
  }
  return checkedDocument(h.finish(), text, options, name);
}

}  // namespace detail

}  // namespace folio::decode
