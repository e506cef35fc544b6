// Case mapping, the registry's names, partials and references.
#include "tpl/template/site.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/template.h"
#include "logging/logging.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"
#include "tpl/template/text.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using value::Value;

// Captures the ERROR lines written while it lives, without their prefix and date.
class ErrorLines {
 public:
  // The sink is shared with the logger, so take can read what was logged while this object lives.
  // The destructor sets a null handle and doesn't bring back an earlier one, so two of these must
  // not be nested.
  ErrorLines() : sink_(std::make_shared<logging::BufferSink>()) { logging::SetOutHandle(sink_); }
  ~ErrorLines() { logging::SetOutHandle(nullptr); }
  // Returns the lines logged since the last call and empties the sink, so each check sees only its
  // own lines.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    static const std::regex line(R"(ERROR: \d{4}/\d{2}/\d{2} (.*))");
    std::string text = sink_->take();
    size_t start = 0;
    // A final newline leaves start at the end of the text, so no empty last line is added.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string l = text.substr(start, end - start);
      std::smatch m;
      // A line of another level or shape is kept under a marker, so it breaks the comparison
      // instead of vanishing.
      out.push_back(std::regex_match(l, m, line) ? m[1].str() : "unexpected: " + l);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }

 private:
  std::shared_ptr<logging::BufferSink> sink_;
};

TEST(CaseMapping, LowerUpperTitle) {
  // The literals are split because a hex escape takes every hex digit that follows: written
  // together, the B would become part of \x80.
  EXPECT_EQ(Lower("\xC3\x80"
                  "B"),
            "\xC3\xA0"
            "b");
  EXPECT_EQ(Upper("\xC3\xA0"
                  "b"),
            "\xC3\x80"
            "B");
  // Only the first letter of a word changes, so "hELLO" becomes "HELLO". Space, apostrophe and
  // hyphen end a word, but an underscore doesn't, and the r in "3rd" stays small because the digit
  // already began the word.
  struct {
    const char* in;
    const char* want;
  } titles[] = {
      {"hello world", "Hello World"},
      {"hello_world", "Hello_world"},
      {"hELLO", "HELLO"},
      {"\xC3\xA7"
       "a va",
       "\xC3\x87"
       "a Va"},
      {"o'neil and x-ray", "O'Neil And X-Ray"},
      {"", ""},
      {"3rd place", "3rd Place"},
  };
  for (const auto& t : titles) EXPECT_EQ(Title(t.in), t.want) << t.in;
}

// Each character by its own simple mapping: ß has no single-character upper or title case; the
// Greek letters with ypogegrammeni and the dz digraphs do.
TEST(CaseMapping, CharactersWithoutASimpleMappingStay) {
  EXPECT_EQ(Upper("stra\u00dfe"), "STRA\u00dfE");
  EXPECT_EQ(Title("\u00dfo stra\u00dfe"), "\u00dfo Stra\u00dfe");
  EXPECT_EQ(Lower("\u1e9e"), "\u00df");
  EXPECT_EQ(Upper("\u1f80\u1fb3\ufb01"), "\u1f88\u1fbc\ufb01");
  EXPECT_EQ(Upper("\u01c6"), "\u01c4");
  EXPECT_EQ(Title("\u01c6"), "\u01c5");
  // The result is a bare i; the full Unicode mapping would add a combining dot, which is a second
  // character.
  EXPECT_EQ(Lower("\u0130"), "i");
}

TEST(Registry, NamesAreExact) {
  Init();
  for (const char* name : {"eq",    "ne",      "gt",  "ge",     "lt",       "le",      "add",
                           "sub",   "mul",     "div", "mod",    "modBool",  "lower",   "upper",
                           "title", "partial", "ref", "relref", "safeHtml", "safeCss", "safeUrl"}) {
    EXPECT_NE(FuncMap.find(name), FuncMap.end()) << name;
  }
  // Lookup is case-sensitive: modBool is registered, modbool is not.
  EXPECT_EQ(FuncMap.find("modbool"), FuncMap.end());
  EXPECT_EQ(FuncMap.find("sanitizeURL"), FuncMap.end());
  EXPECT_EQ(FuncMap.find("safeHtmlAttr"), FuncMap.end());
  EXPECT_EQ(FuncMap.find("SafeHtmlAttr"), FuncMap.end());
}

// Partials are looked up in the set of the execution that calls them.
class PartialTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
  // Starts a new set, so templates of an earlier install in the same test are gone. The assertion
  // leaves only this function when a text doesn't parse; the test itself goes on.
  void install(std::initializer_list<std::pair<const char*, const char*>> templates) {
    set_ = std::make_unique<engine::Set>(engine::Mode::Text, &FuncMap);
    for (const auto& [name, text] : templates) ASSERT_TRUE(set_->Parse(name, text).ok()) << name;
  }
  // Executes `call` (a template calling partial) in the installed set.
  std::string run(const char* call, const Value& data = Value()) {
    // Parsing under the same name replaces the previous call, so one installed set can serve
    // several runs. The name turns up in the logged positions, as in "call:1:3".
    EXPECT_TRUE(set_->Parse("call", call).ok()) << call;
    std::string out;
    // The execution succeeds even when a partial fails; such a failure shows in the log and in the
    // missing output.
    EXPECT_TRUE(set_->Execute(out, "call", data).ok()) << call;
    return out;
  }
  std::unique_ptr<engine::Set> set_;
};

