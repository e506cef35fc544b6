// Hostile and careless templates end with an error naming the limit they hit, never a crash, a
// hang or unbounded memory: recursion through templates and partials, loops and output that grow
// without end, huge results of functions and formats, and threads with small stacks.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "engine/template.h"
#include "logging/logging.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"
#include "value/lit.h"

namespace folio::tpl {
namespace {

using namespace value::lit;
using value::Value;

// Partials log their failures; the tests look only at the execution's error.
class Quiet {
 public:
  Quiet() { logging::SetOutHandle(std::make_shared<logging::BufferSink>()); }
  ~Quiet() { logging::SetOutHandle(nullptr); }
};

struct Outcome {
  std::string out;
  value::Error err;
};

Outcome execute(engine::Mode mode,
                std::initializer_list<std::pair<const char*, const char*>> templates,
                const Value& data = Value(), const engine::Limits& limits = {}) {
  Init();
  engine::Set set(mode, &FuncMap);
  for (const auto& [name, text] : templates) {
    value::Error e = set.Parse(name, text);
    if (e) return {"", e};
  }
  Outcome r;
  r.err = set.Execute(r.out, templates.begin()->first, data, limits);
  return r;
}

// Runs `f` on a thread with a stack of `bytes`.
void onStack(size_t bytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t t;
  auto* fn = new std::function<void()>(f);
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void* p) -> void* {
                  auto* g = static_cast<std::function<void()>*>(p);
                  (*g)();
                  delete g;
                  return nullptr;
                },
                fn),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

void expectError(const Outcome& r, const std::string& part) {
  ASSERT_FALSE(r.err.ok()) << "no error; output " << r.out.size() << " bytes";
  EXPECT_NE(r.err.message().find(part), std::string::npos) << r.err.message();
}

TEST(Limits, RecursivePartialsShareTheDepth) {
  Quiet q;
  struct Case {
    const char* what;
    std::initializer_list<std::pair<const char*, const char*>> templates;
  };
  const Case cases[] = {
      {"partial calling itself", {{"partials/a", R"(a{{partial "a" .}})"}}},
      {"two partials",
       {{"partials/a", R"({{partial "b" .}})"}, {"partials/b", R"({{partial "a" .}})"}}},
      {"partial and template",
       {{"partials/a", R"({{template "t" .}})"}, {"t", R"({{partial "a" .}})"}}},
  };
  for (const Case& c : cases) {
    for (engine::Mode mode : {engine::Mode::Text, engine::Mode::HTML}) {
      Outcome r = execute(mode, c.templates);
      SCOPED_TRACE(c.what);
      expectError(r, "exceeded maximum template depth (256)");
    }
  }
  engine::Limits shallow;
  shallow.maxDepth = 5;
  Outcome r =
      execute(engine::Mode::Text, {{"partials/a", R"(a{{partial "a" .}})"}}, Value(), shallow);
  expectError(r, "exceeded maximum template depth (5)");
  EXPECT_EQ(r.out, "a");  // the partials' output goes with the failed actions
}

TEST(Limits, StepsBoundLoopsAndCalls) {
  engine::Limits l;
  l.maxSteps = 1000;
  expectError(execute(engine::Mode::Text, {{"t", "{{range 10000000000}}{{end}}"}}, Value(), l),
              "exceeded the step limit (1000)");
  expectError(execute(engine::Mode::Text,
                      {{"t", "{{range 400}}{{lower \"A\"}}{{len \"x\"}}{{end}}"}}, Value(), l),
              "exceeded the step limit (1000)");
  Outcome fits = execute(engine::Mode::Text, {{"t", "{{range 999}}{{end}}"}}, Value(), l);
  EXPECT_TRUE(fits.err.ok()) << fits.err.message();
}

// Every template calls the next one twice: 2^40 copies of "x" unless the output is bounded.
TEST(Limits, OutputBoundsExponentialTemplates) {
  std::vector<std::string> defs;
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "{{define \"t" + std::to_string(i) + "\"}}{{template \"t" + std::to_string(i + 1) +
            "\"}}{{template \"t" + std::to_string(i + 1) + "\"}}{{end}}";
  }
  text += "{{define \"t40\"}}xxxxxxxx{{end}}{{template \"t0\"}}";
  engine::Limits l;
  l.maxOutput = 1 << 20;
  for (engine::Mode mode : {engine::Mode::Text, engine::Mode::HTML}) {
    Outcome r = execute(mode, {{"page", text.c_str()}}, Value(), l);
    expectError(r, "exceeded the output limit (1048576 bytes)");
    EXPECT_LE(r.out.size(), (1u << 20) + 8);
  }
}

