#include "site/detail/layouts.h"

namespace folio::site::detail {

// RSS 2.0 for a list page: its newest 20 pages, each text escaped once for XML.
const char* const kBuiltinRSS = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:atom="http://www.w3.org/2005/Atom">
<channel>
<title>{{ if .IsHome }}{{ xmlEscape .Site.Title }}{{ else }}{{ xmlEscape .Title }} on {{ xmlEscape .Site.Title }}{{ end }}</title>
<link>{{ xmlEscape .Permalink }}</link>
<description>{{ if .IsHome }}Recent content on {{ xmlEscape .Site.Title }}{{ else }}Recent content in {{ xmlEscape .Title }} on {{ xmlEscape .Site.Title }}{{ end }}</description>
<atom:link href="{{ xmlEscape .Permalink }}index.xml" rel="self" type="application/rss+xml"/>
{{- with .Lastmod }}{{ if gt .Year 1 }}
<lastBuildDate>{{ dateFormat "rss" . }}</lastBuildDate>{{ end }}{{ end }}
{{- range first 20 .Pages }}
<item>
<title>{{ xmlEscape .Title }}</title>
<link>{{ xmlEscape .Permalink }}</link>
<guid>{{ xmlEscape .Permalink }}</guid>
{{- with .Date }}{{ if gt .Year 1 }}
<pubDate>{{ dateFormat "rss" . }}</pubDate>{{ end }}{{ end }}
<description>{{ xmlEscape .Summary }}</description>
</item>
{{- end }}
</channel>
</rss>
)";

// The sitemap of the home page, the top-level sections and every regular page.
const char* const kBuiltinSitemap = R"(<?xml version="1.0" encoding="utf-8"?>
<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
{{- define "sitemap-url" }}
<url><loc>{{ xmlEscape .Permalink }}</loc>
{{- with .Lastmod }}{{ if gt .Year 1 }}<lastmod>{{ dateFormat "%Y-%m-%d" . }}</lastmod>{{ end }}{{ end -}}
</url>
{{- end }}
{{- template "sitemap-url" .Home }}
{{- range .Sections }}{{ template "sitemap-url" . }}{{ end }}
{{- range .Pages }}{{ template "sitemap-url" . }}{{ end }}
</urlset>
)";

}  // namespace folio::site::detail
