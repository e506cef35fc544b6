// The registry's reads and the date layouts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "config/registry.h"
#include "convert/time.h"
#include "value/lit.h"

namespace {

using namespace folio;
using value::lit::Int;
using value::lit::Str;

constexpr int kKeys = 10000;

// 10,000 keys: a quarter only in the defaults, the rest set explicitly over a default; every other
// key is asked for through an alias.
struct Filled {
  std::unique_ptr<config::Registry> r = config::New();
  std::vector<std::string> asked;
  Filled() {
    for (int i = 0; i < kKeys; ++i) {
      std::string key = "Section.Key" + std::to_string(i);
      r->SetDefault(key, Int(i));
      if (i % 4 != 0) r->Set(key, Str("value " + std::to_string(i)));
      if (i % 2 == 0) {
        std::string alias = "Alias" + std::to_string(i);
        r->RegisterAlias(alias, key);
        asked.push_back(alias);
      } else {
        asked.push_back(key);
      }
    }
  }
};

void BM_RegistryGet(benchmark::State& state) {
  static Filled f;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.r->Get(f.asked[i]));
    if (++i == f.asked.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryGet);

void BM_RegistryGetString(benchmark::State& state) {
  static Filled f;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.r->GetString(f.asked[i]));
    if (++i == f.asked.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryGetString);

const char* const kDates[] = {
    "2015-03-01T10:20:30+01:00",
    "2015-03-01T10:20:30",
    "Sun, 01 Mar 2015 10:20:30 +0100",
    "Sun, 01 Mar 2015 10:20:30 CET",
    "01 Mar 15 10:20 +0100",
    "01 Mar 15 10:20 CET",
    "Sun Mar 1 10:20:30 2015",
    "Sun Mar 1 10:20:30 CET 2015",
    "Sun Mar 01 10:20:30 +0100 2015",
    "2015-03-01 10:20:30Z",
    "2015-03-01",
    "01 Mar 2015",
};

// Argument: the layout (1 to 12) the text is read by, after failing the ones before it.
void BM_StringToDate(benchmark::State& state) {
  const char* text = kDates[state.range(0) - 1];
  for (auto _ : state) benchmark::DoNotOptimize(convert::StringToDate(text));
}
BENCHMARK(BM_StringToDate)->DenseRange(1, 12);

}  // namespace
