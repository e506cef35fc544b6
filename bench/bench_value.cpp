// The value model's hot paths: deep equality, indirection, field lookup, conversion, formatting.
#include <benchmark/benchmark.h>

#include "convert/convert.h"
#include "logging/logging.h"
#include "value/format.h"
#include "value/lit.h"

namespace {

using namespace folio::value;
using namespace folio::value::lit;

// Builds n maps of three entries whose contents depend only on i, so two calls give separately
// built lists with equal contents and a comparison finds no difference to stop at early.
Value listOfMaps(int n) {
  ListBuilder b(SliceOf(MapOf(types::String(), types::Any())), n);
  for (int i = 0; i < n; ++i) {
    b.push(StrMap(types::Any(), {{"title", Str("page " + std::to_string(i))},
                                 {"weight", Int(i)},
                                 {"draft", Bool(i % 2 == 0)}}));
  }
  return b.finish();
}

void BM_DeepEqualListsOfMaps(benchmark::State& state) {
  Value a = listOfMaps(10000), b = listOfMaps(10000);
  for (auto _ : state) benchmark::DoNotOptimize(DeepEqual(a, b));
  // The rate counts maps, not their entries: the 10000 must match the length of the two lists
  // above.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DeepEqualListsOfMaps)->Unit(benchmark::kMicrosecond);

void BM_IndirectTwoReferences(benchmark::State& state) {
  Value v = Ref(Ref(Int(5)));
  for (auto _ : state) benchmark::DoNotOptimize(Indirect(v));
}
BENCHMARK(BM_IndirectTwoReferences);

struct Rec3 {
  std::string A, B;
  long long C = 0;
};
const Type* rec3() {
  // The function-local static runs the builder once, on the first call; later calls return the
  // same pointer.
  static const Type* t = Record<Rec3>("bench.Rec3")
                             .field("A", &Rec3::A)
                             .field("B", &Rec3::B)
                             .field("C", &Rec3::C)
                             .build();
  return t;
}

void BM_FieldByName(benchmark::State& state) {
  // The result is dropped: the call is there to have the type built before Rec wraps a Rec3.
  rec3();
  Value r = Rec(Rec3{"a", "b", 3});
  for (auto _ : state) {
    // Both the search by name and the read by index are timed. f is used without a check, which
    // relies on "B" being declared in rec3().
    const FieldPath* f = r.type()->fieldByName("B");
    benchmark::DoNotOptimize(r.fieldByIndex(f->index));
  }
}
BENCHMARK(BM_FieldByName);

void BM_ToStringE_Int(benchmark::State& state) {
  Value v = Int(123456);
  for (auto _ : state) benchmark::DoNotOptimize(folio::convert::ToStringE(v));
}
BENCHMARK(BM_ToStringE_Int);

void BM_ToStringE_String(benchmark::State& state) {
  Value v = Str("a moderately long piece of page text");
  for (auto _ : state) benchmark::DoNotOptimize(folio::convert::ToStringE(v));
}
BENCHMARK(BM_ToStringE_String);

void BM_FormatList1000(benchmark::State& state) {
  ListBuilder b(SliceOf(types::Int()), 1000);
  // The list is filled outside the timed loop, so only the formatting of its 1,000 elements is
  // measured.
  for (int i = 0; i < 1000; ++i) b.push(Int(i));
  Value list = b.finish();
  for (auto _ : state) benchmark::DoNotOptimize(Sprintf("%v", list));
}
BENCHMARK(BM_FormatList1000)->Unit(benchmark::kMicrosecond);

}  // namespace
