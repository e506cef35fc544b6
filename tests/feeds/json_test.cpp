/*
 * Checks the JSON that Jsonify writes, first called directly and then through templates. The
 * direct tests use the json helper, which folds text and error into one string, and cover each
 * kind of value, indentation and values that have no JSON form. The template tests use run to
 * check that the JSON is escaped once for the place it lands in, and that bad options are
 * reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/feeds/run.h"
#include "tpl/template/feeds.h"
#include "tpl/template_test/fixtures.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using testing::errText;
using testing::run;
using namespace value::lit;
namespace types = value::types;

// Failures come back as text starting with "error: ", so one string comparison covers both
// outcomes.
std::string json(const Value& v, std::string indent = "") {
  auto r = Jsonify(v, JsonOptions{std::move(indent)});
  return r.ok() ? r.value.text : "error: " + r.err.message();
}

TEST(Jsonify, ValuesOfEveryKind) {
  checks::RegisterFixtures();
  // The 250,000,000 nanoseconds print as .25, without trailing zeros.
  const Value time =
      value::ValueOf(convert::Time::FromCivil(2015, 3, 1, 10, 20, 30, 250'000'000, "CET", 3600));
  struct Case {
    const char* what;
    Value v;
    // Keys sort by their bytes as text, so "B" comes before "a" and the integer key 10 before 9.
    // Floats are written in full from 1e-6 up to below 1e21, and with an exponent outside that
    // range. A Float32 of 0.1 prints as 0.1, not as the longer digits it has when widened to a
    // double.
    const char* want;
  } cases[] = {
      {"absent", Nil(), "null"},
      {"scalars", Anys({Bool(true), Int(-3), Uint8(255), Float64(0.5), Float32(0.1f)}),
       "[true,-3,255,0.5,0.1]"},
      {"floats without exponent in the usual range", Floats({3, 1e20, 1e-6, 1e21, 1.5e-7}),
       "[3,100000000000000000000,0.000001,1e+21,1.5e-7]"},
      {"map keys sorted", StrMap(types::Int(), {{"b", Int(2)}, {"a", Int(1)}, {"B", Int(0)}}),
       R"({"B":0,"a":1,"b":2})"},
      {"non-string keys as text",
       Map(types::Int(), types::String(), {{Int(10), Str("x")}, {Int(9), Str("y")}}),
       R"({"10":"x","9":"y"})"},
      {"nil list and map, empty ones",
       Anys({NilList(types::Int()), Ints({}), StrMap(types::Int(), {})}), "[null,[],{}]"},
      {"records by exported field", Rec(checks::TstX{"a", "b", "hidden"}), R"({"A":"a","B":"b"})"},
      {"references followed", RecRef(checks::TstX{"a", "b", ""}), R"({"A":"a","B":"b"})"},
      {"nil reference", NilRef(types::Int()), "null"},
      {"times in RFC 3339", time, R"("2015-03-01T10:20:30.25+01:00")"},
      {"trusted strings as strings", Anys({Html("<b>"), Url("a?b=1&c")}),
       R"(["\u003cb\u003e","a?b=1\u0026c"])"},
      {"escapes", Str("q\" \\ \n\t\x01 </script> \u2028\u2029 é"),
       R"("q\" \\ \n\t\u0001 \u003c/script\u003e \u2028\u2029 é")"},
      {"malformed UTF-8", Str("a\xff"), R"("a\ufffd")"},
  };
  for (const Case& c : cases) EXPECT_EQ(json(c.v), c.want) << c.what;
}

TEST(Jsonify, IndentPutsOneElementALine) {
  // The list sits one level down, so its elements get two indents, four blanks. An empty list
  // stays on one line as [].
  EXPECT_EQ(json(StrMap(types::Any(), {{"a", Ints({1, 2})}, {"b", Ints({})}}), "  "),
            "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": []\n}");
  EXPECT_EQ(json(Int(1), "\t"), "1");
  EXPECT_EQ(json(Int(1), " x"), "error: jsonify indent must be blanks or tabs, not \" x\"");
}

TEST(Jsonify, ValuesJsonCannotHoldFail) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(json(Float64(std::nan(""))), "error: can't write NaN as JSON");
  EXPECT_EQ(json(Anys({Float64(-inf)})), "error: can't write -Inf as JSON");
  // The function has no body to call; only its type matters, since the message names it.
  const Value fn = Value::MakeFunc(value::FuncOf({}, {}, false), nullptr);
  EXPECT_EQ(json(Anys({fn})), "error: can't write a value of type func() as JSON");
  Value deep = Int(1);
  // Wraps the number in one list more than the limit allows, 201 for a limit of 200. The expected
  // message spells out 200, so it must change along with kMaxJsonDepth.
  for (int i = 0; i < kMaxJsonDepth + 1; ++i) deep = Anys({deep});
  EXPECT_EQ(json(deep), "error: value nests deeper than 200 levels");
}

// The JSON lands safely wherever a template puts it, and is written once.
TEST(Jsonify, InTemplates) {
  const Value data = StrMap(types::Any(), {{"title", Str("Tom & \"Jerry\" </script>")}});
  const char* ld =
      R"(<script type="application/ld+json">{{ jsonify (dict "name" .title) }}</script>)";
  EXPECT_EQ(
      run(ld, data),
      R"(<script type="application/ld+json">{"name":"Tom \u0026 \"Jerry\" \u003c/script\u003e"}</script>)");
  EXPECT_EQ(run(R"(<script>var d = {{ jsonify .title }};</script>)", data),
            R"(<script>var d = "Tom \u0026 \"Jerry\" \u003c/script\u003e";</script>)");
  EXPECT_EQ(run(R"(<div data-x="{{ jsonify (list .title) }}">)", data),
            R"(<div data-x="[&#34;Tom \u0026 \&#34;Jerry\&#34; \u003c/script\u003e&#34;]">)");
  EXPECT_EQ(run(R"(<p>{{ jsonify (list 1 "a") }}</p>)", data), "<p>[1,&#34;a&#34;]</p>");
  // A JSON feed rendered by a text set.
  EXPECT_EQ(run(R"({"items": [{"title": {{ jsonify .title }}}]})", data, engine::Mode::Text),
            R"({"items": [{"title": "Tom \u0026 \"Jerry\" \u003c/script\u003e"}]})");
  // Options come first and the value last, so a call with one argument has only the value.
  EXPECT_EQ(run(R"({{ jsonify (dict "indent" " ") (list 1) }})", data, engine::Mode::Text),
            "[\n 1\n]");
}

TEST(Jsonify, OptionErrors) {
  // The call starts at column 4, after two braces and a blank. The quoted source is cut to its
  // first 20 characters plus three dots, which is why "prefix" loses its x there.
  EXPECT_EQ(run(R"({{ jsonify (dict "prefix" "") 1 }})"),
            "error: template: t:1:4: executing \"t\" at <jsonify (dict \"prefi...>: error calling "
            "jsonify: unknown jsonify option \"prefix\"");
  // With two arguments the first is taken as the options, so it is the 1 that is refused, not the
  // 2.
  EXPECT_NE(run(R"({{ jsonify 1 2 }})").find("jsonify options must be a map, not int"),
            std::string::npos);
  EXPECT_NE(run(R"({{ jsonify (dict "indent" 2) 1 }})").find("jsonify indent must be a string"),
            std::string::npos);
  EXPECT_NE(
      run(R"({{ jsonify 1 2 3 }})").find("wrong number of args for jsonify: want 1 or 2 got 3"),
      std::string::npos);
}

}  // namespace
}  // namespace folio::tpl
