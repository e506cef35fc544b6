// Sharing across threads: one parsed set and one frozen data tree rendered by many threads at
// once, partials included; logging and start-up from several threads. Run under ThreadSanitizer
// by `make tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "config/registry.h"
#include "decode/decode.h"
#include "logging/logging.h"
#include "tests/concurrency/site_fixture.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"
#include "value/lit.h"

namespace folio {
namespace {

using namespace value::lit;
using value::Value;
namespace types = value::types;

constexpr int kThreads = 8;

template <class F> void onThreads(int n, F f) {
  std::vector<std::thread> ts;
  for (int t = 0; t < n; ++t) ts.emplace_back(f, t);
  for (auto& t : ts) t.join();
}

// Every page rendered over 8 threads, from a set none of them has executed before, matches the
// single-thread rendering of an independent set.
TEST(Concurrency, SharedSetAndDataRenderLikeOneThread) {
  constexpr size_t kPages = 10000;
  testsite::Site site = testsite::Make(kPages);
  std::unique_ptr<engine::Set> alone = testsite::Templates();
  std::vector<std::string> want(kPages);
  for (size_t i = 0; i < kPages; ++i) {
    value::Error e = testsite::Render(site, i, want[i], alone.get());
    ASSERT_TRUE(e.ok()) << e.message();
  }
  EXPECT_NE(want[3].find("<li><a href=\"/tags/templates/\">Templates</a></li>"), std::string::npos)
      << want[3];

  std::vector<std::string> got(kPages);
  std::atomic<size_t> next{0};
  std::atomic<int> failures{0};
  onThreads(kThreads, [&](int) {
    for (size_t i; (i = next.fetch_add(1)) < kPages;) {
      if (!testsite::Render(site, i, got[i]).ok()) failures.fetch_add(1);
    }
  });
  EXPECT_EQ(failures.load(), 0);
  for (size_t i = 0; i < kPages; ++i) ASSERT_EQ(got[i], want[i]) << "page " << i;
}

// Data as decoders read it (one arena per document) and field lookups that remember where keys
// were found, on many threads: pages whose keys come in two different orders.
TEST(Concurrency, DecodedDocumentRendersLikeOneThread) {
  constexpr size_t kPages = 2000;
  std::string json = "{\"pages\": [";
  for (size_t i = 0; i < kPages; ++i) {
    std::string id = std::to_string(i);
    if (i) json += ",";
    json +=
        i % 3 ? "{\"title\": \"T" + id + " <&>\", \"weight\": " + id + ", \"tags\": [\"a\", \"b\"]}"
              : "{\"tags\": [\"c\"], \"weight\": " + id + ", \"title\": \"T" + id + "\"}";
  }
  json += "]}";
  auto doc = decode::ParseJSON(json, decode::Options::Data(), "pages.json");
  ASSERT_TRUE(doc.ok()) << doc.err.message();
  value::Frozen data = value::Freeze(doc.value);
  doc.value = Value();
  tpl::Init();
  engine::Set set(engine::Mode::HTML, &tpl::FuncMap);
  ASSERT_TRUE(set.Parse("w",
                        "{{ range .pages }}<p>{{ .title }}: {{ .weight }}"
                        "{{ if gt .weight 50 }}!{{ end }}{{ range .tags }}{{ . }}{{ end }}</p>"
                        "{{ end }}")
                  .ok());
  std::string want;
  ASSERT_TRUE(set.Execute(want, "w", data.value()).ok());
  EXPECT_NE(want.find("<p>T1 &lt;&amp;&gt;: 1ab</p><p>T2 &lt;&amp;&gt;: 2ab</p><p>T3: 3c</p>"),
            std::string::npos);
  std::vector<std::string> got(kThreads);
  onThreads(kThreads, [&](int t) {
    for (int round = 0; round < 5; ++round) {
      got[t].clear();
      if (!set.Execute(got[t], "w", data.value()).ok()) got[t] = "failed";
    }
  });
  for (const std::string& g : got) EXPECT_EQ(g, want);
}

// A frozen tree is read-only: stores into it are refused.
TEST(Concurrency, FrozenDataRefusesStores) {
  value::Frozen f = value::Freeze(Anys({Int(1), Str("x")}));
  Value first = f.value().index(0);
  EXPECT_TRUE(first.addressable());
  EXPECT_FALSE(first.set(Int(2)));
  EXPECT_EQ(f.value().index(0).asInt(), 1);
}

// Values stay counted outside a frozen tree, and the tree is released when its Frozen goes, also
// when another handle to part of it outlived the freeze (the leak checker of `make asan` watches).
TEST(Concurrency, ThawReleasesTheTree) {
  Value inner = Strings({"a", "b"});
  {
    value::Frozen f = value::Freeze(Anys({inner, Str("y")}));
    value::Frozen g = value::Freeze(Anys({inner}));  // shares `inner` with f
    f = value::Frozen();
    EXPECT_EQ(g.value().index(0).dynamic().index(1).dynamic().asString(), "b");
  }
  inner = Strings({"c"});
  EXPECT_EQ(inner.len(), 1u);
}

// Lines from many threads over several channels sharing one destination never interleave.
TEST(Concurrency, LogLinesNeverInterleave) {
  auto sink = std::make_shared<logging::BufferSink>();
  logging::SetOutHandle(sink);
  logging::SetStdoutThreshold(logging::LevelTrace);
  constexpr int kLines = 300;
  onThreads(kThreads, [&](int t) {
    const auto& ch = t % 2 ? logging::ERROR : logging::WARN;
    for (int i = 0; i < kLines; ++i) ch->Printf("thread %d line %d %s", t, i, std::string(40, 'x'));
  });
  logging::SetStdoutThreshold(logging::LevelError);
  logging::SetOutHandle(nullptr);
  std::string text = sink->take();
  size_t lines = 0;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    ASSERT_NE(nl, std::string::npos);
    std::string_view line(text.data() + at, nl - at);
    EXPECT_TRUE(line.starts_with("ERROR: ") || line.starts_with("WARN: ")) << line;
    EXPECT_TRUE(line.ends_with(std::string(40, 'x'))) << line;
    ++lines;
    at = nl + 1;
  }
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}

// Each execution's diagnostics hold the lines of that execution alone, however many threads log
// at once.
TEST(Concurrency, DiagnosticsBelongToTheirExecution) {
  tpl::Init();
  engine::Set set(engine::Mode::Text, &tpl::FuncMap);
  ASSERT_TRUE(set.Parse("t", R"({{partial (printf "missing-%d" .)}})").ok());
  auto sink = std::make_shared<logging::BufferSink>();
  logging::SetOutHandle(sink);
  std::atomic<int> wrong{0};
  onThreads(2, [&](int t) {
    std::string mine = "partials/missing-" + std::to_string(t) + " ";
    for (int i = 0; i < 200; ++i) {
      engine::Diagnostics diag;
      std::string out;
      if (!set.Execute(out, "t", Int(t), {}, &diag).ok() || diag.lines.size() != 2 ||
          diag.lines[0].text.find(mine) == std::string::npos) {
        wrong.fetch_add(1);
      }
    }
  });
  logging::SetOutHandle(nullptr);
  EXPECT_EQ(wrong.load(), 0);
}

// Start-up from several threads at once builds the registry once.
TEST(Concurrency, InitFromManyThreads) {
  onThreads(kThreads, [](int) { tpl::Init(); });
  EXPECT_NE(tpl::FuncMap.Find("partial"), nullptr);
  EXPECT_THROW(tpl::Register(engine::MakeFunction("late", [] { return 1; })), std::logic_error);
}

// Budgets belong to each execution: threads running into their limits do not disturb others.
TEST(Concurrency, BudgetsArePerExecution) {
  engine::Set set(engine::Mode::Text, &tpl::FuncMap);
  ASSERT_TRUE(set.Parse("t", "{{range .}}x{{end}}").ok());
  std::atomic<int> wrong{0};
  onThreads(kThreads, [&](int t) {
    engine::Limits small;
    small.maxSteps = 50;
    for (int i = 0; i < 50; ++i) {
      std::string out;
      bool limited = t % 2;
      value::Error e = set.Execute(out, "t", Int(100), limited ? small : engine::Limits{});
      if (limited != !e.ok() || (!limited && out.size() != 100)) wrong.fetch_add(1);
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

// A filled and frozen registry: threads read lists, maps and strings from it at once, and use
// what they read.
TEST(Concurrency, FrozenRegistryReadsFromManyThreads) {
  auto r = config::New();
  r->SetDefault("Tags", Strings({"html", "css", "go"}));
  r->Set("Params", StrMap(types::Any(), {{"author", Str("ann")}, {"views", Int(7)}}));
  r->SetDefault("Title", Str("a site"));
  r->RegisterAlias("heading", "title");
  r->Freeze();
  std::atomic<int> mismatches{0};
  onThreads(kThreads, [&](int) {
    for (int round = 0; round < 500; ++round) {
      Value tags = r->Get("tags");
      Value params = r->Get("PARAMS");
      Value title = r->Get("heading");
      if (tags.len() != 3 || value::Sprint(tags.index(1)) != "css") ++mismatches;
      if (params.len() != 2 || value::Sprint(params) != "map[author:ann views:7]") ++mismatches;
      if (value::Sprint(title) != "a site" || r->GetStringSlice("tags").len() != 3) ++mismatches;
    }
  });
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace folio