TEST_F(PartialTest, LooksUpNamesInOrder) {
  // The name with .html added is tried under partials/ before theme/partials/ is searched at all,
  // so the double extension wins over the theme's exact match.
  install({{"partials/header.html.html", "double"}, {"theme/partials/header.html", "theme"}});
  EXPECT_EQ(run(R"({{partial "header.html"}})"), "double");
  install({{"theme/partials/header.html", "theme"}});
  EXPECT_EQ(run(R"({{partial "header.html"}})"), "theme");
  install({{"partials/header.html", "plain {{.}}"}, {"theme/partials/header.html", "theme"}});
  EXPECT_EQ(run(R"({{partial "header.html"}})"), "plain <no value>");
  // A name without its extension finds the .html template, and below, a leading partials/ is
  // accepted as part of the name.
  EXPECT_EQ(run(R"({{partial "header"}})"), "plain <no value>");
  EXPECT_EQ(run(R"({{partial "partials/header.html" "ctx"}})"), "plain ctx");
  // Only the first argument after the name becomes the partial's dot; the second is ignored.
  EXPECT_EQ(run(R"({{partial "header.html" "first" "second"}})"), "plain first");
}

TEST_F(PartialTest, ThroughTemplates) {
  install({{"partials/item.html", "<{{.}}>"}});
  EXPECT_EQ(run("{{ range . }}{{ partial \"item.html\" . }}{{ end }}", Ints({1, 2})), "<1><2>");
}

TEST_F(PartialTest, ExecutionErrorsAreLoggedAndKeepOutput) {
  install({{"partials/header.html", "before{{.Nope}}after"}});
  ErrorLines log;
  // Text written before the failing action stays, and what follows it is lost.
  EXPECT_EQ(run(R"({{partial "header.html" 1}})"), "before");
  auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  // Columns count from 1: six letters and two braces put .Nope at column 9.
  EXPECT_EQ(lines[0],
            "template: partials/header.html:1:9: executing \"partials/header.html\" at <.Nope>: "
            "can't evaluate field Nope in type int in partials/header.html (called from call:1:3)");
}

TEST_F(PartialTest, MissingTemplatesAreLogged) {
  install({});
  ErrorLines log;
  EXPECT_EQ(run(R"({{partial "x"}})"), "");
  auto lines = log.take();
  // A missing partial logs two lines, first the names tried and the caller, then the explanation.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Unable to render [partials/x theme/partials/x] (called from call:1:3)");
  EXPECT_EQ(lines[1],
            "Expecting to find a template in either the theme/layouts or /layouts in one of the "
            "following relative locations [partials/x theme/partials/x]");
}

// The lines a failing partial logs come back with the execution that caused them, and still reach
// the channel and any capture around the call.
TEST_F(PartialTest, DiagnosticsCollectTheExecutionsLines) {
  install({{"partials/broken.html", "{{.Nope}}"}});
  ASSERT_TRUE(set_->Parse("page", R"(a{{partial "x"}}b{{partial "broken.html" 1}})").ok());
  ErrorLines log;
  logging::Capture outer;
  engine::Diagnostics diag;
  std::string out;
  ASSERT_TRUE(set_->Execute(out, "page", Value(), {}, &diag).ok());
  EXPECT_EQ(out, "ab");
  // Two lines come from the missing "x" and one from broken.html, whose failure is therefore at
  // index 2.
  ASSERT_EQ(diag.lines.size(), 3u);
  EXPECT_TRUE(diag.hasErrors());
  EXPECT_EQ(diag.lines[0].level, logging::LevelError);
  EXPECT_EQ(diag.lines[0].text,
            "Unable to render [partials/x theme/partials/x] (called from page:1:4)");
  EXPECT_NE(diag.lines[2].text.find("can't evaluate field Nope"), std::string::npos);
  EXPECT_EQ(log.take().size(), 3u);
  EXPECT_EQ(outer.lines().size(), 3u);

  // A second execution appends; one that logs nothing adds nothing and has no errors.
  ASSERT_TRUE(set_->Execute(out, "page", Value(), {}, &diag).ok());
  // The same three lines are logged again and added to the first three.
  EXPECT_EQ(diag.lines.size(), 6u);
  ASSERT_TRUE(set_->Parse("quiet", "ok").ok());
  engine::Diagnostics clean;
  ASSERT_TRUE(set_->Execute(out, "quiet", Value(), {}, &clean).ok());
  EXPECT_TRUE(clean.lines.empty());
  EXPECT_FALSE(clean.hasErrors());
}

