/*
 * Feeds small template texts to the parser and checks what comes back: the printed form of the
 * trees, the nodes, slots and positions inside them, or the exact error message. Tests of whole
 * texts go through ParseT, which supplies a fixed set of function names, and tables of input and
 * expected output drive most of the checking. A ParseResult holds either trees or an error, so
 * tests check ok() before reaching into the trees. Positions count columns from 0 while messages
 * print them from 1, so one place appears as col 10 in a position and as 11 in a message. Other
 * tests call the helpers around the parser directly: name suggestions, string quoting, the tree
 * walk, cloning and the emptiness check.
 */
#include "engine/parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/detail/suggest.h"
#include "engine/lex.h"
#include "engine/node.h"
#include "engine/template.h"

namespace folio::engine {
namespace {

// Knows just three names. The cases also call printf, len, index and other built-ins that Has
// answers false for, so they pass only because the parser accepts built-ins without asking the
// caller.
class TestFuncs final : public FuncNames {
 public:
  bool Has(std::string_view name) const override {
    // The set stores views, which stay valid because they point at string literals. Being static,
    // it is built once, on the first call.
    static const std::set<std::string_view> names = {"where", "upper", "partial"};
    return names.count(name) > 0;
  }
};

// The TestFuncs object is a temporary that lives until Parse has returned, so it serves name
// lookups during the parse and not after it. The default name "t" is the one cited in the expected
// messages, as in "template: t:1:3: ...".
ParseResult ParseT(std::string_view text, std::string_view name = "t") {
  return Parse(name, text, TestFuncs());
}

// `out` is the canonical spelling of `in`. ExpectPrints parses it as well, so it must be a valid
// template in its own right and not just the text a reader would expect.
struct PrintCase {
  const char* in;
  const char* out;
};

// Parses the input, prints the tree and compares, then does the same with the expected text to
// show that printing is stable: a second round changes nothing. A failed ASSERT returns from this
// helper, so the cases after it in the table are not run.
void ExpectPrints(const std::vector<PrintCase>& cases) {
  for (const PrintCase& c : cases) {
    ParseResult r = ParseT(c.in);
    ASSERT_TRUE(r.ok()) << "input: " << c.in << "\nerror: " << r.error.message();
    // One text without defines gives exactly one tree, even when the text is empty, as the "" case
    // shows. The index below relies on it.
    ASSERT_EQ(r.trees.size(), 1u) << c.in;
    EXPECT_EQ(String(*r.trees[0]), c.out) << "input: " << c.in;
    // The canonical form must parse back to itself.
    ParseResult again = ParseT(c.out);
    ASSERT_TRUE(again.ok()) << c.out << ": " << again.error.message();
    EXPECT_EQ(String(*again.trees[0]), c.out);
  }
}

// Trimming is done on the text around an action, so the markers themselves are gone from the
// printed form. A minus sign counts as a marker only with white space beside it: "{{-3}}" is the
// number -3, while "{{- -3 -}}" trims both sides and still yields -3. A comment leaves no node,
// and a "}}" within it does not end it.
TEST(ParseText, TrimMarkersAndComments) {
  ExpectPrints({
      {"", ""},
      {"plain text", "plain text"},
      {"a{{ .X }}b", "a{{.X}}b"},
      {"a \n\t{{- .X}} b", "a{{.X}} b"},
      {"a {{.X -}}\r\n b", "a {{.X}}b"},
      {"a {{- .X -}} b", "a{{.X}}b"},
      {"{{-3}}", "{{-3}}"},
      {"a {{- -3 -}} b", "a{{-3}}b"},
      {"a{{3 -}}", "a{{3}}"},
      {"{{.X\n  .Y}}", "{{.X .Y}}"},  // actions may span lines
      {"a{{/* comment */}}b", "ab"},
      {"a {{- /* comment */ -}} b", "ab"},
      {"a {{-   /* c */   -}} b", "ab"},
      {"a{{/* spans\nlines */}}b", "ab"},
      {"x{{/* /* no nesting */}}y", "xy"},
      {"{{/* }} */}}z", "z"},
      {"{{\"}}\"}}", "{{\"}}\"}}"},
      {"{{`{{`}}", "{{`{{`}}"},
  });
}

// An else-if is held as an if nested in the else list, so a chain prints with one {{end}} per
// condition: three conditions give three in a row. `=` and `:=` in a range header stay distinct. A
// template name is printed in double quotes even if it was written in backquotes, and a {{break}}
// after an inner range's {{end}} still belongs to the outer one.
TEST(ParseActions, EveryAction) {
  ExpectPrints({
      {"{{.}} {{$}} {{nil}} {{true}} {{false}}", "{{.}} {{$}} {{nil}} {{true}} {{false}}"},
      {"{{.A.B.C}} {{$.A.B}}", "{{.A.B.C}} {{$.A.B}}"},
      {"{{if .A}}a{{end}}", "{{if .A}}a{{end}}"},
      {"{{ if  .A }}a{{ else }}b{{ end }}", "{{if .A}}a{{else}}b{{end}}"},
      {"{{if .A}}a{{else if .B}}b{{else if .C}}c{{else}}d{{end}}",
       "{{if .A}}a{{else}}{{if .B}}b{{else}}{{if .C}}c{{else}}d{{end}}{{end}}{{end}}"},
      {"{{with .A}}{{.}}{{end}}", "{{with .A}}{{.}}{{end}}"},
      {"{{with .A}}a{{else with .B}}b{{else}}c{{end}}",
       "{{with .A}}a{{else}}{{with .B}}b{{else}}c{{end}}{{end}}"},
      {"{{range .L}}{{.}}{{else}}none{{end}}", "{{range .L}}{{.}}{{else}}none{{end}}"},
      {"{{range $e := .L}}{{$e}}{{end}}", "{{range $e := .L}}{{$e}}{{end}}"},
      {"{{range $i, $e := .L}}{{$i}}={{$e.N}}{{end}}",
       "{{range $i, $e := .L}}{{$i}}={{$e.N}}{{end}}"},
      {"{{$i := 0}}{{$e := 0}}{{range $i, $e = .L}}{{end}}",
       "{{$i := 0}}{{$e := 0}}{{range $i, $e = .L}}{{end}}"},
      {"{{range .}}{{if .}}{{break}}{{end}}{{continue}}{{end}}",
       "{{range .}}{{if .}}{{break}}{{end}}{{continue}}{{end}}"},
      {"{{range .}}{{range .}}{{end}}{{break}}{{end}}",
       "{{range .}}{{range .}}{{end}}{{break}}{{end}}"},
      {"{{template \"x\"}}{{template `y` .A}}", "{{template \"x\"}}{{template \"y\" .A}}"},
  });
}

// Printing normalizes spacing, so ".A|len" becomes ".A | len" and "( .A ).B" becomes "(.A).B".
// Parentheses are kept even where they group a single operand, as in "(1)", because they are part
// of the tree.
TEST(ParseActions, PipelinesAndArguments) {
  ExpectPrints({
      {"{{.A | printf \"%s\" | len}}", "{{.A | printf \"%s\" | len}}"},
      {"{{printf \"%d\" (len .L)}}", "{{printf \"%d\" (len .L)}}"},
      {"{{where .Pages \"Section\" \"blog\" | len}}",
       "{{where .Pages \"Section\" \"blog\" | len}}"},
      {"{{(index .M \"k\").Name.First}}", "{{(index .M \"k\").Name.First}}"},
      {"{{( .A ).B}}", "{{(.A).B}}"},
      {"{{and (eq .A 1) (not (ne .B 2)) .C}}", "{{and (eq .A 1) (not (ne .B 2)) .C}}"},
      {"{{.Method 1 \"a\" .X}}", "{{.Method 1 \"a\" .X}}"},
      {"{{.A|len}}", "{{.A | len}}"},
      {"{{print (1) (.X | len)}}", "{{print (1) (.X | len)}}"},
      {"{{upper.Field}}", "{{upper.Field}}"},
  });
}

// Literals print as they were written, not by value: 0x1F does not become 31, 1_000 keeps its
// underscore, and a raw string keeps its backquotes.
TEST(ParseActions, Literals) {
  ExpectPrints({
      {"{{print 42 -7 0x1F 0o17 017 0b101 1_000 1.5 1e3 .5 +3 0x1p-2}}",
       "{{print 42 -7 0x1F 0o17 017 0b101 1_000 1.5 1e3 .5 +3 0x1p-2}}"},
      {"{{print 'a' '\\n' '\\'' '\"'}}", "{{print 'a' '\\n' '\\'' '\"'}}"},
      {"{{print \"a\\\"b\" `raw\\n` \"\"}}", "{{print \"a\\\"b\" `raw\\n` \"\"}}"},
  });
}

// A variable declared in the header of an if or with is visible in the else branch too, including
// the condition of an else-if. An inner declaration may shadow an outer one, and even `$` can be
// declared again. A declaration in parentheses can be read by later arguments of the same command.
TEST(ParseVariables, Scopes) {
  ExpectPrints({
      {"{{$x := 1}}{{$x = 2}}{{$x}}", "{{$x := 1}}{{$x = 2}}{{$x}}"},
      {"{{$x := .A}}{{if $x}}{{$y := $x.B}}{{$y}}{{end}}{{$x}}",
       "{{$x := .A}}{{if $x}}{{$y := $x.B}}{{$y}}{{end}}{{$x}}"},
      {"{{with $v := .A}}{{$v}}{{else}}{{$v}}{{end}}",
       "{{with $v := .A}}{{$v}}{{else}}{{$v}}{{end}}"},
      {"{{if $a := 1}}{{else if $b := $a}}{{$a}}{{$b}}{{end}}",
       "{{if $a := 1}}{{else}}{{if $b := $a}}{{$a}}{{$b}}{{end}}{{end}}"},
      {"{{$x := 1}}{{range $x := .}}{{$x}}{{end}}{{$x}}",
       "{{$x := 1}}{{range $x := .}}{{$x}}{{end}}{{$x}}"},
      {"{{$ := 1}}{{print ($y := 2) $y}}", "{{$ := 1}}{{print ($y := 2) $y}}"},
  });
}

// Slots: each live declaration has its own, and a scope's slots are reused after its {{end}}.
TEST(ParseVariables, Slots) {
  // Slot 0 belongs to `$`. $a takes 1 and $b takes 2 until the if ends, which frees 2 for $c.
  ParseResult r = ParseT("{{$a := 1}}{{if .}}{{$b := 2}}{{$a}}{{end}}{{$c := 3}}{{$c}}{{$}}");
  ASSERT_TRUE(r.ok()) << r.error.message();
  const Tree& t = *r.trees[0];
  // The count is the highest number of slots live at once, here 0, 1 and 2. It is not the number
  // of declarations, or `$`, $a, $b and $c would make it 4.
  EXPECT_EQ(t.num_slots, 3u);
  const auto& nodes = t.root->nodes;
  // Expects an action whose pipeline declares at least one variable and returns the slot of the
  // first.
  auto decl_slot = [](const Node& action) { return As<ActionNode>(action).pipe->decl[0]->slot; };
  // Expects an action whose first command starts with a variable, such as {{$a}}, and returns the
  // slot that the use was resolved to.
  auto use_slot = [](const Node& action) {
    return As<VariableNode>(*As<ActionNode>(action).pipe->cmds[0]->args[0]).slot;
  };
  EXPECT_EQ(decl_slot(*nodes[0]), 1u);
  const auto& if_list = As<IfNode>(*nodes[1]).list->nodes;
  EXPECT_EQ(decl_slot(*if_list[0]), 2u);
  // Inside the if, $a still resolves to its outer slot, since entering a scope adds slots after
  // the ones already live.
  EXPECT_EQ(use_slot(*if_list[1]), 1u);
  EXPECT_EQ(decl_slot(*nodes[2]), 2u);
  // $b and $c share slot 2 because their lifetimes never overlap.
  EXPECT_EQ(use_slot(*nodes[3]), 2u);
  EXPECT_EQ(use_slot(*nodes[4]), 0u);

  // An outer variable of the same name is still the one the declaring pipeline reads.
  r = ParseT("{{$x := 1}}{{if .}}{{$x := $x}}{{end}}");
  // r now holds another result, so t, nodes and if_list, which refer into the first tree, must not
  // be used from here on.
  ASSERT_TRUE(r.ok()) << r.error.message();
  const auto& inner = *As<ActionNode>(*As<IfNode>(*r.trees[0]->root->nodes[1]).list->nodes[0]).pipe;
  // The new $x gets slot 2 while the $x on the right of := reads slot 1. The declared name becomes
  // visible only after its own pipeline, which is also why {{$x := $x}} without an outer $x is an
  // error.
  EXPECT_EQ(inner.decl[0]->slot, 2u);
  EXPECT_EQ(As<VariableNode>(*inner.cmds[0]->args[0]).slot, 1u);
}

// `trees` is compared as an ordered list, so it must name the expected trees in the order the
// parser returns them.
struct SetCase {
  const char* name;
  const char* in;
  std::vector<std::pair<std::string, std::string>> trees;  // name, printed body
};

// The tree for the text itself comes first, even if a define precedes it, followed by the named
// templates in source order with an outer block before those inside it. A block leaves a
// {{template}} call in its place and moves its body to a tree of its own. An empty body never
// displaces a non-empty one of the same name, whichever comes first. If a define fills in the
// blank main text, a single tree remains.
TEST(ParseTemplates, DefineAndBlock) {
  const std::vector<SetCase> cases = {
      {"main", "{{define \"a\"}}A{{.}}{{end}}main", {{"main", "main"}, {"a", "A{{.}}"}}},
      {"main",
       "x{{block \"b\" .}}B{{.}}{{end}}y{{define \"c\"}}C{{end}}",
       {{"main", "x{{template \"b\" .}}y"}, {"b", "B{{.}}"}, {"c", "C"}}},
      {"main",
       "{{if .}}{{block \"b\" .X}}{{block \"c\" .}}{{end}}{{end}}{{end}}",
       {{"main", "{{if .}}{{template \"b\" .X}}{{end}}"},
        {"b", "{{template \"c\" .}}"},
        {"c", ""}}},
      // A body of nothing but white space is empty: the define replaces it.
      {"t", "  {{define \"t\"}}T{{end}}\n", {{"t", "T"}}},
      {"t", "T{{define \"t\"}} {{end}}", {{"t", "T"}}},
      {"m", "{{define \"a\"}}A{{end}}{{define \"a\"}}\n{{end}}", {{"m", ""}, {"a", "A"}}},
      {"m", "{{define \"a\"}}{{end}}{{define \"a\"}}A2{{end}}", {{"m", ""}, {"a", "A2"}}},
      {"m",
       "{{$x := 1}}{{define \"a\"}}{{$y := 2}}{{$y}}{{end}}{{$x}}",
       {{"m", "{{$x := 1}}{{$x}}"}, {"a", "{{$y := 2}}{{$y}}"}}},
  };
  for (const SetCase& c : cases) {
    ParseResult r = ParseT(c.in, c.name);
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.error.message();
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& t : r.trees) {
      got.emplace_back(t->name, String(*t));
      // A tree made by a define has its own name but remembers the text it came from: template "a"
      // in "main" has name "a" and parse_name "main".
      EXPECT_EQ(t->parse_name, c.name);
    }
    EXPECT_EQ(got, c.trees) << c.in;
  }
}

// `error` is the whole message, place included, so a change in wording or in the reported column
// makes the case fail.
struct ErrorCase {
  const char* in;
  const char* error;
};

// The column points at what the parser objects to. An unclosed action or comment is cited at its
// opening delimiter, a bad token at its first byte, and a missing value at the token found
// instead. An unclosed block is cited at its keyword, together with the place the text ends:
// "a\n{{if .X}}" gives 2:3 and 2:10. With several blocks open, the innermost is named. Newlines
// within raw strings count as lines. Neither a range's else list nor a block's body counts as
// inside the range, so {{break}} and {{continue}} are rejected there.
TEST(ParseErrors, Messages) {
  const std::vector<ErrorCase> cases = {
      // Lexical.
      {"a\n{{.X\n\n", "template: t:2:1: unclosed action"},
      {"{{\"abc}}", "template: t:1:3: unterminated quoted string"},
      {"{{\"a\nb\"}}", "template: t:1:3: unterminated quoted string"},
      {"x\n{{`abc}}", "template: t:2:3: unterminated raw quoted string"},
      {"{{'a}}", "template: t:1:3: unterminated character constant"},
      {"{{/* abc", "template: t:1:1: unclosed comment"},
      {"{{/* a */ }}", "template: t:1:1: comment ends before closing delimiter"},
      {"{{(.X}}", "template: t:1:6: unclosed left paren"},
      {"{{.X)}}", "template: t:1:5: unexpected right paren"},
      {"{{.X!}}", "template: t:1:5: bad character U+0021 '!'"},
      {"{{#}}", "template: t:1:3: unrecognized character in action: U+0023 '#'"},
      {"{{.X : 1}}", "template: t:1:6: expected :="},
      // Literals.
      {"{{3k}}", "template: t:1:3: bad number syntax: \"3k\""},
      {"{{print 1__0}}", "template: t:1:9: bad number syntax: \"1__0\""},
      {"{{print 1_}}", "template: t:1:9: bad number syntax: \"1_\""},
      {"{{print 08}}", "template: t:1:9: bad number syntax: \"08\""},
      {"{{print 0x}}", "template: t:1:9: bad number syntax: \"0x\""},
      {"{{print 1e}}", "template: t:1:9: bad number syntax: \"1e\""},
      {"{{print 0x1.8}}", "template: t:1:9: bad number syntax: \"0x1.8\""},
      {"{{print 0b12}}", "template: t:1:9: bad number syntax: \"0b12\""},
      {"{{print 1e999}}", "template: t:1:9: bad number syntax: \"1e999\""},
      {"{{print 3 - 4}}", "template: t:1:11: bad number syntax: \"-\""},
      {"{{\"\\q\"}}", "template: t:1:3: malformed string: \"\\q\""},
      {"{{\"\\'\"}}", "template: t:1:3: malformed string: \"\\'\""},
      {"{{\"\\ud800\"}}", "template: t:1:3: malformed string: \"\\ud800\""},
      {"{{'ab'}}", "template: t:1:3: malformed character constant: 'ab'"},
      {"{{''}}", "template: t:1:3: malformed character constant: ''"},
      // Structure.
      {"a\n{{if .X}}",
       "template: t:2:3: unclosed action: {{if}} opened here is never closed by "
       "{{end}} (the text ends at 2:10)"},
      {"{{range .}}\n{{else}}\n",
       "template: t:1:3: unclosed action: {{range}} opened here is "
       "never closed by {{end}} (the text ends at 3:1)"},
      {"{{with .}}{{if .}}{{else if .}}x",
       "template: t:1:13: unclosed action: {{if}} opened here is never closed by {{end}} (the "
       "text ends at 1:33)"},
      {"{{define \"a\"}}x",
       "template: t:1:3: unclosed action: {{define \"a\"}} opened here is "
       "never closed by {{end}} (the text ends at 1:16)"},
      {"{{block \"b\" .}}{{if .}}{{end}}",
       "template: t:1:3: unclosed action: {{block \"b\"}} "
       "opened here is never closed by {{end}} (the text "
       "ends at 1:31)"},
      {"{{end}}", "template: t:1:3: unexpected {{end}}"},
      {"x\n{{ else }}", "template: t:2:4: unexpected {{else}}"},
      {"{{define \"a\"}}{{else}}{{end}}", "template: t:1:17: unexpected {{else}}"},
      {"{{if .}}a{{else}}b{{else}}c{{end}}", "template: t:1:21: expected {{end}}; found {{else}}"},
      {"{{with .}}{{else if .}}{{end}}", "template: t:1:18: unexpected <if> in else"},
      {"{{range .}}{{else with .}}{{end}}", "template: t:1:19: unexpected <with> in else"},
      {"{{if .}}{{define \"a\"}}{{end}}{{end}}",
       "template: t:1:11: {{define}} is only allowed at top level"},
      {"{{define \"a\"}}{{define \"b\"}}{{end}}{{end}}",
       "template: t:1:17: {{define}} is only allowed at top level"},
      {"{{end x}}", "template: t:1:7: unexpected \"x\" in end"},
      {"{{template .X}}", "template: t:1:12: unexpected \".X\" in template clause"},
      {"{{define 1}}{{end}}", "template: t:1:10: unexpected \"1\" in define clause"},
      {"{{block \"b\"}}{{end}}", "template: t:1:12: missing value for block clause"},
      // Functions and variables.
      {"ok\n\n{{foo 1}}", "template: t:3:3: function \"foo\" not defined"},
      {"{{.X | nope}}", "template: t:1:8: function \"nope\" not defined"},
      {"{{prnitf \"%d\" 1}}",
       "template: t:1:3: function \"prnitf\" not defined; did you mean "
       "\"printf\"?"},
      {"{{Len .}}", "template: t:1:3: function \"Len\" not defined; did you mean \"len\"?"},
      {"{{lq 1 2}}", "template: t:1:3: function \"lq\" not defined"},  // lt, le and eq are as near
      {"{{$x}}", "template: t:1:3: undefined variable \"$x\""},
      {"{{$x = 1}}", "template: t:1:3: undefined variable \"$x\""},
      {"{{if .A}}{{$x := 1}}{{end}}{{$x}}", "template: t:1:30: undefined variable \"$x\""},
      {"{{range $i, $e := .}}{{end}}\n{{$e}}", "template: t:2:3: undefined variable \"$e\""},
      {"{{$x := $x}}", "template: t:1:9: undefined variable \"$x\""},
      {"{{$x := 1}}{{define \"a\"}}{{$x}}{{end}}", "template: t:1:28: undefined variable \"$x\""},
      {"{{$x := 1}}{{block \"b\" .}}{{$x}}{{end}}", "template: t:1:29: undefined variable \"$x\""},
      {"{{`a\nb`}}\n{{$u.F}}", "template: t:3:3: undefined variable \"$u\""},
      // Pipelines.
      {"{{}}", "template: t:1:3: missing value for command"},
      {"{{ -}}", "template: t:1:3: missing value for command"},
      {"{{if}}{{end}}", "template: t:1:5: missing value for if"},
      {"{{with $x := }}{{end}}", "template: t:1:14: missing value for with"},
      {"{{print ()}}", "template: t:1:10: missing value for parenthesized pipeline"},
      {"{{.X := 1}}", "template: t:1:6: unexpected \":=\" in operand"},
      {"{{.X = 1}}", "template: t:1:6: unexpected \"=\" in operand"},
      {"{{.X\"a\"}}", "template: t:1:5: bad character U+0022 '\"'"},
      {"{{.X(1)}}", "template: t:1:5: unexpected \"(\" in operand"},
      {"{{.X if}}", "template: t:1:6: unexpected <if> in operand"},
      {"{{.X | 1}}", "template: t:1:8: non executable command in pipeline stage 2"},
      {"{{.X | len | \"s\"}}", "template: t:1:14: non executable command in pipeline stage 3"},
      {"{{.X |}}", "template: t:1:7: missing command after |"},
      {"{{| .X}}", "template: t:1:3: unexpected \"|\" in command"},
      {"{{$a, $b := .}}", "template: t:1:5: too many declarations in command"},
      {"{{range $a, 3 := .}}{{end}}", "template: t:1:13: range can only initialize variables"},
      {"{{range $a, $b, $c := .}}{{end}}", "template: t:1:15: unexpected \",\" in range"},
      {"{{true.X}}", "template: t:1:7: unexpected . after term \"true\""},
      {"{{\"s\".X}}", "template: t:1:6: unexpected . after term \"\\\"s\\\"\""},
      {"{{print \"aVeryLongStringIndeed\"\"x\"}}",
       "template: t:1:32: unexpected \"\\\"x\\\"\" in operand"},
      // Loop control.
      {"{{break}}", "template: t:1:3: {{break}} outside {{range}}"},
      {"{{range .}}{{else}}{{continue}}{{end}}",
       "template: t:1:22: {{continue}} outside {{range}}"},
      {"{{range .}}{{define \"a\"}}{{end}}{{end}}",
       "template: t:1:14: {{define}} is only allowed at top level"},
      {"{{range .}}{{block \"b\" .}}{{break}}{{end}}{{end}}",
       "template: t:1:29: {{break}} outside {{range}}"},
      {"{{range .}}{{break 1}}{{end}}", "template: t:1:20: unexpected \"1\" in {{break}}"},
      // Redefinition with two non-empty bodies.
      {"{{define \"a\"}}x{{end}}\n{{define \"a\"}}y{{end}}",
       "template: t:2:3: multiple definition of template \"a\""},
      {"body\n{{define \"t\"}}x{{end}}", "template: t:2:3: multiple definition of template \"t\""},
      {"{{block \"a\" .}}x{{end}}{{define \"a\"}}y{{end}}",
       "template: t:1:26: multiple definition of template \"a\""},
  };
  for (const ErrorCase& c : cases) {
    ParseResult r = ParseT(c.in);
    EXPECT_FALSE(r.ok()) << c.in;
    // A failed parse hands back no trees, even if complete defines came before the error, as in
    // the multiple definition cases.
    EXPECT_TRUE(r.trees.empty()) << c.in;
    EXPECT_EQ(r.error.message(), c.error) << "input: " << c.in;
  }
}

// A hint is given only if one known name is clearly the nearest. A wrong hint would mislead more
// than none, so distant names, ties and very short or very long names must yield an empty string.
TEST(NearestName, SuggestsOnlyWhatStandsOut) {
  // The long run of a's resembles the name in the last case, so the empty result there comes from
  // the length limit and not from a lack of similar names.
  const std::vector<std::string_view> known = {
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "partial",
      "Title",
      "title2",
      "sort",
      "sortBy",
      "first",
      "last",
      "absURL",
      "absLangURL",
      "partials/outer.html"};
  struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"partail", "partial"},  // a swap of neighbours is one edit
      {"TITLE", "Title"},      // letter case wins over nearer spellings
      {"srot", "sort"},
      {"sortby", "sortBy"},
      {"absurl", "absURL"},
      {"fist", "first"},
      {"lats", "last"},
      {"zzzz", ""},
      {"sot", "sort"},
      {"x", ""},  // a one-letter name never gets a hint
      {"absLangUR", "absLangURL"},
      {"partials/otuer.html", "partials/outer.html"},
      {"partials/inner.html", ""},  // alike but for the one word that matters
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
       ""},  // past 64 bytes
  };
  for (const auto& c : cases) {
    // The object gathers its best candidate over successive Consider calls, so each misspelled
    // name needs a fresh one.
    NearestName n(c.name);
    for (std::string_view k : known) n.Consider(k);
    EXPECT_EQ(n.best(), c.want) << c.name;
  }
  // "sort" and "port" each differ from "xort" by one letter. With no single winner there is no
  // suggestion, and "sortBy", being further away, does not settle the tie.
  NearestName tie("xort");  // one edit from either
  for (std::string_view k : {"sort", "port", "sortBy"}) tie.Consider(k);
  EXPECT_EQ(tie.best(), "");
  EXPECT_EQ(tie.Hint(), "");
  NearestName one("heder.html");
  one.Consider("header.html");
  // The hint brings its own leading "; " so that it can be appended straight to a message, and it
  // is empty when there is nothing to suggest.
  EXPECT_EQ(one.Hint(), "; did you mean \"header.html\"?");
}

