/*
 * Runs a live preview of a freshly made site, edits the site's files on disk and checks what is
 * then served. The fixture starts the preview inside the test process on a free port and removes
 * everything afterwards. A test makes its edit, calls Settle to wait for the rebuilds, and only
 * then looks at a page or the output folder. The strongest check builds the same files from
 * scratch and compares the two output trees, so work wrongly reused from an earlier rebuild shows
 * up as a difference.
 */
#include "serve/preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "config/registry.h"
#include "site/new_site.h"
#include "site/site.h"
#include "tests/serve/http_client.h"

namespace folio::serve {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// As editors save: a temporary file beside it, renamed over the old one.
void Save(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The temporary file sits in the same folder so that the rename stays within one file system and
  // replaces the old file in a single step.
  fs::path tmp = p.parent_path() / ("." + p.filename().string() + ".tmp");
  std::ofstream(tmp, std::ios::binary) << text;
  fs::rename(tmp, p);
}

// Maps each regular file's path, relative to the root, to its bytes. The dot test looks at the
// start of the relative path, so it skips dot entries directly under the root, while a name such
// as "blog/.x" would be kept.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (e.is_regular_file() && !rel.starts_with(".")) out[rel] = Read(e.path());
  }
  return out;
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "folio-preview-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    site_ = dir_ / "s";
    // The result is false on success, here and for Start below.
    ASSERT_FALSE(site::NewSite(site_.string()));
    PreviewOptions o;
    o.source = site_.string();
    // Port 0 lets the system pick a free port, so that tests can run side by side; the chosen one
    // is read back from the address below.
    o.port = 0;
    o.jobs = 2;
    o.quietMs = 30;
    preview_ = std::make_unique<Preview>(o);
    ASSERT_FALSE(preview_->Start());
    port_ = std::stoi(preview_->address().substr(preview_->address().rfind(':') + 1));
  }
  void TearDown() override {
    // The path has to be copied first, because the preview that knows it is destroyed on the next
    // line.
    std::string out = preview_->output();
    preview_.reset();
    EXPECT_FALSE(fs::exists(out)) << "the temporary folder is removed";
    fs::remove_all(dir_);
  }

  // Waits for the rebuilds a change starts, until none has come for a while.
  void Settle() {
    uint64_t seen = preview_->builds();
    // Polls up to 500 times at 10 ms, about 5 seconds, for the first rebuild.
    for (int i = 0; i < 500 && preview_->builds() == seen; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GT(preview_->builds(), seen) << "no rebuild followed the change";
    // One edit, or several saves in a row, may cause more than one rebuild. The wait ends once 250
    // ms pass with the count unchanged.
    for (;;) {
      seen = preview_->builds();
      std::this_thread::sleep_for(250ms);
      if (preview_->builds() == seen) return;
    }
  }

  testing::Reply Get(const std::string& path) { return testing::Request(port_, "GET", path); }

  // The preview's output, byte for byte, against a clean build of the same files.
  void ExpectSameAsACleanBuild(const std::string& after) {
    fs::path clean = dir_ / "clean";
    // Files left from the previous comparison would otherwise count as part of this build.
    fs::remove_all(clean);
    site::Options o;
    o.source = site_.string();
    o.destination = clean.string();
    o.settings = &config::Package();  // with the preview's base URL
    site::Report r = site::Build(o);
    ASSERT_TRUE(r.ok()) << after << ": " << r.errors[0];
    auto served = Tree(preview_->output()), built = Tree(clean);
    // This direction finds files that are missing or differ. The assertion comes before
    // served[path], which would otherwise insert an empty entry for a missing path.
    for (const auto& [path, bytes] : built) {
      ASSERT_TRUE(served.count(path)) << after << ": " << path << " is missing from the preview";
      EXPECT_EQ(served[path], bytes) << after << ": " << path;
    }
    // The opposite direction finds files that a clean build no longer makes, such as the page of a
    // deleted source.
    for (const auto& [path, bytes] : served) {
      EXPECT_TRUE(built.count(path)) << after << ": " << path << " is stale";
    }
  }

  fs::path dir_, site_;
  std::unique_ptr<Preview> preview_;
  int port_ = 0;
};

