/*
 * Runs templates in text mode through the whole path of parsing and execution, and compares the
 * output or the exact error message. Page, registered through pageType, is the record the
 * templates read fields and methods from, and testFuncs supplies functions that return, fail or
 * throw. The tests are mostly tables: each row builds a fresh Set, parses the template as "t",
 * executes it over the row's data and checks the result. Other tests cover the nesting limits,
 * strict against lenient sets, and argument conversion with a function map of their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>

#include "engine/template.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::engine {
namespace {

using namespace value::lit;
using value::Value;
namespace types = value::types;

// Sample record for the templates. Its C++ members are all public; what a template may reach is
// decided by the names given in pageType. There "hidden" keeps its lower-case name, and the Errors
// test expects it to be refused as unexported.
struct Page {
  std::string Title;
  long long Weight = 0;
  std::string hidden;
  std::string Upper() const { return "UP:" + Title; }
  std::string Greet(std::string who) const { return "hi " + who + " from " + Title; }
  // The second half of the pair carries the error. The executor has to turn it into "error calling
  // Fails: page failed" instead of printing the empty string in the first half.
  std::pair<std::string, value::Error> Fails() const { return {"", value::Error("page failed")}; }
  std::string Ref() const { return "ref:" + Title; }
};

// Builds the type once and returns the same pointer afterwards. Ref is registered with
// pointerMethod although it is const in C++, so templates see it as belonging to a reference: the
// tests call it on RecRef data, and the error for ".Rf" on a plain record still suggests it.
const value::Type* pageType() {
  static const value::Type* t = value::Record<Page>("site.Page")
                                    .field("Title", &Page::Title)
                                    .field("Weight", &Page::Weight)
                                    .field("hidden", &Page::hidden)
                                    .method("Upper", &Page::Upper)
                                    .method("Greet", &Page::Greet)
                                    .method("Fails", &Page::Fails)
                                    .pointerMethod("Ref", &Page::Ref)
                                    .build();
  return t;
}

// The map is a function-local static because tests hand its address to their sets; it is built on
// first use and stays valid for every set made later.
const FuncMap& testFuncs() {
  static const FuncMap m = [] {
    FuncMap f;
    auto add = [&](Function fn) { f.Add(std::move(fn)); };
    add(MakeFunction("upper", [](std::string s) {
      for (auto& c : s) c = static_cast<char>(toupper(c));
      return s;
    }));
    // The first argument binds to sep and the span takes all the others, whatever their types, as
    // text. The separator goes before every item but the first, so "-" with 1 2 3 gives "1-2-3",
    // and no items give an empty string.
    add(MakeFunction("join", [](std::string sep, std::span<const Value> xs) {
      std::string out;
      for (size_t i = 0; i < xs.size(); ++i) {
        if (i) out += sep;
        out += value::ToText(xs[i]);
      }
      return out;
    }));
    // Fails through its return value rather than by throwing; the error text is expected after
    // "error calling boom: ".
    add(MakeFunction("boom", [](Value) -> value::Result<Value> {
      return {Value(), value::Error("it broke")};
    }));
    // The typed parameter makes the executor convert the argument and check the count: 21 gives
    // 42, and a call without arguments fails before the lambda runs.
    add(MakeFunction("twice", [](long long n) { return n * 2; }));
    // State captured by the callable lives as long as the entry, through its copies.
    add(MakeFunction(
        "tag", [prefix = std::string("tag:")](Value v) { return prefix + value::ToText(v); }));
    // Throws instead of returning an error. The executor must catch it and report "out of memory",
    // with the output written so far left in place.
    add(MakeFunction("hog", []() -> std::string { throw std::bad_alloc(); }));
    // A string cannot hold npos characters, so append throws std::length_error before allocating
    // anything. This is a different exception from the one in hog, and is reported as "result too
    // large".
    add(MakeFunction("huge", [] { return std::string().append(std::string::npos, 'x'); }));
    return f;
  }();
  return m;
}

// Its initializer calls pageType(), so the record type is built along with this file's globals and
// not first inside a test.
const value::Type* const kPage = pageType();

// The name only labels failure messages and need not be unique; want is compared with the whole
// output.
struct Case {
  const char* name;
  const char* tmpl;
  Value data;
  const char* want;
};

// A function held as a value in the data, not registered in a FuncMap, so a template reaches it
// only through "call". Its declared type, one Int in and one Int out, not variadic, is what lets
// the body read args[0] as an integer without checking.
Value doubler() {
  return Value::MakeFunc(
      value::FuncOf({types::Int()}, {types::Int()}, false),
      [](std::span<const Value> args) { return value::CallResult::One(Int(args[0].asInt() * 2)); });
}

// Mixes two plain records with one reference in a list of any type, so a range over it has to
// resolve fields and methods through both. The weights 3, 7 and 9 and the titles a, b and c show
// up in the expected outputs. pageType() comes first so that the type exists before Rec and RecRef
// wrap a Page.
Value pages() {
  pageType();
  return Anys({Rec(Page{"a", 3, ""}), Rec(Page{"b", 7, ""}), RecRef(Page{"c", 9, ""})});
}

// Templates that must succeed, one language feature or combination to a row.
TEST(Exec, Table) {
  pageType();
  // Data shared by the rows that need more than a single value. The n entry also serves as a loop
  // count: "range $.n" inside the range over pages prints each title three times, giving
  // "aaabbbccc".
  Value site = StrMap(types::Any(), {{"title", Str("Site")},
                                     {"pages", pages()},
                                     {"n", Int(3)},
                                     {"params", StrMap(types::Any(), {{"x", Float64(1.5)}})},
                                     {"empty", Anys({})}});
  // Some results are worth tracing. In "break continue" 1 is printed, 2 is skipped, 3 is printed
  // and 4 ends the loop before 5, hence "13". "and 1 0 2" yields its first empty argument, 0, and
  // "or 0 \"\" 3" its first non-empty one, 3: the argument itself, not a boolean. A piped value
  // becomes the last argument, so "3 | twice | printf" formats 6.
  const Case cases[] = {
      {"text", "hello", Nil(), "hello"},
      {"dot", "{{.}}", Int(5), "5"},
      {"field of map", "{{.title}}", site, "Site"},
      {"chain", "{{.params.x}}", site, "1.5"},
      {"missing key", "{{.nope}}", site, "<no value>"},
      {"record field", "{{.Title}}", Rec(Page{"t", 1, ""}), "t"},
      {"method", "{{.Upper}}", Rec(Page{"t", 1, ""}), "UP:t"},
      {"method with arg", "{{.Greet \"bob\"}}", Rec(Page{"t", 1, ""}), "hi bob from t"},
      {"method as an argument", "{{print .Upper}} {{len .Upper}} {{$p := .}}{{print $p.Upper}}",
       Rec(Page{"t", 1, ""}), "UP:t 4 UP:t"},
      {"pointer method via ref", "{{.Ref}}", RecRef(Page{"t", 1, ""}), "ref:t"},
      {"method as an argument", "{{printf \"%s!\" .Upper}}", Rec(Page{"t", 1, ""}), "UP:t!"},
      {"method inside a chain", "{{(index .pages 0).Upper}} {{$p := index .pages 1}}{{$p.Upper}}",
       site, "UP:a UP:b"},
      {"range list", "{{range .pages}}{{.Title}},{{end}}", site, "a,b,c,"},
      {"range vars", "{{range $i, $p := .pages}}{{$i}}={{$p.Weight}} {{end}}", site,
       "0=3 1=7 2=9 "},
      {"range else", "{{range .empty}}x{{else}}none{{end}}", site, "none"},
      {"range int", "{{range 3}}{{.}}{{end}}", Nil(), "012"},
      {"range map sorted", "{{range $k, $v := .}}{{$k}}{{$v}}{{end}}",
       StrMap(types::Int(), {{"b", Int(2)}, {"a", Int(1)}}), "a1b2"},
      {"break continue",
       "{{range .}}{{if eq . 2}}{{continue}}{{end}}{{if eq . 4}}{{break}}{{end}}{{.}}{{end}}",
       Ints({1, 2, 3, 4, 5}), "13"},
      {"if else if", "{{if .a}}A{{else if .b}}B{{else}}C{{end}}",
       StrMap(types::Any(), {{"b", Bool(true)}}), "B"},
      {"with else", "{{with .x}}{{.}}{{else}}no{{end}}", StrMap(types::Any(), {}), "no"},
      {"with", "{{with .title}}[{{.}}]{{end}}", site, "[Site]"},
      {"variables", "{{$x := 1}}{{if true}}{{$x = 2}}{{end}}{{$x}}", Nil(), "2"},
      {"dollar", "{{range .pages}}{{$.title}}{{end}}", site, "SiteSiteSite"},
      {"pipeline into func", "{{.title | upper}}", site, "SITE"},
      {"variadic", "{{join \"-\" 1 2 3}}", Nil(), "1-2-3"},
      {"paren", "{{upper (print \"a\" \"b\")}}", Nil(), "AB"},
      {"and or", "{{and 1 0 2}} {{or 0 \"\" 3}} {{not 0}}", Nil(), "0 3 true"},
      {"len index", "{{len .pages}} {{index .params \"x\"}} {{(index .pages 1).Title}}", site,
       "3 1.5 b"},
      {"printf", "{{printf \"%d-%s\" 3 \"x\"}}", Nil(), "3-x"},
      {"builtin eq", "{{eq 1 1}} {{lt 1 2}} {{ne \"a\" \"b\"}}", Nil(), "true true true"},
      {"typed int arg", "{{twice 21}}", Nil(), "42"},
      {"captured state, argument from an interface slot", "{{tag .title}}", site, "tag:Site"},
      // More arguments than the inline buffer holds, the last one piped in.
      {"many arguments", "{{.n | join \",\" 1 2 3 4 5 6 7}}", site, "1,2,3,4,5,6,7,3"},
      {"define template", "{{define \"x\"}}[{{.}}]{{end}}{{template \"x\" 5}}", Nil(), "[5]"},
      {"block", "{{block \"b\" .}}<{{.}}>{{end}}", Int(1), "<1>"},
      {"trim", "a  {{- 1 -}}  b", Nil(), "a1b"},
      {"comment", "a{{/* c */}}b", Nil(), "ab"},
      {"numbers", "{{1e3}} {{0x1F}} {{'a'}} {{1_000}} {{-7}} {{.5}}", Nil(),
       "1000 31 97 1000 -7 0.5"},
      // Integer constants beyond the range of an Int are Float64 values.
      {"integer constants at the edges",
       "{{9223372036854775807}} {{-9223372036854775808}} {{9223372036854775808}} "
       "{{0x8000000000000000}} {{-9223372036854775809}} {{printf \"%T %T\" 1 0x8000000000000000}}",
       Nil(),
       "9223372036854775807 -9223372036854775808 9.223372036854776e+18 "
       "9.223372036854776e+18 -9.223372036854776e+18 int float64"},
      {"html builtins", "{{html \"<a>\"}} {{urlquery \"a b&c\"}} {{js \"'\"}}", Nil(),
       "&lt;a&gt; a+b%26c \\'"},
      {"slice", "{{slice \"hello\" 1 3}} {{slice .pages 1 | len}}", site, "el 2"},
      {"else with", "{{with .a}}A{{else with .title}}[{{.}}]{{end}}", site, "[Site]"},
      {"call", "{{call .double 21}}", StrMap(types::Any(), {{"double", doubler()}}), "42"},
      {"println", "{{println 1 \"a\"}}", Nil(), "1 a\n"},
      {"index nested", "{{index .m \"k\" 1}}",
       StrMap(types::Any(), {{"m", StrMap(types::Any(), {{"k", Ints({5, 6})}})}}), "6"},
      {"method through interface element", "{{range .pages}}{{.Upper}} {{end}}", site,
       "UP:a UP:b UP:c "},
      {"variable in nested range", "{{range $p := .pages}}{{range $.n}}{{$p.Title}}{{end}}{{end}}",
       site, "aaabbbccc"},
      {"pipeline final arg", "{{3 | twice | printf \"%d!\"}}", Nil(), "6!"},
  };
  for (const auto& c : cases) {
    // A new set for each row keeps templates from "define" and "block" from leaking into later
    // rows.
    Set set(Mode::Text, &testFuncs());
    value::Error perr = set.Parse("t", c.tmpl);
    // A parse failure ends the whole test, since the row could not be executed; the mismatches
    // below only mark it failed and go on to the next row.
    ASSERT_TRUE(perr.ok()) << c.name << ": " << perr.message();
    std::string out;
    value::Error err = set.Execute(out, "t", c.data);
    EXPECT_TRUE(err.ok()) << c.name << ": " << (err ? err.message() : "");
    EXPECT_EQ(out, c.want) << c.name;
  }
}

