/*
 * Maps a request path to a file of the built site, and a file name to its content type. Resolve
 * first cleans the path as text, segment by segment, and only then asks the file system, where
 * links are followed and the result is compared with the root. Both steps are needed: the first
 * refuses "..", the second a link that leads elsewhere. ContentType and IsHTML look at nothing but
 * the extension, ignoring its case.
 */
#include "serve/detail/files.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

namespace folio::serve::detail {

namespace {

// A dot in a folder name does not count: in "v1.2/readme" the last dot comes before the last
// slash, so the extension is empty. The result is a view into the argument.
std::string_view Extension(std::string_view file) {
  size_t slash = file.rfind('/');
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return file.substr(dot + 1);
}

// Setting bit 0x20 turns 'P' (0x50) into 'p' (0x70), so "PNG" equals "png". Digits already have
// that bit, which keeps "woff2" intact.
bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

// The character after the prefix must be a slash: with root "/srv/site", the path "/srv/site2/a"
// shares the prefix but lies outside.
bool Inside(const std::string& root, const std::string& p) {
  return p == root || (p.size() > root.size() && p.starts_with(root) && p[root.size()] == '/');
}

// Follows every link in the path. Empty when realpath fails, for instance because nothing exists
// there.
std::string Canonical(const std::string& p) {
  char buf[PATH_MAX];
  if (!realpath(p.c_str(), buf)) return {};
  return buf;
}

}  // namespace

// Empty and "." segments are dropped, so "/blog//./a/" becomes "/blog/a", and "/" leaves rel
// empty, which means the root itself.
Resolved Resolve(const std::string& root, std::string_view path) {
  if (path.empty() || path[0] != '/') return {Found::Refused, {}};
  std::string rel;
  size_t i = 1;
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(i, end - i);
    i = end + 1;
    if (seg.empty() || seg == ".") continue;
    // Dot files cover "..", the build's manifest and editors' leftovers alike.
    if (seg[0] == '.' || seg.find('\0') != std::string_view::npos ||
        seg.find('\\') != std::string_view::npos) {
      return {Found::Refused, {}};
    }
    rel += '/';
    rel += seg;
  }
  // Taken from the request, since rel has lost its closing slash by now.
  bool slash = path.back() == '/';
  std::string full = Canonical(root + rel);
  if (full.empty()) return {Found::Missing, {}};
  if (!Inside(root, full)) return {Found::Refused, {}};
  struct stat st;
  if (stat(full.c_str(), &st) != 0) return {Found::Missing, {}};
  if (S_ISDIR(st.st_mode)) {
    // From the cleaned path: "//host" must never become a redirect to another site.
    if (!slash) return {Found::Redirect, rel + "/"};
    // The index is resolved and compared with the root again, because index.html may itself be a
    // link.
    std::string index = Canonical(full + "/index.html");
    if (index.empty() || !Inside(root, index)) return {Found::Missing, {}};
    if (stat(index.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {Found::Missing, {}};
    return {Found::File, index};
  }
  if (!S_ISREG(st.st_mode)) return {Found::Missing, {}};
  return {Found::File, full};
}

std::string_view ContentType(std::string_view file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"xml", "application/xml; charset=utf-8"},
      {"rss", "application/rss+xml; charset=utf-8"},
      {"atom", "application/atom+xml; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},
      {"csv", "text/csv; charset=utf-8"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"pdf", "application/pdf"},
      {"wasm", "application/wasm"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},
  }};
  std::string_view ext = Extension(file);
  for (const auto& [e, type] : kTypes) {
    if (EqualFold(e, ext)) return type;
  }
  return "application/octet-stream";
}

bool IsHTML(std::string_view file) {
  std::string_view ext = Extension(file);
  return EqualFold(ext, "html") || EqualFold(ext, "htm");
}

}  // namespace folio::serve::detail
