// URLs and output paths of pages, kept inside the destination whatever a content value
// says.
#pragma once

#include <string>
#include <string_view>

#include "site/detail/model.h"
#include "value/value.h"

namespace folio::site::detail {

// A site URL path from a content value (url, alias, pattern result): "/" + clean segments, a
// final "/" kept. A ".." segment, a backslash, a control character or a scheme ("http:") is an
// error: no value may point outside the site.
value::Result<std::string> CleanURLPath(std::string_view path);

// The file a URL path is written to, relative to the destination: "/a/b/" -> "a/b/index.html",
// "/a/b.xml" -> "a/b.xml"; a path whose last segment has no extension is a folder.
std::string OutputPathOf(std::string_view urlPath);
// The URL path a page of that output path is reached at: "a/b/index.html" -> "/a/b/".
std::string URLPathOf(std::string_view outputPath);

// A slug from free text: blanks as "-", only letters, digits, ".", "_" and "-" kept.
std::string Slugify(std::string_view text, bool lower);

// Expands a permalink pattern (":section", ":slug", ":title", ":year", ":month", ":day",
// ":filename", ":path") for a page.
std::string ExpandPermalink(std::string_view pattern, const Page& page);

}  // namespace folio::site::detail
