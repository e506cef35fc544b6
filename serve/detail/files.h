// Internal: how a request path becomes a file of the built site, and what type it is served as.
#pragma once

#include <string>
#include <string_view>

namespace folio::serve::detail {

enum class Found {
  File,      // `file` is a regular file inside the root
  Redirect,  // a folder asked for without its closing slash: `file` is the path to send them to
  Missing,   // nothing there (or a folder without index.html: folders are never listed)
  Refused,   // `..`, NUL, a backslash, a dot file, or a link that leads out of the root
};

struct Resolved {
  Found found = Found::Missing;
  std::string file;
};

// `path` is the request's path, already percent-decoded once (the server library does that);
// it is not decoded again, so "%2e%2e" stays a name and never climbs. `root` must be the
// canonical path of the built site.
Resolved Resolve(const std::string& root, std::string_view path);

// The Content-Type for a file name: text types carry "; charset=utf-8"; unknown ones are
// "application/octet-stream".
std::string_view ContentType(std::string_view file);

bool IsHTML(std::string_view file);

}  // namespace folio::serve::detail
