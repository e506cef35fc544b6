// Values that stand for far more text than memory holds: shared data (what YAML aliases decode to)
// written in every context stops at the output budget, soon, instead of building the text.
#include <gtest/gtest.h>

#include "engine/template.h"
#include "value/lit.h"

namespace folio::engine {
namespace {

using namespace value::lit;
using value::Value;

// Ten levels of nine: 9^10 leaves ("x"), tens of gigabytes of text, in a few hundred bytes.
Value aliasBomb() {
  Value level = Anys(
      {Str("x"), Str("x"), Str("x"), Str("x"), Str("x"), Str("x"), Str("x"), Str("x"), Str("x")});
  for (int i = 1; i < 10; ++i) {
    level = Anys({level, level, level, level, level, level, level, level, level});
  }
  return StrMap(value::types::Any(), {{"a9", level}});
}

std::string run(Mode mode, const char* tmpl, const Value& data, uint64_t maxOutput,
                std::string& out) {
  Set set(mode);
  if (value::Error e = set.Parse("t", tmpl)) return "parse: " + e.message();
  Limits limits;
  limits.maxOutput = maxOutput;
  value::Error e = set.Execute(out, "t", data, limits);
  return e ? e.message() : "";
}

TEST(OutputLimit, SharedDataStopsAtTheBudgetInEveryContext) {
  const Value bomb = aliasBomb();
  struct Case {
    Mode mode;
    const char* tmpl;
  } cases[] = {
      {Mode::Text, "{{.a9}}"},
      {Mode::HTML, "<p>{{.a9}}</p>"},
      {Mode::HTML, "<title>{{.a9}}</title>"},
      {Mode::HTML, "<a title=\"{{.a9}}\">"},
      {Mode::HTML, "<a title={{.a9}}>"},
      {Mode::HTML, "<a href=\"{{.a9}}\">"},
      {Mode::HTML, "<a href=\"/s?q={{.a9}}\">"},
      {Mode::HTML, "<p style=\"color: {{.a9}}\">"},
      {Mode::HTML, "<p style=\"content: '{{.a9}}'\">"},
      {Mode::HTML, "<script>var v = {{.a9}};</script>"},
      {Mode::HTML, "<script>var s = \"{{.a9}}\";</script>"},
      {Mode::HTML, "<script type=\"application/json\">{{.a9}}</script>"},
      {Mode::HTML, "<button onclick=\"f({{.a9}})\">"},
      {Mode::HTML, "<p>{{print .a9}}</p>"},
  };
  for (const Case& c : cases) {
    std::string out;
    const std::string err = run(c.mode, c.tmpl, bomb, 1 << 16, out);
    EXPECT_NE(err.find("exceeded the output limit (65536 bytes)"), std::string::npos)
        << c.tmpl << ": " << err;
    EXPECT_LE(out.size(), 1u << 16) << c.tmpl;
  }
}

// A value that fits is written whole; with one byte less room it is not written at all.
TEST(OutputLimit, TheValueThatPassesTheLimitIsLeftOut) {
  const Value data = StrMap(value::types::Any(),
                            {{"l", Anys({Str("<"), Str("<")})}, {"s", Str(std::string(100, '<'))}});
  struct Case {
    Mode mode;
    const char* tmpl;
    std::string before, value, after;  // what the template writes
  } cases[] = {
      {Mode::Text, "ab{{.l}}", "ab", "[< <]", ""},
      {Mode::HTML, "ab{{.l}}", "ab", "[&lt; &lt;]", ""},
      {Mode::HTML, "<script>{{.l}}</script>", "<script>", " [\"\\u003c\",\"\\u003c\"] ",
       "</script>"},
  };
  for (const Case& c : cases) {
    std::string out;
    const std::string all = c.before + c.value + c.after;
    EXPECT_EQ(run(c.mode, c.tmpl, data, all.size(), out), "") << c.tmpl;
    EXPECT_EQ(out, all);
    out.clear();
    EXPECT_NE(run(c.mode, c.tmpl, data, c.before.size() + c.value.size() - 1, out)
                  .find("exceeded the output limit"),
              std::string::npos)
        << c.tmpl;
    EXPECT_EQ(out, c.before) << c.tmpl;
  }
  std::string out;
  EXPECT_EQ(run(Mode::HTML, "{{.s}}", data, 400, out), "");
  EXPECT_EQ(out.size(), 400u);
  out.clear();
  EXPECT_NE(run(Mode::HTML, "{{.s}}", data, 399, out), "");
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace folio::engine