TEST(Limits, ReplaceRefusesHugeResults) {
  Value s = Str(std::string(100000, 'a'));
  Outcome r = execute(engine::Mode::Text, {{"t", R"({{replace .s "" .s}})"}},
                      StrMap(value::types::Any(), {{"s", s}}));
  expectError(r, "error calling replace: replace: the result would exceed 1073741824 bytes");
  Outcome fine = execute(engine::Mode::Text, {{"t", R"({{replace "abc" "" "-"}})"}});
  EXPECT_EQ(fine.out, "-a-b-c-");
}

TEST(Limits, PrintfWidthAndPrecisionAreBounded) {
  struct Case {
    const char* tmpl;
    const char* error;  // null: succeeds
  } cases[] = {
      {R"({{printf "%*d" -2147483648 1}})", "width -2147483648 is out of bounds (at most 1000000)"},
      {R"({{printf "%*d" 999999999 1}})", "width 999999999 is out of bounds"},
      {R"({{printf "%999999999d" 1}})", "width 999999999 is out of bounds"},
      {R"({{printf "%.*f" 2000000 1.5}})", "precision 2000000 is out of bounds"},
      {R"({{printf "%*d" "x" 1}})", "the width operand is not an integer"},
      {R"({{printf "%*d|%.*f" -3 7 -1 2.5}})", nullptr},
  };
  for (const Case& c : cases) {
    Outcome r = execute(engine::Mode::Text, {{"t", c.tmpl}});
    if (c.error) {
      expectError(r, std::string("error calling printf: ") + c.error);
    } else {
      EXPECT_TRUE(r.err.ok()) << r.err.message();
      EXPECT_EQ(r.out, "7  |2.500000");
    }
  }
  // A large precision is written in full, not cut.
  Outcome big = execute(engine::Mode::Text, {{"t", R"({{printf "%.600f" 1.0}})"}});
  EXPECT_EQ(big.out, "1." + std::string(600, '0'));
}

// On a thread with a 1 MB stack, recursion ends with an error before the stack does, whatever
// depth the limits would allow: templates, partials, nested blocks, and the HTML analysis of a
// long chain of templates.
TEST(Limits, SmallStacksEndInErrors) {
  Quiet q;
  engine::Limits deep;
  deep.maxDepth = 1 << 30;
  std::string chain;
  for (int i = 0; i < 5000; ++i) {
    chain += "{{define \"c" + std::to_string(i) + "\"}}{{template \"c" + std::to_string(i + 1) +
             "\"}}{{end}}";
  }
  chain += "{{template \"c0\"}}";
  std::string nested;
  for (int i = 0; i < 999; ++i) nested += "{{if 1}}";
  nested += "x";
  for (int i = 0; i < 999; ++i) nested += "{{end}}";
  onStack(1 << 20, [&] {
    for (engine::Mode mode : {engine::Mode::Text, engine::Mode::HTML}) {
      expectError(execute(mode, {{"r", R"({{if 1}}{{template "r" .}}{{end}})"}}, Value(), deep),
                  "nested too deeply for the stack of this thread");
      expectError(
          execute(mode, {{"partials/p", R"({{with 1}}{{partial "p" .}}{{end}})"}}, Value(), deep),
          "nested too deeply for the stack of this thread");
      Outcome c = execute(mode, {{"chain", chain.c_str()}}, Value(), deep);
      EXPECT_FALSE(c.err.ok());
      // Nesting the parser allows runs or fails cleanly; either way nothing crashes.
      Outcome n = execute(mode, {{"n", nested.c_str()}});
      if (n.err.ok()) {
        EXPECT_EQ(n.out, "x");
      }
    }
  });
}

TEST(Limits, DefaultsAreGenerous) {
  engine::Limits l;
  EXPECT_EQ(l.maxOutput, uint64_t{1} << 30);
  EXPECT_EQ(l.maxSteps, 1'000'000'000u);
  Outcome r = execute(engine::Mode::HTML, {{"t", "{{range 100000}}<b>{{.}}</b>{{end}}"}});
  EXPECT_TRUE(r.err.ok()) << r.err.message();
}

}  // namespace
}  // namespace folio::tpl
