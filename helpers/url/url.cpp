/*
 * Splits a URL reference into its parts and writes the parts back in one standard form. ParseUrl
 * cuts in a fixed order: fragment, scheme, query, then authority, and what is left is the path.
 * Fragment, query and path go through normalizeEscapes, while the host and the user information
 * are only checked and stay as written. FormatUrl joins the parts and adds a separator where the
 * text would otherwise read back differently. Urlize runs both steps on the text it gets from
 * MakePathToLower.
 */
#include "helpers/url/url.h"

#include <cstdint>

#include "helpers/path/path.h"
#include "text/ascii.h"

namespace folio::helpers {

namespace {

using value::Error;

constexpr char kHex[] = "0123456789ABCDEF";

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
using text::HexValue;
bool isUnreserved(unsigned char c) {
  return isAlnum(static_cast<char>(c)) || c == '-' || c == '_' || c == '.' || c == '~';
}

// The characters a path keeps raw; everything else is escaped.
bool pathKeeps(char c) {
  if (isUnreserved(static_cast<unsigned char>(c))) return true;
  switch (c) {
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@': return true;
  }
  return false;
}
// Query and fragment keep the path's characters and the rest of the sub-delimiters and "?".
bool queryKeeps(char c) {
  if (pathKeeps(c)) return true;
  switch (c) {
    case '?':
    case '!':
    case '\'':
    case '(':
    case ')':
    case '*': return true;
  }
  return false;
}

// The byte 0xC3 becomes "%C3": its high four bits index kHex at 12, its low four at 3. It must be
// unsigned, since a negative value would shift to an index before the table.
void appendEscape(std::string& out, unsigned char b) {
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

// Appends `in` with its escapes normalised (see UrlRef); false on a malformed escape.
bool normalizeEscapes(std::string_view in, bool (*keeps)(char), std::string& out) {
  out.reserve(out.size() + in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // An escape needs two characters after the "%": "%4" has size 2 and is refused, while "%41"
      // has size 3 and goes on to become "A".
      if (i + 2 >= in.size()) return false;
      int h = HexValue(in[i + 1]), l = HexValue(in[i + 2]);
      if (h < 0 || l < 0) return false;
      auto b = static_cast<unsigned char>(h * 16 + l);
      // Only unreserved bytes are decoded, because they mean the same either way: "%7e" becomes
      // "~", but "%2f" becomes "%2F" and not a separator.
      if (isUnreserved(b)) {
        out += static_cast<char>(b);
      } else {
        appendEscape(out, b);
      }
      i += 2;
    } else if (keeps(c)) {
      out += c;
    } else {
      appendEscape(out, static_cast<unsigned char>(c));
    }
  }
  return true;
}

// Bytes from 0x80 up pass, so a non-ASCII host name stays raw, where a path would escape it. The
// colon is absent on purpose: checkHost cuts off the port first, and checkUserinfo allows the
// colon itself.
bool hostKeeps(unsigned char c) {
  if (c >= 0x80 || isUnreserved(c)) return true;
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=': return true;
  }
  return false;
}

// An empty port passes, so "host:" is accepted and keeps its colon.
Error checkPort(std::string_view port) {
  for (char c : port) {
    if (!isDigit(c)) return Error("invalid port \":" + std::string(port) + "\" after host");
  }
  return {};
}

Error checkHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return Error("missing ']' in host");
    // For "[::1]:80" the bracket closes at index 4, so the three characters "::1" are checked here
    // and ":80" is left for the port check.
    for (char c : host.substr(1, close - 1)) {
      if (!(HexValue(c) >= 0 || c == ':' || c == '.')) {
        return Error("invalid character in IPv6 host");
      }
    }
    std::string_view after = host.substr(close + 1);
    if (after.empty()) return {};
    if (after[0] != ':') return Error("invalid character after IPv6 host");
    return checkPort(after.substr(1));
  }
  // The split is at the last colon, so in "a:b:80" the name is "a:b", and its inner colon is then
  // refused by hostKeeps.
  std::size_t colon = host.rfind(':');
  std::string_view name = host.substr(0, colon);
  for (char c : name) {
    if (c == '%') return Error("invalid URL escape in host");
    if (!hostKeeps(static_cast<unsigned char>(c))) {
      return Error(std::string("invalid character \"") + c + "\" in host name");
    }
  }
  if (colon != std::string_view::npos) return checkPort(host.substr(colon + 1));
  return {};
}

// A raw "@" is refused here. ParseUrl splits at the last "@", so in "a@b@host" the first one ends
// up in this text.
Error checkUserinfo(std::string_view u) {
  for (std::size_t i = 0; i < u.size(); ++i) {
    char c = u[i];
    if (c == '%') {
      if (i + 2 >= u.size() || HexValue(u[i + 1]) < 0 || HexValue(u[i + 2]) < 0) {
        return Error("invalid URL escape in user information");
      }
      i += 2;
    } else if (!(hostKeeps(static_cast<unsigned char>(c)) || c == ':')) {
      return Error("invalid character in user information");
    }
  }
  return {};
}

}  // namespace

