// The check routine of markdownify.
#include "tpl/template/content.h"
#include "tpl/template_test/checks.h"

namespace folio::tpl::checks {

// The closing newline belongs to the expected text, and the comparison is exact, so a renderer
// that drops it fails this check.
void TestMarkdownify(check::T& t) {
  const std::string expect = "<p>Hello <strong>World!</strong></p>\n";
  std::string result = Markdownify("Hello **World!**").text;
  if (result != expect) {
    t.Errorf("Markdownify: got '%s', expected '%s'", result, expect);
  }
}

}  // namespace folio::tpl::checks
