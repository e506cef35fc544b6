// JavaScript as far as escaping needs it: strings, template literals, regular expressions,
// comments, and whether a "/" would start a regular expression or divide.
#include <array>

#include "engine/escape/detail/scan.h"
#include "engine/escape/detail/text.h"

namespace folio::engine::escape::detail {

namespace {

// Line ends are left out on purpose: code() has to treat them apart, because they also set
// lineStart_.
bool isJsBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0xA0 || c == 0xFEFF ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isLineSeparator(char32_t c) { return c == 0x2028 || c == 0x2029; }

// Words after which a "/" starts a regular expression rather than a division.
bool precedesRegexp(std::string_view w) {
  static constexpr std::array<std::string_view, 17> kWords = {
      "await",      "break", "case",   "continue", "delete", "do",     "else", "finally", "in",
      "instanceof", "new",   "return", "throw",    "try",    "typeof", "void", "yield"};
  for (std::string_view k : kWords) {
    if (w == k) return true;
  }
  return false;
}

// Walks one piece of script from a starting context to the context at its end. What a "/" means
// depends on the token before it, so tokens leave the answer in c_.jsCtx: after a name, number or
// string it divides, after most operators or a keyword such as return it starts a regular
// expression.
class JsScanner {
 public:
  JsScanner(Context c, std::string_view s) : c_(std::move(c)), s_(s) {}

  Context run() {
    while (i_ < s_.size() && !c_.isError()) {
      switch (c_.state) {
        case State::JS: code(); break;
        case State::JSDqStr: str('"'); break;
        case State::JSSqStr: str('\''); break;
        case State::JSTmplLit: tmpl(); break;
        case State::JSRegexp: regexp(); break;
        case State::JSRegexpClass: regexpClass(); break;
        case State::JSBlockCmt: blockComment(); break;
        case State::JSLineCmt: lineComment(); break;
        default: return std::move(c_);
      }
    }
    return std::move(c_);
  }

 private:
  bool at(std::string_view lit) const { return s_.substr(i_).starts_with(lit); }
  // NUL stands for the end of the piece, so callers can compare without a bounds test.
  char next() const { return i_ + 1 < s_.size() ? s_[i_ + 1] : '\0'; }
  // Leaves jsBraces alone, so a string or regular expression inside ${...} comes back to the same
  // nesting depth.
  void to(State s, JsCtx j) {
    c_.state = s;
    c_.jsCtx = j;
  }
  // Steps over a backslash and the character it escapes ("\" CR LF is one line continuation).
  void skipEscape() {
    ++i_;
    if (i_ >= s_.size()) return;
    if (s_[i_] == '\r' && next() == '\n') {
      i_ += 2;
    } else {
      i_ += DecodeUtf8(s_, i_).len;
    }
  }

