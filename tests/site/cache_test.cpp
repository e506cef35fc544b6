/*
 * Checks that builds which reuse earlier work give the same site as a build from nothing.
 * CacheTest keeps one site and one in-memory cache through a test: a source is edited, the cache
 * is told its path, the site is built, and the report and the cache's list of changed outputs show
 * how much was done. A build without the cache then serves as the reference for the whole output
 * tree. The BuildRecord tests use no cache and check when a build is skipped, which reason is
 * given for building again and how the clock enters into it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "site/incremental.h"
#include "tests/site/fixture.h"

namespace folio::sitetest {
namespace {

namespace fs = std::filesystem;

// Maps the path of a file below root to its bytes, so two destinations can be compared. The dot
// test looks at the start of the relative path: a hidden file or folder at the top is left out,
// while blog/.x would stay in.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (!e.is_regular_file() || rel.starts_with(".")) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out[rel] = ss.str();
  }
  return out;
}

std::string Errors(const site::Report& r) {
  std::string s;
  for (const auto& e : r.errors) s += e + "\n";
  return s;
}

bool Updated(const site::Report& r) {
  return !r.stages.empty() && r.stages.front().first == "update";
}

// Two sections, pages whose lists show their summaries, tags, neighbours that show one another's
// free fields, a partial on every page and a term page.
Files Blog() {
  // With paginate = 2 the five posts need three list pages. Neighbours read one another's title
  // and color, section lists read summaries and term pages read word counts, so an edit to one
  // field reaches a known set of outputs.
  Files f = {
      {"site.toml", "title = \"T\"\nbaseURL = \"https://example.org/\"\npaginate = 2\n"},
      {"templates/partials/nav.html",
       "<nav>{{ range .Site.Sections }}{{ .Title }};{{ end }}</nav>"},
      {"templates/base.html",
       "<title>{{ .Title }}</title>{{ partial \"nav.html\" . }}{{ block \"main\" . }}{{ end }}"},
      {"templates/page.html",
       "{{ define \"main\" }}[{{ .Title }}]{{ .Content }}"
       "{{ with .PrevInSection }}prev:{{ .Title }}/{{ .Params.color }}{{ end }}"
       "{{ with .NextInSection }}next:{{ .Title }}/{{ .Params.color }}{{ end }}{{ end }}"},
      {"templates/section.html",
       "{{ define \"main\" }}{{ .Content }}{{ range .Paginator.Pages }}({{ .Title }}: "
       "{{ .Summary }}){{ end }}{{ end }}"},
      {"templates/index.html",
       "{{ define \"main\" }}{{ range .Paginator.Pages }}({{ .Title }}){{ end }}{{ end }}"},
      {"templates/term.html",
       "{{ define \"main\" }}term {{ range .Pages }}<{{ .Title }} {{ .WordCount }}>{{ end }}"
       "{{ end }}"},
      {"templates/terms.html",
       "{{ define \"main\" }}{{ range .Pages }}{{ .Title }}{{ end }}{{ end }}"},
      {"static/style.css", "body {}\n"},
      {"content/blog/_index.md", "---\ntitle: Blog\n---\nAll posts.\n"},
  };
  // The dates are a day apart, which fixes the order of neighbours. P1, P3 and P5 get the tag t1,
  // P2 and P4 the tag t0.
  for (int i = 1; i <= 5; ++i) {
    std::string n = std::to_string(i);
    f["content/blog/p" + n + ".md"] = "---\ntitle: P" + n + "\ndate: 2024-01-0" + n + "\ntags: [t" +
                                      std::to_string(i % 2) + "]\ncolor: c" + n +
                                      "\n---\nText of " + n + ".\n";
  }
  f["content/notes/n.md"] = "---\ntitle: N\n---\nA note.\n";
  return f;
}

class CacheTest : public ::testing::Test {
 protected:
  CacheTest() : site_(Blog()) {}

  // The cache has to hear of the changed paths before Build runs. An empty list is for the first
  // build, when the cache holds nothing yet.
  site::Report Rebuild(const std::vector<std::string>& changed) {
    if (!changed.empty()) cache_.SourcesChanged(changed);
    site::Options o;
    o.cache = &cache_;
    o.jobs = 2;
    return site_.Build(o);
  }
  // Builds the current sources without the cache into a folder of their own and compares both
  // ways, so missing, differing and stale outputs are all caught. A failed assertion leaves this
  // helper only, and the calling test goes on.
  void ExpectSameAsACleanBuild(const std::string& after) {
    fs::path clean = site_.root() / "clean";
    fs::remove_all(clean);
    site::Options o;
    o.destination = clean.string();
    site::Report r = site_.Build(o);
    ASSERT_TRUE(r.ok()) << after << ": " << Errors(r);
    auto kept = Tree(site_.out()), built = Tree(clean);
    for (const auto& [path, bytes] : built) {
      // Stops before kept[path], which would insert an empty entry for a path that is not there.
      ASSERT_TRUE(kept.count(path)) << after << ": " << path << " is missing";
      EXPECT_EQ(kept[path], bytes) << after << ": " << path;
    }
    for (const auto& [path, bytes] : kept) {
      EXPECT_TRUE(built.count(path)) << after << ": " << path << " is stale";
    }
  }
  bool Changed(const std::string& path) const {
    const auto& c = cache_.changed();
    return std::find(c.begin(), c.end(), path) != c.end();
  }
  // Replaces the first occurrence alone. Text that is not found is a failure, since an unedited
  // source would leave the step testing nothing.
  void Replace(const std::string& file, const std::string& from, const std::string& to) {
    std::ifstream in(site_.root() / file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string t = ss.str();
    size_t at = t.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << file;
    site_.Write(file, t.replace(at, from.size(), to));
  }

  TempSite site_;
  site::BuildCache cache_;
};

TEST_F(CacheTest, EditsThatMoveNoPageRenderOnlyTheOutputsThatReadWhatChanged) {
  ASSERT_TRUE(Rebuild({}).ok());
  struct Step {
    const char* what;
    std::function<void()> edit;
    std::vector<std::string> changed;
    // These are samples, not full lists; an output named in neither is covered by the comparison
    // with a clean build.
    std::vector<std::string> rewritten, kept;  // outputs written again, outputs left alone
  };
  // The steps build on one another's edits. P4 has the tag t0, so its longer text changes the word
  // count on that term page and not on the one for t1. P3's own page stays as it is when its color
  // changes, because the page template prints the neighbours' color and not its own. The swap file
  // does not exist when its path is reported, and that must cause neither an error nor a whole
  // build.
  const std::vector<Step> steps = {
      {"a page's text, shown on its section's list and its term page",
       [&] { Replace("content/blog/p4.md", "Text of 4.", "Text of four, longer now."); },
       {"content/blog/p4.md"},
       {"blog/p4/index.html", "blog/index.html", "tags/t0/index.html", "blog/index.xml"},
       {"blog/p3/index.html", "blog/p5/index.html", "notes/n/index.html", "tags/t1/index.html"}},
      {"a free field that the neighbours show",
       [&] { Replace("content/blog/p3.md", "color: c3", "color: teal"); },
       {"content/blog/p3.md"},
       {"blog/p2/index.html", "blog/p4/index.html"},
       {"blog/p1/index.html", "blog/p5/index.html", "blog/p3/index.html"}},
      {"the section's own text",
       [&] { Replace("content/blog/_index.md", "All", "Every"); },
       {"content/blog/_index.md"},
       {"blog/index.html"},
       {"blog/p1/index.html", "index.html"}},
      {"a partial every page has",
       [&] { Replace("templates/partials/nav.html", "<nav>", "<nav class=\"x\">"); },
       {"templates/partials/nav.html"},
       {"blog/p1/index.html", "index.html", "tags/t0/index.html"},
       {"index.xml", "sitemap.xml"}},
      {"the term template",
       [&] { Replace("templates/term.html", "term ", "tag "); },
       {"templates/term.html"},
       {"tags/t0/index.html", "tags/t1/index.html"},
       {"tags/index.html", "blog/p1/index.html"}},
      {"a static file",
       [&] { site_.Write("static/style.css", "body { color: red }\n"); },
       {"static/style.css"},
       {"style.css"},
       {"index.html"}},
      {"a temporary file that came and went", [] {}, {"content/blog/.p1.md.swp"}, {}, {}},
  };
  for (const Step& s : steps) {
    s.edit();
    site::Report r = Rebuild(s.changed);
    ASSERT_TRUE(r.ok()) << s.what << ": " << Errors(r);
    // The comparison with a clean build would pass after a whole build too, so the way taken is
    // checked apart.
    EXPECT_TRUE(Updated(r)) << s.what << ": the whole site was built again";
    for (const std::string& p : s.rewritten) EXPECT_TRUE(Changed(p)) << s.what << ": " << p;
    for (const std::string& p : s.kept) EXPECT_FALSE(Changed(p)) << s.what << ": " << p;
    ExpectSameAsACleanBuild(s.what);
  }
}

TEST_F(CacheTest, EditsThatMoveAPageOrAddAFileBuildTheWholeSite) {
  ASSERT_TRUE(Rebuild({}).ok());
  struct Step {
    const char* what;
    std::function<void()> edit;
    std::vector<std::string> changed;
  };
  // Edits add up from step to step. P1's new date moves it from the oldest post to the newest, and
  // P5 leaves t1, joins t0 and starts a new term. When the notes template arrives, N is already a
  // draft and M is the section's one page. No template here reads the data file, yet adding it
  // still leads to a whole build.
  const std::vector<Step> steps = {
      {"a title",
       [&] { Replace("content/blog/p2.md", "title: P2", "title: Second"); },
       {"content/blog/p2.md"}},
      {"a date that reorders the neighbours",
       [&] { Replace("content/blog/p1.md", "date: 2024-01-01", "date: 2024-02-01"); },
       {"content/blog/p1.md"}},
      {"a tag",
       [&] { Replace("content/blog/p5.md", "tags: [t1]", "tags: [t0, fresh]"); },
       {"content/blog/p5.md"}},
      {"a draft",
       [&] { Replace("content/notes/n.md", "title: N", "title: N\ndraft: true"); },
       {"content/notes/n.md"}},
      {"a new page",
       [&] { site_.Write("content/notes/m.md", "---\ntitle: M\n---\nNew.\n"); },
       {"content/notes/m.md"}},
      {"a page removed", [&] { site_.Remove("content/blog/p3.md"); }, {"content/blog/p3.md"}},
      {"a new template",
       [&] { site_.Write("templates/notes/page.html", "note {{ .Title }}"); },
       {"templates/notes/page.html"}},
      {"the configuration",
       [&] { Replace("site.toml", "title = \"T\"", "title = \"U\""); },
       {"site.toml"}},
      {"a data file", [&] { site_.Write("data/x.yaml", "a: 1\n"); }, {"data/x.yaml"}},
  };
  for (const Step& s : steps) {
    s.edit();
    site::Report r = Rebuild(s.changed);
    ASSERT_TRUE(r.ok()) << s.what << ": " << Errors(r);
    EXPECT_FALSE(Updated(r)) << s.what;
    // Here this also catches leftovers, such as the output of the removed P3 or of N once it is a
    // draft.
    ExpectSameAsACleanBuild(s.what);
  }
  // A template that no longer parses fails as the whole build would, and the fix comes back.
  Replace("templates/page.html", "[{{ .Title }}]", "[{{ .Title ]");
  // The failed build must leave the cache usable: the next call names the same template alone and
  // has to give a complete site.
  site::Report r = Rebuild({"templates/page.html"});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(Errors(r).find("templates/page.html:1:"), std::string::npos) << Errors(r);
  Replace("templates/page.html", "[{{ .Title ]", "[{{ .Title }}]");
  r = Rebuild({"templates/page.html"});
  ASSERT_TRUE(r.ok()) << Errors(r);
  ExpectSameAsACleanBuild("the template fixed");
}

// A template edit renders again only the outputs that ran a template it changed: a partial
// through "partial", a layout's blocks through its entry.
TEST_F(CacheTest, ATemplateEditRendersOnlyTheOutputsThatRanWhatChanged) {
  // The page template calls note.html just for the notes section, which has one page, and nothing
  // calls unused.html yet. Both exist before the first build, so later edits change known
  // templates and add none.
  site_.Write("templates/partials/note.html", "<aside>{{ .Title }}</aside>");
  site_.Write("templates/partials/unused.html", "<i>u</i>");
  Replace("templates/page.html", "[{{ .Title }}]",
          "[{{ .Title }}]{{ if eq .Section \"notes\" }}{{ partial \"note.html\" . }}{{ end }}");
  ASSERT_TRUE(Rebuild({}).ok());
  const std::string note = "notes/n/index.html", post = "blog/p1/index.html";
  struct Step {
    const char* what;
    std::function<void()> edit;
    std::string changed;
    size_t rendered;
    std::vector<std::string> rewritten;
  };
  const std::vector<Step> steps = {
      {"a partial one page runs",
       [&] { Replace("templates/partials/note.html", "<aside>", "<aside class=\"n\">"); },
       "templates/partials/note.html",
       1,
       {note}},
      {"a partial no page runs",
       [&] { Replace("templates/partials/unused.html", "u", "v"); },
       "templates/partials/unused.html",
       0,
       {}},
      {"that partial now called from the first",
       [&] {
         // From here note.html calls unused.html, and rendering N's page has to renew the record
         // of what it ran. The next step depends on that: an edit of unused.html that rendered 0
         // outputs before must now render 1.
         Replace("templates/partials/note.html", "</aside>",
                 "{{ partial \"unused.html\" . }}</aside>");
       },
       "templates/partials/note.html",
       1,
       {note}},
      {"the partial it calls",
       [&] { Replace("templates/partials/unused.html", "v", "w"); },
       "templates/partials/unused.html",
       1,
       {note}},
      // The six regular pages, and not the lists, feeds, terms or sitemap.
      {"the block a layout fills",
       [&] { Replace("templates/page.html", "prev:", "previous:"); },
       "templates/page.html",
       6,
       {post, "blog/p2/index.html"}},
      {"a partial that does not parse",
       [&] { site_.Write("templates/partials/unused.html", "{{ if }}"); },
       "templates/partials/unused.html",
       0,
       {}},
      {"the partial fixed",
       [&] { site_.Write("templates/partials/unused.html", "<b>x</b>"); },
       "templates/partials/unused.html",
       1,
       {note}},
  };
  for (const Step& s : steps) {
    s.edit();
    site::Report r = Rebuild({s.changed});
    if (std::string(s.what) == "a partial that does not parse") {
      ASSERT_FALSE(r.ok()) << s.what;
      // Column 7 is the first closing brace, found where a condition was expected. A clean build
      // would fail on this template too, so the step ends before the comparison.
      EXPECT_NE(Errors(r).find("partials/unused.html:1:7"), std::string::npos) << Errors(r);
      continue;
    }
    ASSERT_TRUE(r.ok()) << s.what << ": " << Errors(r);
    // After a failed build the repair may take either way, so neither the stage nor the count is
    // checked for it; the outputs still are.
    if (std::string(s.what) != "the partial fixed") {
      EXPECT_TRUE(Updated(r)) << s.what << ": the whole site was built again";
      EXPECT_EQ(r.rendered, s.rendered) << s.what;
    }
    for (const std::string& p : s.rewritten) EXPECT_TRUE(Changed(p)) << s.what << ": " << p;
    // An empty list is strict: the build must have changed no output at all.
    if (s.rewritten.empty()) {
      EXPECT_TRUE(cache_.changed().empty()) << s.what;
    }
    ExpectSameAsACleanBuild(s.what);
  }
  // The base, the entry of every page's layout, renders every page again.
  Replace("templates/base.html", "<title>", "<title lang=\"en\">");
  site::Report r = Rebuild({"templates/base.html"});
  ASSERT_TRUE(r.ok()) << Errors(r);
  EXPECT_TRUE(Changed("index.html") && Changed("tags/t0/index.html") && Changed(post));
  EXPECT_FALSE(Changed("index.xml") || Changed("sitemap.xml"));
  ExpectSameAsACleanBuild("the base");
}

}  // namespace
}  // namespace folio::sitetest

namespace folio::sitetest {
namespace {

// A build without a cache in memory recognises, by the record it left in the destination, a
// site whose inputs and outputs have not changed since.
// Pages of a private destination are written over the old file; what a clean build makes all
// the same, a page that became shorter included, and never through a link at a page's path.
TEST_F(CacheTest, APrivateDestinationHasItsPagesWrittenInPlace) {
  site::Options o;
  o.cache = &cache_;
  o.jobs = 2;
  o.privateDestination = true;
  ASSERT_TRUE(site_.Build(o).ok());
  // lstat looks at the path itself and does not follow a link; 0 stands for a path it cannot read.
  // The same inode after a build means the old file was written over, a different one that a new
  // file took its place.
  auto inode = [&](const std::string& path) {
    struct stat st;
    return ::lstat((site_.out() / path).c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const std::string page = "blog/p1/index.html", feed = "blog/index.xml";
  ino_t pageBefore = inode(page), feedBefore = inode(feed);
  // The new text is shorter, so bytes left from the old page would show in the comparison with a
  // clean build.
  Replace("content/blog/p1.md", "Text of 1.", "1.");
  cache_.SourcesChanged({"content/blog/p1.md"});
  ASSERT_TRUE(site_.Build(o).ok());
  // Without this, an unchanged inode could just mean that the page was not written.
  ASSERT_TRUE(Changed(page) && Changed(feed));
  EXPECT_EQ(inode(page), pageBefore);
  EXPECT_NE(inode(feed), feedBefore) << "a feed may be streamed while it is replaced";
  ExpectSameAsACleanBuild("a shorter page");

  fs::path outside = site_.root() / "outside.html";
  site_.Write("outside.html", "mine");
  fs::remove(site_.out() / "blog/p2/index.html");
  // The link sits where a page belongs. Writing in place through it would overwrite outside.html,
  // so the build has to put a regular file where the link was.
  fs::create_symlink(outside, site_.out() / "blog/p2/index.html");
  site::Options again;
  again.privateDestination = true;
  again.force = true;
  ASSERT_TRUE(site_.Build(again).ok());
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
  EXPECT_FALSE(fs::is_symlink(site_.out() / "blog/p2/index.html"));
}

TEST(BuildRecord, AnUnchangedSiteIsSkippedAndAnyChangedInputBuildsAgain) {
  TempSite s(Blog());
  site::Report r = s.Build();
  ASSERT_TRUE(r.ok()) << Errors(r);
  EXPECT_FALSE(r.skipped);
  size_t pages = r.pages, files = r.files;
  r = s.Build();
  EXPECT_TRUE(r.skipped) << r.reason;
  EXPECT_EQ(r.reason, "nothing changed since the last build");
  EXPECT_EQ(r.pages, pages);
  EXPECT_EQ(r.files, files);
  EXPECT_EQ(r.written, 0u);

  struct Step {
    const char* what;
    std::function<void()> edit;
    std::string reason;
  };
  // The edits accumulate, and the build after each renews the record, so one reason at a time is
  // left to report. Sources are named by path except for templates, which share one reason. The
  // last two steps touch the destination and not the sources: outputs are checked as well.
  const std::vector<Step> steps = {
      {"a page", [&] { s.Write("content/blog/p1.md", "---\ntitle: P1\n---\nNew.\n"); },
       "content/blog/p1.md changed"},
      {"a new page", [&] { s.Write("content/notes/m.md", "---\ntitle: M\n---\n"); },
       "content/notes/m.md is new"},
      {"a page removed", [&] { s.Remove("content/notes/m.md"); }, "content/notes/m.md is gone"},
      {"a template", [&] { s.Write("templates/terms.html", "{{ define \"main\" }}x{{ end }}"); },
       "templates changed"},
      {"a static file", [&] { s.Write("static/style.css", "b {}\n"); }, "static/style.css changed"},
      {"the configuration",
       [&] { s.Write("site.toml", "title = \"U\"\nbaseURL = \"https://example.org/\"\n"); },
       "site.toml changed"},
      {"an output edited by hand", [&] { s.Write("public/blog/p2/index.html", "mine"); },
       "blog/p2/index.html in the destination was changed"},
      {"an output removed by hand", [&] { fs::remove(s.out() / "index.html"); },
       "index.html in the destination was changed"},
  };
  for (const Step& st : steps) {
    st.edit();
    r = s.Build();
    ASSERT_TRUE(r.ok()) << st.what << ": " << Errors(r);
    EXPECT_FALSE(r.skipped) << st.what;
    EXPECT_EQ(r.reason, st.reason) << st.what;
    // Shows that the build just made left an up-to-date record; without one, this step's reason
    // would come up again.
    r = s.Build();
    EXPECT_TRUE(r.skipped) << st.what << " then nothing: " << r.reason;
  }
  EXPECT_NE(s.Out("blog/p2/index.html"), "mine");
  EXPECT_TRUE(s.Has("index.html"));

  site::Options force;
  force.force = true;
  r = s.Build(force);
  EXPECT_FALSE(r.skipped);
  EXPECT_EQ(r.reason, "--force");
}

TEST(BuildRecord, OutputsThatReadTheClockAndPagesComingDueAreNeverSkipped) {
  for (const char* layout : {"{{ now.Year }}", "{{ .Site.BuildTime.Year }}"}) {
    Files f = Blog();
    // One output, the list of terms, reads the clock, and that is enough to keep the site from
    // being skipped.
    f["templates/terms.html"] = std::string("{{ define \"main\" }}") + layout + "{{ end }}";
    TempSite s(f);
    ASSERT_TRUE(s.Build().ok());
    site::Report r = s.Build();
    EXPECT_FALSE(r.skipped) << layout;
  }
  // Due a minute after the first builds: skipped then, built once the date has passed.
  Files f = Blog();
  // The builds take their time from at.now, so the test passes the minute without waiting: at
  // start + 59 the build is still skipped, and at start + 60, the page's own date, the page is
  // due.
  std::time_t start = std::time(nullptr), soon = start + 60;
  char date[32];
  // gmtime and the Z keep the date in UTC; its 20 characters and the terminator fit the buffer.
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&soon));
  f["content/notes/later.md"] = std::string("---\ntitle: Later\ndate: ") + date + "\n---\n";
  TempSite s(f);
  site::Options at;
  at.now = start;
  ASSERT_TRUE(s.Build(at).ok());
  EXPECT_FALSE(s.Has("notes/later/index.html"));
  at.now = soon - 1;
  EXPECT_TRUE(s.Build(at).skipped);
  at.now = soon;
  site::Report r = s.Build(at);
  EXPECT_FALSE(r.skipped);
  EXPECT_EQ(r.reason, "a page dated in the future has come due");
  EXPECT_TRUE(s.Has("notes/later/index.html"));
}

}  // namespace
}  // namespace folio::sitetest
