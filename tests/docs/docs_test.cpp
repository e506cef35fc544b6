// The documentation cannot drift from the code: every template function of the registry has an
// entry in the function reference, and every example of the pages under docs/ is executed by
// folio-render and its output compared with the one documented. Examples of functions not yet
// registered are skipped with a note.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/docs/examples.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"

namespace folio::docs {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<Section> readPage(const fs::path& p) {
  std::vector<std::string> problems;
  auto sections = ReadSections(readFile(p), problems);
  for (const auto& pr : problems) ADD_FAILURE() << p.filename().string() << " " << pr;
  return sections;
}

// Runs the examples of a section, each reported with its page and line.
// The files of the example being run; one folder per test process, as ctest runs tests at once.
const fs::path& workDir() {
  static const fs::path work = fs::path(DOCS_WORK) / std::to_string(getpid());
  return work;
}

void runExamples(const std::string& page, const Section& s) {
  const fs::path& work = workDir();
  for (const Example& ex : s.examples) {
    std::string why;
    EXPECT_TRUE(Holds(ex, RunExample(ex, FOLIO_RENDER, work), why))
        << page << ":" << ex.line << " (" << s.heading << ")\n  template: " << ex.text << "\n  "
        << why;
  }
}

class Docs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tpl::Init(); }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(workDir(), ec);
  }
};

TEST_F(Docs, FunctionReferenceCoversTheRegistryAndItsExamplesHold) {
  auto sections = readPage(fs::path(DOCS_DIR) / "functions.md");
  std::map<std::string, const Section*> byName;
  for (const Section& s : sections) {
    if (s.function.empty()) continue;
    EXPECT_TRUE(byName.emplace(s.function, &s).second)
        << "functions.md:" << s.line << ": a second entry for " << s.function;
  }
  std::set<std::string> registered;
  for (const auto& entry : tpl::FuncMap) registered.insert(entry.first);
  for (const std::string& name : registered) {
    auto it = byName.find(name);
    if (it == byName.end()) {
      ADD_FAILURE() << "the template function " << name << " has no entry in docs/functions.md";
    } else {
      EXPECT_FALSE(it->second->examples.empty())
          << "functions.md:" << it->second->line << ": " << name << " has no example";
    }
  }
  for (const auto& [name, s] : byName) {
    if (!registered.count(name)) {
      std::printf(
          "note: functions.md documents %s, which is not registered yet; its %zu "
          "example(s) were skipped\n",
          name.c_str(), s->examples.size());
      continue;
    }
    runExamples("functions.md", *s);
  }
}

TEST_F(Docs, ExamplesOfTheOtherPagesHold) {
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(DOCS_DIR)) {
    const fs::path& p = entry.path();
    if (p.extension() != ".md" || p.filename() == "functions.md") continue;
    ++pages;
    for (const Section& s : readPage(p)) runExamples(p.filename().string(), s);
  }
  EXPECT_GT(pages, 0);
}

// The reader itself: what makes an example, and what is reported as malformed.
TEST(DocsReader, BlocksMakeExamplesAndStrayBlocksAreReported) {
  const std::string page =
      "# Title\n"
      "## `first`\n"
      "```json\n{\"a\": 1}\n```\n"
      "```template partials/x.html\nX\n```\n"
      "```template\n{{ .a }}\n```\n"
      "```output\n1\n```\n"
      "```go\nnot an example\n```\n"
      "## Other\n"
      "```template\n{{ nosuch }}\n```\n"
      "```error\nnot defined\n```\n"
      "```output\norphan\n```\n"
      "```template\nno output\n```\n";
  std::vector<std::string> problems;
  auto sections = ReadSections(page, problems);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].function, "first");
  ASSERT_EQ(sections[0].examples.size(), 1u);
  const Example& ex = sections[0].examples[0];
  EXPECT_EQ(ex.data, "{\"a\": 1}");
  ASSERT_EQ(ex.partials.size(), 1u);
  EXPECT_EQ(ex.partials[0].first, "partials/x.html");
  EXPECT_EQ(ex.text, "{{ .a }}");
  EXPECT_EQ(ex.want, "1");
  EXPECT_EQ(sections[1].function, "");
  ASSERT_EQ(sections[1].examples.size(), 1u);
  EXPECT_TRUE(sections[1].examples[0].wantsError);
  EXPECT_EQ(problems.size(), 2u);  // the orphan output, the template without output
}

// What counts as holding: the page for an output block, whatever was logged; a failure with the
// text for an error block.
TEST(DocsReader, HoldsComparesThePageOrTheFailure) {
  Example page;
  page.want = "<p>x</p>";
  Example failure;
  failure.wantsError = true;
  failure.want = "not defined";
  struct Case {
    const Example* ex;
    Outcome run;
    bool holds;
  };
  const Case cases[] = {
      {&page, {0, "<p>x</p>", ""}, true},
      {&page, {1, "<p>x</p>", "ERROR: a partial is missing\n"}, true},
      {&page, {0, "<p>x</p>\n", ""}, false},
      {&failure, {1, "", "template: t:1: function \"f\" not defined\n"}, true},
      {&failure, {0, "", "function \"f\" not defined\n"}, false},
      {&failure, {1, "", "something else\n"}, false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(Holds(*c.ex, c.run, why), c.holds) << c.run.out << c.run.err;
  }
}

}  // namespace
}  // namespace folio::docs