// Templates that parse but fail while running. The message is compared in full, including line and
// column: in "ab{{.Nope}}" the dot is the fifth character, hence "t:1:5". The quoted source is
// shortened when long: {{template "fotoer"}} has 21 characters, so it is cut after 20 and followed
// by "...".
TEST(Exec, Errors) {
  pageType();
  struct ErrCase {
    const char* tmpl;
    Value data;
    const char* want;
    // What out must hold after the failure. Text written before the failing action is kept, and
    // nothing that follows it is added.
    const char* partial;
  } cases[] = {
      {"ab{{.Nope}}", Rec(Page{}),
       "template: t:1:5: executing \"t\" at <.Nope>: can't evaluate field Nope in type site.Page",
       "ab"},
      {"{{.hidden}}", Rec(Page{}),
       "template: t:1:3: executing \"t\" at <.hidden>: hidden is an unexported field of struct "
       "type site.Page",
       ""},
      {"{{.Title}}", NilRef(pageType()),
       "template: t:1:3: executing \"t\" at <.Title>: nil pointer evaluating *site.Page.Title", ""},
      {"x{{.Fails}}", Rec(Page{}),
       "template: t:1:4: executing \"t\" at <.Fails>: error calling Fails: page failed", "x"},
      {"{{boom 1}}", Nil(),
       "template: t:1:3: executing \"t\" at <boom 1>: error calling boom: it broke", ""},
      {"{{upper 3}}", Nil(), "template: t:1:9: executing \"t\" at <3>: expected string; found 3",
       ""},
      {"{{upper .}}", Int(3),
       "template: t:1:9: executing \"t\" at <.>: wrong type for value; expected string; got int",
       ""},
      {"{{twice}}", Nil(),
       "template: t:1:3: executing \"t\" at <twice>: wrong number of args for twice: want 1 got 0",
       ""},
      {"{{template \"zz\"}}", Nil(),
       "template: t:1:3: executing \"t\" at <{{template \"zz\"}}>: template: no template \"zz\" "
       "associated with template \"t\"",
       ""},
      // Near misses name what was probably meant: a field by letter case, a pointer method, a
      // template by a swap of letters.
      {"{{.title}}", Rec(Page{}),
       "template: t:1:3: executing \"t\" at <.title>: can't evaluate field title in type "
       "site.Page; did you mean \"Title\"?",
       ""},
      {"{{.Rf}}", Rec(Page{}),
       "template: t:1:3: executing \"t\" at <.Rf>: can't evaluate field Rf in type site.Page; did "
       "you mean \"Ref\"?",
       ""},
      {"{{define \"footer\"}}{{end}}{{template \"fotoer\"}}", Nil(),
       "template: t:1:29: executing \"t\" at <{{template \"fotoer\"}...>: template: no template "
       "\"fotoer\" associated with template \"t\"; did you mean \"footer\"?",
       ""},
      {"{{range .}}{{end}}", Bool(true),
       "template: t:1:3: executing \"t\" at <{{range .}}{{end}}>: range can't iterate over true",
       ""},
      {"{{index . 5}}", Ints({1}),
       "template: t:1:3: executing \"t\" at <index . 5>: error calling index: index out of range: "
       "5",
       ""},
      {"a{{hog}}b", Nil(),
       "template: t:1:4: executing \"t\" at <hog>: error calling hog: out of memory", "a"},
      {"{{huge}}", Nil(),
       "template: t:1:3: executing \"t\" at <huge>: error calling huge: result too large", ""},
  };
  for (const auto& c : cases) {
    // The set is built inside the loop, so the "footer" template defined by one row cannot turn up
    // as a suggestion in another.
    Set set(Mode::Text, &testFuncs());
    value::Error perr = set.Parse("t", c.tmpl);
    ASSERT_TRUE(perr.ok()) << c.tmpl << ": " << perr.message();
    std::string out;
    value::Error err = set.Execute(out, "t", c.data);
    // Without an error there is no message to compare, so this check stops the test.
    ASSERT_FALSE(err.ok()) << c.tmpl;
    EXPECT_EQ(err.message(), c.want);
    EXPECT_EQ(out, c.partial) << c.tmpl;
  }
}

