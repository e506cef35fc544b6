#include "engine/escape/detail/replace.h"
#include "engine/escape/escapers.h"

namespace folio::engine::escape {

namespace {

using detail::AsciiTable;

// \u00XX for every control character, the named escapes JSON shares with JavaScript for the
// common ones, and \u00XX for the characters that could close the string or the element around it.
constexpr AsciiTable makeJsTable(bool regexp, bool norm = false) {
  AsciiTable t{};
  constexpr std::string_view kControls[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (int i = 0; i < 32; ++i) t.set(static_cast<unsigned char>(i), kControls[i]);
  t.set(0x7F, "\\u007f");
  if (!norm) {
    t.set('"', "\\u0022");
    t.set('\'', "\\u0027");
    t.set('\\', "\\\\");
  }
  t.set('`', "\\u0060");
  t.set('&', "\\u0026");
  t.set('<', "\\u003c");
  t.set('>', "\\u003e");
  t.set('+', "\\u002b");
  t.set('/', "\\/");
  if (regexp) {
    t.set('$', "\\$");
    t.set('(', "\\(");
    t.set(')', "\\)");
    t.set('*', "\\*");
    t.set('+', "\\+");
    t.set('-', "\\u002d");
    t.set('.', "\\.");
    t.set('?', "\\?");
    t.set('[', "\\[");
    t.set(']', "\\]");
    t.set('^', "\\^");
    t.set('{', "\\{");
    t.set('|', "\\|");
    t.set('}', "\\}");
  }
  return t;
}

constexpr AsciiTable kJsStr = makeJsTable(false);
constexpr AsciiTable kJsRegexp = makeJsTable(true);
constexpr AsciiTable kJsStrNorm = makeJsTable(false, true);

// U+2028 and U+2029 end lines in older JavaScript (and in JSON embedded as script).
bool lineSeparator(char32_t cp, std::string& out) {
  if (cp != 0x2028 && cp != 0x2029) return false;
  out = cp == 0x2028 ? "\\u2028" : "\\u2029";
  return true;
}

}  // namespace

void jsStrEscape(std::string_view in, std::string& out) {
  detail::replaceEach(in, out, kJsStr, "\\ufffd", lineSeparator);
}
std::string jsStrEscape(std::string_view in) {
  std::string out;
  jsStrEscape(in, out);
  return out;
}

void jsStrNormEscape(std::string_view in, std::string& out) {
  detail::replaceEach(in, out, kJsStrNorm, "\\ufffd", lineSeparator);
}

void jsRegexpEscape(std::string_view in, std::string& out) {
  // An empty value would turn "/{{.}}/" into a line comment.
  if (in.empty()) {
    out.append("(?:)");
    return;
  }
  detail::replaceEach(in, out, kJsRegexp, "\\ufffd", lineSeparator);
}
std::string jsRegexpEscape(std::string_view in) {
  std::string out;
  jsRegexpEscape(in, out);
  return out;
}

void jsQuote(std::string_view in, std::string& out) {
  out += '"';
  jsStrEscape(in, out);
  out += '"';
}
std::string jsQuote(std::string_view in) {
  std::string out;
  jsQuote(in, out);
  return out;
}

}  // namespace folio::engine::escape