TEST_F(PreviewTest, AfterEditsTheServedSiteEqualsACleanBuild) {
  EXPECT_NE(Get("/blog/2024/01/hello-world/").body.find("This is the first post"),
            std::string::npos);
  Save(site_ / "content/blog/hello-world.md",
       Read(site_ / "content/blog/hello-world.md") + "\nA new closing line.\n");
  Settle();
  EXPECT_NE(Get("/blog/2024/01/hello-world/").body.find("A new closing line."), std::string::npos);

  Save(site_ / "content/blog/third.md",
       "---\ntitle: Third\ndate: 2024-03-01\ntags: [fresh]\n---\nThe third one.\n");
  Settle();
  // Seeing the page served first makes the 404 below evidence that the deletion took effect.
  EXPECT_EQ(Get("/blog/2024/02/second-post/").status, 200);
  fs::remove(site_ / "content/blog/second-post.md");
  Settle();
  EXPECT_EQ(Get("/blog/2024/02/second-post/").status, 404);
  EXPECT_NE(Get("/blog/2024/02/second-post/").body.find("Page not found"), std::string::npos);

  // Moves a whole folder. The pages' addresses change with the section, from
  // /blog/2024/01/hello-world/ to /notes/hello-world/, and the save into content/notes below
  // checks that edits under the new name are still noticed.
  fs::rename(site_ / "content/blog", site_ / "content/notes");
  Settle();
  EXPECT_EQ(Get("/notes/hello-world/").status, 200);
  Save(site_ / "content/notes/later.md", "---\ntitle: Later\n---\nIn the renamed folder.\n");
  Save(site_ / "templates/partials/header.html", "<header>new header</header>\n");
  Save(site_ / "static/css/style.css", "body { color: teal }\n");
  // A single wait covers the three saves above, so they may be picked up together or in several
  // rebuilds.
  Settle();
  EXPECT_NE(Get("/notes/later/").body.find("new header"), std::string::npos);

  ExpectSameAsACleanBuild("the edits");
  // The comparison alone would miss a script that both builds wrote, so the files themselves are
  // searched too.
  auto served = Tree(preview_->output());
  for (const auto& [path, bytes] : served) {
    EXPECT_EQ(bytes.find("__folio"), std::string::npos) << "reload script written into " << path;
  }
}