// Two separate limits: one on nesting within a template's source, checked by the parser, and one
// on nesting during execution, which also counts across template calls.
TEST(Exec, NestingIsLimited) {
  // Far more parentheses than allowed, so without a limit a recursive parser would go 5000 levels
  // deep. The opening braces take columns 1 and 2, which puts the 1001st parenthesis, the first
  // one over the limit, at column 1003, as the message below says.
  std::string deep = "{{" + std::string(5000, '(') + "1" + std::string(5000, ')') + "}}";
  Set set(Mode::Text, &testFuncs());
  value::Error err = set.Parse("deep", deep);
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.message(), "template: deep:1:1003: exceeded maximum nesting depth (1000)");

  // Each template stays within the limit, but calls pile the nesting up at run time.
  std::string body;
  // 900 levels stay under the parser's 1000. Since "with 1" is always taken, every run of "r"
  // reaches the call in the middle and starts "r" again 900 levels deeper. Three runs add 2700
  // levels, so the run-time limit of 3000 is passed in the fourth at the latest; nothing else
  // would end the recursion.
  for (int i = 0; i < 900; ++i) body += "{{with 1}}";
  body += "{{template \"r\" 1}}";
  for (int i = 0; i < 900; ++i) body += "{{end}}";
  Set rec(Mode::Text, &testFuncs());
  ASSERT_TRUE(rec.Parse("r", body).ok());
  std::string out;
  err = rec.Execute(out, "r", Int(1));
  ASSERT_FALSE(err.ok());
  // Only this part is matched, which leaves the position and the quoted source in the rest of the
  // message open.
  EXPECT_NE(err.message().find("exceeded maximum nesting depth (3000)"), std::string::npos)
      << err.message();
}

