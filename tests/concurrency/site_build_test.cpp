// A whole site built on many threads: loading, rendering from shared parsed sets over the frozen
// tree, and writing all run in parallel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/registry.h"
#include "site/incremental.h"
#include "site/site.h"

namespace {

namespace fs = std::filesystem;

// A small site is written to a fresh temporary directory, built with eight jobs, then edited and
// rebuilt through a cache. The same options object serves all three builds, gaining the cache and
// a second destination after the first. The helper creates missing folders and replaces existing
// files, so it serves both set-up and edits, and each file is closed before the next statement
// runs.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(SiteBuild, ParallelBuildIsCleanAndComplete) {
  // mkdtemp replaces the six trailing X characters in place, so it needs a writable buffer.
  std::string tmpl = (fs::temp_directory_path() / "folio-tsan-site-XXXXXX").string();
  fs::path root = mkdtemp(tmpl.data());
  Write(root / "site.toml", "title = \"T\"\nbaseURL = \"https://example.org/\"\npaginate = 5\n");
  Write(root / "templates/base.html",
        "<title>{{ .Title }}</title>{{ partial \"nav.html\" . }}{{ block \"main\" . }}{{ end }}");
  Write(root / "templates/partials/nav.html",
        "{{ range .Site.Sections }}<a href=\"{{ .RelPermalink }}\">{{ .Title }}</a>{{ end }}");
  // Each page reads its neighbour, its terms and page p0, so threads rendering different pages
  // read the same shared tree.
  Write(root / "templates/page.html",
        "{{ define \"main\" }}{{ .Content }}{{ with .NextInSection }}{{ .Title }}{{ end }}"
        "{{ range .Terms.tags }}{{ .Title }}{{ end }}{{ relref . \"/s0/p0.md\" }}{{ end }}");
  for (const char* k : {"section", "index", "term", "terms"}) {
    Write(root / "templates" / (std::string(k) + ".html"),
          "{{ define \"main\" }}{{ range .Paginator.Pages }}{{ .Title }} {{ .Summary }}{{ end }}"
          "{{ end }}");
  }
  // Pages spread over four sections and seven tags: page 5 lands in s1 (5 % 4) with tag t5 (5 %
  // 7).
  for (int i = 0; i < 200; ++i) {
    Write(root / ("content/s" + std::to_string(i % 4) + "/p" + std::to_string(i) + ".md"),
          "---\ntitle: P" + std::to_string(i) + "\ntags: [t" + std::to_string(i % 7) +
              "]\n---\n# Head\n\nSome *text* and a [link](https://example.org/).\n");
  }
  std::unique_ptr<folio::config::Registry> reg = folio::config::New();
  ASSERT_TRUE(folio::site::ReadSettings(*reg, root.string()).ok());
  folio::site::Options o;
  o.source = root.string();
  o.settings = reg.get();
  o.jobs = 8;
  folio::site::Report r = folio::site::Build(o);
  for (const auto& e : r.errors) ADD_FAILURE() << e;
  // The 200 content files alone would not pass; generated pages must be counted as well.
  EXPECT_GT(r.pages, 200u);

  // The preview's rebuilds: a whole build that records what each output reads, then an edited
  // page and template applied to the kept tree, rendered on as many threads.
  folio::site::BuildCache cache;
  o.cache = &cache;
  o.destination = (root / "kept").string();
  r = folio::site::Build(o);
  for (const auto& e : r.errors) ADD_FAILURE() << e;
  Write(root / "content/s1/p5.md", "---\ntitle: P5\ntags: [t5]\n---\nNew *text*.\n");
  Write(root / "templates/partials/nav.html", "{{ range .Site.Sections }}{{ .Title }}{{ end }}");
  // Paths are relative to the site root, and the call comes after the files are rewritten and
  // before the build that picks them up.
  cache.SourcesChanged({"content/s1/p5.md", "templates/partials/nav.html"});
  r = folio::site::Build(o);
  for (const auto& e : r.errors) ADD_FAILURE() << e;
  ASSERT_FALSE(r.stages.empty());
  // The first stage shows that the kept tree was updated.
  EXPECT_EQ(r.stages[0].first, "update");
  fs::remove_all(root);
}

}  // namespace