// A function map filled at start-up says so when a template is parsed before that.
TEST(ParseErrors, EmptyRegistryNote) {
  // The text passed here is the note that ends up in parentheses after "not defined". The set
  // receives the map's address, so the map is declared first and outlives the set.
  FuncMap empty("call Init first");
  Set set(Mode::Text, &empty);
  EXPECT_EQ(set.Parse("t", "{{sort .}}").message(),
            "template: t:1:3: function \"sort\" not defined (call Init first)");
  // Without a note the message ends at "not defined", with no empty parentheses.
  FuncMap plain;
  Set other(Mode::Text, &plain);
  EXPECT_EQ(other.Parse("t", "{{sort .}}").message(),
            "template: t:1:3: function \"sort\" not defined");
  // Suggestions also draw on the built-ins: the map is empty, yet "prnt" is one letter short of
  // "print".
  EXPECT_EQ(other.Parse("t", "{{prnt .}}").message(),
            "template: t:1:3: function \"prnt\" not defined; did you mean \"print\"?");
}

// The shared walk visits every node once, parents before children, in source order.
TEST(Walk, VisitsEveryNodeInOrder) {
  // The text has an if with an else list, a range that declares a variable, and a command with two
  // arguments, so the walk meets branches, declarations and a node whose children are skipped.
  ParseResult r = ParseT(R"({{if .A}}{{range $x := .B}}{{len $x}}{{end}}{{else}}t{{end}})");
  ASSERT_TRUE(r.ok()) << r.error.message();
  std::string entered, exited;
  Walk(
      *r.trees[0]->root,
      [&](Node& n) {
        entered += std::to_string(static_cast<int>(n.kind)) + " ";
        // The value returned on entry decides whether the children are visited. It is false only
        // for a command with exactly two arguments. The commands `.A` and `.B` have one, so their
        // Field nodes do appear in the record.
        return n.kind != NodeKind::Command || As<CommandNode>(n).args.size() != 2;
      },
      [&](Node& n) { exited += std::to_string(static_cast<int>(n.kind)) + " "; });
  // Formats a kind just as the two callbacks do. The trailing space keeps neighbouring numbers
  // from running together, so that 1 followed by 2 cannot pass for 12.
  auto k = [](NodeKind x) { return std::to_string(static_cast<int>(x)) + " "; };
  using K = NodeKind;
  // The command `len $x` has two arguments: its children are skipped.
  EXPECT_EQ(entered, k(K::List) + k(K::If) + k(K::Pipe) + k(K::Command) + k(K::Field) + k(K::List) +
                         k(K::Range) + k(K::Pipe) + k(K::Variable) + k(K::Command) + k(K::Field) +
                         k(K::List) + k(K::Action) + k(K::Pipe) + k(K::Command) + k(K::List) +
                         k(K::Text));
  // Exits run from child to parent, the reverse of entries. Only the start of the record is
  // compared, covering the pipeline `.A`.
  EXPECT_TRUE(exited.starts_with(k(K::Field) + k(K::Command) + k(K::Pipe))) << exited;
}