  // Handles one token or blank per call. Blanks and line ends return before lineStart_ and
  // afterDot_ are cleared, so an indented "-->" still counts as first on its line, and in "a.
  // return" the word is still a property name.
  void code() {
    const char ch = s_[i_];
    if (ch == '\n' || ch == '\r') {
      ++i_;
      lineStart_ = true;
      return;
    }
    if (ch == ' ' || ch == '\t' || ch == '\v' || ch == '\f') {
      ++i_;
      return;
    }
    if (static_cast<unsigned char>(ch) >= 0x80) {
      const CodePoint cp = DecodeUtf8(s_, i_);
      if (isLineSeparator(cp.cp) || isJsBlank(cp.cp)) {
        i_ += cp.len;
        lineStart_ = lineStart_ || isLineSeparator(cp.cp);
        return;
      }
      word();
      return;
    }
    // Must come before the switch, which would read "<" and "-" as operators. "-->" counts only at
    // a line start, because in "x-->0" it is a decrement and a comparison.
    if (at("<!--") || (lineStart_ && at("-->"))) {  // HTML-like comments run to the line end
      c_.state = State::JSLineCmt;
      i_ += at("<!--") ? 4 : 3;
      return;
    }
    lineStart_ = false;
    // The flag is cleared for whatever token follows the dot, and handed back only on the way to
    // word(), which reads it.
    const bool afterDot = afterDot_;
    afterDot_ = false;
    switch (ch) {
      case '"':
        to(State::JSDqStr, JsCtx::Regexp);
        ++i_;
        return;
      case '\'':
        to(State::JSSqStr, JsCtx::Regexp);
        ++i_;
        return;
      case '`':
        // jsBraces is a single counter, so it could not hold the depth of the outer literal while
        // an inner one keeps its own.
        if (c_.jsBraces > 0) {
          c_ = errorContext("a template literal inside ${...} is not supported");
          return;
        }
        to(State::JSTmplLit, JsCtx::Regexp);
        ++i_;
        return;
      case '/':
        if (next() == '/' || next() == '*') {
          c_.state = next() == '/' ? State::JSLineCmt : State::JSBlockCmt;
          i_ += 2;
          return;
        }
        // A wrong guess would misread what follows: in a / "b" / c the quotes delimit a string if
        // the slash divides, but are plain pattern text if it starts a regular expression.
        if (c_.jsCtx == JsCtx::Unknown) {
          c_ = errorContext("\"/\" could start a division or a regular expression here");
          return;
        }
        if (c_.jsCtx == JsCtx::Regexp) {
          to(State::JSRegexp, JsCtx::Regexp);
        } else {
          // A division needs an operand next, so a further "/" would start a regular expression.
          c_.jsCtx = JsCtx::Regexp;
        }
        ++i_;
        return;
      case '.':
        // The dot of a number such as 1.5 comes through here too; word() then reads the 5 and sets
        // DivOp again.
        afterDot_ = true;
        c_.jsCtx = JsCtx::Regexp;
        ++i_;
        return;
      case ')':
      case ']':
        c_.jsCtx = JsCtx::DivOp;
        ++i_;
        return;
      case '{':
        if (c_.jsBraces > 0) {
          // The counter is 8 bits wide: one more would wrap it to 0, which means outside any
          // ${...}.
          if (c_.jsBraces == 255) {
            c_ = errorContext("braces nested too deeply inside ${...}");
            return;
          }
          ++c_.jsBraces;
        }
        c_.jsCtx = JsCtx::Regexp;
        ++i_;
        return;
      case '}':
        ++i_;
        c_.jsCtx = JsCtx::Regexp;
        // In `${{a:1}}` the "${" sets the count to 1 and the inner "{" makes it 2. The first "}"
        // brings it to 1 and stays in code, the second brings it to 0 and returns to the literal's
        // text. With a count of 0 a "}" changes no state.
        if (c_.jsBraces > 0 && --c_.jsBraces == 0) c_.state = State::JSTmplLit;
        return;
      case '+':
      case '-':
        // The pair is taken as one token, since a single "+" or "-" would mark the next "/" as a
        // regular expression.
        if (next() == ch) {  // x++ / 2
          c_.jsCtx = JsCtx::DivOp;
          i_ += 2;
          return;
        }
        break;
      default:
        if (isAsciiAlnum(ch) || ch == '_' || ch == '$' || ch == '\\') {
          afterDot_ = afterDot;
          word();
          return;
        }
        break;
    }
    c_.jsCtx = JsCtx::Regexp;  // any other punctuator
    ++i_;
  }

  // An identifier, keyword or number.
  void word() {
    const std::size_t start = i_;
    while (i_ < s_.size()) {
      const char ch = s_[i_];
      if (isAsciiAlnum(ch) || ch == '_' || ch == '$' || ch == '\\') {
        ++i_;
      } else if (static_cast<unsigned char>(ch) >= 0x80) {
        const CodePoint cp = DecodeUtf8(s_, i_);
        if (isLineSeparator(cp.cp) || isJsBlank(cp.cp)) break;
        i_ += cp.len;
      } else {
        break;
      }
    }
    // In "return /x/" the keyword lets the slash start a regular expression; in "a.return / 2"
    // afterDot_ makes the same word a property name, so the slash divides.
    const bool keyword = !afterDot_ && precedesRegexp(s_.substr(start, i_ - start));
    c_.jsCtx = keyword ? JsCtx::Regexp : JsCtx::DivOp;
    afterDot_ = false;
    lineStart_ = false;
  }

