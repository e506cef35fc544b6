// The functions as templates call them: arguments from template constants and JSON data,
// results written by the engine, and the errors a template author reads.
#include "engine/template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "decode/decode.h"
#include "tests/collections/helpers.h"

namespace folio::tpl {
namespace {

using ::testing::HasSubstr;
using value::Value;

// Template texts run through the real parser and engine over one shared JSON document, and the
// resulting text is checked. The fixture parses the document once and gives each call its own
// template set, so cases share data but no parsed templates. Failures come back as text too, so a
// case that unexpectedly fails shows its message in the mismatch. Outputs are compared whole,
// errors by the part that matters. The pages differ in section, weight and kind so that filtering
// and sorting give distinguishable title orders.
const char* const kData = R"({
  "pages": [
    {"title": "One", "section": "blog", "weight": 3, "params": {"kind": "post"}},
    {"title": "Two", "section": "docs", "weight": 1, "params": {"kind": "page"}},
    {"title": "Three", "section": "blog", "weight": 2, "params": {"kind": "note"}}
  ],
  "tags": ["go", "<b>c++</b>", "rust"],
  "kinds": ["post", "note"],
  "lines": ["a\n", "b\r\n"],
  "params": {"title": "Hello", "draft": false},
  "nums": [3, 1, 2]
})";

class CollTemplates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::startLibrary(); }

  // Executes `text` over the JSON data; the output, or "error: " and the message.
  static std::string run(std::string_view text, engine::Mode mode = engine::Mode::Text) {
    // Initialised on the first call, after the suite's set-up, and reused by later calls. The
    // check inside is EXPECT because ASSERT cannot be used in a lambda that returns a value.
    static const Value data = [] {
      auto r = decode::ParseJSON(kData, decode::Options(), "data.json");  // numbers float64
      EXPECT_TRUE(r.ok()) << r.err.message();
      return r.value;
    }();
    // A fresh set for each call lets every case use the name "t" without meeting an earlier case's
    // template.
    engine::Set set(mode, &FuncMap);
    if (value::Error err = set.Parse("t", text)) return "error: " + err.message();
    std::string out;
    // Output written before the failure is dropped: the caller gets the message alone.
    if (value::Error err = set.Execute(out, "t", data)) return "error: " + err.message();
    return out;
  }
};