// A set's parse error keeps its place as data and becomes the same error value.
TEST(ParseErrors, SetsReportThePlace) {
  Set set;
  ParseError e = set.Parse("p.html", "one\ntwo {{ if }}");
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.name(), "p.html");
  EXPECT_TRUE(e.placed());
  EXPECT_EQ(e.pos().line, 2u);
  EXPECT_GT(e.pos().col, 0u);
  // Converting to the general error type must keep the full message, place included.
  value::Error v = e;
  EXPECT_EQ(v.message(), e.message());
  // description() is the message without the "template: name:line:col: " prefix, so the two can be
  // checked against each other.
  EXPECT_EQ(e.message(), "template: p.html:2:11: " + e.description());
  // A failed Parse leaves the set usable for further templates.
  EXPECT_TRUE(set.Parse("q", "fine").ok());
}

TEST(ParseErrors, PositionAndName) {
  // The first line takes 9 bytes with its newline, and `bogus` starts 10 bytes into the second, so
  // its offset is 19 and its column 10, shown as 11 in the message.
  ParseResult r = Parse("page.html", "line one\n  {{ .A | bogus }}", BuiltinFuncNames());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error.message(), "template: page.html:2:11: function \"bogus\" not defined");
  EXPECT_EQ(r.error.name(), "page.html");
  EXPECT_EQ(r.error.description(), "function \"bogus\" not defined");
  EXPECT_EQ(r.error.pos().line, 2u);
  EXPECT_EQ(r.error.pos().col, 10u);
  EXPECT_EQ(r.error.pos().offset, 19u);
  // Errors inside a define still cite the name the text was parsed under.
  r = Parse("page.html", "{{define \"x\"}}\n{{$nope}}{{end}}", BuiltinFuncNames());
  // The message names page.html and not the template "x", because a line and column make sense
  // only within the text that was parsed.
  EXPECT_EQ(r.error.message(), "template: page.html:2:3: undefined variable \"$nope\"");
}