// Each edit reaches other pages' outputs (lists, feeds, terms, neighbours) or every page, where a
// rebuild that reuses the last one's work could keep something stale.
TEST_F(PreviewTest, EveryKindOfEditGivesWhatACleanBuildGives) {
  const fs::path hello = site_ / "content/blog/hello-world.md";
  const fs::path second = site_ / "content/blog/second-post.md";
  // Changes the first occurrence of `from`. The assertion stops an edit whose text is not found
  // from passing as a change; it leaves only this lambda, not the test.
  auto replace = [](const fs::path& p, const std::string& from, const std::string& to) {
    std::string t = Read(p);
    size_t at = t.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << p;
    Save(p, t.replace(at, from.size(), to));
  };
  // `what` labels failures and also picks out the failing step in the loop below.
  struct Step {
    const char* what;
    std::function<void()> edit;
  };
  // The steps run in order on one site and build on each other: the page renamed in one step is
  // deleted in the next, and later replacements look for text that earlier ones wrote.
  const std::vector<Step> steps = {
      // In place: the page keeps its place in the site, and only what reads it is rendered.
      {"a page's text, shown in its section's summaries and the feeds",
       [&] { replace(hello, "This is the first post", "This is the very first post"); }},
      {"the neighbour's text", [&] { Save(second, Read(second) + "\nOne more line.\n"); }},
      {"the section's own text",
       [&] {
         Save(site_ / "content/blog/_index.md",
              Read(site_ / "content/blog/_index.md") + "\nMore.\n");
       }},
      {"the term template",
       [&] { replace(site_ / "templates/term.html", "<h1>", "<h1 class=\"term\">"); }},
      {"a title shown in lists, feeds and term pages",
       [&] { replace(hello, "title: Hello, world", "title: Hello, edited world"); }},
      {"a date that reorders the lists and the neighbours",
       [&] { replace(hello, "date: 2024-01-15", "date: 2024-03-15"); }},
      {"a tag added and another removed",
       [&] { replace(second, "tags = [\"news\", \"howto\"]", "tags = [\"howto\", \"fresh\"]"); }},
      {"a page renamed", [&] { fs::rename(second, site_ / "content/blog/renamed.md"); }},
      {"a page deleted", [&] { fs::remove(site_ / "content/blog/renamed.md"); }},
      {"a page folder with a file of its own",
       [&] {
         Save(site_ / "content/blog/trip/index.md", "---\ntitle: Trip\n---\nPictures.\n");
         Save(site_ / "content/blog/trip/map.txt", "a map\n");
       }},
      {"a file added to the page folder", [&] { Save(site_ / "content/blog/trip/b.txt", "b\n"); }},
      {"a partial",
       [&] { Save(site_ / "templates/partials/header.html", "<header>h</header>\n"); }},
      {"partials for a few pages and for none",
       [&] {
         Save(site_ / "templates/partials/few.html", "<p>few</p>\n");
         Save(site_ / "templates/partials/none.html", "<p>none</p>\n");
         // Only pages with tags call few.html, and nothing calls none.html yet. The next steps
         // change each of them in turn.
         replace(site_ / "templates/page.html", "</article>",
                 "{{ if .Params.tags }}{{ partial \"few.html\" . }}{{ end }}</article>");
       }},
      {"the partial of a few pages",
       [&] { Save(site_ / "templates/partials/few.html", "<p>a few</p>\n"); }},
      {"the partial of none", [&] { Save(site_ / "templates/partials/none.html", "<p>no</p>\n"); }},
      {"a partial that starts calling another",
       [&] {
         // From here none.html is reached through few.html, so the following step's change to it
         // must now show up on the tagged pages.
         Save(site_ / "templates/partials/few.html", "<p>a few</p>{{ partial \"none.html\" . }}\n");
       }},
      {"the partial it now calls",
       [&] { Save(site_ / "templates/partials/none.html", "<p>called</p>\n"); }},
      {"a block of the base that pages fill",
       [&] { replace(site_ / "templates/page.html", "<h1>", "<h1 class=\"t\">"); }},
      {"the default of a block",
       [&] { replace(site_ / "templates/base.html", "{{ .Title }} | ", "{{ .Title }} - "); }},
      {"the layout of every page",
       [&] { replace(site_ / "templates/page.html", "<article>", "<article class=\"x\">"); }},
      {"a data file that a layout reads",
       [&] {
         Save(site_ / "data/site.yaml", "motto: first\n");
         // Relies on the "<header>h</header>" saved by the earlier partial step and turns it into
         // a header that prints the motto. The next step can then change the data file alone.
         replace(site_ / "templates/partials/header.html", "<header>h",
                 "<header>{{ .Site.Data.site.motto }}");
       }},
      {"the data file alone", [&] { Save(site_ / "data/site.yaml", "motto: other\n"); }},
      {"the configuration",
       [&] {
         std::string c = Read(site_ / "site.toml");
         // 11 is the length of "My New Site". If that text were absent, replace would throw rather
         // than save an unchanged file.
         Save(site_ / "site.toml", c.replace(c.find("My New Site"), 11, "Renamed Site"));
       }},
      // Same size and a new time: only the bytes tell.
      {"a static file", [&] { Save(site_ / "static/css/style.css", "body { color: teal }\n"); }},
      {"the static file again",
       [&] { Save(site_ / "static/css/style.css", "body { color: plum }\n"); }},
      {"a page that fails", [&] { Save(hello, "---\ntitle: [unclosed\n---\nx\n"); }},
      {"the page fixed",
       [&] { Save(hello, "---\ntitle: Back\ndate: 2024-01-02\ntags: [news]\n---\nAgain.\n"); }},
  };
  for (const Step& s : steps) {
    s.edit();
    Settle();
    // A broken page leaves no clean build to compare with, so this step checks for the error reply
    // instead. The step after it repairs the page and must match a clean build again.
    if (std::string(s.what) == "a page that fails") {
      EXPECT_EQ(Get("/").status, 500) << s.what;
      continue;
    }
    ExpectSameAsACleanBuild(s.what);
  }
}

