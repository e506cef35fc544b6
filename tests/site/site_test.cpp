/*
 * Each test writes a small site into its own temporary folder, builds it inside the test process
 * and checks the report and the output files. A test starts from the map that Basic() returns and
 * changes it before handing it to a TempSite, so replacing a template is how it chooses what a
 * page prints. Some tests edit the folder and build again, since the output carries over from one
 * build to the next. The highlighting tests change PATH for the whole process during one build,
 * and tests that need xmllint or Pygments skip themselves when these are not installed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/site/fixture.h"

namespace folio::sitetest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Joins the errors one to a line, both for failure messages and for tests that search all errors
// at once without relying on their order.
std::string Errors(const site::Report& r) {
  std::string s;
  for (const auto& e : r.errors) s += e + "\n";
  return s;
}

TEST(FrontMatter, TheThreeFormatsGiveTheSameFields) {
  const char* kYAML =
      "---\ntitle: Hi\ndate: 2024-03-01\nweight: 2\ntags: [a, b]\ncolor: red\n---\nBody\n";
  const char* kTOML =
      "+++\ntitle = \"Hi\"\ndate = 2024-03-01\nweight = 2\ntags = [\"a\", \"b\"]\ncolor = "
      "\"red\"\n+++\nBody\n";
  // JSON front matter has no fence lines: the body starts after the closing brace. The date is a
  // string here, yet must give the same year and month as the bare dates above.
  const char* kJSON =
      "{\"title\": \"Hi\", \"date\": \"2024-03-01\", \"weight\": 2, \"tags\": [\"a\", \"b\"], "
      "\"color\": \"red\"}\nBody\n";
  for (const char* text : {kYAML, kTOML, kJSON}) {
    Files f = Basic();
    // The template covers known fields, a term list and a free value: color is no built-in field,
    // so it is read through .Params. The month prints as a plain number, hence 2024-3 in the
    // result.
    f["templates/page.html"] =
        "{{ .Title }}|{{ .Date.Year }}-{{ .Date.Month }}|{{ .Weight }}|{{ .Params.color }}|"
        "{{ range .Terms.tags }}{{ .Title }},{{ end }}|{{ .Content }}";
    f["content/p.md"] = text;
    TempSite s(f);
    site::Report r = s.Build();
    ASSERT_TRUE(r.ok()) << Errors(r) << text;
    EXPECT_EQ(s.Out("p/index.html"), "Hi|2024-3|2|red|a,b,|<p>Body</p>\n") << text;
  }
}

TEST(FrontMatter, ErrorsNameFileLineColumnWithACaret) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"---\ntitle: Hi\ntags: [a\n---\n", "content/p.md:4:"},
      {"+++\ntitle = \"Hi\"\nweight = = 2\n+++\n", "content/p.md:3:"},
      {"---\ntitle: Hi\n", "content/p.md:1:1: front matter opened with \"---\" is never closed"},
      {"---\ntitle: Hi\ndate: yesterday\n---\n", "content/p.md:3:1: date: "},
      {"---\nweight: heavy\n---\n", "content/p.md:2:1: weight: expected an integer"},
      {"{\"title\": 1,, }\n", "content/p.md:1:"},
  };
  for (const Case& c : cases) {
    Files f = Basic();
    f["content/p.md"] = c.text;
    f["content/ok.md"] = "---\ntitle: fine\n---\n";
    TempSite s(f);
    site::Report r = s.Build();
    // Exactly one error also proves that a broken front matter does not set off follow-up errors.
    ASSERT_EQ(r.errors.size(), 1u) << Errors(r);
    EXPECT_THAT(r.errors[0], HasSubstr(c.want)) << c.text;
    EXPECT_THAT(r.errors[0], HasSubstr("^")) << r.errors[0];
    EXPECT_TRUE(s.Has("ok/index.html")) << "the other pages are still built";
  }
}

TEST(Permalinks, SlugsUrlsAndPatterns) {
  struct Case {
    const char* file;
    const char* front;
    // A url that ends in a slash becomes a folder with an index.html, while one with a file name,
    // such as /feed.json, is written under that very name. A slug replaces only the last part of
    // the path, so "Hello World" stays under blog/.
    const char* out;
  } cases[] = {
      {"content/blog/first-post.md", "", "blog/first-post/index.html"},
      {"content/blog/a.md", "slug: Hello World", "blog/Hello-World/index.html"},
      {"content/blog/b.md", "url: /elsewhere/b/", "elsewhere/b/index.html"},
      {"content/blog/c.md", "url: /feed.json", "feed.json"},
      {"content/news/d.md", "date: 2023-07-04", "2023/07/d/index.html"},
      {"content/docs/guide/e.md", "", "docs/guide/e/index.html"},
      {"content/about.md", "", "about/index.html"},
      {"content/blog/trip/index.md", "", "blog/trip/index.html"},
  };
  Files f = Basic();
  // The pattern applies to the news section alone. For d.md, dated 2023-07-04, it gives
  // /2023/07/d/: the month keeps its zero, and the slug falls back to the file name.
  f["site.toml"] += "[permalinks]\nnews = \"/:year/:month/:slug/\"\n";
  // An empty front value still gets both fences, so those rows also cover a front matter without
  // fields.
  for (const Case& c : cases) f[c.file] = std::string("---\n") + c.front + "\n---\nx\n";
  TempSite s(f);
  site::Report r = s.Build();
  ASSERT_TRUE(r.ok()) << Errors(r);
  for (const Case& c : cases) EXPECT_TRUE(s.Has(c.out)) << c.file << " -> " << c.out;
}

TEST(Sections, ListsOrderPrevNextAndPagination) {
  Files f = Basic();
  // The settings from Basic() contain no table header, so a line added at the end is still a
  // top-level key. Five pages at two a list page make three list pages.
  f["site.toml"] += "paginate = 2\n";
  f["content/blog/_index.md"] = "---\ntitle: The Blog\n---\n";
  // Newest first; equal dates by weight, then title.
  f["content/blog/a.md"] = "---\ntitle: A\ndate: 2024-01-01\n---\n";
  f["content/blog/b.md"] = "---\ntitle: B\ndate: 2024-02-01\n---\n";
  // B and C share a date, and the weight of -1 puts C first although B comes first by title.
  f["content/blog/c.md"] = "---\ntitle: C\ndate: 2024-02-01\nweight: -1\n---\n";
  f["content/blog/d.md"] = "---\ntitle: D\ndate: 2024-03-01\n---\n";
  f["content/blog/e.md"] = "---\ntitle: E\ndate: 2024-03-01\n---\n";
  f["templates/page.html"] =
      "{{ with .PrevInSection }}{{ .Title }}{{ end }}[{{ .Title }}]{{ with .NextInSection }}{{ "
      ".Title }}{{ end }} {{ .Section }} {{ .Parent.Title }}";
  f["templates/section.html"] =
      "{{ .Title }}:{{ with .Paginator }}{{ .PageNumber }}/{{ .TotalPages }}{{ range .Pages }} {{ "
      ".Title }}{{ end }}{{ with .Prev }} prev={{ .URL }}{{ end }}{{ with .Next }} next={{ .URL "
      "}}{{ end }}{{ end }}";
  TempSite s(f);
  site::Report r = s.Build();
  ASSERT_TRUE(r.ok()) << Errors(r);
  // The full order is D E C B A. The first list page lives at the section's own address, which is
  // why page 2 links back to /blog/ and not to /blog/page/1/.
  EXPECT_EQ(s.Out("blog/index.html"), "The Blog:1/3 D E next=/blog/page/2/");
  EXPECT_EQ(s.Out("blog/page/2/index.html"), "The Blog:2/3 C B prev=/blog/ next=/blog/page/3/");
  EXPECT_EQ(s.Out("blog/page/3/index.html"), "The Blog:3/3 A prev=/blog/page/2/");
  // Previous and next follow the list order, not the calendar: C stands between E and B. The first
  // page of the list has no previous one, so D prints nothing before its bracket.
  EXPECT_EQ(s.Out("blog/c/index.html"), "E[C]B blog The Blog");
  EXPECT_EQ(s.Out("blog/d/index.html"), "[D]E blog The Blog");
  EXPECT_EQ(r.sections, 1u);
}

TEST(Taxonomies, TermPagesAndTermLists) {
  Files f = Basic();
  // Setting taxonomies replaces the default list, so categories stops being one and the value in
  // b.md stays an ordinary parameter.
  f["site.toml"] += "taxonomies = [\"tags\", \"series\"]\n";
  // A single value, as in series, counts as a list of one term.
  f["content/a.md"] = "---\ntitle: A\ndate: 2024-01-01\ntags: [Go, C++]\nseries: intro\n---\n";
  f["content/b.md"] = "---\ntitle: B\ndate: 2024-02-01\ntags: [go]\ncategories: [x]\n---\n";
  // Both spellings are the same term, so this page must appear once in its list and carry one
  // term.
  f["content/c.md"] = "---\ntitle: C\ndate: 2023-12-01\ntags: [GO, go]\n---\n";
  f["templates/page.html"] = "{{ .Params.categories }}{{ range .Terms.tags }}{{ .Title }}{{ end }}";
  TempSite s(f);
  site::Report r = s.Build();
  ASSERT_TRUE(r.ok()) << Errors(r);
  // "Go" and "go" are one term, named as first written (in path order).
  EXPECT_EQ(s.Out("tags/go/index.html"), "<title>Go</title>[term Go](B)(A)(C)");
  // The name "C++" loses its plus signs in the address, while the title keeps them.
  EXPECT_EQ(s.Out("tags/c/index.html"), "<title>C++</title>[term C++](A)");
  // Terms are listed by title with their page counts: C++ has only A, and Go has A, B and C.
  EXPECT_EQ(s.Out("tags/index.html"), "<title>Tags</title>[terms](C++ 1)(Go 3)");
  EXPECT_EQ(s.Out("c/index.html"), "Go") << "a page naming a term twice is listed once";
  EXPECT_EQ(s.Out("series/intro/index.html"), "<title>intro</title>[term intro](A)");
  EXPECT_FALSE(s.Has("categories/index.html")) << "categories is not a taxonomy of this site";
  EXPECT_EQ(s.Out("b/index.html"), "[x]Go") << "so it is a free value";
  ASSERT_EQ(r.taxonomies.size(), 2u);
  // The report pairs each taxonomy with its number of terms, not of pages: tags has Go and C++,
  // which makes 2.
  EXPECT_EQ(r.taxonomies[0], std::make_pair(std::string("tags"), size_t{2}));
}

TEST(Pages, SummaryPlainWordsTocAndReadingTime) {
  Files f = Basic();
  std::string many;
  for (int i = 0; i < 80; ++i) many += "w" + std::to_string(i) + " ";
  // The divider ends the summary, but the word count covers the whole page: Intro, text and Rest
  // make 3. With no headings the table of contents is empty, so the output ends at the last bar.
  f["content/divider.md"] = "Intro *text*.\n\n<!--more-->\n\nRest.\n";
  f["content/words.md"] = "# Top\n\n" + many + "\n\n## Sub & more\n\nend\n";
  // A summary given as text is escaped and wrapped in a paragraph, and the page counts as
  // truncated because the body is more than that.
  f["content/given.md"] = "---\nsummary: Given <b>here</b>\n---\nBody\n";
  f["content/noted.md"] = "One two.[^1]\n\n[^1]: A note.\n";
  f["templates/page.html"] =
      "S={{ .Summary }}|T={{ .Truncated }}|W={{ .WordCount }}|R={{ .ReadingTime }}|"
      "{{ .TableOfContents }}";
  TempSite s(f);
  site::Report r = s.Build();
  ASSERT_TRUE(r.ok()) << Errors(r);
  EXPECT_EQ(s.Out("divider/index.html"), "S=<p>Intro <em>text</em>.</p>\n|T=true|W=3|R=1|");
  std::string words = s.Out("words/index.html");
  // The automatic summary stops at 70 words. The heading counts as the first, so w0 to w68 supply
  // the other 69.
  EXPECT_THAT(words, HasSubstr("S=<p>Top w0 w1"));
  // The count of 85 is Top, the 80 generated words, the three pieces of "Sub & more", and end.
  EXPECT_THAT(words, HasSubstr("w68</p>|T=true|W=85|R=1|"));
  EXPECT_THAT(words, HasSubstr("<a href=\"#top\">Top</a>"));
  EXPECT_THAT(words, HasSubstr("<a href=\"#sub-more\">Sub &amp; more</a>"));
  // Footnote numbers and notes are not part of the running text.
  EXPECT_EQ(s.Out("noted/index.html"), "S=<p>One two.</p>|T=false|W=2|R=1|");
  EXPECT_THAT(s.Out("given/index.html"),
              HasSubstr("S=<p>Given &lt;b&gt;here&lt;/b&gt;</p>|T=true"));
}

TEST(Pages, AliasesPageFoldersStaticAndData) {
  Files f = Basic();
  // An alias that ends in a slash gives old/post/index.html, and one with a file name gives
  // exactly that file. Both are small pages that send the reader to /post/.
  f["content/post.md"] = "---\ntitle: P\naliases: [/old/post/, /old.html]\n---\n";
  f["content/trip/index.md"] = "---\ntitle: Trip\n---\n![x](photo.jpg)\n";
  // Files beside an index.md go into that page's output folder with their subfolders kept. A file
  // that belongs to no page folder, such as loose.txt, is copied to the same relative place.
  f["content/trip/photo.jpg"] = "JPEG";
  f["content/trip/raw/notes.txt"] = "notes";
  f["content/loose.txt"] = "loose";
  f["static/css/a.css"] = "body{}";
  // The path below data/ becomes the chain of keys, without the extension: authors/jane.yaml is
  // read as .Site.Data.authors.jane.
  f["data/authors/jane.yaml"] = "name: Jane\n";
  f["data/site.json"] = "{\"n\": 3}";
  f["templates/page.html"] = "{{ .Site.Data.authors.jane.name }} {{ .Site.Data.site.n }}";
  TempSite s(f);
  site::Report r = s.Build();
  ASSERT_TRUE(r.ok()) << Errors(r);
  EXPECT_THAT(s.Out("old/post/index.html"), HasSubstr("url=/post/"));
  EXPECT_THAT(s.Out("old.html"), HasSubstr("<link rel=\"canonical\" href=\"/post/\">"));
  EXPECT_EQ(s.Out("trip/photo.jpg"), "JPEG");
  EXPECT_EQ(s.Out("trip/raw/notes.txt"), "notes");
  EXPECT_EQ(s.Out("loose.txt"), "loose");
  EXPECT_EQ(s.Out("css/a.css"), "body{}");
  EXPECT_EQ(s.Out("post/index.html"), "Jane 3");
}

TEST(Layouts, FrontMatterLayoutSectionFolderRootThenTheme) {
  Files f = Basic();
  f["site.toml"] += "theme = \"plain\"\n";
  // This template defines no "main" block, so its text comes out without the base layout and its
  // title element. That makes it easy to see which template was used.
  f["templates/blog/page.html"] = "blog page {{ partial \"p.html\" . }}";
  f["templates/special.html"] = "special";
  f["themes/plain/templates/term.html"] = "theme term";
  f["themes/plain/templates/partials/p.html"] = "theme partial";
  f["themes/plain/templates/partials/q.html"] = "theme q";
  // The name p.html exists in both the site and the theme, and the site's copy must win. It then
  // calls q.html, which only the theme has, so the search has to go on to the theme for each
  // partial.
  f["templates/partials/p.html"] = "site partial {{ partial \"q.html\" . }}";
  // The site's own term template would win over the theme's, so it has to go before the theme's
  // can be used.
  f.erase("templates/term.html");
  f["content/blog/a.md"] = "---\ntags: [x]\n---\n";
  f["content/blog/b.md"] = "---\nlayout: special\n---\n";
  // An empty file is still a page, and takes its title from the file name.
  f["content/c.md"] = "";
  TempSite s(f);
  site::Report r = s.Build();
  ASSERT_TRUE(r.ok()) << Errors(r);
  EXPECT_EQ(s.Out("blog/a/index.html"), "blog page site partial theme q");
  EXPECT_EQ(s.Out("blog/b/index.html"), "special");
  EXPECT_EQ(s.Out("c/index.html"), "<title>c</title>[page c]");
  EXPECT_EQ(s.Out("tags/x/index.html"), "theme term");
}

TEST(Pages, DraftsAndFutureNeedTheirOptions) {
  Files f = Basic();
  f["content/draft.md"] = "---\ndraft: true\n---\n";
  f["content/future.md"] = "---\ndate: 2999-01-01\n---\n";
  f["content/now.md"] = "---\ndate: 2000-01-01\n---\n";
  TempSite s(f);
  ASSERT_TRUE(s.Build().ok());
  EXPECT_TRUE(s.Has("now/index.html"));
  EXPECT_FALSE(s.Has("draft/index.html"));
  EXPECT_FALSE(s.Has("future/index.html"));
  site::Options o;
  // Both options are off by default, as the first build shows, and one build with both on brings
  // in both pages.
  o.drafts = o.future = true;
  ASSERT_TRUE(s.Build(o).ok());
  EXPECT_TRUE(s.Has("draft/index.html"));
  EXPECT_TRUE(s.Has("future/index.html"));
  // And back: what the earlier build wrote and this one does not is removed.
  ASSERT_TRUE(s.Build().ok());
  EXPECT_FALSE(s.Has("draft/index.html"));
  // The folder itself must go too, not just the index.html inside it.
  EXPECT_FALSE(s.Has("draft"));
}

TEST(Writing, UnchangedFilesAreKeptStaleOnesRemovedForeignOnesLeft) {
  Files f = Basic();
  f["content/a.md"] = "a";
  f["content/b.md"] = "b";
  TempSite s(f);
  site::Report first = s.Build();
  ASSERT_TRUE(first.ok()) << Errors(first);
  EXPECT_EQ(first.written, first.files);
  // This file was not written by any build, so no later build may remove it.
  s.Write("public/mine.txt", "keep me");
  struct stat before {};
  ASSERT_EQ(stat((s.out() / "a/index.html").c_str(), &before), 0);
  site::Report again = s.Build();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.written, 0u);
  struct stat after {};
  ASSERT_EQ(stat((s.out() / "a/index.html").c_str(), &after), 0);
  // The modification time shows a rewrite in place, and the inode a replacement by a new file
  // under the same name. Both must stay as they were for the page to count as untouched.
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_ino, after.st_ino);

  s.Remove("content/b.md");
  site::Report third = s.Build();
  ASSERT_TRUE(third.ok());
  // Only b/index.html counts as removed. Its emptied folder goes as well but is not counted.
  EXPECT_EQ(third.removed, 1u);
  EXPECT_FALSE(s.Has("b"));
  EXPECT_EQ(s.Out("mine.txt"), "keep me");
  // The manifest has to drop the file too, as it records what the builds have written.
  EXPECT_THAT(s.Out(".folio-manifest"), Not(HasSubstr("b/index.html")));
}

TEST(Safety, ContentValuesCannotWriteOutsideTheDestination) {
  struct Case {
    const char* front;
    // An empty want marks a value that is cleaned up rather than refused, so that the build
    // succeeds.
    const char* want;
  } cases[] = {
      {"url: ../../escape/", "content/p.md: url \"../../escape/\" leads out of the site"},
      {"slug: ../../x", ""},  // a slug loses its slashes: stays inside
      {"aliases: [/a/../../../etc/x]", "content/p.md: alias \"/a/../../../etc/x\" leads out"},
      {"url: \"file:///etc/passwd\"", "is not a path of the site"},
  };
  for (const Case& c : cases) {
    Files f = Basic();
    f["content/p.md"] = std::string("---\n") + c.front + "\n---\n";
    TempSite s(f);
    site::Report r = s.Build();
    if (*c.want) {
      ASSERT_EQ(r.errors.size(), 1u) << c.front << Errors(r);
      EXPECT_THAT(r.errors[0], HasSubstr(c.want));
    } else {
      EXPECT_TRUE(r.ok()) << Errors(r);
    }
    // From public/, the path ../../escape/ goes up to the site's root and then to its parent, so
    // that is where a stray file would appear.
    EXPECT_FALSE(fs::exists(s.root().parent_path() / "escape"));
  }
}

TEST(Safety, SymlinksOutOfTheSiteAndDestinationsOverTheSourceAreRefused) {
  Files f = Basic();
  f["content/a.md"] = "a";
  TempSite s(f);
  // The link's target sits in a second temporary site, so it is a real, readable file that lies
  // outside the first site's root.
  TempSite outside(Files{{"secret.txt", "secret"}});
  fs::create_directories(s.root() / "static");
  fs::create_symlink(outside.root() / "secret.txt", s.root() / "static/secret.txt");
  site::Report r = s.Build();
  ASSERT_EQ(r.errors.size(), 1u) << Errors(r);
  EXPECT_THAT(r.errors[0], HasSubstr("static/secret.txt: refused: the symbolic link leads out"));
  EXPECT_FALSE(s.Has("secret.txt"));

  site::Options o;
  // The site's root and its parent both hold the source folder, so both give the same refusal.
  // Builds get a copy of the options, which lets one object be reused with only the destination
  // changed.
  o.destination = s.root().string();
  EXPECT_THAT(Errors(s.Build(o)), HasSubstr("is or contains the source folder: refused"));
  o.destination = s.root().parent_path().string();
  EXPECT_THAT(Errors(s.Build(o)), HasSubstr("is or contains the source folder: refused"));
  // Whatever lies under static/ is itself input that gets copied to the output, so a destination
  // there has its own refusal.
  o.destination = (s.root() / "static" / "out").string();
  EXPECT_THAT(Errors(s.Build(o)), HasSubstr("lies inside static/"));
}

TEST(Errors, AFailingPageIsNamedNotWrittenAndTheRestIsBuilt) {
  Files f = Basic();
  f["content/ok.md"] = "fine";
  f["content/nopartial.md"] = "---\nlayout: usespartial\n---\n";
  f["content/badref.md"] = "---\nlayout: usesref\n---\n";
  f["content/exec.md"] = "---\nlayout: fails\n---\n";
  f["content/target.md"] = "t";
  f["templates/usespartial.html"] = "{{ partial \"missing.html\" . }}";
  // The first two references resolve, one of them without the .md ending, so only the third fails.
  // The page has produced text by then, and none of it may reach the output file.
  f["templates/usesref.html"] =
      "{{ ref . \"target.md\" }} {{ relref . \"/target\" }} {{ relref . \"nowhere.md\" }}";
  // The fault is on the second line so that the test can tell that the error carries the
  // template's line number.
  f["templates/fails.html"] = "line one\n{{ .Title.Nope }}";
  TempSite s(f);
  // The file has to exist before the first build to show that a failed page does not overwrite or
  // delete what was there.
  s.Write("public/badref/index.html", "from before");
  site::Report r = s.Build();
  ASSERT_EQ(r.errors.size(), 3u) << Errors(r);
  std::string all = Errors(r);
  EXPECT_THAT(all, HasSubstr("content/nopartial.md (nopartial/index.html): "));
  EXPECT_THAT(all, HasSubstr("partials/missing.html"));
  EXPECT_THAT(all, HasSubstr("content/badref.md (badref/index.html): "));
  EXPECT_THAT(all, HasSubstr("ref \"nowhere.md\" from content/badref.md: no such page"));
  EXPECT_THAT(all,
              HasSubstr("content/exec.md (exec/index.html): template: templates/fails.html:2:"));
  EXPECT_TRUE(s.Has("ok/index.html"));
  EXPECT_FALSE(s.Has("nopartial/index.html"));
  EXPECT_EQ(s.Out("badref/index.html"), "from before") << "a failed page leaves the old file";
}

TEST(Refs, ResolveContentPathsToURLs) {
  Files f = Basic();
  // The base address has a path of its own. It must appear in absolute and relative links alike,
  // but not in the output path, which stays blog/a/index.html.
  f["site.toml"] = "baseURL = \"https://example.org/docs/\"\n";
  f["content/blog/a.md"] = "---\nlayout: refs\n---\n";
  f["content/blog/_index.md"] = "b";
  f["content/blog/b.md"] = "b";
  // The news section has no _index.md, yet a reference to /news must still find the section's
  // page.
  f["content/news/n.md"] = "n";
  f["content/about.md"] = "b";
  f["templates/refs.html"] =
      "{{ ref . \"b.md\" }} {{ relref . \"b.md#part\" }} {{ relref . \"/about.md\" }} "
      "{{ relref . \"content/blog/_index.md\" }} {{ relref . \"/news\" }} {{ .Permalink }} "
      "{{ .RelPermalink }}";
  TempSite s(f);
  site::Report r = s.Build();
  ASSERT_TRUE(r.ok()) << Errors(r);
  EXPECT_EQ(
      s.Out("blog/a/index.html"),
      "https://example.org/docs/blog/b/ /docs/blog/b/#part /docs/about/ /docs/blog/ /docs/news/ "
      "https://example.org/docs/blog/a/ /docs/blog/a/");
}

// A site large enough that threads interleave: the bytes must not depend on -j.
TEST(Parallel, OutputIsByteIdenticalAtOneAndEightThreads) {
  Files f = Basic();
  f["site.toml"] += "paginate = 7\n";
  f["templates/page.html"] =
      "{{ .Title }} {{ with .PrevInSection }}{{ .Title }}{{ end }} {{ range .Terms.tags }}{{ "
      ".Title }}{{ end }}{{ .Content }}";
  // Dates repeat every 9 pages and titles every 37, so both agree only for pages 333 apart. With
  // 300 pages no two share both, and date and title alone settle every list order. A day from 1 to
  // 9 also keeps the leading zero in the date valid.
  for (int i = 0; i < 300; ++i) {
    std::string n = std::to_string(i);
    f["content/s" + std::to_string(i % 5) + "/p" + n + ".md"] =
        "---\ntitle: P" + std::to_string(i % 37) + "\ndate: 2024-01-0" + std::to_string(1 + i % 9) +
        "\ntags: [t" + std::to_string(i % 11) + "]\n---\n# H " + n + "\n\ntext *" + n + "*\n";
  }
  TempSite a(f), b(f);
  site::Options one, eight;
  one.jobs = 1;
  eight.jobs = 8;
  // The tree handed out lives on past the build, and is freed whole when let go.
  std::shared_ptr<void> kept;
  // Only the build with eight threads hands out its tree. It is moved into kept, which outlives
  // the call to Build.
  eight.keep = [&](std::shared_ptr<void> tree) { kept = std::move(tree); };
  ASSERT_TRUE(a.Build(one).ok());
  ASSERT_TRUE(b.Build(eight).ok());
  EXPECT_TRUE(kept);
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(a.out())) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), a.out()).string();
    if (rel == ".folio-cache") continue;  // the record of the build names its own destination
    // A file that the second build lacks reads as "<missing>" and so differs. The manifest is
    // compared as well, because only the cache is passed over.
    EXPECT_EQ(a.Out(rel), b.Out(rel)) << rel;
    ++files;
  }
  // The 300 pages alone do not satisfy this: list pages must have been written and compared too.
  EXPECT_GT(files, 300u);
}

TEST(Feeds, FeedsAndSitemapAreWellFormedXML) {
  // The shell's status is not zero when the program cannot be found.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  Files f = Basic();
  // The site title and a page title both contain & and <, so a feed that forgot to escape either
  // would not parse.
  f["site.toml"] = "title = \"Q&A <site>\"\nbaseURL = \"https://example.org/\"\n";
  f["content/blog/a.md"] =
      "---\ntitle: \"Tom & Jerry <3\"\ndate: 2024-01-01\ntags: [x]\n---\nSome <b>html</b> & text\n";
  // A page without a date must not break the feeds or the sitemap either.
  f["content/blog/b.md"] = "---\ntitle: B\n---\n";
  TempSite s(f);
  site::Report r = s.Build();
  ASSERT_TRUE(r.ok()) << Errors(r);
  // This takes one feed of each kind, for the home page, a section and a term, plus the sitemap.
  for (const char* p : {"index.xml", "blog/index.xml", "tags/x/index.xml", "sitemap.xml"}) {
    ASSERT_TRUE(s.Has(p)) << p;
    std::string cmd = "xmllint --noout '" + (s.out() / p).string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << p << "\n" << s.Out(p);
  }
  EXPECT_THAT(s.Out("index.xml"), HasSubstr("<title>Tom &amp; Jerry &lt;3</title>"));
  EXPECT_THAT(s.Out("sitemap.xml"),
              HasSubstr("<loc>https://example.org/blog/a/</loc><lastmod>2024-01-01</lastmod>"));
  // A template of the same name wins over the built-in one.
  s.Write("templates/sitemap.xml", "mine");
  ASSERT_TRUE(s.Build().ok());
  EXPECT_EQ(s.Out("sitemap.xml"), "mine");
}

}  // namespace
}  // namespace folio::sitetest

namespace folio::sitetest {
namespace {

TEST(Errors, HostileOrHugeContentFailsOnlyItsPage) {
  Files f = Basic();
  // The header row and the separator row must have the same number of cells to form a table. The
  // loop adds one cell to each, which makes 2000 columns.
  std::string row = "|", sep = "|";
  for (int i = 0; i < 2000; ++i) row += " a |", sep += "---|";
  f["content/table.md"] = row + "\n" + sep + "\n" + row + "\n";
  f["content/ok.md"] = "fine";
  TempSite s(f);
  // 32 << 20 is 33554432, and one more byte gives the 33554433 quoted in the expected error.
  s.Write("content/huge.md", std::string((size_t{32} << 20) + 1, 'x'));
  site::Report r = s.Build();
  std::string all;
  for (const auto& e : r.errors) all += e + "\n";
  EXPECT_EQ(r.errors.size(), 2u) << all;
  EXPECT_THAT(all, ::testing::HasSubstr("content/huge.md: the file has 33554433 bytes"));
  EXPECT_THAT(all, ::testing::HasSubstr("content/table.md: the content could not be rendered"));
  EXPECT_TRUE(s.Has("ok/index.html"));
  EXPECT_FALSE(s.Has("table/index.html"));
}

}  // namespace
}  // namespace folio::sitetest

namespace folio::sitetest {
namespace {

// Runs the build with `dir` first on the search path, putting the old path back afterwards.
class PathFirst {
 public:
  // PATH must be set, because a string cannot be made from a null pointer. With only, the given
  // folder is the whole search path and programs elsewhere can no longer be found by name.
  explicit PathFirst(const std::string& dir, bool only = false) : old_(std::getenv("PATH")) {
    std::string p = only ? dir : dir + ":" + old_;
    // This changes the environment of the whole process, so the object must outlive the build and
    // no other thread may be using the environment at this moment.
    setenv("PATH", p.c_str(), 1);
  }
  ~PathFirst() { setenv("PATH", old_.c_str(), 1); }

 private:
  // This is a copy and not the pointer from getenv, because setenv may overwrite or free the text
  // behind that pointer.
  std::string old_;
};

TEST(Highlighting, OneHelperProcessPerWorkerForAllBlocks) {
  if (std::system("python3 -c 'import pygments' 2>/dev/null") != 0) GTEST_SKIP() << "no Pygments";
  Files f = Basic();
  f["site.toml"] += "highlightCode = true\n";
  f["templates/page.html"] = "{{ .Content }}";
  for (int i = 0; i < 30; ++i) {
    // Two blocks on each of 30 pages make 60. The second names a language that the highlighter
    // does not know, so it must come out as plain escaped code.
    f["content/p" + std::to_string(i) + ".md"] =
        "```cpp\nint x = a < b;\n```\n\n```nosuchlang\nkeep <me>\n```\n";
  }
  TempSite s(f);
  // A python3 that records each start, then runs the real one.
  std::string real;
  {
    // The real interpreter is looked up before PATH changes. Otherwise the script below would find
    // itself and start itself again and again.
    FILE* w = popen("command -v python3", "r");
    char buf[4096] = {};
    if (w && fgets(buf, sizeof buf, w)) real = buf;
    if (w) pclose(w);
    while (!real.empty() && real.back() == '\n') real.pop_back();
  }
  ASSERT_FALSE(real.empty());
  // The exec puts the interpreter in place of the shell, so it keeps the same input and output
  // pipes, and each start adds exactly one line to the file.
  s.Write("bin/python3", "#!/bin/sh\necho started >> " + (s.root() / "starts").string() +
                             "\nexec " + real + " \"$@\"\n");
  // Write creates an ordinary file, which cannot be started by name until it is made executable.
  fs::permissions(s.root() / "bin/python3", fs::perms::owner_all);
  site::Options o;
  o.jobs = 3;
  {
    // The inner block restores PATH as soon as the build is done.
    PathFirst path((s.root() / "bin").string());
    site::Report r = s.Build(o);
    ASSERT_TRUE(r.ok()) << Errors(r);
  }
  std::string html = s.Out("p7/index.html");
  EXPECT_THAT(html, HasSubstr("<div class=\"highlight\""));
  EXPECT_THAT(html, HasSubstr("&lt;"));
  EXPECT_THAT(html,
              HasSubstr("<pre><code class=\"language-nosuchlang\">keep &lt;me&gt;\n</code></pre>"));
  std::ifstream starts(s.root() / "starts");
  int n = 0;
  for (std::string line; std::getline(starts, line);) ++n;
  // At least one start shows that the script was really used. The upper limit is the three jobs,
  // where one process for each block would give 60.
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 3) << "one process a worker, not one a block";
}

TEST(Highlighting, WithoutPythonCodeStaysEscapedWithAWarning) {
  Files f = Basic();
  f["site.toml"] += "highlightCode = true\n";
  f["templates/page.html"] = "{{ .Content }}";
  f["content/p.md"] = "```cpp\nint x = a < b;\n```\n";
  TempSite s(f);
  fs::create_directories(s.root() / "empty");
  site::Report r;
  {
    // An empty folder as the whole search path makes python3 impossible to find, even on a machine
    // that has it.
    PathFirst path((s.root() / "empty").string(), true);
    r = s.Build();
  }
  ASSERT_TRUE(r.ok()) << Errors(r);
  EXPECT_EQ(s.Out("p/index.html"),
            "<pre><code class=\"language-cpp\">int x = a &lt; b;\n</code></pre>\n");
  // Missing highlighting counts as a warning and not an error, so the report stays ok and the page
  // is written.
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_THAT(r.warnings[0], HasSubstr("highlighting is off"));
}

}  // namespace
}  // namespace folio::sitetest