TEST(ParseErrors, FunctionNames) {
  // Built-ins are known without being listed; everything else comes from the caller.
  EXPECT_TRUE(Parse("t",
                    "{{and 1 2}}{{or 1}}{{not 1}}{{len .}}{{index . 1}}{{slice . 1}}{{print}}"
                    "{{println}}{{printf \"\"}}{{html .}}{{js .}}{{urlquery .}}{{call .F}}"
                    "{{eq 1 1}}{{ne 1 2}}{{lt 1 2}}{{le 1 2}}{{gt 2 1}}{{ge 2 1}}",
                    BuiltinFuncNames())
                  .ok());
  // The same text is parsed twice with different name sources, so the caller's names alone decide
  // whether `where` is known.
  EXPECT_FALSE(Parse("t", "{{where .}}", BuiltinFuncNames()).ok());
  EXPECT_TRUE(ParseT("{{where .}}").ok());
}

// Positions: line from 1, column as the byte offset in the line from 0.
TEST(ParseTree, Positions) {
  ParseResult r = ParseT("ab\n  {{.X}} {{if $}}\n{{.Y}}{{end}}");
  ASSERT_TRUE(r.ok()) << r.error.message();
  const auto& nodes = r.trees[0]->root->nodes;
  // The four nodes are the leading text, the action, the single space between the actions, and the
  // if.
  ASSERT_EQ(nodes.size(), 4u);
  auto expect_pos = [](const Node& n, uint32_t offset, uint32_t line, uint32_t col) {
    EXPECT_EQ(n.pos.offset, offset);
    EXPECT_EQ(n.pos.line, line);
    EXPECT_EQ(n.pos.col, col);
  };
  expect_pos(*nodes[0], 0, 1, 0);  // text "ab\n  "
  const auto& action = As<ActionNode>(*nodes[1]);
  // An action is placed at its first token after "{{", not at the delimiter, so it shares its
  // position with its first operand.
  expect_pos(action, 7, 2, 4);
  expect_pos(*action.pipe->cmds[0]->args[0], 7, 2, 4);
  const auto& branch = As<IfNode>(*nodes[3]);
  expect_pos(branch, 14, 2, 11);
  expect_pos(*branch.pipe->cmds[0]->args[0], 17, 2, 14);
  // The newline after {{if $}} is a text node of its own, which makes the action the second node
  // in the list.
  const auto& inner = As<ActionNode>(*branch.list->nodes[1]);
  expect_pos(*inner.pipe->cmds[0]->args[0], 23, 3, 2);
}

