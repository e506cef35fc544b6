// The three page-list workloads over generated pages loaded from JSON text, at 10,000 and
// 100,000 pages: ns per page and MB/s of output; for each also a hand-written C++ floor over
// plain structs, and at the end the ratio of each workload to its floor. Loading is measured on
// its own (MB/s of JSON). Every folio output is checked equal to the floor's before timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/pages.h"
#include "decode/decode.h"
#include "engine/template.h"
#include "tpl/template/funcmap.h"
#include "tpl/template/init.h"

namespace {

using folio::bench::Page;
using folio::value::Value;

constexpr const char* kW1 =
    "{{ range first 100 (sort (where .pages \"section\" \"blog\") \"date\" \"desc\") }}"
    "<li><a href=\"{{ .url }}\">{{ .title }}</a> {{ delimit .tags \", \" }}</li>{{ end }}";
constexpr const char* kW2 =
    "{{ range .pages }}<p>{{ .title }}: {{ .weight }}{{ if gt .weight 50 }} <b>heavy</b>{{ end }}"
    "</p>{{ end }}";
constexpr const char* kW3 =
    "{{ range .pages }}<div>{{ .title }}<ul>{{ range .tags }}<li>{{ . }}</li>{{ end }}</ul></div>"
    "{{ end }}";

struct Data {
  std::vector<Page> pages;
  std::string json;
  Value value;
};

// As folio-render reads its data files.
folio::value::Result<Value> load(std::string_view json) {
  return folio::decode::ParseJSON(json, folio::decode::Options::Data(), "pages.json");
}

// Built once per size and kept for the whole run: 100,000 pages take a while to make.
const Data& data(int n) {
  static std::map<int, std::unique_ptr<Data>> cache;
  auto& slot = cache[n];
  if (!slot) {
    slot = std::make_unique<Data>();
    slot->pages = folio::bench::MakePages(n);
    slot->json = folio::bench::PagesJSON(slot->pages);
    auto r = load(slot->json);
    if (!r.ok()) {
      std::fprintf(stderr, "loading the pages failed: %s\n", r.err.message().c_str());
      std::exit(1);
    }
    slot->value = r.value;
  }
  return *slot;
}

// ---- the floor: plain structs, a direct escaping loop ----

void escapeInto(std::string& out, const std::string& s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': out += "\xEF\xBF\xBD"; break;
      default: out.push_back(c);
    }
  }
}

// W1 in plain C++: the blog's pages by date, newest first (equal dates keep their order), the
// first 100 of them with their tags joined.
void floorW1(const std::vector<Page>& pages, std::string& out) {
  std::vector<const Page*> blog;
  for (const Page& p : pages) {
    if (p.section == "blog") blog.push_back(&p);
  }
  std::stable_sort(blog.begin(), blog.end(),
                   [](const Page* a, const Page* b) { return b->date < a->date; });
  if (blog.size() > 100) blog.resize(100);
  for (const Page* p : blog) {
    out += "<li><a href=\"";
    escapeInto(out, p->url);
    out += "\">";
    escapeInto(out, p->title);
    out += "</a> ";
    for (size_t i = 0; i < p->tags.size(); ++i) {
      if (i) out += ", ";
      escapeInto(out, p->tags[i]);
    }
    out += "</li>";
  }
}

void floorW2(const std::vector<Page>& pages, std::string& out) {
  for (const Page& p : pages) {
    out += "<p>";
    escapeInto(out, p.title);
    out += ": ";
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, p.weight).ptr);
    if (p.weight > 50) out += " <b>heavy</b>";
    out += "</p>";
  }
}

void floorW3(const std::vector<Page>& pages, std::string& out) {
  for (const Page& p : pages) {
    out += "<div>";
    escapeInto(out, p.title);
    out += "<ul>";
    for (const std::string& t : p.tags) {
      out += "<li>";
      escapeInto(out, t);
      out += "</li>";
    }
    out += "</ul></div>";
  }
}

using Floor = void (*)(const std::vector<Page>&, std::string&);

void report(benchmark::State& state, int n, size_t outBytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * outBytes));
  state.counters["ns_per_page"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runFolio(benchmark::State& state, const char* text, Floor floor) {
  int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  folio::tpl::Init();
  folio::engine::Set set(folio::engine::Mode::HTML, &folio::tpl::FuncMap);
  if (auto err = set.Parse("w", text)) {
    state.SkipWithError(err.message().c_str());
    return;
  }
  std::string out;
  if (auto err = set.Execute(out, "w", d.value)) {
    state.SkipWithError(err.message().c_str());
    return;
  }
  if (floor) {
    std::string want;
    floor(d.pages, want);
    if (out != want) {
      size_t at = 0;
      while (at < out.size() && at < want.size() && out[at] == want[at]) ++at;
      std::string why = "output differs from the floor at byte " + std::to_string(at) + ": " +
                        out.substr(at, 40) + " | " + want.substr(at, 40);
      state.SkipWithError(why.c_str());
      return;
    }
  }
  size_t bytes = out.size();
  for (auto _ : state) {
    out.clear();
    auto err = set.Execute(out, "w", d.value);
    benchmark::DoNotOptimize(out.data());
    if (err) {
      state.SkipWithError(err.message().c_str());
      return;
    }
  }
  report(state, n, bytes);
}

void runFloor(benchmark::State& state, Floor floor) {
  int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  std::string out;
  floor(d.pages, out);
  size_t bytes = out.size();
  for (auto _ : state) {
    out.clear();
    floor(d.pages, out);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, n, bytes);
}

void BM_Load(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const std::string& json = data(n).json;
  for (auto _ : state) {
    auto r = load(json);
    benchmark::DoNotOptimize(r.value);
    if (!r.ok()) {
      state.SkipWithError(r.err.message().c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
  state.counters["ns_per_page"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Prints as usual and remembers the fastest time of every benchmark (or its median over
// repetitions), for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Coloured only on a terminal, so that the ratio lines can be picked out of a piped run.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      // With repetitions reported as aggregates only, the median stands for the runs.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      double ns = r.GetAdjustedRealTime() * toNs(r.time_unit);
      auto [it, fresh] = best_.emplace(r.run_name.str(), ns);
      if (!fresh && ns < it->second) it->second = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    for (const auto& [name, ns] : best_) {
      auto slash = name.find('/');
      if (slash == std::string::npos) continue;
      std::string floorName = name.substr(0, slash) + "_floor" + name.substr(slash);
      auto f = best_.find(floorName);
      if (f == best_.end()) continue;
      std::printf("ratio %-14s folio %9.3f ms  floor %9.3f ms  = %.2fx the floor\n", name.c_str(),
                  ns / 1e6, f->second / 1e6, ns / f->second);
    }
  }

 private:
  static double toNs(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kNanosecond: return 1;
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kSecond: return 1e9;
    }
    return 1;
  }
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  for (int n : {10000, 100000}) {
    benchmark::RegisterBenchmark("Load", BM_Load)->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("W1", runFolio, kW1, floorW1)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("W1_floor", runFloor, floorW1)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("W2", runFolio, kW2, floorW2)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("W2_floor", runFloor, floorW2)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("W3", runFolio, kW3, floorW3)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("W3_floor", runFloor, floorW3)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