  void str(char quote) {
    const char stops[] = {quote, '\\', '\n', '\r', '\0'};
    const std::size_t k = s_.find_first_of(stops, i_);
    if (k == std::string_view::npos) {
      i_ = s_.size();
      return;
    }
    // skipEscape() works from i_, so i_ must stand on the backslash first.
    i_ = k;
    if (s_[k] == '\\') {
      skipEscape();
    } else if (s_[k] == quote) {
      to(State::JS, JsCtx::DivOp);
      ++i_;
    } else {  // an unterminated string: the script does not parse; carry on as code
      to(State::JS, JsCtx::Regexp);
      ++i_;
    }
  }

  void tmpl() {
    const std::size_t k = s_.find_first_of("`\\$", i_);
    if (k == std::string_view::npos) {
      i_ = s_.size();
      return;
    }
    i_ = k;
    if (s_[k] == '\\') {
      skipEscape();
    } else if (s_[k] == '`') {
      to(State::JS, JsCtx::DivOp);
      ++i_;
    } else if (next() == '{') {
      to(State::JS, JsCtx::Regexp);
      // Counts the "{" of "${" itself, so the matching "}" in code() brings it back to 0.
      c_.jsBraces = 1;
      i_ += 2;
    } else {
      ++i_;
    }
  }

  void regexp() {
    const std::size_t k = s_.find_first_of("\\[/\n\r", i_);
    if (k == std::string_view::npos) {
      i_ = s_.size();
      return;
    }
    i_ = k;
    switch (s_[k]) {
      case '\\': skipEscape(); return;
      // Inside a class "/" is an ordinary character, hence the separate state: /[/]/ ends at its
      // last slash, not at the one in brackets.
      case '[': c_.state = State::JSRegexpClass; break;
      // Flags need no step of their own: in /a/g the g is read by word(), which sets DivOp again.
      case '/': to(State::JS, JsCtx::DivOp); break;
      default: to(State::JS, JsCtx::Regexp); break;  // unterminated
    }
    ++i_;
  }

  void regexpClass() {
    const std::size_t k = s_.find_first_of("\\]\n\r", i_);
    if (k == std::string_view::npos) {
      i_ = s_.size();
      return;
    }
    i_ = k;
    if (s_[k] == '\\') {
      skipEscape();
      return;
    }
    if (s_[k] == ']') {
      c_.state = State::JSRegexp;
    } else {
      to(State::JS, JsCtx::Regexp);
    }
    ++i_;
  }

  void blockComment() {
    const std::size_t k = s_.find("*/", i_);
    const std::size_t end = k == std::string_view::npos ? s_.size() : k;
    // A line end inside the comment counts as well, so a "-->" right after a comment of several
    // lines opens a line comment.
    if (s_.substr(i_, end - i_).find_first_of("\n\r") != std::string_view::npos) lineStart_ = true;
    if (k == std::string_view::npos) {
      i_ = s_.size();
      return;
    }
    c_.state = State::JS;  // a comment leaves the regexp/division question as it was
    i_ = k + 2;
  }

  // Leaves jsCtx as it was, so when "a // note" is followed by a line "/ b", the slash still
  // divides. The line end is consumed here and never reaches code(), so lineStart_ has to be set
  // here.
  void lineComment() {
    while (i_ < s_.size()) {
      const char ch = s_[i_];
      bool ends = ch == '\n' || ch == '\r';
      if (static_cast<unsigned char>(ch) >= 0x80) {
        const CodePoint cp = DecodeUtf8(s_, i_);
        ends = isLineSeparator(cp.cp);
        i_ += cp.len;
      } else {
        ++i_;
      }
      if (ends) {
        c_.state = State::JS;
        lineStart_ = true;
        return;
      }
    }
  }

  Context c_;
  std::string_view s_;
  std::size_t i_ = 0;
  bool afterDot_ = false;   // the last token was ".", so a word is a property name
  bool lineStart_ = false;  // only blanks and comments since the last line end
};

}  // namespace

Context scanJs(Context c, std::string_view s) { return JsScanner(std::move(c), s).run(); }

}  // namespace folio::engine::escape::detail