TEST_F(PartialTest, MissingTemplateNamesTheNearestOne) {
  install({{"partials/header.html", "h"}, {"partials/footer.html", "f"}});
  ErrorLines log;
  EXPECT_EQ(run(R"({{partial "heder"}})"), "");
  auto lines = log.take();
  ASSERT_EQ(lines.size(), 2u);
  // The hint gives the template's full name, with directory and extension, though the call used
  // neither.
  EXPECT_EQ(lines[0],
            "Unable to render [partials/heder theme/partials/heder] (called from "
            "call:1:3); did you mean \"partials/header.html\"?");
}

TEST_F(PartialTest, FailuresNameTheCallingAction) {
  install({{"partials/outer.html", "o\n {{partial \"inner.html\"}}"}});
  ErrorLines log;
  // The failure of the inner partial doesn't discard the outer one's text, the newline and space
  // included.
  EXPECT_EQ(run(R"(x{{partial "outer.html"}})"), "xo\n ");
  auto lines = log.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "Unable to render [partials/inner.html theme/partials/inner.html] "
            "(called from partials/outer.html:2:4)");
}

TEST_F(PartialTest, OutsideAnExecutionRendersNothing) {
  ErrorLines log;
  // The null first argument stands for having no execution; the call then logs like a missing
  // partial.
  EXPECT_EQ(Partial(nullptr, "x", {}).text, "");
  EXPECT_EQ(log.take().size(), 2u);
}

// Two sets with partials of the same name: each execution finds its own.
TEST_F(PartialTest, EachSetHasItsOwnPartials) {
  // Both sets share one FuncMap, so the partial function can't be tied to a set and has to find it
  // through the execution.
  engine::Set a(engine::Mode::Text, &FuncMap), b(engine::Mode::Text, &FuncMap);
  ASSERT_TRUE(a.Parse("partials/p", "A").ok());
  ASSERT_TRUE(b.Parse("partials/p", "B").ok());
  ASSERT_TRUE(a.Parse("page", R"({{partial "p"}})").ok());
  ASSERT_TRUE(b.Parse("page", R"({{partial "p"}})").ok());
  std::string outA, outB;
  ASSERT_TRUE(a.Execute(outA, "page", Value()).ok());
  ASSERT_TRUE(b.Execute(outB, "page", Value()).ok());
  EXPECT_EQ(outA + outB, "AB");
}

struct Page {
  std::string link;
  std::string failure;
  std::pair<std::string, value::Error> Ref(std::string ref) const {
    if (!failure.empty()) return {"", value::Error(failure)};
    return {link.empty() ? "" : link + "#" + ref, value::Error()};
  }
};

const value::Type* pageType() {
  // Built on the first call and shared afterwards, so the type is registered once. Ref is a
  // pointer method, which is why the tests pass pages through RecRef.
  static const value::Type* t = value::Record<Page>("site.RefPage")
                                    .field("link", &Page::link)
                                    .field("failure", &Page::failure)
                                    .pointerMethod("Ref", &Page::Ref)
                                    .build();
  return t;
}
// Registers Page during static initialization, because RecRef(Page{...}) in the tests doesn't call
// pageType itself.
const value::Type* const kPage = pageType();

TEST(RefTest, LinksAndFallbacks) {
  Init();
  ErrorLines log;
  EXPECT_EQ(Ref(RecRef(Page{"/about/", ""}), "team").text, "/about/#team");
  EXPECT_TRUE(log.take().empty());

  // A value that can't resolve references gives back the reference text unchanged and logs one
  // line.
  EXPECT_EQ(Ref(Int(3), "about.md").text, "about.md");
  EXPECT_EQ(log.take(),
            std::vector<std::string>{"Can only create references from Page and Node objects."});
  EXPECT_EQ(RelRef(RecRef(Page{"/x/", ""}), "about.md").text, "about.md");
  EXPECT_EQ(log.take().size(), 1u);  // no RelRef method

  // An empty link without an error means not found, so the reference text is used again.
  EXPECT_EQ(Ref(RecRef(Page{"", ""}), "missing.md").text, "missing.md");
  EXPECT_EQ(log.take(), std::vector<std::string>{"ref missing.md could not be found"});

  // When the method returns an error, its text becomes the output in place of the reference.
  EXPECT_EQ(Ref(RecRef(Page{"", "no such page"}), "x.md").text, "no such page");
  EXPECT_EQ(log.take(), std::vector<std::string>{"no such page"});

  // A null reference and an absent value fall back like any other non-page; their log lines are
  // only drained.
  EXPECT_EQ(Ref(NilRef(pageType()), "a.md").text, "a.md");
  EXPECT_EQ(Ref(Nil(), "a.md").text, "a.md");
  log.take();
}

TEST(RefTest, FallbackTextsAreEscaped) {
  Init();
  ErrorLines log;
  // The returned text is already HTML-escaped, for the fallback reference here and for the error
  // text below.
  EXPECT_EQ(Ref(Int(3), "<script>x</script>").text, "&lt;script&gt;x&lt;/script&gt;");
  EXPECT_EQ(Ref(RecRef(Page{"", "bad <b>"}), "x").text, "bad &lt;b&gt;");
  log.take();
}

}  // namespace
}  // namespace folio::tpl
