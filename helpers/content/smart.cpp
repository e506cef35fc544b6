/*
 * Writes text as HTML, escaping the markup characters and, in smart mode, also turning quotes,
 * dashes, dots and fractions into typographic entities. Both paths look each byte up in one table
 * and copy stretches of plain bytes in a single append. The writer remembers the last source byte
 * of each non-empty text, so a quote at the start of the next text still knows what came before
 * it. Texts therefore have to be passed in document order.
 */
#include "helpers/content/detail/smart.h"

#include <array>

namespace folio::helpers::detail {

namespace {

// These are bits, since the double quote needs both: an escape in plain mode, a typographic form
// in smart mode.
enum : unsigned char { kPlain = 0, kEscape = 1, kSmart = 2 };

constexpr std::array<unsigned char, 256> makeTable() {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : {'&', '<', '>', '"'}) t[c] = kEscape;
  for (unsigned char c : {'\'', '-', '.', '/'}) t[c] = kSmart;
  t['"'] = kEscape | kSmart;
  return t;
}
// Bytes from 0x80 up stay plain, so UTF-8 sequences pass through unchanged.
constexpr auto kTable = makeTable();

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Letters and digits, and any byte of a non-ASCII character (mostly letters in running text).
bool isWordChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return isDigit(c) || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}
bool isSpaceOrOpen(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '(':
    case '[':
    case '{':
    case '-':
    case '/': return true;
  }
  return false;
}

void appendEscaped(char c, std::string& out) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
  }
}

}  // namespace

void escapeHtml(std::string_view s, std::string& out) {
  // Start of the bytes not yet written. For "a<b" the loop appends "a" and "&lt;" and sets run to
  // 2; the append after the loop adds "b".
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (kTable[static_cast<unsigned char>(s[i])] & kEscape) {
      out.append(s.data() + run, i - run);
      appendEscaped(s[i], out);
      run = i + 1;
    }
  }
  out.append(s.data() + run, s.size() - run);
}

void TextWriter::text(std::string_view s) {
  // An empty text must leave prev_ as it was, and back() is undefined on it.
  if (s.empty()) return;
  if (opt_.smart) {
    smartText(s);
  } else {
    escapeHtml(s, out_);
  }
  prev_ = s.back();
}

void TextWriter::smartText(std::string_view s) {
  const std::size_t n = s.size();
  // Past the end a blank is assumed, so dashes or dots split over two calls are not joined.
  auto at = [&](std::size_t i) { return i < n ? s[i] : ' '; };
  auto before = [&](std::size_t i) { return i > 0 ? s[i - 1] : prev_; };
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    const unsigned char kind = kTable[static_cast<unsigned char>(c)];
    if (kind == kPlain) continue;
    // Flushes the plain bytes before c; from here each case writes its own output and, if it takes
    // more than c, moves both i and run.
    out_.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': {
        // What follows the end of this text is not known here; it is taken to be a word.
        const char next = i + 1 < n ? s[i + 1] : 'x';
        bool open = isSpaceOrOpen(before(i)) && next != ' ' && next != '\n';
        if (opt_.angledQuotes) {
          out_ += open ? "&laquo;" : "&raquo;";
        } else {
          out_ += open ? "&ldquo;" : "&rdquo;";
        }
        break;
      }
      case '\'': {
        const char next = i + 1 < n ? s[i + 1] : 'x';
        // Before a digit it stands for left-out digits ('90s).
        bool open = isSpaceOrOpen(before(i)) && isWordChar(next) && !isDigit(next);
        out_ += open ? "&lsquo;" : "&rsquo;";
        break;
      }
      case '-':
        // With latexDashes "--" gives an en dash and "---" an em dash. Without it "--" gives the
        // em dash, and the third dash of "---" is written as it is.
        if (at(i + 1) == '-') {
          if (opt_.latexDashes && at(i + 2) == '-') {
            out_ += "&mdash;";
            i += 2;
          } else {
            out_ += opt_.latexDashes ? "&ndash;" : "&mdash;";
            i += 1;
          }
          run = i + 1;
        } else {
          out_ += '-';
        }
        break;
      case '.':
        if (at(i + 1) == '.' && at(i + 2) == '.') {
          out_ += "&hellip;";
          i += 2;
          run = i + 1;
        } else if (at(i + 1) == ' ' && at(i + 2) == '.' && at(i + 3) == ' ' && at(i + 4) == '.') {
          out_ += "&hellip;";
          i += 4;
          run = i + 1;
        } else {
          out_ += '.';
        }
        break;
      case '/': {
        // A fraction: 1-3 digits on each side, standing alone. The numerator is already written.
        std::size_t b = i;
        while (b > 0 && i - b < 3 && isDigit(s[b - 1])) --b;
        std::size_t e = i + 1;
        while (e < n && e - i - 1 < 3 && isDigit(s[e])) ++e;
        // The tests on the neighbours leave dates and paths alone: in "1/2/3" the first slash
        // fails on the "/" after the 2, the second on the one before it. In "1234/5" the numerator
        // stops at "234" and fails on the digit before it.
        const bool alone = b < i && e > i + 1 && !isDigit(before(b)) && !isWordChar(before(b)) &&
                           before(b) != '/' && !isWordChar(at(e)) && at(e) != '/';
        if (!alone) {
          out_ += '/';
          break;
        }
        std::string_view num = s.substr(b, i - b), den = s.substr(i + 1, e - i - 1);
        const char* named = nullptr;
        if (num == "1" && den == "2") named = "&frac12;";
        if (num == "1" && den == "4") named = "&frac14;";
        if (num == "3" && den == "4") named = "&frac34;";
        if (named || opt_.fractions) {
          // Takes the numerator back out of the output. Digits are written unescaped, so its
          // length there equals num.size().
          out_.resize(out_.size() - num.size());
          if (named) {
            out_ += named;
          } else {
            out_ += "<sup>";
            out_ += num;
            out_ += "</sup>&frasl;<sub>";
            out_ += den;
            out_ += "</sub>";
          }
          // The loop's own increment then lands on e, the first byte after the denominator.
          i = e - 1;
          run = e;
        } else {
          out_ += '/';
        }
        break;
      }
      default: appendEscaped(c, out_);
    }
  }
  out_.append(s.data() + run, n - run);
}

}  // namespace folio::helpers::detail
