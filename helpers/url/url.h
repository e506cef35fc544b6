// URL references: a parser and a formatter with one standard written form, and the two template
// helpers built on them: urlize (a title to a path segment) and sanitizeurl (a URL to a canonical
// form). All functions are total and keep no state.
#pragma once

#include <string>
#include <string_view>

#include "value/value.h"

namespace folio::helpers {

// A parsed URL reference. Escaped parts hold their text with the escapes normalised: an escape of
// an unreserved character (letter, digit, "-._~") is decoded, every other escape is kept with
// upper-case hex digits, and bytes that may not appear raw are escaped. An escaped "/" therefore
// stays inside its path segment instead of splitting it.
struct UrlRef {
  std::string scheme;         // as written, without ":"
  std::string opaque;         // the rest after "scheme:" when it does not begin with "/"
  bool hasAuthority = false;  // written with "//", possibly empty
  bool hasUserinfo = false;
  std::string userinfo;  // before "@", as written
  std::string host;      // host and optional ":port", as written
  std::string path;      // escaped
  bool hasQuery = false;
  std::string query;  // escaped
  bool hasFragment = false;
  std::string fragment;  // escaped
};

// Parses a URL reference. Errors: control characters, a malformed "%" escape, a character that
// is not allowed in a host (a "%" included), a port that is not decimal, a scheme missing before
// ":", a colon in the first segment of a relative path.
value::Result<UrlRef> ParseUrl(std::string_view text);

// The standard written form: "scheme:", then "//" and the authority when there is one, the path,
// "?" and the query only when the query is not empty, "#" and the fragment when there is one.
std::string FormatUrl(const UrlRef& url);

// A lower-case, hyphenated path segment from free text: MakePathToLower, then the standard written
// form (so every byte of a non-ASCII letter or digit is percent-encoded).
std::string Urlize(std::string_view uri);

// The canonical form of a URL: scheme and host lower-cased, the default port (":80" for http,
// ":443" for https), dot segments, duplicate slashes, dots around the host name, an empty port
// separator and a trailing slash removed, escapes normalised, an empty "?" dropped. The fragment,
// the query order and a "www." prefix are kept. Text that does not parse comes back unchanged.
std::string SanitizeUrl(std::string_view in);

}  // namespace folio::helpers
