// Registry reads through the flag and environment sources, and one remote read from an etcd
// started for the benchmark on a loopback port.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>

#include "config/flag_source.h"
#include "config/registry.h"
#include "flags/flagset.h"
#include "tests/config/remote_fixture.h"

namespace {

using namespace folio;

void BM_GetBoundFlag(benchmark::State& state) {
  flags::FlagSet fs("bench", flags::ErrorReturn);
  // The flag's default is 1313, and the parse below replaces it with 8080 before the flag is
  // bound. The set is declared ahead of the registry and so destroyed after it, which keeps the
  // bound flag alive while the registry exists.
  fs.Int("port", 1313, "");
  if (fs.Parse({"--port=8080"})) state.SkipWithError("parse failed");
  auto r = config::New();
  (void)r->BindFlag("Port", config::FromFlag(fs.Lookup("port")));
  for (auto _ : state) benchmark::DoNotOptimize(r->Get("port"));
}
BENCHMARK(BM_GetBoundFlag);

void BM_GetBoundEnv(benchmark::State& state) {
  // The variable is the prefix and the key in capitals, joined by an underscore. The final 1
  // replaces a value already in the environment.
  setenv("FOLIO_BENCH_TITLE", "A site", 1);
  auto r = config::New();
  r->SetEnvPrefix("folio_bench");
  (void)r->BindEnv({"Title"});
  for (auto _ : state) benchmark::DoNotOptimize(r->Get("title"));
}
BENCHMARK(BM_GetBoundEnv);

void BM_GetAutomaticEnv(benchmark::State& state) {
  setenv("FOLIO_BENCH_TITLE", "A site", 1);
  auto r = config::New();
  r->SetEnvPrefix("folio_bench");
  // No key is bound by name here, unlike in BM_GetBoundEnv; the read of "title" has to find its
  // variable through the prefix alone.
  r->AutomaticEnv();
  for (auto _ : state) benchmark::DoNotOptimize(r->Get("title"));
}
BENCHMARK(BM_GetAutomaticEnv);

void BM_ReadRemoteConfigEtcd(benchmark::State& state) {
  testing::EtcdServer etcd;
  if (!etcd.ok()) {
    state.SkipWithError(etcd.error().c_str());
    return;
  }
  // The path must be the same as the one given to AddRemoteProvider below. Starting the server and
  // storing the document happen before the timed loop.
  if (!etcd.Put("config/site.json", R"({"title": "Remote", "port": 8080, "tags": ["a", "b"]})")) {
    state.SkipWithError("cannot store the document");
    return;
  }
  auto r = config::New();
  r->SetConfigType("json");
  (void)r->AddRemoteProvider("etcd", etcd.endpoint(), "config/site.json");
  for (auto _ : state) {
    if (r->ReadRemoteConfig()) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ReadRemoteConfigEtcd)->Unit(benchmark::kMicrosecond);

}  // namespace