TEST_F(CollTemplates, EveryFunctionFromATemplate) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Some results worth tracing: "in" with the text "blog/docs" is a substring test, so both
  // sections match and all three pages stay. Sorting by weight reads 1, 2, 3 as Two, Three, One.
  // trim takes 1234 as text and strips the characters 1 and 4 from its ends, leaving 23. sort on a
  // map orders values by key, so draft's false precedes title's Hello. With three tags, index 2 is
  // set and 3 is not.
  const Case cases[] = {
      {R"({{range where .pages "section" "blog"}}{{.title}} {{end}})", "One Three "},
      {R"({{range where .pages "section" " NE " "blog"}}{{.title}} {{end}})", "Two "},
      // Lists read from JSON hold dynamic values; membership looks at what each one holds.
      {R"({{range where .pages "params.kind" "in" .kinds}}{{.title}} {{end}})", "One Three "},
      {R"({{range where .pages "params.kind" "not in" .kinds}}{{.title}} {{end}})", "Two "},
      {R"({{range where .pages "title" ">=" "T"}}{{.title}} {{end}})", "Two Three "},
      {R"({{range where .pages "section" "in" "blog/docs"}}{{.title}} {{end}})", "One Two Three "},
      {R"({{range sort .pages "weight"}}{{.title}} {{end}})", "Two Three One "},
      {R"({{range sort .pages "weight" "desc"}}{{.title}} {{end}})", "One Three Two "},
      {R"({{range sort .pages "title"}}{{.title}} {{end}})", "One Three Two "},
      {R"({{sort .nums}} {{sort .nums "value" "desc"}} {{sort .params}})",
       "[1 2 3] [3 2 1] [false Hello]"},
      {R"({{range first 2 .pages}}{{.title}} {{end}})", "One Two "},
      {R"({{first "2" .tags}} {{first 2.0 .tags}} {{first 3 "abcdef"}})",
       "[go <b>c++</b>] [go <b>c++</b>] abc"},
      {R"({{delimit .kinds ", " " and "}})", "post and note"},
      {R"({{delimit .nums "-"}})", "3-1-2"},
      {R"({{apply .lines "chomp" "."}})", "[a b]"},
      {R"({{delimit (apply .tags "replace" "." "o" "0") "/"}})", "g0/&lt;b&gt;c++&lt;/b&gt;/rust"},
      {R"({{in .kinds "note"}} {{in .kinds "page"}} {{in "blogging" "log"}} {{in .nums 9}})",
       "true false true false"},
      {R"({{intersect .kinds .kinds}} {{intersect (slice .kinds 1 2) .kinds}})",
       "[post note] [note]"},
      {R"({{intersect .tags .kinds}} {{intersect .kinds (slice .pages 0 1)}})", "[] []"},
      {R"({{isset .params "title"}} {{isset .params "nope"}} {{isset .tags 2}} {{isset .tags 3}})",
       "true false true false"},
      {R"([{{echoParam .params "title"}}] [{{echoParam .tags 0}}] [{{echoParam .params "draft"}}])",
       "[Hello] [go] []"},
      {R"({{chomp "x\n"}}|{{trim "--x--" "-"}}|{{trim 1234 "14"}}|{{replace 12345 1 2}})",
       "x|x|23|22345"},
      {R"({{$p := index .pages 0}}{{with where (slice .pages 0 1) "title" $p.title}}{{len .}}{{end}})",
       "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.want) << c.text;
}

TEST_F(CollTemplates, ErrorsTheAuthorReads) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Too few arguments are refused by the argument count, before the function runs, hence no "error
  // calling" in that text; one argument more passes the count and where itself refuses it. The
  // float64 in the apply case follows from how the JSON numbers were decoded.
  const Case cases[] = {
      {R"({{where 5 "a" "b"}})", "error calling where: can't iterate over int"},
      {R"({{where .pages "title" "=~" "x"}})", "error calling where: no such an operator"},
      {R"({{where .pages "title"}})",
       "error calling where: can't evaluate the array by no match argument or more than or equal "
       "to two arguments"},
      {R"({{where .pages}})", "wrong number of args for where: want at least 2 got 1"},
      {R"({{where .pages "title.x" "a"}})",
       "error calling where: x is neither a struct field, a method nor a map element of type "
       "interface {}"},
      {R"({{sort .params.title}})", "error calling sort: can't sort string"},
      {R"({{first 0 .tags}})",
       "error calling first: can't return negative/empty count of items from sequence"},
      {R"({{first 1 .missing}})", "error calling first: can't iterate over a nil value"},
      {R"({{delimit 3 ","}})", "error calling delimit: can't iterate over int"},
      {R"({{apply .tags "nosuch" "."}})", "error calling apply: can't find function nosuch"},
      {R"({{apply .tags "apply" "."}})",
       "error calling apply: can't apply myself (no turtles allowed)"},
      {R"({{apply .nums "trim" "x" "."}})",
       "error calling apply: wrong type for value; expected string; got float64"},
      {R"({{trim "x" 5}})", "expected string"},
      {R"({{intersect .kinds "x"}})", "error calling intersect: can't iterate over string"},
  };
  // A substring match, since run() puts "error: " in front of the message.
  for (const Case& c : cases) EXPECT_THAT(run(c.text), HasSubstr(c.want)) << c.text;
}

// delimit already escapes its items, as the Text mode case with "g0/" shows, so the HTML engine
// must take its result as finished markup. A second pass would turn &lt; into &amp;lt;.
TEST_F(CollTemplates, DelimitIsEscapedOnceInHtml) {
  EXPECT_EQ(run(R"(<p>{{delimit .tags ", "}}</p>)", engine::Mode::HTML),
            "<p>go, &lt;b&gt;c++&lt;/b&gt;, rust</p>");
}

}  // namespace
}  // namespace folio::tpl
