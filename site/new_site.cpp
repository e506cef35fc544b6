/*
 * Writes a small starter site into a new or empty folder. NewSite checks the folder first, then
 * goes through the kFiles table, creating the parent folders of each entry and writing its text.
 * It stops at the first failure and leaves the files already written in place.
 */
#include "site/new_site.h"

#include <filesystem>
#include <fstream>
#include <utility>

namespace folio::site {

namespace fs = std::filesystem;

namespace {

// Each entry is a path relative to the new site and the exact text of the file. The included file
// adds entries to this same list, so it must hold only initializers of this shape.
const std::pair<const char*, const char*> kFiles[] = {
    {"site.toml", R"(title = "My New Site"
baseURL = "https://example.org/"
# Pages a list page shows before it continues on page/2/.
paginate = 10
taxonomies = ["tags", "categories"]

[permalinks]
blog = "/blog/:year/:month/:slug/"

[params]
description = "A site built with folio."
author = "Me"
)"},
    {"content/_index.md", R"(---
title: Welcome
---
This is the home page. Edit `content/_index.md` to change this text.
)"},
    {"content/blog/_index.md", R"(---
title: Blog
---
Notes and news.
)"},
    {"content/blog/hello-world.md", R"(---
title: Hello, world
date: 2024-01-15T09:00:00Z
tags: [news]
---
This is the first post. Everything above the divider below is its summary.

<!--more-->

## What next

Write pages in `content/` as Markdown, change the layouts in `templates/`, and put images and
stylesheets in `static/`.
)"},
    {"content/blog/second-post.md", R"(+++
title = "A second post"
date = 2024-02-01T12:00:00Z
tags = ["news", "howto"]
+++
Front matter may be YAML between `---` lines, TOML between `+++` lines, or a JSON object.

```
folio build --drafts
```

Read the first post too: the list on the home page links every post.
)"},
// The layouts and the stylesheet are the example site's (embedded when the library is
// configured), so the two never drift apart; the content and settings above are the
// starter's own.
#include "site/starter_files.inc"
};

}  // namespace

value::Error NewSite(const std::string& dir) {
  std::error_code ec;
  fs::path root(dir);
  // An existing path is accepted only if it is an empty folder, so no file is ever overwritten. If
  // the folder cannot be read, is_empty does not return true and the path is refused as well.
  if (fs::exists(root, ec) && !(fs::is_directory(root, ec) && fs::is_empty(root, ec))) {
    return value::Error(dir + ": exists and is not an empty folder");
  }
  for (const auto& [name, text] : kFiles) {
    fs::path p = root / name;
    fs::create_directories(p.parent_path(), ec);
    if (ec) return value::Error(p.parent_path().string() + ": " + ec.message());
    std::ofstream out(p, std::ios::binary);
    out << text;
    // Buffered text may not reach the disk until close, so the stream is tested after it; testing
    // earlier could miss a full disk.
    out.close();
    if (!out) return value::Error(p.string() + ": cannot write the file");
  }
  return {};
}

}  // namespace folio::site
