// folio-render end to end, and the JSON data it reads.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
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
