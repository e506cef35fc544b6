#include "site/layouts_internal.h"

namespace folio::site::detail {

// RSS 2.0 for a list page: its newest 20 pages. Text is escaped once with html, which also
// serves XML.
const char* const kBuiltinRSS = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:atom="http://www.w3.org/2005/Atom">
<channel>
<title>{{ if .IsHome }}{{ html .Site.Title }}{{ else }}{{ html .Title }} on {{ html .Site.Title }}{{ end }}</title>
<link>{{ html .Permalink }}</link>
<description>{{ if .IsHome }}Recent content on {{ html .Site.Title }}{{ else }}Recent content in {{ html .Title }} on {{ html .Site.Title }}{{ end }}</description>
<atom:link href="{{ html .Permalink }}index.xml" rel="self" type="application/rss+xml"/>
{{- range first 20 .Pages }}
<item>
<title>{{ html .Title }}</title>
<link>{{ html .Permalink }}</link>
<guid>{{ html .Permalink }}</guid>
<description>{{ html .Summary }}</description>
</item>
{{- end }}
</channel>
</rss>
)";

// The sitemap of the home page, the top-level sections and every regular page.
const char* const kBuiltinSitemap = R"(<?xml version="1.0" encoding="utf-8"?>
<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
{{- define "sitemap-url" }}
<url><loc>{{ html .Permalink }}</loc>
{{- with .Lastmod }}{{ if gt .Year 1 }}<lastmod>{{ printf "%04d-%02d-%02d" .Year .Month .Day }}</lastmod>{{ end }}{{ end -}}
</url>
{{- end }}
{{- template "sitemap-url" .Home }}
{{- range .Sections }}{{ template "sitemap-url" . }}{{ end }}
{{- range .Pages }}{{ template "sitemap-url" . }}{{ end }}
</urlset>
)";

}  // namespace folio::site::detail
