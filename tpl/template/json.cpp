// jsonify: the JSON text of a value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/time.h"
#include "text/utf8.h"
#include "tpl/template/detail/feeds.h"
#include "tpl/template/feeds.h"
#include "value/format.h"

namespace folio::tpl {

namespace {

using value::Kind;

// Shared elements are written once per use, so a small value can stand for a huge text.
constexpr size_t kMaxJsonText = size_t{1} << 30;

constexpr char kHex[] = "0123456789abcdef";

void appendEscape(std::string& out, char32_t cp) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xF]);
}

// A JSON string literal. Besides what JSON requires, the characters that could end a script
// element or start markup, and the two line separators JavaScript once refused, are escaped.
void appendString(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      text::CodePoint c = text::DecodeUtf8(s, i);
      // Well-formed text beyond ASCII is copied byte for byte; only a failed decode and the two
      // separators take the escaped form.
      if (!c.ok || c.cp == 0x2028 || c.cp == 0x2029) {
        appendEscape(out, c.cp);
      } else {
        out.append(s.substr(i, c.len));
      }
      i += c.len;
      continue;
    }
    ++i;
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
      case '>':
      case '&': appendEscape(out, b); break;
      default:
        // JSON demands escapes only below 0x20; DEL (0x7F) is treated like those control
        // characters.
        if (b < 0x20 || b == 0x7F) {
          appendEscape(out, b);
        } else {
          out.push_back(static_cast<char>(b));
        }
    }
  }
  out.push_back('"');
}

// Shortest digits that read back exactly; exponent form only for very small and very large
// magnitudes, as JSON writers usually do.
template <class F> void appendFloat(std::string& out, F f) {
  // 64 bytes are enough for both forms: the plain one has at most 21 digits before the point, or a
  // few zeros and the shortest digits after it. That is why r.ec is not looked at.
  char buf[64];
  const F a = std::fabs(f);
  // Zero is tested apart because it lies below 1e-6 and would otherwise come out as "0e+00". The
  // upper bound is exclusive: 1e21 itself gives "1e+21".
  const bool plain = a == 0 || (a >= F(1e-6) && a < F(1e21));
  auto r = plain ? std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed)
                 : std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  // "1e-07" reads better as "1e-7".
  size_t e = text.find('e');
  // In "1e-07" e is 1 and text[3] is the padding zero that gets dropped. In "1e+21" that place
  // holds '2', so the text stays whole.
  if (e != std::string_view::npos && text.size() >= e + 4 && text[e + 2] == '0') {
    out.append(text.substr(0, e + 2));
    out.append(text.substr(e + 3));
    return;
  }
  out.append(text);
}

// Writes a tree of values into `out` by recursion: write() picks the form by kind, and the list,
// map and record writers call it again for their parts, one level deeper. After an error `out`
// holds a half-written text, so it may be used only when write() returned none.
class Writer {
 public:
  // Keeps a reference to the indent, not a copy: the options must outlive the writer.
  explicit Writer(const JsonOptions& o) : indent_(o.indent) {}