// Runs `tmpl` over `data` in a text set, strict or not; the output, or the error's message.
std::string runIn(bool strict, const char* tmpl, const Value& data) {
  Set set(Mode::Text, &testFuncs());
  // The mode is set before parsing, so it holds for both steps.
  set.SetStrict(strict);
  value::Error perr = set.Parse("t", tmpl);
  if (perr) return "parse: " + perr.message();
  std::string out;
  value::Error err = set.Execute(out, "t", data);
  return err ? err.message() : out;
}

// A missing entry and an entry holding nothing (null in data) are both absent, and so is any
// field of them; a strict set refuses both, naming the key or field.
TEST(Exec, MissingAndNullEntriesAgree) {
  // Covers the ways to be absent: "author" is present but null, "params" is an empty map in which
  // any key is missing, and the one element of "list" is null, so dot itself is absent inside the
  // range.
  Value site = StrMap(types::Any(), {{"title", Str("Site")},
                                     {"author", Nil()},
                                     {"params", StrMap(types::Any(), {})},
                                     {"list", Anys({Nil()})}});
  // Each template has one expected result per mode. An entry that exists but is null still prints
  // "<no value>" in a strict set; it is the read of a field from it that fails. For ".nobody.name"
  // the strict error names the key "nobody", the first step that found nothing, not the field
  // after it. Testing an absent or empty value with "with" or "if" is no error in either mode.
  struct Row {
    const char* tmpl;
    const char* lenient;
    const char* strict;
  } rows[] = {
      {"{{.title}}", "Site", "Site"},
      {"[{{.titel}}]", "[<no value>]",
       "template: t:1:4: executing \"t\" at <.titel>: map has no entry for key \"titel\"; did you "
       "mean \"title\"?"},
      {"[{{.author}}]", "[<no value>]", "[<no value>]"},
      {"[{{.author.name}}]", "[<no value>]",
       "template: t:1:4: executing \"t\" at <.author.name>: can't evaluate field name of an "
       "absent value"},
      {"[{{.nobody.name}}]", "[<no value>]",
       "template: t:1:4: executing \"t\" at <.nobody.name>: map has no entry for key \"nobody\""},
      {"[{{.params.x}}]", "[<no value>]",
       "template: t:1:4: executing \"t\" at <.params.x>: map has no entry for key \"x\""},
      {"{{range .list}}[{{.name}}]{{end}}", "[<no value>]",
       "template: t:1:19: executing \"t\" at <.name>: can't evaluate field name of an absent "
       "value"},
      {"{{$a := .author}}[{{$a.name}}]", "[<no value>]",
       "template: t:1:21: executing \"t\" at <$a.name>: can't evaluate field name of an absent "
       "value"},
      {"{{with .author}}x{{else}}none{{end}} {{if .params}}x{{else}}empty{{end}}", "none empty",
       "none empty"},
  };
  // The same data runs through both modes, so a difference between the two results can come only
  // from the strict flag.
  for (const Row& r : rows) {
    EXPECT_EQ(runIn(false, r.tmpl, site), r.lenient) << r.tmpl;
    EXPECT_EQ(runIn(true, r.tmpl, site), r.strict) << r.tmpl;
  }
  // A nil reference stays an error, strict or not.
  EXPECT_THAT(runIn(false, "{{.Title}}", NilRef(pageType())),
              ::testing::HasSubstr("nil pointer evaluating *site.Page.Title"));
}

