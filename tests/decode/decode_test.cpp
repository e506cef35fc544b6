// JSON, YAML and TOML documents as dynamic values, with the configuration and the data mappings.
#include "decode/decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/time.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::decode {
namespace {

using namespace value::lit;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using value::Value;
namespace types = value::types;

// Puts type and value into one text, so a single comparison catches a number that has the right
// digits but the wrong type.
std::string typed(const Value& v) { return value::Sprintf("%T %v", v, v); }
// The maps hold interface slots, and dynamic takes out what the slot holds. A null entry gives an
// invalid value here even though its key is present.
Value at(const Value& map, std::string_view key) { return map.mapIndex(key).dynamic(); }

// Records a failure but does not end the test, so the value is returned even if parsing failed.
Value parse(std::string_view text, Format f, const Options& o) {
  auto r = Parse(text, f, o, "doc");
  EXPECT_TRUE(r.ok()) << r.err.message();
  return r.value;
}

// Config reads every number as float64, while Data keeps integers as int. The spelling decides
// under Data: 1.0 and 1e2 stay float64 although their values are whole.
TEST(JSON, NumbersByOptions) {
  // "neg" is the smallest 64-bit integer and still fits an int. "big" is one past the largest, so
  // it falls back to float64 instead of failing or wrapping.
  const char* doc = R"({"i": 3, "neg": -9223372036854775808, "big": 9223372036854775808,
                        "f": 1.0, "e": 1e2, "s": "x", "b": true, "n": null, "l": [1, "a"]})";
  Value cfg = parse(doc, Format::JSON, Options::Config());
  EXPECT_EQ(typed(at(cfg, "i")), "float64 3");
  EXPECT_EQ(typed(at(cfg, "neg")), "float64 -9.223372036854776e+18");
  Value data = parse(doc, Format::JSON, Options::Data());
  EXPECT_EQ(typed(at(data, "i")), "int 3");
  EXPECT_EQ(typed(at(data, "neg")), "int -9223372036854775808");
  EXPECT_EQ(typed(at(data, "big")), "float64 9.223372036854776e+18");
  EXPECT_EQ(typed(at(data, "f")), "float64 1");
  EXPECT_EQ(typed(at(data, "e")), "float64 100");
  EXPECT_EQ(typed(at(data, "b")), "bool true");
  EXPECT_FALSE(at(data, "n").valid());
  EXPECT_EQ(typed(at(data, "l")), "[]interface {} [1 a]");
  EXPECT_EQ(data.type()->name(), "map[string]interface {}");
  // Data accepts a list at the top level, which Config refuses.
  EXPECT_EQ(typed(parse("[1, 2.5]", Format::JSON, Options::Data())), "[]interface {} [1 2.5]");
}

TEST(JSON, ErrorsNameLineAndColumn) {
  auto r = ParseJSON("{\n  \"a\": 1,\n  \"b\": oops\n}", Options::Data(), "site.json");
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.err.message(), StartsWith("site.json:3:8: syntax error")) << r.err.message();
  EXPECT_THAT(ParseJSON("", Options::Data(), "e.json").err.message(), StartsWith("e.json:1:1: "));
  EXPECT_THAT(ParseJSON("{} x", Options::Data(), "t.json").err.message(),
              StartsWith("t.json:1:4: "));
  // Well-formed JSON can still be refused for Config, and the position is that of the value after
  // the leading blank line and spaces.
  EXPECT_EQ(ParseJSON("\n  [1]", Options::Config(), "c.json").err.message(),
            "c.json:2:3: the document is not an object");
}

TEST(JSON, DepthIsLimited) {
  // The reader has to stop at the limit instead of recursing 100000 levels, which could exhaust
  // the stack. The error names the first bracket beyond it, the 513th.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto r = ParseJSON(deep, Options::Data(), "deep.json");
  EXPECT_EQ(r.err ? r.err.message() : "", "deep.json:1:513: nested more than 512 levels deep");
  // The three brackets inside the string are text, so the real nesting is 1 + 511 = 512, which is
  // within the limit. The document still fails because it is not complete JSON.
  std::string strings = "[\"[[[\"," + std::string(511, '{');
  EXPECT_FALSE(ParseJSON(strings, Options::Data(), "s.json").ok());
  // Exactly 512 levels are accepted, so the limit is inclusive.
  EXPECT_TRUE(ParseJSON(std::string(512, '[') + std::string(512, ']'), Options::Data(), "ok").ok());
}

