// folio-render with a template that uses the four content functions, its settings from --config.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "helpers/content/command.h"
#include "tests/content/support.h"

namespace folio::helpers {
namespace {

TEST(RenderCli, ContentFunctionsWithSettingsFromAConfigFile) {
  // The child inherits PATH, so highlight runs the recorder instead of a real pygmentize.
  testing::FakePath fake;
  fake.recorder("pygmentize", "echo '<pre>lit</pre>'\n");
  std::ofstream(fake.file("page.html"))
      << "{{ markdownify .md }}{{ highlight .code \"go\" }}\n"
         "<a href=\"/tags/{{ urlize .tag }}\">{{ sanitizeurl .url }}</a>\n";
  // In a raw string the \n stays two characters, for the JSON parser to turn into a newline.
  std::ofstream(fake.file("data.json"))
      << R"({"md": "Note[^1]\n\n[^1]: n\n", "code": "a &lt; b", "tag": "Été 2024",)"
      << R"( "url": "HTTP://Example.com:80/a/../b/"})";
  std::ofstream(fake.file("config.json"))
      << R"({"FootnoteAnchorPrefix": "p-", "FootnoteReturnLinkContents": "back",)"
      << R"( "PygmentsStyle": "monokai", "PygmentsUseClasses": true})";
  const std::array<std::string, 6> argv{
      FOLIO_RENDER,          "--data", fake.file("data.json"), "--config", fake.file("config.json"),
      fake.file("page.html")};
  CommandResult r = RunCommand(argv, "", true);
  ASSERT_FALSE(r.error) << r.error.message() << r.err;
  // The blank line after lit comes from two newlines, echo's and the template's. urlize
  // lowercases, turns the space into a hyphen and percent-encodes the é; sanitizeurl lowercases
  // scheme and host, drops port 80, resolves the .. and cuts the closing slash.
  EXPECT_EQ(
      r.out,
      "<p>Note<sup class=\"footnote-ref\" id=\"fnref:p-1\"><a href=\"#fn:p-1\">1</a></sup></p>\n"
      "<div class=\"footnotes\">\n<hr />\n<ol>\n<li id=\"fn:p-1\">\n"
      "<p>n <a class=\"footnote-return\" href=\"#fnref:p-1\">back</a></p>\n</li>\n</ol>\n"
      "</div>\n<pre>lit</pre>\n\n"
      "<a href=\"/tags/%C3%A9t%C3%A9-2024\">http://example.com/b</a>\n");
  EXPECT_EQ(fake.read("args"), "-lgo\n-fhtml\n-O\nstyle=monokai,noclasses=false,encoding=utf8\n");
  // highlight decodes the entity before it hands the code over.
  EXPECT_EQ(fake.read("stdin"), "a < b");
}

}  // namespace
}  // namespace folio::helpers