// Function names are looked up while parsing, so Execute is never needed to find a misspelt one.
// The action stands on the second line to show that line breaks in the text before it are counted.
TEST(Exec, UnknownFunctionIsAParseError) {
  Set set(Mode::Text, &testFuncs());
  value::Error err = set.Parse("page", "line one\n{{ nosuch 1 }}");
  ASSERT_FALSE(err.ok());
  EXPECT_NE(err.message().find("template: page:2:"), std::string::npos) << err.message();
  EXPECT_NE(err.message().find("\"nosuch\""), std::string::npos) << err.message();
}

// The general paths beside the executor's fast ones: receivers the in-place map read does not
// take, constants converted to a typed parameter, and nil given to one.
TEST(Exec, GeneralPaths) {
  // A map of its own, with parameter types that testFuncs does not have. It is declared before the
  // sets that take its address, so it outlives them.
  FuncMap funcs;
  funcs.Add(MakeFunction("utwice", [](uint64_t n) { return n * 2; }));
  // The narrow parameter is what matters: 255 must pass and 256 must be refused rather than wrap
  // to 0. The result is widened so that it prints as a number. In the same way "small" takes -128
  // and refuses 128.
  funcs.Add(MakeFunction("byte", [](uint8_t n) { return static_cast<uint64_t>(n); }));
  funcs.Add(MakeFunction("small", [](int8_t n) { return static_cast<long long>(n); }));
  // Integer constants must convert to a float parameter: 3 gives 1.5, and 0x10 is 16 and gives 8.
  funcs.Add(MakeFunction("half", [](double f) { return f / 2; }));
  funcs.Add(MakeFunction("flag", [](bool b) { return std::string(b ? "on" : "off"); }));
  funcs.Add(MakeFunction("say", [](std::string s) { return s; }));
  // Reports the type an untyped parameter receives, which shows that 1 arrives as int and 1.5 as
  // float64. An invalid Value stands for nil and has to be tested before type() is used.
  funcs.Add(MakeFunction(
      "kind", [](Value v) { return v.valid() ? v.type()->name() : std::string("nil"); }));
  // Filled in by hand, without MakeFunction, so that the parameter can be declared as a list type.
  Function count;  // a list parameter, which nil can stand for
  count.name = "count";
  count.params = {value::SliceOf(types::Int())};
  count.result = types::Int();
  // For "count nil" the executor passes a value of the list type, whose length is 0; the strings
  // and numbers in the cases below refuse nil with "cannot assign nil to".
  count.invoke = [](const void*, Execution*, std::span<const Value> args) {
    return value::CallResult::One(Int(static_cast<int64_t>(args[0].len())));
  };
  funcs.Add(std::move(count));

  // A distinct type whose kind is String. A map keyed by it is not a map with plain string keys,
  // yet ".k" must still find the entry.
  const value::Type* key = value::NamedType("exectest.Key", value::Kind::String);
  Value namedKeys = value::lit::Map(key, types::Any(), {{Value::MakeString(key, "k"), Int(4)}});
  // Used through Ref as the root, as a map entry and as list elements, so a field read has to
  // follow the reference before it looks up the key.
  Value inner = StrMap(types::Any(), {{"k", Int(2)}});
  // `want` is the output, or with `fails` a part of the error message.
  struct {
    const char* tmpl;
    Value data;
    const char* want;
    // Defaults to false, so only rows that expect an error spell it out.
    bool fails = false;
  } cases[] = {
      {"{{.k}} {{.nope}}", Ref(inner), "2 <no value>"},
      {"{{.m.k}}", StrMap(types::Any(), {{"m", Ref(inner)}}), "2"},
      {"{{.k}}", namedKeys, "4"},
      {"{{range .}}{{.k}}{{end}}", List(value::PtrTo(inner.type()), {Ref(inner), Ref(inner)}),
       "22"},
      {"{{utwice 21}} {{byte 255}} {{small -128}}", Nil(), "42 255 -128"},
      {"{{half 3}} {{half 1e1}} {{half 0x10}}", Nil(), "1.5 5 8"},
      {"{{flag true}} {{say \"x\"}}", Nil(), "on x"},
      {"{{count nil}} {{kind nil}} {{kind 1}} {{kind 1.5}}", Nil(), "0 nil int float64"},
      {"{{utwice -1}}", Nil(), "at <-1>: expected unsigned integer; found -1", true},
      {"{{byte 256}}", Nil(), "at <256>: expected unsigned integer; found 256", true},
      {"{{small 128}}", Nil(), "at <128>: expected integer; found 128", true},
      {"{{half \"x\"}}", Nil(), "at <\"x\">: expected float; found \"x\"", true},
      {"{{flag 1}}", Nil(), "at <1>: expected bool; found 1", true},
      {"{{say nil}}", Nil(), "at <nil>: cannot assign nil to string", true},
      {"{{utwice nil}}", Nil(), "at <nil>: cannot assign nil to uint64", true},
  };
  for (const auto& c : cases) {
    Set set(Mode::Text, &funcs);
    // Rows marked as failing must parse too: a constant that does not fit its parameter, such as
    // 256 for "byte", is reported only on execution.
    ASSERT_TRUE(set.Parse("t", c.tmpl).ok()) << c.tmpl;
    std::string out;
    value::Error err = set.Execute(out, "t", c.data);
    if (c.fails) {
      ASSERT_FALSE(err.ok()) << c.tmpl;
      // A part of the message is enough here: it starts at "at <", so the offending argument and
      // the reason are checked but not the position.
      EXPECT_THAT(err.message(), testing::HasSubstr(c.want));
    } else {
      EXPECT_TRUE(err.ok()) << c.tmpl << ": " << (err ? err.message() : "");
      EXPECT_EQ(out, c.want) << c.tmpl;
    }
  }
}

}  // namespace
}  // namespace folio::engine