TEST(ParseTree, TextKindsAndValues) {
  ParseResult r = ParseT("{{print .A.B $.C (len .) nil true 'x' \"s\\tq\" `r\r\nw`}}");
  ASSERT_TRUE(r.ok()) << r.error.message();
  const auto& args = As<ActionNode>(*r.trees[0]->root->nodes[0]).pipe->cmds[0]->args;
  // The function name is itself the first argument, so eight operands make nine entries.
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(As<IdentifierNode>(*args[0]).name, "print");
  auto texts = [](const FieldNames& names) {
    std::vector<std::string_view> out;
    for (const auto& n : names) out.push_back(n.text());
    return out;
  };
  EXPECT_EQ(texts(As<FieldNode>(*args[1]).names), (std::vector<std::string_view>{"A", "B"}));
  const auto& var = As<VariableNode>(*args[2]);
  EXPECT_EQ(var.name, "$");
  EXPECT_EQ(texts(var.fields), (std::vector<std::string_view>{"C"}));
  // A parenthesized argument is stored as a nested pipeline.
  EXPECT_EQ(args[3]->kind, NodeKind::Pipe);
  EXPECT_EQ(args[4]->kind, NodeKind::Nil);
  EXPECT_TRUE(As<BoolNode>(*args[5]).value);
  // A character constant becomes a number node that holds its code.
  EXPECT_EQ(As<NumberNode>(*args[6]).int_value, 'x');
  EXPECT_EQ(As<StringNode>(*args[7]).text, "s\tq");
  // Carriage returns are dropped from the value of a raw string, while `quoted` below keeps the
  // source spelling so that printing can reproduce it.
  EXPECT_EQ(As<StringNode>(*args[8]).text, "r\nw");
  EXPECT_EQ(As<StringNode>(*args[8]).quoted, "`r\r\nw`");
}

