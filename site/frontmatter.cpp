/*
 * Splits a content file's text into front matter and body, decodes the front matter as YAML, TOML
 * or JSON, and copies its fields into a page. SplitFrontMatter comes first: it keeps the raw front
 * matter and its starting line beside the decoded map, and ApplyFrontMatter uses both to name the
 * line of a bad key. The body is a view into the caller's text, which must outlive it. Failures
 * come back as errors of the form NAME:LINE:COL, and WithCaret adds the source line to such a
 * message.
 */
#include "site/detail/frontmatter.h"

#include <algorithm>
#include <charconv>

#include "convert/convert.h"
#include "convert/time.h"
#include "decode/decode.h"
#include "value/lit.h"

namespace folio::site::detail {

namespace {

using value::Error;

// The line starting at `pos` without its line break, and where the next one starts.
std::string_view LineAt(std::string_view text, size_t pos, size_t* next) {
  size_t end = text.find('\n', pos);
  // A last line without a line break ends at the text's end, and `*next` then equals the size,
  // which stops the callers' loops.
  if (end == std::string_view::npos) end = text.size();
  *next = end == text.size() ? end : end + 1;
  std::string_view line = text.substr(pos, end - pos);
  // Dropping the "\r" lets a fence in a file with CRLF line ends still compare equal to "---".
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// For JSON front matter: the end of the object that opens the text, or npos.
size_t JsonObjectEnd(std::string_view t) {
  // Braces and brackets share one counter and their kinds are not matched here; the decoder sees
  // the text afterwards. Those inside strings don't count: {"a":"}"} ends at 9, not at 7. After a
  // backslash the next character is skipped, so an escaped quote does not close the string.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

int LinesIn(std::string_view s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

Error Located(const std::string& name, int line, int col, const std::string& what,
              std::string_view text) {
  return Error(
      WithCaret(name + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + what, text));
}

// The line of `key` in the front matter (1 when it cannot be told), counted in the file.
int KeyLine(const FrontMatter& fm, std::string_view key) {
  size_t pos = 0;
  int line = fm.rawLine;
  while (pos < fm.raw.size()) {
    size_t next;
    std::string_view l = LineAt(fm.raw, pos, &next);
    size_t b = l.find_first_not_of(" \t\"'");
    // The key must be followed, past blanks and quotes, by ":" or "=", so "date" does not match a
    // line "dateFormat: x". The first matching line wins.
    if (b != std::string_view::npos && l.substr(b).starts_with(key)) {
      std::string_view rest = l.substr(b + key.size());
      size_t r = rest.find_first_not_of(" \t\"'");
      if (r != std::string_view::npos && (rest[r] == ':' || rest[r] == '=')) return line;
    }
    pos = next;
    ++line;
  }
  // Reached, for instance, by JSON written on one line, which starts with "{" rather than with the
  // key.
  return fm.rawLine;
}

value::Result<std::vector<std::string>> StringList(const Value& v) {
  Value d = v.dynamic();
  // A lone string counts as a list of one: `tags: go` gives {"go"}.
  if (d.kind() == value::Kind::String) return std::vector<std::string>{std::string(d.asString())};
  if (d.kind() != value::Kind::Slice && d.kind() != value::Kind::Array) {
    return Error("expected a list of strings");
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < d.len(); ++i) {
    value::Result<std::string> s = convert::ToStringE(d.index(i).dynamic());
    if (!s.ok()) return Error("expected a list of strings");
    out.push_back(std::move(s.value));
  }
  return out;
}

// A copy of a decoded value that shares nothing with its document: a document keeps an arena of
// at least a few kilobytes, far more than a page's few free fields need.
Value Detach(const Value& v, int depth = 0) {
  // Values nested deeper than this are returned as they are, still sharing with the document. The
  // bound equals the maxDepth that SplitFrontMatter gives the decoder.
  if (depth > 64) return v;
  switch (v.kind()) {
    case value::Kind::String: return Value::MakeString(v.type(), v.asString());
    case value::Kind::Slice: {
      // A nil list is returned as nil, since the builder would make a new list of it.
      if (v.isNil()) return v;
      value::ListBuilder b(v.type(), v.len());
      for (size_t i = 0; i < v.len(); ++i) b.push(Detach(v.index(i).dynamic(), depth + 1));
      return b.finish();
    }
    case value::Kind::Map: {
      if (v.isNil()) return v;
      value::MapBuilder b(v.type());
      b.reserve(v.len());
      for (size_t i = 0; i < v.len(); ++i) {
        b.set(Detach(v.mapKeyAt(i).dynamic(), depth + 1),
              Detach(v.mapElemAt(i).dynamic(), depth + 1));
      }
      return b.finish();
    }
    case value::Kind::Struct: {
      std::vector<Value> fields;
      for (size_t i = 0; i < v.type()->fields().size(); ++i) {
        fields.push_back(Detach(v.field(i).dynamic(), depth + 1));
      }
      return value::MakeRecord(v.type(), fields);
    }
    default: return v;
  }
}

}  // namespace

// Returns the message unchanged when it has no readable position or the line cannot be shown, so
// callers may pass any error text.
std::string WithCaret(std::string message, std::string_view text) {
  // "NAME:LINE:COL: ..." where NAME has no ": " of its own.
  size_t sep = message.find(": ");
  if (sep == std::string::npos) return message;
  std::string_view head(message.data(), sep);
  // Searching from the right keeps a name with colons whole: in "C:/a.md:3:7" the line is 3 and
  // the column 7.
  size_t c2 = head.rfind(':');
  if (c2 == std::string_view::npos) return message;
  size_t c1 = head.rfind(':', c2 - 1);
  if (c1 == std::string_view::npos) return message;
  int line = 0, col = 0;
  auto r1 = std::from_chars(head.data() + c1 + 1, head.data() + c2, line);
  auto r2 = std::from_chars(head.data() + c2 + 1, head.data() + head.size(), col);
  if (r1.ec != std::errc() || r2.ec != std::errc() || line < 1 || col < 1) return message;
  size_t pos = 0;
  for (int i = 1; i < line && pos < text.size(); ++i) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return message;
    pos = nl + 1;
  }
  size_t next;
  std::string_view l = LineAt(text, pos, &next);
  if (l.size() > 200) return message;  // a caret under a huge line helps nobody
  if (!message.empty() && message.back() == '\n') message.pop_back();
  message += "\n    ";
  message += l;
  message += "\n    ";
  // Tabs are repeated so that the caret lines up however wide they are shown: for column 3 of a
  // tab followed by "ab", the padding is a tab and a space. A column beyond the line puts the
  // caret just after its end.
  for (int i = 1; i < col && static_cast<size_t>(i) <= l.size(); ++i) {
    message += l[i - 1] == '\t' ? '\t' : ' ';
  }
  message += '^';
  return message;
}

value::Result<FrontMatter> SplitFrontMatter(std::string_view text, const std::string& name) {
  FrontMatter fm;
  // The byte order mark goes first, or the opening fence would not be recognised.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t next = 0;
  std::string_view first = LineAt(text, 0, &next);
  decode::Options opts = decode::Options::Data();
  opts.requireMap = true;
  opts.maxDepth = 64;
  std::optional<decode::Format> format;
  std::string_view raw;
  if (first == "---" || first == "+++") {
    format = first == "---" ? decode::Format::YAML : decode::Format::TOML;
    size_t pos = next;
    bool closed = false;
    while (pos < text.size()) {
      size_t after;
      std::string_view l = LineAt(text, pos, &after);
      // The closing line must equal the opening one; only YAML may also end with "...".
      if (l == first || (first == "---" && l == "...")) {
        raw = text.substr(next, pos - next);
        fm.body = text.substr(after);
        closed = true;
        break;
      }
      pos = after;
    }
    if (!closed) {
      return Located(name, 1, 1,
                     "front matter opened with \"" + std::string(first) + "\" is never closed",
                     text);
    }
    fm.rawLine = 2;
  } else if (text.starts_with("{")) {
    format = decode::Format::JSON;
    size_t end = JsonObjectEnd(text);
    if (end == std::string_view::npos) {
      return Located(name, 1, 1, "the JSON front matter's object is never closed", text);
    }
    raw = text.substr(0, end);
    fm.body = text.substr(end);
    // Only the line break right after the object is dropped; further blank lines stay in the body.
    if (fm.body.starts_with("\r\n"))
      fm.body.remove_prefix(2);
    else if (fm.body.starts_with("\n"))
      fm.body.remove_prefix(1);
    fm.rawLine = 1;
  } else {
    // Without front matter the whole text is the body, and the empty map lets ApplyFrontMatter run
    // as usual.
    fm.fields = value::lit::StrMap(value::types::Any(), {});
    fm.body = text;
    return fm;
  }
  fm.raw = raw;
  fm.bodyLine = 1 + LinesIn(text.substr(0, fm.body.data() - text.data()));
  // Leading line breaks keep the decoder's line numbers those of the file.
  std::string padded(fm.rawLine - 1, '\n');
  padded += raw;
  value::Result<Value> v = decode::Parse(padded, *format, opts, name);
  if (!v.ok()) return Error(WithCaret(v.err.message(), text));
  fm.fields =
      v.value.kind() == value::Kind::Map ? v.value : value::lit::StrMap(value::types::Any(), {});
  return fm;
}

// Stops at the first bad field, leaving the page partly filled, so a page must not be used after
// an error. Keys with no field and no taxonomy of their own end up in the params.
Error ApplyFrontMatter(const FrontMatter& fm, const std::vector<std::string>& taxonomies,
                       const std::string& name, Page& page) {
  const Value& m = fm.fields;
  value::MapBuilder params(value::MapOf(value::types::String(), value::types::Any()));
  auto fail = [&](std::string_view key, const std::string& what) {
    std::string text =
        name + ":" + std::to_string(KeyLine(fm, key)) + ":1: " + std::string(key) + ": " + what;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return Error(text);
  };
  bool hasLastmod = false;
  for (size_t i = 0; i < m.len(); ++i) {
    Value k = m.mapKeyAt(i).dynamic();
    Value val = m.mapElemAt(i).dynamic();
    // A key that is not a string compares as empty here, but the params keep the key itself.
    std::string key(k.kind() == value::Kind::String ? k.asString() : "");
    auto str = [&](std::string& out) -> Error {
      value::Result<std::string> s = convert::ToStringE(val);
      if (!s.ok()) return fail(key, "expected a string");
      out = std::move(s.value);
      return {};
    };
    Error err;
    if (key == "title") {
      err = str(page.title);
    } else if (key == "date" || key == "updated" || key == "lastmod") {
      value::Result<convert::Time> t = convert::ToTimeE(val);
      if (!t.ok()) {
        err = fail(key, t.err.message());
      } else if (key == "date") {
        page.date = t.value;
      } else {
        page.lastmod = t.value;
        hasLastmod = true;
      }
    } else if (key == "draft") {
      value::Result<bool> b = convert::ToBoolE(val);
      if (!b.ok()) err = fail(key, "expected true or false");
      page.draft = b.value;
    } else if (key == "weight") {
      value::Result<int64_t> w = convert::ToIntE(val);
      if (!w.ok()) err = fail(key, "expected an integer");
      page.weight = w.value;
    } else if (key == "slug") {
      err = str(page.slug);
    } else if (key == "url") {
      err = str(page.url);
    } else if (key == "layout") {
      err = str(page.layout);
    } else if (key == "summary") {
      err = str(page.frontSummary);
    } else if (key == "aliases") {
      value::Result<std::vector<std::string>> l = StringList(val);
      if (!l.ok()) err = fail(key, l.err.message());
      // Taxonomies are tested after the fixed keys, so one named like a fixed key, say "title",
      // never receives terms from here.
      page.aliases = std::move(l.value);
    } else if (std::find(taxonomies.begin(), taxonomies.end(), key) != taxonomies.end()) {
      value::Result<std::vector<std::string>> l = StringList(val);
      if (!l.ok()) err = fail(key, l.err.message());
      auto& terms = page.termNames[key];
      for (std::string& t : l.value) {
        // Empty and repeated terms are dropped, keeping first-seen order: "go", "", "go" gives
        // just "go".
        if (!t.empty() && std::find(terms.begin(), terms.end(), t) == terms.end()) {
          terms.push_back(std::move(t));
        }
      }
    } else {
      params.set(Detach(k), Detach(val));
    }
    if (err) return err;
  }
  // Done after the loop because "date" may come later in the map than the other keys.
  if (!hasLastmod) page.lastmod = page.date;
  page.params = params.finish();
  return {};
}

}  // namespace folio::site::detail
