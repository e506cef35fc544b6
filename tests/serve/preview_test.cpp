#include "serve/preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// As editors save: a temporary file beside it, renamed over the old one.
void Save(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  fs::path tmp = p.parent_path() / ("." + p.filename().string() + ".tmp");
  std::ofstream(tmp, std::ios::binary) << text;
  fs::rename(tmp, p);
}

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
    ASSERT_FALSE(site::NewSite(site_.string()));
    PreviewOptions o;
    o.source = site_.string();
    o.port = 0;
    o.jobs = 2;
    o.quietMs = 30;
    preview_ = std::make_unique<Preview>(o);
    ASSERT_FALSE(preview_->Start());
    port_ = std::stoi(preview_->address().substr(preview_->address().rfind(':') + 1));
  }
  void TearDown() override {
    std::string out = preview_->output();
    preview_.reset();
    EXPECT_FALSE(fs::exists(out)) << "the temporary folder is removed";
    fs::remove_all(dir_);
  }

  // Waits for the rebuilds a change starts, until none has come for a while.
  void Settle() {
    uint64_t seen = preview_->builds();
    for (int i = 0; i < 500 && preview_->builds() == seen; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GT(preview_->builds(), seen) << "no rebuild followed the change";
    for (;;) {
      seen = preview_->builds();
      std::this_thread::sleep_for(250ms);
      if (preview_->builds() == seen) return;
    }
  }

  testing::Reply Get(const std::string& path) { return testing::Request(port_, "GET", path); }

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
  EXPECT_EQ(Get("/blog/2024/02/second-post/").status, 200);
  fs::remove(site_ / "content/blog/second-post.md");
  Settle();
  EXPECT_EQ(Get("/blog/2024/02/second-post/").status, 404);
  EXPECT_NE(Get("/blog/2024/02/second-post/").body.find("Page not found"), std::string::npos);

  fs::rename(site_ / "content/blog", site_ / "content/notes");
  Settle();
  EXPECT_EQ(Get("/notes/hello-world/").status, 200);
  Save(site_ / "content/notes/later.md", "---\ntitle: Later\n---\nIn the renamed folder.\n");
  Save(site_ / "templates/partials/header.html", "<header>new header</header>\n");
  Save(site_ / "static/css/style.css", "body { color: teal }\n");
  Settle();
  EXPECT_NE(Get("/notes/later/").body.find("new header"), std::string::npos);

  fs::path clean = dir_ / "clean";
  site::Options o;
  o.source = site_.string();
  o.destination = clean.string();
  o.settings = &config::Package();  // with the preview's base URL
  site::Report r = site::Build(o);
  ASSERT_TRUE(r.ok()) << r.errors[0];
  auto served = Tree(preview_->output()), built = Tree(clean);
  for (const auto& [path, bytes] : built) {
    ASSERT_TRUE(served.count(path)) << path << " is missing from the preview";
    EXPECT_EQ(served[path], bytes) << path;
  }
  for (const auto& [path, bytes] : served) EXPECT_TRUE(built.count(path)) << path << " is stale";
  for (const auto& [path, bytes] : served) {
    EXPECT_EQ(bytes.find("__folio"), std::string::npos) << "reload script written into " << path;
  }
}

TEST_F(PreviewTest, AFailedBuildIsShownWithItsPositionUntilFixed) {
  std::string page = Read(site_ / "templates/page.html");
  Save(site_ / "templates/page.html", "{{ define \"main\" }}\n<p>{{ if }}</p>\n{{ end }}\n");
  Settle();
  testing::Reply r = Get("/blog/2024/01/hello-world/");
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("content/blog/hello-world.md"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("templates/page.html:2:"), std::string::npos) << r.body;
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
  EXPECT_EQ(Get("/").status, 200);
}

}  // namespace
}  // namespace folio::serve