TEST(ParseTree, StringEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("a\nb\tc")", "a\nb\tc"},   {R"("\\ \" \a\b\f\r\v")", "\\ \" \a\b\f\r\v"},
      {R"("\xFF\x41")", "\xff\x41"}, {R"("\u00e9 \U0001F600")", "\u00e9 \U0001F600"},
      {R"("\101\060")", "A0"},       {R"("é")", "é"},
      {"`a\\n\"b`", "a\\n\"b"},      {"`multi\nline`", "multi\nline"},
  };
  for (const auto& [quoted, value] : cases) {
    EXPECT_EQ(UnquoteString(quoted), value) << quoted;
    // The round trip compares values, not spellings, since QuoteString may pick another escape
    // than the source did: a value read from "\101\060" is simply A0.
    EXPECT_EQ(UnquoteString(QuoteString(value)), value) << quoted;
  }
  for (const char* bad : {R"("\400")", R"("\x4")", R"("\u12")", R"("\U00110000")", R"("\8")"}) {
    EXPECT_EQ(UnquoteString(bad), std::nullopt) << bad;
  }
  // A control character and a byte that is not valid UTF-8 both come out as \x escapes, so the
  // quoted form is printable.
  EXPECT_EQ(QuoteString("a\"\\\n\x01\xff"), R"("a\"\\\n\x01\xff")");
}

