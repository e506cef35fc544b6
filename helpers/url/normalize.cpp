// SanitizeUrl: the selected normalisations, in this order, over a parsed reference.

#include <vector>

#include "helpers/url/url.h"
#include "text/ascii.h"
#include "text/case.h"

namespace folio::helpers {

namespace {

void removeDefaultPort(UrlRef& u) {
  const std::size_t n = u.scheme == "http" && u.host.ends_with(":80")     ? 3
                        : u.scheme == "https" && u.host.ends_with(":443") ? 4
                                                                          : 0;
  u.host.erase(u.host.size() - n);
}

// "." segments go; ".." removes the segment before it. An absolute path cannot climb above its
// root, but a relative path keeps the ".." segments it cannot resolve: dropping them would name
// another resource.
void removeDotSegments(std::string& path) {
  if (path.find('.') == std::string::npos) return;
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  std::string_view rest(path);
  if (absolute) rest.remove_prefix(1);
  bool trailingSlash = false;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    trailingSlash = false;
    if (seg == ".") {
      trailingSlash = true;
    } else if (seg == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(seg);
      }
      trailingSlash = true;
    } else {
      kept.push_back(seg);
    }
    if (last) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  out.reserve(path.size());
  if (absolute) out += '/';
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (trailingSlash && !kept.empty()) out += '/';
  // A relative path that resolved to nothing names the current directory, not the document.
  if (out.empty() && !absolute) out = "./";
  path = std::move(out);
}

void collapseSlashes(std::string& path) {
  std::size_t w = 0;
  for (std::size_t r = 0; r < path.size(); ++r) {
    if (path[r] == '/' && w > 0 && path[w - 1] == '/') continue;
    path[w++] = path[r];
  }
  path.resize(w);
}

// Dots at either end of the host name; the port after it stays.
void removeHostDots(std::string& host) {
  if (host.starts_with('[')) return;
  std::size_t colon = host.rfind(':');
  std::size_t nameEnd = colon == std::string::npos ? host.size() : colon;
  std::size_t b = 0, e = nameEnd;
  while (b < e && host[b] == '.') ++b;
  while (e > b && host[e - 1] == '.') --e;
  if (b == 0 && e == nameEnd) return;
  host = host.substr(b, e - b) + host.substr(nameEnd);
}

}  // namespace

std::string SanitizeUrl(std::string_view in) {
  auto parsed = ParseUrl(in);
  if (!parsed.ok()) return std::string(in);
  UrlRef& u = parsed.value;
  text::LowerAsciiInPlace(u.scheme);
  u.host = text::Lower(u.host);
  removeDefaultPort(u);
  removeDotSegments(u.path);
  collapseSlashes(u.path);
  removeHostDots(u.host);
  if (u.host.ends_with(':')) u.host.pop_back();
  // Without an authority, "/" is the site root; emptied it would name the current document.
  if (u.path.ends_with('/') && (u.hasAuthority || u.path != "/")) u.path.pop_back();
  return FormatUrl(u);
}

}  // namespace folio::helpers
