// YAML through yaml-cpp's event interface: values are built as the parser reports them. Only the
// first document of a stream is read; a second one is refused or reported (Options).
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <optional>
#include <streambuf>
#include <unordered_map>

#include "decode/decode.h"
#include "decode/detail/decode.h"
#include "text/ascii.h"
#include "value/format.h"

namespace folio::decode {

namespace {

using value::Value;
namespace types = value::types;

// An input stream over text the caller keeps, without copying it.
class ViewBuf : public std::streambuf {
 public:
  explicit ViewBuf(std::string_view s) {
    char* p = const_cast<char*>(s.data());
    setg(p, p, p + s.size());
  }
};

// Stops the parse with a message at a place of the document.
struct Stop {
  YAML::Mark mark;
  std::string what;
};

bool isDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = base == 16  ? text::IsHexDigit(c)
              : base == 8 ? (c >= '0' && c <= '7')
                          : (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// Integers of the YAML core schema: decimal with an optional sign, 0o octal, 0x hexadecimal.
std::optional<int64_t> yamlInt(std::string_view s) {
  std::string_view body = s;
  bool neg = false;
  int base = 10;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  } else if (body.size() > 2 && body[0] == '0' && (body[1] == 'o' || body[1] == 'x')) {
    base = body[1] == 'o' ? 8 : 16;
    body.remove_prefix(2);
  }
  if (!isDigits(body, base)) return std::nullopt;
  uint64_t mag = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), mag, base);
  if (ec != std::errc() || p != body.data() + body.size()) return std::nullopt;
  constexpr uint64_t limit = uint64_t{1} << 63;
  if (neg) {
    if (mag > limit) return std::nullopt;
    return mag == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(mag);
  }
  if (mag >= limit) return std::nullopt;
  return static_cast<int64_t>(mag);
}

// Floats of the YAML core schema, with .inf and .nan in their three spellings.
std::optional<double> yamlFloat(std::string_view s) {
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  size_t i = 0, digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    if (!isDigits(body.substr(j), 10)) return std::nullopt;
    i = body.size();
  }
  if (i != body.size()) return std::nullopt;
  double d = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), d);
  // A float beyond the range stays text rather than turning into an infinity nobody wrote.
  if (ec != std::errc() || p != body.data() + body.size()) return std::nullopt;
  return neg ? -d : d;
}

// A plain scalar typed by the core schema: bool, int, float, or text.
Value resolvePlain(const std::string& s, detail::Builder& doc) {
  if (s == "true" || s == "True" || s == "TRUE") return Value::MakeBool(true);
  if (s == "false" || s == "False" || s == "FALSE") return Value::MakeBool(false);
  if (auto i = yamlInt(s)) return Value::MakeInt(types::Int(), *i);
  if (auto f = yamlFloat(s)) return Value::MakeFloat(types::Float64(), *f);
  return doc.string(s);
}