TEST(YAML, ConfigurationScalarsAndNestedMaps) {
  const char* doc =
      "Title: Notes\n"
      "count: 12\n"
      "hex: 0x1F\n"
      "ratio: 1.5\n"
      "inf: -.inf\n"
      "on: yes\n"
      "quoted: '12'\n"
      "flag: true\n"
      "nothing: ~\n"
      "list: [1, two, 3.0]\n"
      "nested: {5: five, Key: value, inner: {a: 1}}\n";
  // Unlike JSON, YAML keeps integers as int even under Config.
  Value v = parse(doc, Format::YAML, Options::Config());
  EXPECT_EQ(v.type()->name(), "map[string]interface {}");
  EXPECT_EQ(typed(at(v, "Title")), "string Notes");
  EXPECT_EQ(typed(at(v, "count")), "int 12");
  EXPECT_EQ(typed(at(v, "hex")), "int 31");
  EXPECT_EQ(typed(at(v, "ratio")), "float64 1.5");
  EXPECT_EQ(typed(at(v, "inf")), "float64 -Inf");
  // Only true and false style words become bool here; yes stays text. Quotes likewise keep '12' a
  // string.
  EXPECT_EQ(typed(at(v, "on")), "string yes");
  EXPECT_EQ(typed(at(v, "quoted")), "string 12");
  EXPECT_EQ(typed(at(v, "flag")), "bool true");
  // Separates a key with a null value from a missing key: the slot exists, but holds nothing.
  EXPECT_TRUE(v.mapIndex("nothing").valid() && !at(v, "nothing").valid());
  EXPECT_EQ(typed(at(v, "list")), "[]interface {} [1 two 3]");
  Value nested = at(v, "nested");
  // Under Config only the top map has string keys. Nested maps keep keys of any type, so the entry
  // below is found with Int(5) and not with "5".
  EXPECT_EQ(nested.type()->name(), "map[interface {}]interface {}");
  EXPECT_EQ(typed(nested.mapIndex(Int(5)).dynamic()), "string five");
  EXPECT_EQ(nested.mapIndex(Str("inner")).dynamic().type()->name(),
            "map[interface {}]interface {}");
}

// Data turns keys into text at every level shown, so 5 is looked up as "5".
TEST(YAML, DataMapsAreStringKeyed) {
  Value v = parse("a: {5: five, b: {c: 1}}\n", Format::YAML, Options::Data());
  Value a = at(v, "a");
  EXPECT_EQ(a.type()->name(), "map[string]interface {}");
  EXPECT_EQ(typed(at(a, "5")), "string five");
  EXPECT_EQ(at(a, "b").type()->name(), "map[string]interface {}");
}

TEST(YAML, AnchorsAliases) {
  Value v =
      parse("base: &b {x: 1}\ncopy: *b\nname: &n hi\nagain: *n\n", Format::YAML, Options::Data());
  EXPECT_EQ(value::Sprintf("%v", v), "map[again:hi base:map[x:1] copy:map[x:1] name:hi]");
  // An empty document has no value under Data, but is an empty map under Config, so configuration
  // code can always look up keys.
  EXPECT_FALSE(Parse("", Format::YAML, Options::Data(), "e").value.valid());
  EXPECT_EQ(Parse("", Format::YAML, Options::Config(), "e").value.len(), 0u);
}

