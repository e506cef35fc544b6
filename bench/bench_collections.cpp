// where, sort and delimit over 100,000 elements, and hand-written loops over plain structs doing
// the same selection, for the ratio of the two.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "tpl/template/collections.h"
#include "tpl/template_test/fixtures.h"
#include "value/lit.h"

namespace {

using namespace folio::value;
using namespace folio::value::lit;
using folio::tpl::checks::TstX;

constexpr int kN = 100000;
constexpr int kGroups = 10;  // one element in ten is selected

// Text and number, appended rather than concatenated: g++ 12 warns falsely about the latter.
std::string numbered(const char* prefix, long long i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}
// The suffix cycles through 0 to 9, so with kN a multiple of kGroups each value occurs exactly
// 10,000 times: group("b", 13) gives "b3", as do 3, 23 and so on.
std::string group(const char* prefix, int i) { return numbered(prefix, i % kGroups); }

// ---- where over records by a field ----

const Value& tstxList() {
  // Built on the first call and kept for the life of the process, so when the library calls a
  // benchmark again to settle its iteration count, the 100,000 records are not rebuilt.
  // RegisterFixtures runs before the first Rec, whose type then serves as the element type of the
  // slice.
  static const Value list = [] {
    folio::tpl::checks::RegisterFixtures();
    const Type* t = Rec(TstX{}).type();
    ListBuilder b(SliceOf(t), kN);
    for (int i = 0; i < kN; ++i) b.push(Rec(TstX{numbered("a", i), group("b", i), ""}));
    return b.finish();
  }();
  return list;
}

void BM_WhereTstXByField(benchmark::State& state) {
  const Value& seq = tstxList();
  // "B" names the field filled by group, so "b3" selects i = 3, 13, 23 and so on, 10,000 records
  // spread evenly over the list.
  const Value key = Str("B"), match = Str("b3");
  for (auto _ : state) {
    auto r = folio::tpl::Where(seq, key, {match});
    benchmark::DoNotOptimize(r.value);
  }
  // Items are elements scanned, not elements selected. The plain loops count the same way, which
  // keeps the two rates comparable.
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_WhereTstXByField)->Unit(benchmark::kMillisecond);

struct PlainX {
  std::string A, B;
};

void BM_PlainLoopStructByField(benchmark::State& state) {
  // Filled before the timed loop, but again on each call of this function, since the vector is not
  // static.
  std::vector<PlainX> xs;
  xs.reserve(kN);
  for (int i = 0; i < kN; ++i) xs.push_back({numbered("a", i), group("b", i)});
  const std::string match = "b3";
  for (auto _ : state) {
    // A fresh vector without a reserve, so its growth, the string copies of the 10,000 matches and
    // their release all fall inside the measured time.
    std::vector<PlainX> out;
    for (const PlainX& x : xs) {
      if (x.B == match) out.push_back(x);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_PlainLoopStructByField)->Unit(benchmark::kMillisecond);

// ---- where over maps by a two-segment key path ----

const Value& pageMaps() {
  // Element 113 becomes title "page 113" with params holding section "s3" and weight 16 (113 %
  // 97). The title and the weight are not read by the selection; they give the maps more than one
  // entry. Like the record list, this is built once and reused.
  static const Value list = [] {
    ListBuilder b(SliceOf(MapOf(types::String(), types::Any())), kN);
    for (int i = 0; i < kN; ++i) {
      b.push(StrMap(types::Any(), {{"title", Str(numbered("page ", i))},
                                   {"params", StrMap(types::Any(), {{"section", Str(group("s", i))},
                                                                    {"weight", Int(i % 97)}})}}));
    }
    return b.finish();
  }();
  return list;
}

void BM_WhereMapsByKeyPath(benchmark::State& state) {
  const Value& seq = pageMaps();
  // The dot separates the two steps of the path: first "params" in the page map, then "section" in
  // the map found there. Both names must match the keys written by pageMaps, or nothing would be
  // selected.
  const Value key = Str("params.section"), match = Str("s3");
  for (auto _ : state) {
    auto r = folio::tpl::Where(seq, key, {match});
    benchmark::DoNotOptimize(r.value);
  }
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_WhereMapsByKeyPath)->Unit(benchmark::kMillisecond);

struct PlainParams {
  std::string section;
  long long weight = 0;
};
struct PlainPage {
  std::string title;
  PlainParams params;
};

// The sections and weights follow the same formulas as pageMaps, so both benchmarks pick the same
// 10,000 positions. Keep the two in step when changing either.
void BM_PlainLoopNestedStruct(benchmark::State& state) {
  std::vector<PlainPage> pages;
  pages.reserve(kN);
  for (int i = 0; i < kN; ++i) {
    pages.push_back({numbered("page ", i), {group("s", i), i % 97}});
  }
  const std::string match = "s3";
  for (auto _ : state) {
    // The pointers stay valid because pages is not changed once it has been filled.
    std::vector<const PlainPage*> out;  // maps are shared, not copied, by where
    for (const PlainPage& p : pages) {
      if (p.params.section == match) out.push_back(&p);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_PlainLoopNestedStruct)->Unit(benchmark::kMillisecond);

// ---- sort and delimit ----

void BM_SortMapsByNamedKey(benchmark::State& state) {
  // The fixed seed gives the same sequence on each run, so timings compare like with like. Weights
  // fall between 0 and 999,999; with 100,000 draws some coincide, so the sort also meets equal
  // keys.
  static const Value seq = [] {
    std::mt19937 rng(42);
    ListBuilder b(SliceOf(MapOf(types::String(), types::Any())), kN);
    for (int i = 0; i < kN; ++i) {
      b.push(StrMap(types::Any(), {{"title", Str(numbered("page ", i))},
                                   {"weight", Int(static_cast<int64_t>(rng() % 1000000))}}));
    }
    return b.finish();
  }();
  const Value key = Str("weight");
  for (auto _ : state) {
    auto r = folio::tpl::Sort(seq, {key});
    benchmark::DoNotOptimize(r.value);
  }
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_SortMapsByNamedKey)->Unit(benchmark::kMillisecond);

void BM_SortMapByTextKeys(benchmark::State& state) {
  // Keys are "key" followed by a random 32-bit number in decimal. As text, "key10" comes before
  // "key9", so their order is not that of the numbers.
  static const Value seq = [] {
    std::mt19937 rng(7);
    MapBuilder b(MapOf(types::String(), types::Int()));
    for (int i = 0; i < kN; ++i) b.set(Str(numbered("key", rng())), Int(i));
    return b.finish();
  }();
  for (auto _ : state) {
    auto r = folio::tpl::Sort(seq);
    benchmark::DoNotOptimize(r.value);
  }
  // Two equal draws would make the same key, so the count is taken from the finished map instead
  // of from kN.
  state.SetItemsProcessed(state.iterations() * seq.len());
}
BENCHMARK(BM_SortMapByTextKeys)->Unit(benchmark::kMillisecond);

void BM_DelimitInts(benchmark::State& state) {
  static const Value seq = [] {
    ListBuilder b(SliceOf(types::Int()), kN);
    for (int i = 0; i < kN; ++i) b.push(Int(i));
    return b.finish();
  }();
  // Joined plainly, the numbers 0 to 99,999 have 488,890 digits and the 99,999 separators add
  // 199,998 bytes, so building roughly 689 kB of text weighs on the time as well as reading the
  // list.
  const Value delimiter = Str(", ");
  for (auto _ : state) {
    auto r = folio::tpl::Delimit(seq, delimiter);
    benchmark::DoNotOptimize(r.value.text.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_DelimitInts)->Unit(benchmark::kMillisecond);

}  // namespace