// `is_int` describes the spelling, while `has_int` and `has_uint` say whether the value fits the
// type exactly. 1.0 is not spelled as an integer yet has both values. The integer fields matter
// only when their flag is set.
struct NumberCase {
  const char* text;
  bool is_int;
  bool has_int;
  int64_t int_value;
  bool has_uint;
  uint64_t uint_value;
  double float_value;
};

// The large cases walk the range limits. 18446744073709551615 is the largest 64-bit unsigned value
// and has no signed form; one more fits neither type and keeps only its float value, though it is
// still spelled as an integer. A negative number has no unsigned value, but -0 does. 017 is octal,
// giving 15, and 0x1p-2 is 1 times 2 to the power -2, or 0.25.
TEST(ParseTree, Numbers) {
  const std::vector<NumberCase> cases = {
      {"42", true, true, 42, true, 42, 42},
      {"-7", true, true, -7, false, 0, -7},
      {"+3", true, true, 3, true, 3, 3},
      {"-0", true, true, 0, true, 0, 0},
      {"0x1F", true, true, 31, true, 31, 31},
      {"-0x10", true, true, -16, false, 0, -16},
      {"0o17", true, true, 15, true, 15, 15},
      {"017", true, true, 15, true, 15, 15},
      {"0b101", true, true, 5, true, 5, 5},
      {"1_000", true, true, 1000, true, 1000, 1000},
      {"0x_ff", true, true, 255, true, 255, 255},
      {"'a'", true, true, 97, true, 97, 97},
      {"'\\n'", true, true, 10, true, 10, 10},
      {"'é'", true, true, 0xe9, true, 0xe9, 0xe9},
      {"'\\u00e9'", true, true, 0xe9, true, 0xe9, 0xe9},
      {"'\\xff'", true, true, 255, true, 255, 255},
      {"'\\U0001F600'", true, true, 0x1F600, true, 0x1F600, 0x1F600},
      {"9223372036854775807", true, true, INT64_MAX, true, INT64_MAX, 9223372036854775807.0},
      {"-9223372036854775808", true, true, INT64_MIN, false, 0, -9223372036854775808.0},
      {"18446744073709551615", true, false, 0, true, UINT64_MAX, 18446744073709551615.0},
      {"18446744073709551616", true, false, 0, false, 0, 18446744073709551616.0},
      {"1.5", false, false, 0, false, 0, 1.5},
      {"-1.5", false, false, 0, false, 0, -1.5},
      {".5", false, false, 0, false, 0, 0.5},
      {"1.0", false, true, 1, true, 1, 1},
      {"1e3", false, true, 1000, true, 1000, 1000},
      {"-2e0", false, true, -2, false, 0, -2},
      {"1_0.2_5", false, false, 0, false, 0, 10.25},
      {"0x1p-2", false, false, 0, false, 0, 0.25},
      {"1e100", false, false, 0, false, 0, 1e100},
  };
  for (const NumberCase& c : cases) {
    // The number is passed to print, which puts it at args[1], after the function name.
    std::string text = std::string("{{print ") + c.text + "}}";
    ParseResult r = ParseT(text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error.message();
    const auto& n =
        As<NumberNode>(*As<ActionNode>(*r.trees[0]->root->nodes[0]).pipe->cmds[0]->args[1]);
    EXPECT_EQ(n.text, c.text);
    EXPECT_EQ(n.is_int, c.is_int) << c.text;
    EXPECT_EQ(n.is_char, c.text[0] == '\'') << c.text;
    EXPECT_EQ(n.has_int, c.has_int) << c.text;
    // The integer is compared only if the flag says it is there, as the zero in the table is just
    // a filler otherwise.
    if (c.has_int) {
      EXPECT_EQ(n.int_value, c.int_value) << c.text;
    }
    EXPECT_EQ(n.has_uint, c.has_uint) << c.text;
    if (c.has_uint) {
      EXPECT_EQ(n.uint_value, c.uint_value) << c.text;
    }
    EXPECT_TRUE(n.has_float) << c.text;
    // Exact comparison works because both sides are the double nearest to the same decimal value,
    // even for integers too large for a double to hold exactly.
    EXPECT_EQ(n.float_value, c.float_value) << c.text;
  }
}

TEST(ParseTree, CloneIsDeep) {
  ParseResult r = ParseT(
      "a{{range $i, $e := .L}}{{if $e}}{{$e.N | printf \"%d\"}}{{end}}"
      "{{else}}{{template \"x\" (index . 1)}}{{end}}{{-1.5}}{{'c'}}");
  ASSERT_TRUE(r.ok()) << r.error.message();
  std::unique_ptr<Tree> copy = Clone(*r.trees[0]);
  // The printed form covers the structure of the tree. num_slots and source do not show in it, so
  // they are compared separately.
  EXPECT_EQ(String(*copy), String(*r.trees[0]));
  EXPECT_EQ(copy->num_slots, r.trees[0]->num_slots);
  EXPECT_EQ(copy->source, r.trees[0]->source);
  // Changing a node in the copy would change the original as well if the two shared it.
  As<TextNode>(*copy->root->nodes[0]).text = "b";
  EXPECT_EQ(As<TextNode>(*r.trees[0]->root->nodes[0]).text, "a");
}

// Empty means nothing but white space and comments, the same notion that lets a define replace a
// blank body. Any action counts as content, even an if with no body.
TEST(ParseTree, IsEmpty) {
  for (const char* in : {"", " \n\t\r ", "{{/* only a comment */}}"}) {
    EXPECT_TRUE(IsEmpty(*ParseT(in).trees[0]->root)) << in;
  }
  for (const char* in : {"x", " {{.}} ", "{{if .}}{{end}}", "{{template \"a\"}}"}) {
    EXPECT_FALSE(IsEmpty(*ParseT(in).trees[0]->root)) << in;
  }
}

}  // namespace
}  // namespace folio::engine
