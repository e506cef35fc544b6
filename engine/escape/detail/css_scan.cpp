// CSS as far as escaping needs it: strings, comments and url(...), whose URL part is followed.
#include "engine/escape/detail/scan.h"
#include "engine/escape/detail/text.h"

namespace folio::engine::escape::detail {

namespace {

bool isCssBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// Non-ASCII bytes and the backslash count as name characters, since both can be part of a CSS
// identifier.
bool isCssNameChar(char c) {
  return isAsciiAlnum(c) || c == '-' || c == '_' || c == '\\' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Walks one piece of text from a starting context and yields the context at its end. Each handler
// moves i_ forward or changes the state, so run() comes to an end. A piece that stops inside a
// string, a comment or a URL keeps that state.
class CssScanner {
 public:
  CssScanner(Context c, std::string_view s) : c_(std::move(c)), s_(s) {}

  Context run() {
    while (i_ < s_.size() && !c_.isError()) {
      switch (c_.state) {
        case State::CSS: code(); break;
        case State::CSSDqStr: str('"'); break;
        case State::CSSSqStr: str('\''); break;
        case State::CSSDqURL: quotedUrl('"'); break;
        case State::CSSSqURL: quotedUrl('\''); break;
        case State::CSSURL: url(); break;
        case State::CSSBlockCmt: comment(); break;
        default: return std::move(c_);
      }
    }
    return std::move(c_);
  }

 private:
  // The index just past a backslash at k and what it escapes.
  std::size_t pastEscape(std::size_t k) const {
    ++k;
    if (k >= s_.size()) return k;
    // CR LF is one line end. Skipping only the CR would leave the LF to end the string in str().
    if (s_[k] == '\r' && k + 1 < s_.size() && s_[k + 1] == '\n') return k + 2;
    return k + DecodeUtf8(s_, k).len;
  }

  void code() {
    const std::size_t k = s_.find_first_of("\"'/\\uU", i_);
    if (k == std::string_view::npos) {
      i_ = s_.size();
      return;
    }
    i_ = k + 1;
    switch (s_[k]) {
      case '"': c_.state = State::CSSDqStr; return;
      case '\'': c_.state = State::CSSSqStr; return;
      case '/':
        if (i_ < s_.size() && s_[i_] == '*') {
          c_.state = State::CSSBlockCmt;
          ++i_;
        }
        return;
      // Stepping over the escaped character keeps \" from opening a string.
      case '\\': i_ = pastEscape(k); return;
      default:  // u or U
        // "url(" opens a URL unless it ends a longer name ("myurl(" is a function).
        if (hasAtIgnoreCase(s_, k, "url(") && (k == 0 || !isCssNameChar(s_[k - 1]))) {
          c_.state = State::CSSURL;
          c_.urlPart = UrlPart::Start;
          i_ = k + 4;
        }
        return;
    }
  }

  void str(char quote) {
    // find_first_of reads this as a C string: the final NUL ends the set and is not itself a stop.
    const char stops[] = {quote, '\\', '\n', '\r', '\f', '\0'};
    const std::size_t k = s_.find_first_of(stops, i_);
    if (k == std::string_view::npos) {
      i_ = s_.size();
      return;
    }
    if (s_[k] == '\\') {
      i_ = pastEscape(k);
      return;
    }
    c_.state = State::CSS;  // the closing quote, or a line end, which ends a bad string
    i_ = s_[k] == quote ? k + 1 : k;
  }

  // On failure the whole context is replaced, so callers must test isError() before they set a
  // state, or they would overwrite the error.
  void advance(std::string_view seg) {
    std::string why;
    if (!advanceUrl(c_.urlPart, seg, &why)) c_ = errorContext(std::move(why));
  }

  void quotedUrl(char quote) {
    std::size_t j = i_;
    while (j < s_.size() && s_[j] != quote && s_[j] != '\n' && s_[j] != '\r' && s_[j] != '\f') {
      j = s_[j] == '\\' ? pastEscape(j) : j + 1;
    }
    if (j > s_.size()) j = s_.size();
    advance(s_.substr(i_, j - i_));
    if (c_.isError()) return;
    i_ = j;
    // The piece ended inside the URL, so the state stays and later text continues the same URL.
    if (j == s_.size()) return;
    c_.state = State::CSS;
    if (s_[j] == quote) ++i_;
  }

  // Only while urlPart is Start are blanks skipped and a quote taken as the opening of a quoted
  // URL; later the same characters end the URL. In url( "a.png") the blank is skipped, the quote
  // switches to CSSDqURL, quotedUrl() takes a.png, and code() passes over the ")".
  void url() {
    if (c_.urlPart == UrlPart::Start) {  // blanks, then perhaps a quoted URL
      while (i_ < s_.size() && isCssBlank(s_[i_])) ++i_;
      if (i_ == s_.size()) return;
      if (s_[i_] == '"' || s_[i_] == '\'') {
        c_.state = s_[i_] == '"' ? State::CSSDqURL : State::CSSSqURL;
        ++i_;
        return;
      }
    }
    std::size_t j = i_;
    while (j < s_.size()) {
      const char ch = s_[j];
      if (ch == ')' || isCssBlank(ch) || ch == '"' || ch == '\'' || ch == '(') break;
      j = ch == '\\' ? pastEscape(j) : j + 1;
    }
    if (j > s_.size()) j = s_.size();
    advance(s_.substr(i_, j - i_));
    if (c_.isError()) return;
    i_ = j;
    if (j == s_.size()) return;
    c_.state = State::CSS;
    if (s_[j] == ')' || isCssBlank(s_[j])) {
      i_ = s_[j] == ')' ? j + 1 : j;
      return;
    }
    // A quote or "(" makes a bad URL, which the tokenizer skips up to the next ")".
    const std::size_t close = s_.find(')', j);
    i_ = close == std::string_view::npos ? s_.size() : close + 1;
  }

  void comment() {
    const std::size_t k = s_.find("*/", i_);
    if (k == std::string_view::npos) {
      i_ = s_.size();
      return;
    }
    c_.state = State::CSS;
    i_ = k + 2;
  }

  Context c_;
  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

Context scanCss(Context c, std::string_view s) { return CssScanner(std::move(c), s).run(); }

}  // namespace folio::engine::escape::detail
