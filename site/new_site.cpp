#include "site/new_site.h"

#include <filesystem>
#include <fstream>
#include <utility>

namespace folio::site {

namespace fs = std::filesystem;

namespace {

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
    {"templates/base.html", R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{ block "title" . }}{{ .Title }} | {{ .Site.Title }}{{ end }}</title>
<meta name="description" content="{{ .Site.Params.description }}">
<link rel="stylesheet" href="{{ .Site.BaseURL }}css/style.css">
<link rel="alternate" type="application/rss+xml" href="{{ .Site.BaseURL }}index.xml" title="{{ .Site.Title }}">
</head>
<body>
{{ partial "header.html" . }}
<main>
{{ block "main" . }}{{ end }}
</main>
<footer>{{ .Site.Params.author }} · built with folio</footer>
</body>
</html>
)"},
    {"templates/partials/header.html", R"(<header>
<a class="site-title" href="{{ .Site.BaseURL }}">{{ .Site.Title }}</a>
<nav>{{ range .Site.Sections }}<a href="{{ .RelPermalink }}">{{ .Title }}</a> {{ end }}<a href="/tags/">Tags</a></nav>
</header>
)"},
    {"templates/partials/list.html", R"(<ul class="pages">
{{ range . }}<li><a href="{{ .RelPermalink }}">{{ .Title }}</a>{{ if gt .Date.Year 1 }} <time>{{ printf "%04d-%02d-%02d" .Date.Year .Date.Month .Date.Day }}</time>{{ end }}</li>
{{ end }}</ul>
)"},
    {"templates/partials/pager.html",
     R"({{ with .Paginator }}{{ if gt .TotalPages 1 }}<nav class="pager">
{{ with .Prev }}<a href="{{ .URL }}">newer</a>{{ end }} page {{ .PageNumber }} of {{ .TotalPages }} {{ with .Next }}<a href="{{ .URL }}">older</a>{{ end }}
</nav>{{ end }}{{ end }}
)"},
    {"templates/index.html", R"({{ define "title" }}{{ .Site.Title }}{{ end }}
{{ define "main" }}
<h1>{{ .Title }}</h1>
{{ .Content }}
<h2>Latest</h2>
{{ partial "list.html" .Paginator.Pages }}
{{ partial "pager.html" . }}
{{ end }}
)"},
    {"templates/page.html", R"({{ define "main" }}
<article>
<h1>{{ .Title }}</h1>
<p class="meta">{{ if gt .Date.Year 1 }}{{ printf "%04d-%02d-%02d" .Date.Year .Date.Month .Date.Day }} · {{ end }}{{ .ReadingTime }} min read
{{ range .Terms.tags }} · <a href="{{ .RelPermalink }}">#{{ .Title }}</a>{{ end }}</p>
{{ .Content }}
</article>
<nav class="prev-next">
{{ with .PrevInSection }}<a href="{{ .RelPermalink }}">← {{ .Title }}</a>{{ end }}
{{ with .NextInSection }}<a href="{{ .RelPermalink }}">{{ .Title }} →</a>{{ end }}
</nav>
{{ end }}
)"},
    {"templates/section.html", R"({{ define "main" }}
<h1>{{ .Title }}</h1>
{{ .Content }}
{{ range .Paginator.Pages }}
<article class="summary">
<h2><a href="{{ .RelPermalink }}">{{ .Title }}</a></h2>
{{ .Summary }}
</article>
{{ end }}
{{ partial "pager.html" . }}
{{ end }}
)"},
    {"templates/term.html", R"({{ define "main" }}
<h1>Pages about “{{ .Title }}”</h1>
{{ partial "list.html" .Paginator.Pages }}
{{ partial "pager.html" . }}
{{ end }}
)"},
    {"templates/terms.html", R"({{ define "main" }}
<h1>{{ .Title }}</h1>
<ul>
{{ range .Pages }}<li><a href="{{ .RelPermalink }}">{{ .Title }}</a> ({{ len .Pages }})</li>
{{ end }}</ul>
{{ end }}
)"},
    {"templates/404.html", R"({{ define "title" }}Not found | {{ .Site.Title }}{{ end }}
{{ define "main" }}
<h1>Page not found</h1>
<p>There is nothing here. Try the <a href="{{ .Site.BaseURL }}">home page</a>.</p>
{{ end }}
)"},
    {"static/css/style.css", R"(body { max-width: 42rem; margin: 2rem auto; padding: 0 1rem;
       font: 17px/1.6 system-ui, sans-serif; color: #222; }
header { display: flex; justify-content: space-between; margin-bottom: 2rem; }
header nav a { margin-left: 1rem; }
.site-title { font-weight: bold; text-decoration: none; }
.meta, footer, time { color: #666; font-size: 0.9em; }
pre { background: #f4f4f4; padding: 0.8rem; overflow-x: auto; }
footer { margin-top: 3rem; border-top: 1px solid #ddd; padding-top: 1rem; }
)"},
};

}  // namespace

value::Error NewSite(const std::string& dir) {
  std::error_code ec;
  fs::path root(dir);
  if (fs::exists(root, ec) && !(fs::is_directory(root, ec) && fs::is_empty(root, ec))) {
    return value::Error(dir + ": exists and is not an empty folder");
  }
  for (const auto& [name, text] : kFiles) {
    fs::path p = root / name;
    fs::create_directories(p.parent_path(), ec);
    if (ec) return value::Error(p.parent_path().string() + ": " + ec.message());
    std::ofstream out(p, std::ios::binary);
    out << text;
    out.close();
    if (!out) return value::Error(p.string() + ": cannot write the file");
  }
  return {};
}

}  // namespace folio::site