// A data file is one document: a second is refused at its start, even an empty one or one that
// does not parse. Configuration reads the first and is told where the next begins.
TEST(YAML, SecondDocument) {
  struct Case {
    const char* text;
    const char* where;  // of the second document; empty when there is none
  } cases[] = {
      {"---\na: 1\n", ""},
      {"a: 1\n...\n", ""},
      {"a: 1\n---\nb: 2\n", "2:1"},
      {"a: 1\n---\n", "2:1"},
      {"a: 1\n...\nb: 2\n", "3:1"},
      {"a: 1\n...\n---\nb: [\n", "3:1"},
      {"# one\na: 1\n\n--- # two\n- x\n", "4:1"},
  };
  // Each text is read twice, once strictly as data and once as configuration with a warning
  // callback.
  for (const Case& c : cases) {
    auto data = ParseYAML(c.text, Options::Data(), "d.yaml");
    std::vector<std::string> warned;
    Options config = Options::Config();
    // The callback holds a reference to warned, so the list has to outlive the parse that uses
    // config.
    config.warn = [&](const value::Error& e) { warned.push_back(e.message()); };
    auto cfg = ParseYAML(c.text, config, "c.yaml");
    // Configuration must succeed even where the second document is broken, as in the row with the
    // unclosed bracket.
    ASSERT_TRUE(cfg.ok()) << c.text << cfg.err.message();
    EXPECT_EQ(value::Sprintf("%v", cfg.value), "map[a:1]") << c.text;
    if (*c.where == '\0') {
      EXPECT_TRUE(data.ok()) << c.text << data.err.message();
      EXPECT_TRUE(warned.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(data.err.message(), "d.yaml:" + std::string(c.where) +
                                      ": a second document begins here; the file may "
                                      "hold one")
        << c.text;
    // ElementsAre with one entry also demands that there is exactly one warning.
    EXPECT_THAT(warned, ::testing::ElementsAre("c.yaml:" + std::string(c.where) +
                                               ": a second document begins here; only the first "
                                               "is read"))
        << c.text;
  }
}

TEST(YAML, Errors) {
  auto r = ParseYAML("a: 1\nb: [1, 2\n", Options::Data(), "site.yaml");
  ASSERT_FALSE(r.ok());
  // The unclosed list is noticed at the end of the text, so the line may be 2 or 3 and the column
  // is left open.
  EXPECT_THAT(r.err.message(), MatchesRegex("site\\.yaml:[23]:[0-9]+: .+")) << r.err.message();
  EXPECT_EQ(ParseYAML("? [a]\n: 1\n", Options::Data(), "k.yaml").err.message(),
            "k.yaml:1:3: a mapping key must be a scalar");
  EXPECT_EQ(ParseYAML("- 1\n", Options::Config(), "c.yaml").err.message(),
            "c.yaml:1:1: the document is not a mapping");
  // This depth is refused with the YAML reader's own message, not the "more than 512 levels" text
  // used for a limit set in the options.
  std::string deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_THAT(ParseYAML(deep, Options::Data(), "d.yaml").err.message(),
              MatchesRegex("d\\.yaml:[0-9]+:[0-9]+: nested too deeply for the YAML reader"));
  Options shallow = Options::Data();
  // The maps under a, b and c use up the three levels, so the list is the fourth and its bracket
  // at column 8 is reported.
  shallow.maxDepth = 3;
  EXPECT_EQ(ParseYAML("a:\n  b:\n    c: [1]\n", shallow, "s.yaml").err.message(),
            "s.yaml:3:8: nested more than 3 levels deep");
}

// TOML integers are int64 under Config and int under Data. A date without a time becomes midnight
// UTC, while a time without a date cannot be a point in time and stays text.
TEST(TOML, ConfigurationAndDataIntegers) {
  const char* doc =
      "title = \"Notes\"\n"
      "count = 12\n"
      "ratio = 1.5\n"
      "draft = false\n"
      "when = 2015-03-01T10:20:30+01:00\n"
      "day = 2015-03-01\n"
      "clock = 07:32:00\n"
      "list = [1, 2]\n"
      "[owner]\n"
      "Name = \"x\"\n";
  Value cfg = parse(doc, Format::TOML, Options::Config());
  EXPECT_EQ(typed(at(cfg, "count")), "int64 12");
  EXPECT_EQ(typed(at(cfg, "ratio")), "float64 1.5");
  EXPECT_EQ(typed(at(cfg, "draft")), "bool false");
  EXPECT_EQ(typed(at(cfg, "when")), "time.Time 2015-03-01 10:20:30 +0100 +0100");
  EXPECT_EQ(typed(at(cfg, "day")), "time.Time 2015-03-01 00:00:00 +0000 UTC");
  EXPECT_EQ(typed(at(cfg, "clock")), "string 07:32:00");
  EXPECT_EQ(typed(at(cfg, "list")), "[]interface {} [1 2]");
  EXPECT_EQ(typed(at(cfg, "owner")), "map[string]interface {} map[Name:x]");
  EXPECT_EQ(typed(at(parse(doc, Format::TOML, Options::Data()), "count")), "int 12");
}

TEST(TOML, ErrorsAndDepth) {
  auto r = ParseTOML("a = 1\nb = = 2\n", Options::Data(), "site.toml");
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.err.message(), StartsWith("site.toml:2:")) << r.err.message();
  // A dotted key nests one table per part, so 601 parts pass the limit without a single bracket.
  std::string dotted = "a";
  for (int i = 0; i < 600; ++i) dotted += ".a";
  EXPECT_THAT(ParseTOML(dotted + " = 1\n", Options::Data(), "d.toml").err.message(),
              MatchesRegex("d\\.toml:1:[0-9]+: nested more than 512 levels deep"));
  // Far deeper documents are refused before the library parses them (it would exhaust the stack).
  std::string header = "[a";
  for (int i = 0; i < 100000; ++i) header += ".a";
  // Dot number k of the header is at column 2k + 1, so 2065 is dot 1032. The column shows where
  // this early check stops and changes if its bound does.
  EXPECT_EQ(ParseTOML("x = 1\n" + header + "]\n", Options::Data(), "h.toml").err.message(),
            "h.toml:2:2065: nested more than 512 levels deep");
  // Only 300 braces are open, which is below 512, but each key adds three dots. That makes about
  // 1200 levels, so dots and braces have to be counted together.
  std::string inl = "x = ";
  for (int i = 0; i < 300; ++i) inl += "{a.a.a.a = ";
  EXPECT_THAT(
      ParseTOML(inl + "1" + std::string(300, '}') + "\n", Options::Data(), "i.toml").err.message(),
      MatchesRegex("i\\.toml:1:[0-9]+: nested more than 512 levels deep"));
  // Dots and brackets in strings, comments and headers are not nesting.
  auto ok = ParseTOML(
      "s = \"a.b.c[{\"\n# x.y.z [[\nt = '''\n[a.b]\n'''\n[c.d]\n[[e.f]]\n"
      "g = [[1], {h.i = 2}]\n",
      Options::Data(), "ok.toml");
  EXPECT_TRUE(ok.ok()) << ok.err.message();
}

// Equality here includes types, so it holds only because Data gives int for n and string-keyed
// maps in all three formats.
TEST(Formats, TheSameDataInEachFormat) {
  Value json = parse(R"({"title": "Notes", "n": 3, "x": 2.5, "ok": true,
                         "pages": [{"name": "a"}, {"name": "b"}]})",
                     Format::JSON, Options::Data());
  Value yaml = parse("title: Notes\nn: 3\nx: 2.5\nok: true\npages:\n  - name: a\n  - name: b\n",
                     Format::YAML, Options::Data());
  Value toml = parse(
      "title = \"Notes\"\nn = 3\nx = 2.5\nok = true\n"
      "[[pages]]\nname = \"a\"\n[[pages]]\nname = \"b\"\n",
      Format::TOML, Options::Data());
  EXPECT_TRUE(value::DeepEqual(json, yaml)) << typed(json) << "\n" << typed(yaml);
  EXPECT_TRUE(value::DeepEqual(json, toml)) << typed(json) << "\n" << typed(toml);
  EXPECT_EQ(FormatOfPath("a/site.yml"), Format::YAML);
  // The dot belongs to the directory name, so the file has no extension.
  EXPECT_EQ(FormatOfPath("a.b/site"), std::nullopt);
  // Format names in capitals are not recognised.
  EXPECT_EQ(FormatNamed("TOML"), std::nullopt);
}

}  // namespace
}  // namespace folio::decode