value::Result<UrlRef> ParseUrl(std::string_view s) {
  value::Result<UrlRef> r;
  UrlRef& u = r.value;
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and count
  // as a control character.
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      r.err = Error("invalid control character in URL");
      return r;
    }
  }
  std::string_view rest = s;
  // Clears the parts stored so far, so that a failed parse returns its error with an empty UrlRef.
  auto bad = [&](std::string msg) {
    r.err = Error(std::move(msg));
    r.value = {};
    return r;
  };

  // The fragment goes first, since a "?", ":" or "/" after the "#" belongs to it and must not be
  // seen by the later searches.
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.hasFragment = true;
    if (!normalizeEscapes(rest.substr(hash + 1), queryKeeps, u.fragment)) {
      return bad("invalid URL escape in fragment");
    }
    rest = rest.substr(0, hash);
  }

  if (!rest.empty() && rest[0] == ':') return bad("missing protocol scheme");
  if (!rest.empty() && isAlpha(rest[0])) {
    std::size_t i = 1;
    // The scan stops at the first character that cannot be in a scheme, so "a/b:c" stops at the
    // slash and has no scheme.
    while (i < rest.size() &&
           (isAlnum(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.')) {
      ++i;
    }
    if (i < rest.size() && rest[i] == ':') {
      u.scheme = std::string(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
  }

  // Cutting the query before the authority keeps a "/" or "@" inside it from being taken for part
  // of the host.
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    u.hasQuery = true;
    if (!normalizeEscapes(rest.substr(q + 1), queryKeeps, u.query)) {
      return bad("invalid URL escape in query");
    }
    rest = rest.substr(0, q);
  }

  if (!u.scheme.empty() && !rest.empty() && rest[0] != '/') {
    // The normalised text is thrown away: this call only finds malformed escapes, and opaque keeps
    // the text as written.
    std::string check;
    if (!normalizeEscapes(rest, queryKeeps, check)) return bad("invalid URL escape");
    u.opaque = std::string(rest);
    return r;
  }

  if (rest.starts_with("//")) {
    u.hasAuthority = true;
    // The search starts behind the two slashes. In "//host/a" it finds index 6, giving the
    // authority "host" and the path "/a"; the path keeps its slash.
    std::size_t end = rest.find('/', 2);
    std::string_view authority =
        rest.substr(2, end == std::string_view::npos ? rest.npos : end - 2);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      u.hasUserinfo = true;
      u.userinfo = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
      if (Error e = checkUserinfo(u.userinfo)) return bad(e.message());
    }
    if (Error e = checkHost(authority)) return bad(e.message());
    u.host = std::string(authority);
  } else if (u.scheme.empty()) {
    // Only the text before the first slash counts: "1a:b" is refused, since "1a" cannot be a
    // scheme, but "./1a:b" passes.
    std::string_view first = rest.substr(0, rest.find('/'));
    if (first.find(':') != std::string_view::npos) {
      return bad("first path segment in URL cannot contain colon");
    }
  }
  if (!normalizeEscapes(rest, pathKeeps, u.path)) return bad("invalid URL escape in path");
  return r;
}

std::string FormatUrl(const UrlRef& u) {
  std::string out;
  out.reserve(u.scheme.size() + u.host.size() + u.path.size() + u.query.size() + u.fragment.size() +
              8);
  if (!u.scheme.empty()) {
    out += u.scheme;
    out += ':';
  }
  if (!u.opaque.empty()) {
    out += u.opaque;
  } else {
    // A path that begins with "//" reads back as an authority unless one is written first.
    if (u.hasAuthority || u.path.starts_with("//")) {
      out += "//";
      if (u.hasUserinfo) {
        out += u.userinfo;
        out += '@';
      }
      out += u.host;
      // Without this slash the start of the path would read back as the end of the host.
      if (!u.path.empty() && u.path[0] != '/') out += '/';
    } else if (u.scheme.empty()) {
      // A colon in the first segment of a relative path would read back as a scheme.
      std::string_view first = std::string_view(u.path).substr(0, u.path.find('/'));
      // SanitizeUrl reduces "./a:b" to the path "a:b", for instance; written bare, its "a" would
      // become the scheme.
      if (first.find(':') != std::string_view::npos) out += "./";
    }
    out += u.path;
  }
  // An empty query loses its "?", while an empty fragment below keeps its "#".
  if (u.hasQuery && !u.query.empty()) {
    out += '?';
    out += u.query;
  }
  if (u.hasFragment) {
    out += '#';
    out += u.fragment;
  }
  return out;
}

std::string Urlize(std::string_view uri) {
  std::string sanitized = MakePathToLower(uri);
  auto parsed = ParseUrl(sanitized);
  // Sanitised text holds only letters, digits and "./_-", which always parse.
  if (!parsed.ok()) return sanitized;
  return FormatUrl(parsed.value);
}

}  // namespace folio::helpers