// Each rebuild reads the configuration file anew: what it no longer holds is gone.
TEST_F(PreviewTest, AKeyDeletedFromTheConfigurationIsGone) {
  // Confirms that the title is shown at first, so that its absence later means something.
  EXPECT_NE(Get("/").body.find("My New Site"), std::string::npos);
  std::string c = Read(site_ / "site.toml");
  // Erases everything up to and including the first line break, which is the first line.
  Save(site_ / "site.toml", c.erase(0, c.find('\n') + 1));  // the title, a top-level key
  Settle();
  std::string home = Get("/").body;
  EXPECT_EQ(home.find("My New Site"), std::string::npos) << home;

  // Another format in its place.
  fs::remove(site_ / "site.toml");
  // The old file is removed and the new one saved without a wait between them. The checks below
  // look for the YAML title and author and for no trace of the old title.
  Save(site_ / "site.yaml", "title: From YAML\nparams:\n  author: Y\n");
  Settle();
  home = Get("/").body;
  EXPECT_NE(home.find("<title>From YAML</title>"), std::string::npos) << home;
  EXPECT_EQ(home.find("My New Site"), std::string::npos) << home;
  EXPECT_NE(home.find("<footer>Y · built"), std::string::npos) << home;
}

TEST_F(PreviewTest, AFailedBuildIsShownWithItsPositionUntilFixed) {
  // Kept so that the template can be put back exactly after the failure.
  std::string page = Read(site_ / "templates/page.html");
  // The error is the `if` without a condition on the second line, which is why the report is
  // expected to say "templates/page.html:2:".
  Save(site_ / "templates/page.html", "{{ define \"main\" }}\n<p>{{ if }}</p>\n{{ end }}\n");
  Settle();
  testing::Reply r = Get("/blog/2024/01/hello-world/");
  EXPECT_EQ(r.status, 500);
  // The report names the content page being rendered as well as the template that broke.
  EXPECT_NE(r.body.find("content/blog/hello-world.md"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("templates/page.html:2:"), std::string::npos) << r.body;
  // The offending source line is quoted with its angle brackets escaped, so the browser shows the
  // tags as text. It is indented by four spaces, as is the line below it, which ends in the caret
  // checked next.
  EXPECT_NE(r.body.find("\n    &lt;p&gt;{{ if }}&lt;/p&gt;\n    "), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("^</pre>"), std::string::npos) << r.body;

  Save(site_ / "templates/page.html", page);
  Settle();
  EXPECT_EQ(Get("/blog/2024/01/hello-world/").status, 200);

  // A configuration file that does not parse is reported the same way.
  std::string config = Read(site_ / "site.toml");
  Save(site_ / "site.toml", "title = \"unclosed\n");
  Settle();
  r = Get("/");
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("site.toml:1:"), std::string::npos) << r.body;
  Save(site_ / "site.toml", config);
  Settle();
  // The home page must recover once the configuration parses again.
  EXPECT_EQ(Get("/").status, 200);
}

}  // namespace
}  // namespace folio::serve
