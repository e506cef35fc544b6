// The executor's shortcuts for the usual data (entries of data maps written in place, lists of the
// empty interface ranged in place, texts and integers escaped without the output plan, calls of
// two arguments) give what the general paths give, errors and limits included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/func.h"
#include "engine/template.h"
#include "value/lit.h"

namespace folio::engine {
namespace {

using namespace value::lit;
using value::Value;
namespace types = value::types;

int64_t add(int64_t a, int64_t b) { return a + b; }
bool same(const Value& a, const Value& b) { return a.dynamic().truth() == b.dynamic().truth(); }

// The same ordering twice: `gt` with the shortcut for two signed integers, `GT` without.
bool greater(const Value& a, const Value& b) {
  const Value x = a.dynamic(), y = b.dynamic();
  if (value::IsSigned(x.kind()) && value::IsSigned(y.kind())) return x.asInt() > y.asInt();
  return x.kind() == value::Kind::Float64 && y.kind() == value::Kind::Float64 &&
         x.asFloat() > y.asFloat();
}
bool greaterSigned(int64_t a, int64_t b) { return a > b; }

const FuncMap& funcs() {
  static const FuncMap m = [] {
    FuncMap f;
    f.Add(MakeFunction("add", add));
    f.Add(MakeFunction("same", same));
    Function gt = MakeFunction("gt", greater);
    gt.signedOrder = greaterSigned;
    f.Add(gt);
    f.Add(MakeFunction("GT", greater));
    // Runs another template into a string of its own, as a partial does.
    Function run;
    run.name = "run";
    run.params = {types::String(), types::Any()};
    run.result = types::String();
    run.usesExecution = true;
    run.invoke = [](const void*, Execution* exec, std::span<const Value> args) {
      std::string own;
      value::Error err = exec->ExecuteTemplate(own, args[0].asString(), args[1]);
      return value::CallResult::One(Str(err ? err.message() : own));
    };
    f.Add(std::move(run));
    return f;
  }();
  return m;
}

TEST(EngineFastPaths, AgreeWithTheGeneralPaths) {
  const Value page =
      StrMap(types::Any(), {{"t", Str("<a href='x'>&\"é")},
                            {"n", Int(-42)},
                            {"u", Uint(7)},
                            {"none", Value()},
                            {"tags", Anys({Str("a&b"), Value(), Int(3)})},
                            {"empty", Anys({})},
                            {"nil", NilList(types::String())},
                            {"strs", Strings({"x<", "y"})},
                            {"ref", Ref(Strings({"r"}))},
                            {"m", StrMap(types::Any(), {{"b", Int(2)}, {"a", Int(1)}})}});
  // `want` is the output or, prefixed with '!', the end of the error.
  struct {
    const char* tmpl;
    uint64_t maxOutput;
    const char* want;
  } cases[] = {
      {"<p title=\"{{.t}}\">{{.t}}</p>", 1 << 20,
       "<p title=\"&lt;a href=&#39;x&#39;&gt;&amp;&#34;é\">&lt;a "
       "href=&#39;x&#39;&gt;&amp;&#34;é</p>"},
      {"{{.n}} {{.u}} [{{.none}}] [{{.missing}}]", 1 << 20, "-42 7 [] []"},
      // The same values reached through a pipeline, which takes the plan's way.
      {"{{.t | print}} {{.n | print}}", 1 << 20, "&lt;a href=&#39;x&#39;&gt;&amp;&#34;é -42"},
      {"{{range .tags}}[{{.}}]{{end}}", 1 << 20, "[a&amp;b][][3]"},
      {"{{range .tags}}{{if not .}}{{continue}}{{end}}{{if eq (print .) \"3\"}}{{break}}{{end}}"
       "[{{.}}]{{end}}!",
       1 << 20, "[a&amp;b]!"},
      // Lists of a data map are ranged where they are stored; the rest goes the general way.
      {"{{range .empty}}x{{else}}e{{end}} {{range .nil}}x{{else}}n{{end}} "
       "{{range .none}}x{{else}}-{{end}} {{range .missing}}x{{else}}?{{end}}",
       1 << 20, "e n - ?"},
      {"{{range .strs}}{{.}},{{end}} {{range .ref}}{{.}}{{end}} {{range .m}}{{.}}{{end}} "
       "{{range .u}}{{.}}{{end}}",
       1 << 20, "x&lt;,y, r 12 0123456"},
      {"{{range .strs}}{{if eq . \"y\"}}{{break}}{{end}}{{range $.strs}}{{.}}{{end}};{{end}}",
       1 << 20, "x&lt;y;"},
      {"{{range .t}}{{.}}{{end}}", 1 << 20, "!range can't iterate over <a href='x'>&\"é"},
      {"{{range $i, $e := .tags}}{{$i}}={{$e}} {{end}}", 1 << 20, "0=a&amp;b 1= 2=3 "},
      {"{{add .n 2}} {{add 1 .n}} {{same .t .n}} {{same .none 0}}", 1 << 20, "-40 -41 true true"},
      {"{{add .n \"x\"}}", 1 << 20, "!expected integer; found \"x\""},
      {"{{add .t 1}}", 1 << 20, "!wrong type for value; expected int64; got string"},
      // Escaped text past the room left: nothing of it is written.
      {"ab{{.t}}", 8, "!exceeded the output limit (8 bytes)"},
  };
  for (const auto& c : cases) {
    Set set(Mode::HTML, &funcs());
    ASSERT_TRUE(set.Parse("t", c.tmpl).ok()) << c.tmpl;
    std::string out;
    Limits limits;
    limits.maxOutput = c.maxOutput;
    value::Error err = set.Execute(out, "t", page, limits);
    if (c.want[0] == '!') {
      ASSERT_FALSE(err.ok()) << c.tmpl << " gave " << out;
      EXPECT_TRUE(std::string_view(err.message()).ends_with(c.want + 1))
          << c.tmpl << ": " << err.message();
    } else {
      ASSERT_TRUE(err.ok()) << c.tmpl << ": " << err.message();
      EXPECT_EQ(out, c.want) << c.tmpl;
    }
  }
}

TEST(EngineFastPaths, OrderingsOfSignedIntegersAgreeWithTheCall) {
  const Value page = StrMap(types::Any(), {{"n", Int(7)},
                                           {"m", Int8(-7)},
                                           {"f", Float64(7.5)},
                                           {"s", Str("9")},
                                           {"none", Value()},
                                           {"sub", StrMap(types::Any(), {{"n", Int(1)}})}});
  // Each condition with `gt` and again with `GT`: the same output and the same errors.
  const char* conditions[] = {
      "gt .n 5",   "gt .n 7",   "gt 8 .n",    "gt .n .m",      "gt .m -8",  "gt .f 7",
      "gt .f 7.0", "gt .s 1",   "gt .none 1", "gt .missing 1", "gt .sub 1", "gt .sub.n 0",
      "gt 1 2",    "gt .n 'a'", "gt .n",      "gt .n 1 2",
  };
  for (const char* cond : conditions) {
    std::string fast = "{{if " + std::string(cond) + "}}yes{{else}}no{{end}}";
    std::string slow = "{{if GT" + std::string(cond + 2) + "}}yes{{else}}no{{end}}";
    for (bool strict : {false, true}) {
      std::string outs[2];
      std::string errs[2];
      int k = 0;
      for (const std::string& text : {fast, slow}) {
        Set set(Mode::HTML, &funcs());
        set.SetStrict(strict);
        ParseError perr = set.Parse("t", text);
        if (!perr.ok()) {
          errs[k++] = perr.message();
          continue;
        }
        value::Error err = set.Execute(outs[k], "t", page);
        errs[k++] = err.ok() ? "" : err.message();
      }
      EXPECT_EQ(outs[0], outs[1]) << cond << (strict ? " (strict)" : "");
      // The two names are as long: the messages differ only in the name.
      for (size_t at = errs[1].find("GT"); at != std::string::npos; at = errs[1].find("GT"))
        errs[1].replace(at, 2, "gt");
      EXPECT_EQ(errs[0], errs[1]) << cond;
    }
  }
}

TEST(EngineFastPaths, OrderingsCountAStep) {
  // Two pages, each a step for the range and one for the condition.
  const Value page = StrMap(types::Any(), {{"ps", Anys({StrMap(types::Any(), {{"w", Int(60)}}),
                                                        StrMap(types::Any(), {{"w", Int(10)}})})}});
  for (uint64_t maxSteps : {3, 4}) {
    Set set(Mode::HTML, &funcs());
    ASSERT_TRUE(set.Parse("t", "{{range .ps}}{{if gt .w 50}}heavy{{end}};{{end}}").ok());
    std::string out;
    Limits limits;
    limits.maxSteps = maxSteps;
    value::Error err = set.Execute(out, "t", page, limits);
    if (maxSteps == 4) {
      EXPECT_TRUE(err.ok()) << err.message();
      EXPECT_EQ(out, "heavy;;");
    } else {
      ASSERT_FALSE(err.ok());
      EXPECT_NE(err.message().find("at <gt .w 50>: exceeded the step limit (3)"), std::string::npos)
          << err.message();
    }
  }
}

TEST(EngineFastPaths, StrictSetsReportAMissingEntry) {
  Set set(Mode::HTML, &funcs());
  set.SetStrict(true);
  ASSERT_TRUE(set.Parse("t", "{{.t}}{{.nope}}").ok());
  std::string out;
  value::Error err = set.Execute(out, "t", StrMap(types::Any(), {{"t", Str("x")}}));
  ASSERT_FALSE(err.ok());
  EXPECT_NE(err.message().find("map has no entry for key \"nope\""), std::string::npos)
      << err.message();
}

// The executor's own writes go through a block of its own: texts of every length (past the block
// too), texts and numbers (escaped in HTML, as they are in text), and a template run into another
// string in between arrive whole, in order, after what the string held.
TEST(EngineFastPaths, OutputArrivesWholeAndInOrder) {
  const std::string longText(9000, 'L');
  std::string tmpl = "{{define \"inner\"}}<i>{{.}}</i>{{end}}";
  tmpl += longText + "{{range .items}}{{.}}|{{end}}" + "<b>{{run \"inner\" .n}}</b>" + longText;
  std::vector<Value> items;
  std::string listed[2];  // as HTML writes them, as text does
  for (int round = 0; round < 40; ++round) {
    for (size_t n = 0; n <= 40; ++n) {
      std::string t(n, static_cast<char>('a' + n % 26));
      if (n % 7 == 3) t[n / 2] = '<';
      items.push_back(Str(t));
      listed[1] += t + "|";
      if (n % 7 == 3) t.replace(n / 2, 1, "&lt;");
      listed[0] += t + "|";
    }
    items.push_back(Int(-round * 1000));
    listed[0] += std::to_string(-round * 1000) + "|";
    listed[1] += std::to_string(-round * 1000) + "|";
  }
  items.push_back(Str(std::string(3000, '"')));
  for (int i = 0; i < 3000; ++i) listed[0] += "&#34;";
  listed[0] += "|";
  listed[1] += std::string(3000, '"') + "|";
  const std::string wants[2] = {
      "kept:" + longText + listed[0] + "<b>&lt;i&gt;42&lt;/i&gt;</b>" + longText,
      "kept:" + longText + listed[1] + "<b><i>42</i></b>" + longText};
  const Value data =
      StrMap(types::Any(),
             {{"items", value::MakeList(value::SliceOf(types::Any()), items)}, {"n", Int(42)}});

  for (Mode mode : {Mode::HTML, Mode::Text}) {
    const std::string& want = wants[mode == Mode::HTML ? 0 : 1];
    Set set(mode, &funcs());
    ASSERT_TRUE(set.Parse("t", tmpl).ok());
    std::string out = "kept:";
    value::Error err = set.Execute(out, "t", data);
    ASSERT_TRUE(err.ok()) << err.message();
    ASSERT_EQ(out.size(), want.size());
    EXPECT_TRUE(out == want);

    // The limit counts what waits in the block: stopped at the same place, whatever it holds.
    for (uint64_t limit : {uint64_t{20000}, uint64_t{9100}, uint64_t{12345}}) {
      std::string cut;
      Limits limits;
      limits.maxOutput = limit;
      value::Error e = set.Execute(cut, "t", data, limits);
      ASSERT_FALSE(e.ok()) << limit;
      EXPECT_NE(e.message().find("exceeded the output limit"), std::string::npos) << e.message();
      EXPECT_LE(cut.size(), limit + 9000);
      EXPECT_EQ(cut, want.substr(5, cut.size())) << limit;
    }
  }
}

}  // namespace
}  // namespace folio::engine