class Handler : public YAML::EventHandler {
 public:
  explicit Handler(const Options& o) : opt_(o) {}

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    // A null key of a string-keyed map is the empty text.
    add(atStringKey() ? Value::MakeString("") : Value(), anchor, mark);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) throw Stop{mark, "unknown alias"};
    Value v = it->second;
    if (atKey() && (v.kind() == value::Kind::Map || v.kind() == value::Kind::Slice)) {
      badKey(mark);
      v = Value();
    }
    add(atStringKey() ? Value::MakeString(value::Sprint(v)) : v, 0, mark);
  }
  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& text) override {
    Value v;
    if (atStringKey() || !plainOrCore(tag)) {
      v = b_.string(text);
    } else {
      v = resolvePlain(text, b_);
    }
    add(std::move(v), anchor, mark);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, anchor, false);
  }
  void OnSequenceEnd() override {
    b_.closeList();
    closed();
  }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, anchor, true);
  }
  void OnMapEnd() override {
    bool stringKeys = frames_.back().stringKeys;
    if (badKey_) {
      b_.closeDiscarding();  // its keys may be lists or maps; the document fails anyway
    } else {
      b_.closeMap(stringKeys ? value::MapOf(types::String(), types::Any())
                             : value::MapOf(types::Any(), types::Any()));
    }
    closed();
  }

  Value finish() { return b_.finish(); }
  // A list or map used as a mapping key, reported once the library has found no error of its own
  // (a broken document often looks like one on the way).
  const std::optional<Stop>& keyError() const { return badKey_; }
  bool topIsMap = false;
  YAML::Mark topMark;

 private:
  struct Frame {
    bool isMap;
    bool stringKeys;
    YAML::anchor_t anchor;
  };

  static bool plainOrCore(const std::string& tag) {
    return tag == "?" || tag == "tag:yaml.org,2002:int" || tag == "tag:yaml.org,2002:float" ||
           tag == "tag:yaml.org,2002:bool";
  }
  bool atKey() const {
    return !frames_.empty() && frames_.back().isMap && b_.itemsInOpen() % 2 == 0;
  }
  bool atStringKey() const { return atKey() && frames_.back().stringKeys; }

  void add(Value v, YAML::anchor_t anchor, const YAML::Mark& mark) {
    if (frames_.empty()) topMark = mark;
    if (anchor) anchors_[anchor] = v;
    b_.push(std::move(v));
  }
  void badKey(const YAML::Mark& mark) {
    if (!badKey_) badKey_ = Stop{mark, "a mapping key must be a scalar"};
  }
  void open(const YAML::Mark& mark, YAML::anchor_t anchor, bool isMap) {
    if (atKey()) badKey(mark);
    if (frames_.size() >= opt_.maxDepth) throw Stop{mark, detail::tooDeep(opt_.maxDepth)};
    if (frames_.empty()) topIsMap = isMap, topMark = mark;
    // The top level is keyed by text; below it, as the options say.
    bool stringKeys = frames_.empty() || opt_.yamlStringKeys;
    frames_.push_back({isMap, stringKeys, anchor});
    b_.open();
  }
  void closed() {
    YAML::anchor_t anchor = frames_.back().anchor;
    frames_.pop_back();
    // The finished container is on top of the stack; remember it for later aliases.
    if (anchor) anchors_[anchor] = b_.top();
  }

  const Options& opt_;
  detail::Builder b_;
  std::vector<Frame> frames_;
  std::unordered_map<YAML::anchor_t, Value> anchors_;
  std::optional<Stop> badKey_;
};

// Stands at the start of the document after the first and stops the parse there, before any of
// it is read.
class NextDocument : public YAML::EventHandler {
 public:
  struct Found {
    YAML::Mark mark;
  };
  void OnDocumentStart(const YAML::Mark& mark) override { throw Found{mark}; }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

value::Error at(std::string_view name, const YAML::Mark& mark, std::string_view what) {
  size_t line = mark.is_null() ? 1 : static_cast<size_t>(mark.line) + 1;
  size_t col = mark.is_null() ? 1 : static_cast<size_t>(mark.column) + 1;
  return detail::located(name, line, col, what);
}

}  // namespace

value::Result<Value> ParseYAML(std::string_view text, const Options& options,
                               std::string_view name) {
  ViewBuf buf(text);
  std::istream in(&buf);
  Handler h(options);
  bool any = false;
  std::optional<YAML::Mark> second;
  try {
    YAML::Parser parser(in);
    any = parser.HandleNextDocument(h);
    if (h.keyError()) throw *h.keyError();
    if (any) {
      NextDocument next;
      try {
        parser.HandleNextDocument(next);
      } catch (const NextDocument::Found& f) {
        second = f.mark;
      }
    }
  } catch (const Stop& s) {
    return {Value(), at(name, s.mark, s.what)};
  } catch (const YAML::DeepRecursion& e) {
    // The library stops a little before our own limit, with a message about a "bad file".
    return {Value(), at(name, e.mark, "nested too deeply for the YAML reader")};
  } catch (const YAML::Exception& e) {
    // What follows the first document is not read when only that one is wanted.
    if (!options.firstDocumentOnly || !any) return {Value(), at(name, e.mark, e.msg)};
  }
  if (second) {
    if (!options.firstDocumentOnly) {
      return {Value(), at(name, *second, "a second document begins here; the file may hold one")};
    }
    if (options.warn) {
      options.warn(at(name, *second, "a second document begins here; only the first is read"));
    }
  }
  Value v = any ? h.finish() : Value();
  if (options.requireMap) {
    if (!v.valid())
      return {value::MapBuilder(value::MapOf(types::String(), types::Any())).finish(), {}};
    if (!h.topIsMap) {
      return {Value(), detail::located(name, static_cast<size_t>(h.topMark.line) + 1,
                                       static_cast<size_t>(h.topMark.column) + 1,
                                       "the document is not a mapping")};
    }
  }
  return {std::move(v), {}};
}

}  // namespace folio::decode
