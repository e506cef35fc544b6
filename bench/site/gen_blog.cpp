/*
 * Writes a complete small site to disk: settings, templates, a stylesheet and Markdown posts.
 * WriteBlog puts the fixed files down first, then calls Post for each index and stores the text
 * under one of the sections. Dates, authors, drafts and tables follow from the index alone, while
 * words, tags and table numbers come from a single generator state passed by reference through
 * Post and Words. That state runs on from post to post, so an extra draw in one post changes the
 * text of those after it.
 */
#include "bench/site/gen_blog.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace folio::bench {

namespace fs = std::filesystem;

namespace {

const char* const kSections[] = {"blog",   "news",   "docs", "notes",
                                 "guides", "travel", "food", "tech"};
const char* const kWords[] = {"static", "site",   "template", "render", "page",    "markdown",
                              "value",  "thread", "escape",   "list",   "section", "folio",
                              "build",  "fast",   "quiet",    "river",  "stone",   "light"};

// An xorshift step whose new state is also the result. The state must not be 0, because it would
// then stay 0 for good; a nonzero state never becomes 0.
uint64_t Next(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

std::string Words(uint64_t& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += kWords[Next(s) % std::size(kWords)];
  }
  return out;
}

void Put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string Post(int i, uint64_t& s) {
  std::string t;
  // The title is quoted because it contains a colon and a space, which a plain YAML value may not
  // hold.
  t += "---\ntitle: \"Post " + std::to_string(i) + ": " + Words(s, 3) + "\"\n";
  char date[32];
  // Worked out from i alone: post 7 gets 2022-08-08T07:07:00Z. Days stay within 1 to 28, so the
  // date is valid in every month.
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:00Z", 2015 + i % 10, 1 + i % 12,
                1 + i % 28, i % 24, i % 60);
  t += std::string("date: ") + date + "\n";
  t += "tags: [";
  int tags = 1 + static_cast<int>(Next(s) % 4);
  // Draws one to four tags, and the same tag may come up twice in a post.
  for (int k = 0; k < tags; ++k) {
    t += (k ? ", " : "") + std::string("tag") + std::to_string(Next(s) % 50);
  }
  t += "]\n";
  // One post in twenty is a draft: 7, 27, 47 and so on.
  if (i % 20 == 7) t += "draft: true\n";
  t += "author: writer" + std::to_string(i % 9) + "\n---\n\n";
  t += "An *opening* paragraph about " + Words(s, 12) + ", with a [link](https://example.org/" +
       std::to_string(i) + ") and **strong** words: " + Words(s, 20) + ".\n\n";
  t += "## The first part\n\n" + Words(s, 40) + ". " + Words(s, 30) + ".\n\n";
  t += "- " + Words(s, 6) + "\n- " + Words(s, 5) + " with `code`\n- " + Words(s, 7) + "\n\n";
  t += "```cpp\nint main() {\n  // " + Words(s, 4) + "\n  return " + std::to_string(i % 7) +
       ";\n}\n```\n\n";
  if (i % 5 == 0) {
    t += "| name | value | note |\n|---|---:|---|\n";
    for (int r = 0; r < 4; ++r) {
      t += "| " + Words(s, 1) + " | " + std::to_string(Next(s) % 1000) + " | " + Words(s, 3) +
           " |\n";
    }
    t += "\n";
  }
  t += "## Another part\n\n" + Words(s, 45) + ". _Emphasis_ on " + Words(s, 8) + ".\n\n";
  t += "### Closing\n\n" + Words(s, 35) + ".\n";
  return t;
}

}  // namespace

// Replaces files of the same name but removes nothing, so writing fewer posts into a directory
// used before leaves the surplus ones in place.
void WriteBlog(const std::string& dir, int posts) {
  fs::path root(dir);
  // The "tags" taxonomy here belongs with the tags in each post's front matter and with
  // .Terms.tags in the page template.
  Put(root / "site.toml",
      "title = \"Bench blog\"\nbaseURL = \"https://bench.example/\"\npaginate = 10\n"
      "taxonomies = [\"tags\"]\n[params]\ndescription = \"A synthetic blog\"\n");
  // The outer page, with a "title" and a "main" block; the page and list templates below supply
  // only "main".
  Put(root / "templates/base.html",
      "<!DOCTYPE html>\n<html><head><title>{{ block \"title\" . }}{{ .Title }} | {{ .Site.Title "
      "}}{{ end }}</title>\n<meta name=\"description\" content=\"{{ .Site.Params.description "
      "}}\"></head>\n<body>{{ partial \"header.html\" . }}\n<main>{{ block \"main\" . }}{{ end "
      "}}</main>\n</body></html>\n");
  Put(root / "templates/partials/header.html",
      "<header><a href=\"/\">{{ .Site.Title }}</a><nav>{{ range .Site.Sections }}<a href=\"{{ "
      ".RelPermalink }}\">{{ .Title }}</a> {{ end }}</nav></header>");
  Put(root / "templates/page.html",
      "{{ define \"main\" }}<article><h1>{{ .Title }}</h1><p>{{ .Date.Year }} · {{ .ReadingTime "
      "}} min · {{ .Params.author }}</p>{{ range .Terms.tags }}<a href=\"{{ .RelPermalink }}\">#{{ "
      ".Title }}</a> {{ end }}{{ .TableOfContents }}{{ .Content }}</article>{{ with "
      ".PrevInSection }}<a href=\"{{ .RelPermalink }}\">{{ .Title }}</a>{{ end }}{{ with "
      ".NextInSection }}<a href=\"{{ .RelPermalink }}\">{{ .Title }}</a>{{ end }}{{ end }}\n");
  // One text serves the section, home and term pages. The link to older posts appears only when
  // the paginator has a next page.
  const char* list =
      "{{ define \"main\" }}<h1>{{ .Title }}</h1>{{ range .Paginator.Pages }}<article><h2><a "
      "href=\"{{ .RelPermalink }}\">{{ .Title }}</a></h2>{{ .Summary }}</article>{{ end }}{{ with "
      ".Paginator }}{{ with .Next }}<a href=\"{{ .URL }}\">older</a>{{ end }}{{ end }}{{ end }}\n";
  for (const char* k : {"section.html", "index.html", "term.html"})
    Put(root / "templates" / k, list);
  Put(root / "templates/terms.html",
      "{{ define \"main\" }}<ul>{{ range .Pages }}<li><a href=\"{{ .RelPermalink }}\">{{ .Title "
      "}}</a> {{ len .Pages }}</li>{{ end }}</ul>{{ end }}\n");
  Put(root / "static/style.css", "body { font: 16px sans-serif; }\n");
  // The start does not depend on the number of posts, so a larger blog begins with the same posts
  // as a smaller one.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < posts; ++i) {
    // The 8 must equal the number of entries in kSections. Post 10 goes to
    // content/docs/post-10.md.
    Put(root / "content" / kSections[i % 8] / ("post-" + std::to_string(i) + ".md"), Post(i, seed));
  }
}

}  // namespace folio::bench
