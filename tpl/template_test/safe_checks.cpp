/*
 * Renders each template twice in the engine's HTML mode: first with a plain string, which must
 * come out escaped or replaced, then with the same text wrapped by the function under test, which
 * must come out unchanged. The four checks differ in where the value lands: element content,
 * attribute position, style or link target. runSafeRows does the rendering for all of them.
 */
#include "tpl/template_test/safe_checks.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/template.h"
#include "tpl/template/safe.h"
#include "value/bind.h"
#include "value/lit.h"

namespace folio::tpl::checks {

namespace {

using value::Value;

// str is the data handed to the template; the two expectations belong to the plain and the wrapped
// run, in that order.
struct Row {
  std::string str;
  std::string tmplStr;
  std::string expectWithoutEscape;
  std::string expectWithEscape;
};

// A URL the engine's normalisation leaves as it is.
constexpr const char* kIrcURL = "irc://irc.freenode.net/#golang";

// fn is used only to name the function in failure texts; make does the actual wrapping.
void runSafeRows(check::T& t, const std::vector<Row>& rows, const char* fn,
                 const std::function<Value(const std::string&)>& make) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // A new set for each row keeps the template name "test" from clashing with that of an earlier
    // row.
    engine::Set set(engine::Mode::HTML);
    if (value::Error err = set.Parse("test", r.tmplStr)) {
      t.Errorf("[%d] unable to create new html template %q: %s", i, r.tmplStr, err);
      // Without a parsed template there is nothing to execute, so both runs are skipped.
      continue;
    }
    std::string buf;
    if (value::Error err = set.Execute(buf, "test", value::lit::Str(r.str))) {
      // The output is compared even after an error, so one run can record two failures.
      t.Errorf("[%d] execute template with a raw string value returns unexpected error: %s", i,
               err);
    }
    if (buf != r.expectWithoutEscape) {
      t.Errorf("[%d] execute template with a raw string value, got %v but expected %v", i, buf,
               r.expectWithoutEscape);
    }
    // Both runs share the buffer; clearing it keeps the first output out of the second comparison.
    buf.clear();
    if (value::Error err = set.Execute(buf, "test", make(r.str))) {
      t.Errorf(std::string("[%d] execute template with an escaped string value by ") + fn +
                   " returns unexpected error: %s",
               i, err);
    }
    if (buf != r.expectWithEscape) {
      t.Errorf(std::string("[%d] execute template with an escaped string value by ") + fn +
                   ", got %v but expected %v",
               i, buf, r.expectWithEscape);
    }
  }
}

}  // namespace

void TestSafeHtml(check::T& t) {
  runSafeRows(t, {{"<div></div>", "{{ . }}", "&lt;div&gt;&lt;/div&gt;", "<div></div>"}}, "SafeHtml",
              [](const std::string& s) { return value::ValueOf(SafeHtml(s)); });
}

// In attribute position a plain string is not escaped but replaced as a whole by the word
// ZgotmplZ, even though its text is a well-formed attribute.
void TestSafeHtmlAttr(check::T& t) {
  std::string attr = std::string("href=\"") + kIrcURL + "\"";
  runSafeRows(t, {{attr, "<a {{ . }}>irc</a>", "<a ZgotmplZ>irc</a>", "<a " + attr + ">irc</a>"}},
              "SafeHtmlAttr", [](const std::string& s) { return value::ValueOf(SafeHtmlAttr(s)); });
}

// A plain string inside a style attribute is replaced in the same way, while the wrapped
// declaration keeps its spaces and semicolon.
void TestSafeCss(check::T& t) {
  runSafeRows(t,
              {{"width: 60px;", "<div style=\"{{ . }}\"></div>", "<div style=\"ZgotmplZ\"></div>",
                "<div style=\"width: 60px;\"></div>"}},
              "SafeCss", [](const std::string& s) { return value::ValueOf(SafeCss(s)); });
}

// In a link target the replacement has a leading hash, "#ZgotmplZ", unlike the bare word expected
// for attributes and styles.
void TestSafeUrl(check::T& t) {
  runSafeRows(t,
              {{kIrcURL, "<a href=\"{{ . }}\">IRC</a>", "<a href=\"#ZgotmplZ\">IRC</a>",
                std::string("<a href=\"") + kIrcURL + "\">IRC</a>"}},
              "SafeUrl", [](const std::string& s) { return value::ValueOf(SafeUrl(s)); });
}

}  // namespace folio::tpl::checks
