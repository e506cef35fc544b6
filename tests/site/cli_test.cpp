// The folio command as a user runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/site/fixture.h"

namespace folio::sitetest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct Ran {
  int status;
  std::string output;  // standard output and error
};

// The strings go through a shell. An assignment in env stands before the program name, so it holds
// for that one run, and args is split by the shell's rules, so a path passed in it must contain no
// spaces or special characters.
Ran Folio(const std::string& args, const std::string& env = "") {
  std::string cmd = env + " " FOLIO_BIN " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  // Reading to the end of the pipe comes before pclose, which waits for the command to exit and
  // hands back its wait status.
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
  int st = pclose(p);
  // A command ended by a signal has no exit code and gives -1, which equals none of the statuses
  // the tests expect.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST(Command, NewThenBuildWorksFirstTry) {
  TempSite s;
  std::string dir = (s.root() / "mysite").string();
  Ran n = Folio("new " + dir);
  ASSERT_EQ(n.status, 0) << n.output;
  Ran b = Folio("build --source " + dir);
  ASSERT_EQ(b.status, 0) << b.output;
  // MatchesRegex must match the whole output, so an extra warning or line fails the test. The time
  // is the one figure left open, and "1 section" beside "2 tags" pins the singular form.
  EXPECT_THAT(b.output, MatchesRegex("built 9 pages \\(1 section, 2 tags, 0 categories\\) into "
                                     ".*mysite/public/ in [0-9.]+ s\n"));
  EXPECT_TRUE(fs::exists(dir + "/public/blog/2024/01/hello-world/index.html"));
  EXPECT_TRUE(fs::exists(dir + "/public/css/style.css"));
  EXPECT_EQ(Folio("new " + dir).status, 1) << "a folder that is not empty is refused";
}

TEST(Command, FlagsEnvironmentAndConfigurationInTheirOrder) {
  TempSite s(Basic());
  s.Write("templates/page.html", "{{ .Permalink }}");
  s.Write("content/a.md", "a");
  std::string src = s.root().string();
  // These builds share one site folder and the first three write the same page, so each check must
  // come before the next build. The address moves from site.toml to the environment and then to
  // the flag, which wins even though the variable is still set.
  ASSERT_EQ(Folio("build -q --source " + src).status, 0);
  EXPECT_EQ(s.Out("a/index.html"), "https://example.org/a/");
  ASSERT_EQ(Folio("build -q --source=" + src, "FOLIO_BASEURL=https://env.example/").status, 0);
  EXPECT_EQ(s.Out("a/index.html"), "https://env.example/a/");
  Ran r = Folio("build -q -s " + src + " --base-url https://flag.example/ -j 2",
                "FOLIO_BASEURL=https://env.example/");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(s.Out("a/index.html"), "https://flag.example/a/");
  std::string dest = (s.root() / "elsewhere").string();
  ASSERT_EQ(Folio("build -q -s " + src + " -d " + dest).status, 0);
  EXPECT_TRUE(fs::exists(dest + "/a/index.html"));
}

TEST(Command, UsageErrorsAndBuildErrorsHaveTheirStatus) {
  Ran help = Folio("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.output, HasSubstr("--destination"));
  Ran version = Folio("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.output, HasSubstr("folio "));
  // Status 2 means the command line was not understood. Status 1, below, means the command was
  // understood but the build failed.
  EXPECT_EQ(Folio("build --no-such-flag").status, 2);
  EXPECT_EQ(Folio("frobnicate").status, 2);

  TempSite s(Basic());
  s.Write("site.toml", "title = \"x\nbad");
  Ran bad = Folio("build -s " + s.root().string());
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.output, HasSubstr("site.toml:1:"));

  TempSite many(Basic());
  // Each page has a list that is never closed, which makes one error a page. The output lists 20
  // of the 25 and sums up the rest as 5 more, while the last line still counts all 25.
  for (int i = 0; i < 25; ++i)
    many.Write("content/p" + std::to_string(i) + ".md", "---\nx: [\n---\n");
  Ran listed = Folio("build -s " + many.root().string());
  EXPECT_EQ(listed.status, 1);
  EXPECT_THAT(listed.output, HasSubstr("... and 5 more errors"));
  EXPECT_THAT(listed.output, HasSubstr("folio build failed: 25 errors"));
}

// The example site, built as its README says, gives the committed pages.
TEST(Example, SiteBuildsToItsCommittedPages) {
  TempSite s;
  // The destination is in the temporary folder, so the build does not write its pages into the
  // examples folder.
  std::string out = (s.root() / "public").string();
  Ran r = Folio("build -q --source " EXAMPLES "/site --destination " + out);
  ASSERT_EQ(r.status, 0) << r.output;
  std::string expected = EXAMPLES "/site/expected";
  size_t n = 0;
  // The two loops check both directions: this one finds committed files that are missing or
  // differ, the next one finds output that was never committed. A missing output file reads as
  // empty text here.
  for (const auto& e : fs::recursive_directory_iterator(expected)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), expected).string();
    std::ifstream a(e.path()), b(out + "/" + rel);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str()) << rel;
    ++n;
  }
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), out).string();
    // These two are the builder's own records in the output folder, not pages.
    if (rel == ".folio-manifest" || rel == ".folio-cache") continue;
    EXPECT_TRUE(fs::exists(expected + "/" + rel)) << "not committed: " << rel;
  }
  // Without a minimum, an expected folder with no files in it would pass this loop.
  EXPECT_GT(n, 5u);
}

}  // namespace
}  // namespace folio::sitetest
