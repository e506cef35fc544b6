// The examples of docs/site.md, built: in each section, the `file PATH` blocks make a site and
// the `writes PATH` blocks are what its build must write; a `fails` block is a text that one
// of the build's errors must begin with.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/site/fixture.h"

namespace folio::sitetest {
namespace {

struct Example {
  std::string heading;
  Files files, outputs;
  std::vector<std::string> errors;
};

std::vector<Example> ReadExamples(const std::string& path) {
  std::ifstream in(path);
  std::vector<Example> out;
  Example cur;
  auto flush = [&] {
    if (!cur.outputs.empty() || !cur.errors.empty()) out.push_back(cur);
    cur = Example{};
  };
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) {
      flush();
      cur.heading = line.substr(3);
      continue;
    }
    if (!line.starts_with("```") || line.size() == 3) continue;
    std::string info = line.substr(3);
    std::string body;
    for (std::string l; std::getline(in, l) && l != "```";) body += l + "\n";
    if (info.starts_with("file ")) {
      cur.files[info.substr(5)] = body;
    } else if (info.starts_with("writes ")) {
      cur.outputs[info.substr(7)] = body;
    } else if (info == "fails") {
      cur.errors.push_back(body.substr(0, body.size() - 1));
    }
  }
  flush();
  return out;
}

TEST(Docs, SiteExamplesBuildAsShown) {
  std::vector<Example> examples = ReadExamples(SITE_DOC);
  ASSERT_GE(examples.size(), 6u);
  for (const Example& ex : examples) {
    TempSite s(ex.files);
    site::Report r = s.Build();
    std::string errors;
    for (const auto& e : r.errors) errors += e + "\n";
    if (ex.errors.empty()) {
      EXPECT_TRUE(r.ok()) << ex.heading << ":\n" << errors;
    }
    for (const std::string& want : ex.errors) {
      EXPECT_NE(errors.find(want), std::string::npos)
          << ex.heading << ": wanted " << want << "\ngot:\n"
          << errors;
    }
    for (const auto& [path, want] : ex.outputs) {
      // A block ends with a line feed; a file written without one matches it too.
      std::string got = s.Out(path.substr(7));
      if (!got.ends_with("\n")) got += "\n";
      EXPECT_EQ(got, want) << ex.heading << ": " << path;
    }
  }
}

}  // namespace
}  // namespace folio::sitetest
