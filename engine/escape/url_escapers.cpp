/*
 * Appends URL text to an output buffer in one of two ways: filters pass a value whole or replace
 * it whole with the failsafe text, and encoders rewrite it byte by byte with percent escapes. The
 * filters judge only the scheme and leave the bytes of a passing value as they are. The srcset
 * escaper does both, candidate by candidate. The overloads that return a string wrap the appending
 * ones.
 */
#include "engine/escape/detail/text.h"
#include "engine/escape/escapers.h"

namespace folio::engine::escape {

namespace {

using detail::isAsciiAlnum;
using detail::IsHexDigit;
using detail::isHtmlSpace;

bool isUnreserved(char c) {
  return isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Characters with a meaning in URLs that normalisation keeps; quotes, parentheses, blanks and the
// rest are encoded.
bool isReserved(char c) {
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '&':
    case '*':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
    case '[':
    case ']': return true;
    default: return false;
  }
}

// Taking the byte as unsigned keeps both table indexes within 0 to 15: 0xE9 gives 14 and 9, so
// "%E9".
void percent(unsigned char b, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

// Whether a URL has a scheme: a ":" before any of "/?#".
std::size_t schemeEnd(std::string_view s) {
  // Stopping at the first of the four characters keeps a colon in a path or query from counting:
  // "a/b:c" meets "/" first and has no scheme, while "x:y" gives 1.
  const std::size_t k = s.find_first_of(":/?#");
  return k != std::string_view::npos && s[k] == ':' ? k : std::string_view::npos;
}

// Normalises `in`, percent-encoding also the bytes in `extra`.
void normalize(std::string_view in, std::string& out, std::string_view extra) {
  out.reserve(out.size() + in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    // An existing escape is copied whole, so normalising twice changes nothing. A "%" without two
    // hex digits after it falls through and is encoded: "50%" becomes "50%25".
    if (c == '%' && i + 2 < in.size() && IsHexDigit(in[i + 1]) && IsHexDigit(in[i + 2])) {
      out.append(in.substr(i, 3));
      i += 2;
    } else if ((isUnreserved(c) || isReserved(c)) && extra.find(c) == std::string_view::npos) {
      out += c;
    } else {
      percent(static_cast<unsigned char>(c), out);
    }
  }
}

// Relative URLs and those of the schemes http, https and mailto.
bool isSafeUrl(std::string_view s) {
  // The schemes form an allowlist: any other one, even the empty scheme of ":x", fails. Case is
  // ignored, so "HTTPS:" passes.
  const std::size_t end = schemeEnd(s);
  if (end == std::string_view::npos) return true;
  const std::string scheme = detail::toLowerAscii(s.substr(0, end));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace

void urlFilter(std::string_view in, std::string& out) {
  out.append(isSafeUrl(in) ? in : kUrlFailsafe);
}
std::string urlFilter(std::string_view in) {
  std::string out;
  urlFilter(in, out);
  return out;
}

void urlNoSchemeFilter(std::string_view in, std::string& out) {
  out.append(schemeEnd(in) == std::string_view::npos ? in : kUrlFailsafe);
}

void urlNormalize(std::string_view in, std::string& out) { normalize(in, out, {}); }
std::string urlNormalize(std::string_view in) {
  std::string out;
  urlNormalize(in, out);
  return out;
}

// Reserved characters and "%" are encoded too, so "a/b&c" becomes "a%2Fb%26c". Unlike
// urlNormalize, a second run changes the text again: "%20" becomes "%2520".
void urlEscape(std::string_view in, std::string& out) {
  out.reserve(out.size() + in.size());
  for (const char c : in) {
    if (isUnreserved(c)) {
      out += c;
    } else {
      percent(static_cast<unsigned char>(c), out);
    }
  }
}
std::string urlEscape(std::string_view in) {
  std::string out;
  urlEscape(in, out);
  return out;
}

void srcsetEscape(std::string_view in, std::string& out) {
  // Built apart from `out`, so a bad candidate late in the list leaves only the failsafe text,
  // with none of the earlier candidates before it.
  std::string result;
  std::size_t start = 0;
  // After a trailing comma `start` equals in.size(), which substr still accepts: for "a," the
  // second round starts at 2, adds nothing and breaks.
  while (start <= in.size()) {
    std::size_t comma = in.find(',', start);
    if (comma == std::string_view::npos) comma = in.size();
    // For " a.png 2x", u is 1 and d is 6: the URL is "a.png" and the descriptor " 2x", blanks
    // included.
    const std::string_view candidate = in.substr(start, comma - start);
    std::size_t u = 0;
    while (u < candidate.size() && isHtmlSpace(candidate[u])) ++u;
    std::size_t d = u;
    while (d < candidate.size() && !isHtmlSpace(candidate[d])) ++d;
    const std::string_view url = candidate.substr(u, d - u);
    const std::string_view descriptor = candidate.substr(d);
    if (!isSafeUrl(url)) {
      out.append(kUrlFailsafe);
      return;
    }
    // The descriptor is copied without encoding, so it is held to letters, digits, "." and blanks,
    // enough for "1.5x" or "480w". Anything else rejects the whole value.
    for (const char c : descriptor) {
      if (!isAsciiAlnum(c) && c != '.' && !isHtmlSpace(c)) {
        out.append(kUrlFailsafe);
        return;
      }
    }
    result.append(candidate.substr(0, u));
    normalize(url, result, ",");  // a comma in the URL would split the candidate
    result.append(descriptor);
    if (comma == in.size()) break;
    result += ',';
    start = comma + 1;
  }
  out.append(result);
}
std::string srcsetEscape(std::string_view in) {
  std::string out;
  srcsetEscape(in, out);
  return out;
}

}  // namespace folio::engine::escape
