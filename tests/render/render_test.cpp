// folio-render end to end, and the JSON data it reads.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "value/format.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs folio-render with the arguments; standard error is dropped unless asked for.
Outcome render(const std::string& args, bool withStderr = false) {
  std::string cmd = std::string(FOLIO_RENDER) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
  Outcome r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

const std::string kFixtures = FIXTURES;

TEST(Render, TextTemplateOverJSON) {
  Outcome r = render("--text --data " + kFixtures + "/pages.json " + kFixtures + "/list.tmpl");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1:SECOND 2:THIRD \n");
}

TEST(Render, HTMLTemplateWithPartials) {
  Outcome r = render("--data " + kFixtures + "/pages.json --dir " + kFixtures + "/site " + kFixtures +
                 "/page.html");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "<h1>Notes &amp; &lt;Things&gt;</h1>\n<p>Notes &amp; &lt;Things&gt;</p>\n");
}

TEST(Render, NamedTemplateOfTheSet) {
  Outcome r = render("--text --data " + kFixtures + "/pages.json --dir " + kFixtures +
                 "/site -e partials/header.html");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "<h1>Notes & <Things></h1>\n");
}

TEST(Render, ErrorsAndUsage) {
  Outcome parse = render(kFixtures + "/broken.tmpl", true);
  EXPECT_EQ(parse.status, 1);
  EXPECT_NE(parse.out.find("template: broken.tmpl:2:"), std::string::npos) << parse.out;
  EXPECT_NE(parse.out.find("\"nosuch\""), std::string::npos) << parse.out;

  EXPECT_EQ(render("--bogus x").status, 2);
  EXPECT_EQ(render("").status, 2);
  EXPECT_EQ(render("--data").status, 2);
  Outcome help = render("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: folio-render"), std::string::npos);
  EXPECT_EQ(render("--data /nonexistent.json " + kFixtures + "/list.tmpl").status, 1);
}

// A template folder made on the fly, removed at the end.
struct TempSite {
  std::filesystem::path root;
  TempSite() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "folio-site-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    std::filesystem::create_directories(root / "partials");
  }
  ~TempSite() {
    std::error_code ec;
    std::filesystem::permissions(root / "locked", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root, ec);
  }
  void write(const std::string& name, const std::string& text) const {
    FILE* f = std::fopen((root / name).c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
};

TEST(Render, DirWithSymlinks) {
  TempSite site;
  site.write("real.html", "[{{.}}]");
  std::filesystem::create_symlink(site.root / "real.html", site.root / "partials/alias.html");
  std::filesystem::create_symlink(site.root / "loop.html", site.root / "loop.html");
  site.write("page.html", R"({{partial "alias.html" "x"}})");
  Outcome r = render("--text --dir " + site.root.string() + " -e page.html");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[x]");  // the link is found under its own name
}

TEST(Render, DirWithAnUnreadableFolderFails) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempSite site;
  site.write("page.html", "page");
  std::filesystem::create_directories(site.root / "locked");
  std::filesystem::permissions(site.root / "locked", std::filesystem::perms::none);
  Outcome r = render("--text --dir " + site.root.string() + " -e page.html", true);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("cannot read folder"), std::string::npos) << r.out;
}

// The same page from the same data in each format; integers are ints, as number constants are.
TEST(RenderData, EachFormatRendersTheSamePage) {
  for (const char* data : {"pages.json", "pages.yaml", "pages.toml"}) {
    Outcome list = render("--text --data " + kFixtures + "/" + data + " " + kFixtures + "/list.tmpl");
    EXPECT_EQ(list.status, 0) << data;
    EXPECT_EQ(list.out, "1:SECOND 2:THIRD \n") << data;
    Outcome page = render("--data " + kFixtures + "/" + data + " --dir " + kFixtures + "/site " +
                          kFixtures + "/page.html");
    EXPECT_EQ(page.out, "<h1>Notes &amp; &lt;Things&gt;</h1>\n<p>Notes &amp; &lt;Things&gt;</p>\n")
        << data;
  }
  Outcome types = render("--text --data " + kFixtures + "/numbers.json " + kFixtures + "/types.tmpl");
  EXPECT_EQ(types.out, "int float64 []interface {}\n");
}

// TOML date-times reach templates as points in time: they print, compare and have methods.
TEST(RenderData, DatesArePointsInTime) {
  Outcome r = render("--text --data " + kFixtures + "/dates.toml " + kFixtures + "/dates.tmpl");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2015 3 2015-03-01 10:20:30 +0100 +0100 true false\n");
}

TEST(RenderData, MalformedFileNamesLineAndColumn) {
  const struct {
    const char* file;
    const char* where;
  } cases[] = {{"broken.json", "/broken.json:2:17: "},
               {"broken.yaml", "/broken.yaml:3:1: "},
               {"broken.toml", "/broken.toml:2:15: "}};
  for (const auto& c : cases) {
    Outcome r = render("--data " + kFixtures + "/" + c.file + " " + kFixtures + "/list.tmpl", true);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out.rfind(kFixtures + c.where, 0), 0u) << r.out;
  }
}

TEST(RenderConfig, LoadsOrRefusesTheFile) {
  EXPECT_EQ(render("--config " + kFixtures + "/config.toml " + kFixtures + "/list.tmpl").status, 0);
  Outcome broken = render("--config " + kFixtures + "/broken.toml " + kFixtures + "/list.tmpl", true);
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("ERROR: "), std::string::npos) << broken.out;
  EXPECT_NE(broken.out.find("Error parsing config: " + kFixtures + "/broken.toml:2:15: "),
            std::string::npos) << broken.out;
  Outcome unsupported = render("--config " + kFixtures + "/list.tmpl " + kFixtures + "/list.tmpl", true);
  EXPECT_EQ(unsupported.status, 1);
  EXPECT_NE(unsupported.out.find("Unsupported Config Type \"tmpl\""), std::string::npos)
      << unsupported.out;
}

}  // namespace
