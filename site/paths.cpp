/*
 * Converts between the URL paths of a site and the files written for them, and builds URL paths
 * from permalink patterns and titles. All of it works on text alone and never touches the disk.
 */
#include "site/detail/paths.h"

#include <cstdio>

#include "helpers/path/path.h"

namespace folio::site::detail {

// Returns the path with one leading slash, without empty or "." segments: "blog//./a/" gives
// "/blog/a/". A slash at the end is kept, since OutputPathOf and PagerURL depend on it. Any ".."
// is refused, even where it would stay inside the site.
value::Result<std::string> CleanURLPath(std::string_view path) {
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') {
      return value::Error("has a control character or a backslash");
    }
  }
  size_t colon = path.find(':');
  if (colon != std::string_view::npos && path.find('/') > colon) {
    return value::Error("is not a path of the site");
  }
  std::string out = "/";
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view seg = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") return value::Error("leads out of the site (\"..\")");
    out += seg;
    out += '/';
  }
  bool folder = path.empty() || path.back() == '/';
  if (!folder && out.size() > 1) out.pop_back();
  return out;
}

// A last segment with a dot is taken for a file name: "/404.html" gives "404.html", but "/about"
// gives "about/index.html" and "/" gives "index.html".
std::string OutputPathOf(std::string_view urlPath) {
  std::string p(urlPath.substr(urlPath.starts_with('/') ? 1 : 0));
  if (p.empty() || p.back() == '/') return p + "index.html";
  size_t slash = p.rfind('/');
  std::string_view last = std::string_view(p).substr(slash == std::string::npos ? 0 : slash + 1);
  if (last.find('.') == std::string_view::npos) return p + "/index.html";
  return p;
}

std::string URLPathOf(std::string_view outputPath) {
  std::string p = "/" + std::string(outputPath);
  // Cuts the ten letters of "index.html" and keeps the slash, so "blog/index.html" becomes
  // "/blog/".
  if (p.ends_with("/index.html"))
    p.resize(p.size() - 10);
  else if (p == "/index.html")
    p = "/";
  return p;
}

// The result is a single segment: slashes turn into dashes, and leading dots are removed so that
// it cannot be "..".
std::string Slugify(std::string_view text, bool lower) {
  std::string s = lower ? helpers::MakePathToLower(text) : helpers::MakePath(text);
  std::string out;
  for (char c : s) out += c == '/' ? '-' : c;
  while (out.starts_with('.')) out.erase(0, 1);
  return out;
}

// With the pattern "/blog/:year/:month/:slug/", a page dated 2024-01-15 with the slug
// "hello-world" gives "/blog/2024/01/hello-world/". A colon that starts no known token is copied
// as it is.
std::string ExpandPermalink(std::string_view pattern, const Page& page) {
  static constexpr std::string_view kTokens[] = {":section", ":slug", ":title",    ":year",
                                                 ":month",   ":day",  ":filename", ":path"};
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] != ':') {
      out += pattern[i++];
      continue;
    }
    std::string_view rest = pattern.substr(i);
    std::string_view token;
    for (std::string_view t : kTokens) {
      if (rest.starts_with(t) && t.size() > token.size()) token = t;
    }
    char buf[8];
    if (token == ":section") {
      out += page.section;
    } else if (token == ":slug") {
      out += page.slug;
    } else if (token == ":title") {
      out += Slugify(page.title, true);
    } else if (token == ":year") {
      // The remainder keeps the year to four digits and a possible sign, which fits buf.
      std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(page.date.Year() % 10000));
      out += buf;
    } else if (token == ":month") {
      std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(page.date.Month()));
      out += buf;
    } else if (token == ":day") {
      std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(page.date.Day()));
      out += buf;
    } else if (token == ":filename") {
      out += page.slugFromFile;
    } else if (token == ":path") {
      out += page.dir;
    } else {
      out += ':';
      ++i;
      continue;
    }
    i += token.size();
  }
  return out;
}

}  // namespace folio::site::detail
