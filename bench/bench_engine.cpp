// The template engine: parsing, executing a page list, escaping text.
#include <benchmark/benchmark.h>

#include "engine/builtins.h"
#include "engine/template.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"
#include "value/bind.h"
#include "value/lit.h"

namespace {

using namespace folio;
using namespace folio::value::lit;
using folio::value::Value;

// Repeats a block with a condition, pipelines and a range until the text reaches 20,000 bytes, so
// it ends slightly above that. The counter puts a different number into the printf of each block.
// The text is only parsed, never executed, so the fields it names need no data behind them.
std::string bigTemplate() {
  std::string t;
  int i = 0;
  while (t.size() < 20000) {
    t += "<h2>{{ .Title }}</h2>\n{{ if gt .Weight 5 }}<p class=\"w\">{{ .Weight | add 1 }}</p>{{ "
         "else }}";
    t += "<p>{{ printf \"%d\" " + std::to_string(i++) + " }}</p>{{ end }}\n";
    t += "{{ range $i, $p := .Pages }}<li>{{ $i }}: {{ $p.Title | upper }}</li>{{ end }}\n";
  }
  return t;
}

void BM_Parse20KB(benchmark::State& state) {
  tpl::Init();
  std::string text = bigTemplate();
  for (auto _ : state) {
    // A new set per iteration, so "big" is not parsed into a set that already holds it. Making and
    // destroying the set is part of the measured time.
    engine::Set set(engine::Mode::Text, &tpl::FuncMap);
    benchmark::DoNotOptimize(set.Parse("big", text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Parse20KB)->Unit(benchmark::kMicrosecond);

// Page 7 gets title "Page <7> & more", weight 7 and url "/p/7/". The <, > and & in the titles give
// HTML mode something to escape. Weights cycle through 0 to 9, so the template's test for more
// than 5 passes for 6, 7, 8 and 9: 4,000 of 10,000 pages are written out.
Value pages(int n) {
  folio::value::ListBuilder b(folio::value::SliceOf(folio::value::types::Any()), n);
  for (int i = 0; i < n; ++i) {
    b.push(StrMap(folio::value::types::Any(),
                  {{"title", Str("Page <" + std::to_string(i) + "> & more")},
                   {"weight", Float64(i % 10)},
                   {"url", Str("/p/" + std::to_string(i) + "/")}}));
  }
  return StrMap(folio::value::types::Any(), {{"pages", b.finish()}});
}

constexpr const char* kPageList =
    "<ul>{{ range .pages }}{{ if gt .weight 5.0 }}<li><a href=\"{{ .url }}\">{{ .title }}</a> "
    "{{ .weight }}</li>{{ end }}{{ end }}</ul>";

// The same pages as a site generator written in C++ hands them over: records.
struct RecordPage {
  std::string Title;
  double Weight = 0;
  std::string URL;
};

Value recordPages(int n) {
  // The names given here are the ones kRecordList uses, and they differ in case from the map keys
  // of pages(). Being static, the type is described once, before the first RecordPage below is
  // turned into a value.
  static const folio::value::Type* type = folio::value::Record<RecordPage>("bench.Page")
                                              .field("Title", &RecordPage::Title)
                                              .field("Weight", &RecordPage::Weight)
                                              .field("URL", &RecordPage::URL)
                                              .build();
  folio::value::ListBuilder b(folio::value::SliceOf(type), n);
  for (int i = 0; i < n; ++i) {
    b.push(folio::value::ValueOf(RecordPage{"Page <" + std::to_string(i) + "> & more",
                                            double(i % 10), "/p/" + std::to_string(i) + "/"}));
  }
  return StrMap(folio::value::types::Any(), {{"pages", b.finish()}});
}

constexpr const char* kRecordList =
    "<ul>{{ range .pages }}{{ if gt .Weight 5.0 }}<li><a href=\"{{ .URL }}\">{{ .Title }}</a> "
    "{{ .Weight }}</li>{{ end }}{{ end }}</ul>";

// The text and the maker must be passed as a pair: kPageList reads lower-case keys from pages,
// kRecordList reads fields from recordPages. Parsing and building the data happen before the loop,
// so only execution is timed.
void runPageList(benchmark::State& state, engine::Mode mode, const char* text = kPageList,
                 Value (*make)(int) = pages) {
  tpl::Init();
  engine::Set set(mode, &tpl::FuncMap);
  if (auto err = set.Parse("list", text)) {
    state.SkipWithError(err.message().c_str());
    return;
  }
  Value data = make(10000);
  std::string out;
  for (auto _ : state) {
    // Clearing empties the string but in practice keeps its buffer, so iterations after the first
    // spend little on growing it.
    out.clear();
    auto err = set.Execute(out, "list", data);
    if (err) {
      state.SkipWithError(err.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  // kIsRate divides the page count by the elapsed time and kInvert turns the result over, giving
  // seconds per page. With 100 iterations, 1,000,000 pages in 0.5 s make 2,000,000 per second,
  // inverted 0.0000005, which the console prints as 500n.
  state.counters["ns_per_page"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PageListText(benchmark::State& state) { runPageList(state, engine::Mode::Text); }
BENCHMARK(BM_PageListText)->Unit(benchmark::kMillisecond);

void BM_PageListHTML(benchmark::State& state) { runPageList(state, engine::Mode::HTML); }
BENCHMARK(BM_PageListHTML)->Unit(benchmark::kMillisecond);

void BM_PageListRecordsHTML(benchmark::State& state) {
  runPageList(state, engine::Mode::HTML, kRecordList, recordPages);
}
BENCHMARK(BM_PageListRecordsHTML)->Unit(benchmark::kMillisecond);

void BM_EscapeHTML1MB(benchmark::State& state) {
  // The repeated sentence is 49 bytes long with 7 characters special to HTML, one in seven, so the
  // escaper seldom gets a long run it could copy unchanged. The throughput reported counts input
  // bytes, not the longer output.
  std::string text;
  while (text.size() < (1 << 20)) text += "Tom & Jerry say <hello> to \"everyone\" and 'you'. ";
  for (auto _ : state) benchmark::DoNotOptimize(engine::HTMLEscapeString(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_EscapeHTML1MB)->Unit(benchmark::kMicrosecond);

}  // namespace