  value::Error write(const Value& raw, int depth) {
    // The top value has depth 0, and following a pointer counts as a level too, so a cycle of
    // pointers ends here with an error instead of exhausting the stack.
    if (depth > kMaxJsonDepth) {
      return value::Error(value::Sprintf("value nests deeper than %d levels", kMaxJsonDepth));
    }
    if (out.size() > kMaxJsonText) {
      return value::Error(value::Sprintf("JSON text would pass %d bytes", kMaxJsonText));
    }
    Value v = raw.dynamic();
    switch (v.kind()) {
      case Kind::Invalid: out += "null"; return {};
      case Kind::Bool: out += v.asBool() ? "true" : "false"; return {};
      case Kind::Float32:
      case Kind::Float64: {
        double f = v.asFloat();
        // JSON has no notation for NaN or the infinities, so they fail the whole call.
        if (std::isnan(f) || std::isinf(f)) {
          return value::Error(value::Sprintf("can't write %v as JSON", v));
        }
        // Narrowed back to float so that the shortest digits are those of a float: 0.1f gives 0.1,
        // where the same number taken as a double would give 0.10000000149011612.
        if (v.kind() == Kind::Float32) {
          appendFloat(out, static_cast<float>(f));
        } else {
          appendFloat(out, f);
        }
        return {};
      }
      case Kind::String: appendString(out, v.asString()); return {};
      case Kind::Ptr:
        if (v.isNil()) {
          out += "null";
          return {};
        }
        // An error is written as its message, not as the record behind the pointer. The nil test
        // has to come first.
        if (v.type()->isError()) {
          appendString(out, value::Error::FromValue(v).message());
          return {};
        }
        return write(v.elem(), depth + 1);
      case Kind::Slice:
      case Kind::Array:
        // A nil slice gives null, while an empty one gives []. The kind is tested first so that
        // isNil() is not asked of an array.
        if (v.kind() == Kind::Slice && v.isNil()) {
          out += "null";
          return {};
        }
        return writeList(v, depth);
      case Kind::Map:
        if (v.isNil()) {
          out += "null";
          return {};
        }
        return writeMap(v, depth);
      case Kind::Struct:
        // Must precede the record form: a time is one RFC 3339 string, not an object of its
        // fields.
        if (v.type() == convert::TimeType()) {
          convert::Time t;
          value::Convert<convert::Time>::from(v, t);
          appendString(out, detail::Rfc3339(t, /*fraction=*/true));
          return {};
        }
        return writeRecord(v, depth);
      default:
        if (value::IsSigned(v.kind()) || value::IsUnsigned(v.kind())) {
          value::AppendDefault(out, v);
          return {};
        }
        return value::Error("can't write a value of type " + v.type()->name() + " as JSON");
    }
  }

  std::string out;

 private:
  void newline(int depth) {
    if (indent_.empty()) return;
    out.push_back('\n');
    for (int i = 0; i < depth; ++i) out += indent_;
  }
  void colon() { out += indent_.empty() ? ":" : ": "; }

  value::Error writeList(const Value& v, int depth) {
    out.push_back('[');
    const size_t n = v.len();
    for (size_t i = 0; i < n; ++i) {
      if (i) out.push_back(',');
      newline(depth + 1);
      if (value::Error e = write(v.index(i), depth + 1)) return e;
    }
    // The closing bracket goes on its own line only when there were elements, so an empty list
    // stays "[]" even with an indent.
    if (n) newline(depth);
    out.push_back(']');
    return {};
  }

  value::Error writeMap(const Value& v, int depth) {
    // Keys are turned into text and sorted by it, so the output does not depend on the map's own
    // order. The order is that of the text: integer keys 2 and 10 come out as "10", "2". The index
    // leads back to the element.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(v.len());
    for (size_t i = 0; i < v.len(); ++i) {
      Value k = v.mapKeyAt(i).dynamic();
      keys.emplace_back(k.kind() == Kind::String ? std::string(k.asString()) : value::ToText(k), i);
    }
    std::sort(keys.begin(), keys.end());
    out.push_back('{');
    bool first = true;
    for (const auto& [key, i] : keys) {
      if (!first) out.push_back(',');
      first = false;
      newline(depth + 1);
      appendString(out, key);
      colon();
      if (value::Error e = write(v.mapElemAt(i), depth + 1)) return e;
    }
    if (!keys.empty()) newline(depth);
    out.push_back('}');
    return {};
  }

  value::Error writeRecord(const Value& v, int depth) {
    out.push_back('{');
    bool first = true;
    const auto fields = v.type()->fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      // Skipped fields are why `first`, and not i, decides about the comma: field 0 may be one of
      // them.
      if (!fields[i].exported) continue;
      if (!first) out.push_back(',');
      first = false;
      newline(depth + 1);
      appendString(out, fields[i].name);
      colon();
      if (value::Error e = write(v.field(i), depth + 1)) return e;
    }
    if (!first) newline(depth);
    out.push_back('}');
    return {};
  }

  const std::string& indent_;
};

}  // namespace

Result<value::SafeJS> Jsonify(const Value& v, const JsonOptions& options) {
  // The indent lands in the text as it is: only blanks and tabs keep it JSON and keep it safe.
  if (options.indent.find_first_not_of(" \t") != std::string::npos) {
    return value::Error(
        value::Sprintf("jsonify indent must be blanks or tabs, not %q", options.indent));
  }
  Writer w(options);
  if (value::Error e = w.write(v, 0)) return e;
  // The text is moved out of the writer, which is not used again.
  return value::SafeJS{std::move(w.out)};
}

}  // namespace folio::tpl
