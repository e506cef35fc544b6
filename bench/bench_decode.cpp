// Reading about 1 MB of configuration or data in each format: the decode module and the registry
// against the reader library building its own document alone. The ratio of the two is the cost of
// our own work on top.
#include <benchmark/benchmark.h>
#include <toml++/toml.h>
#include <yaml-cpp/yaml.h>

#include <nlohmann/json.hpp>
#include <string>

#include "config/detail/registry.h"
#include "config/registry.h"
#include "decode/decode.h"

namespace {

using namespace folio;

// The makers test the size before adding a section, so a text passes this mark by less than one
// section, and the last section is complete.
constexpr size_t kTarget = 1 << 20;

// Sections of settings, each a table of mixed scalars and a short list, until about 1 MB.
std::string makeJSON() {
  std::string s = "{";
  for (int i = 0; s.size() < kTarget; ++i) {
    // The comma goes in front of each section but the first, since JSON allows none after the
    // last. Section 7 has weight 7 and ratio 7.25, so integers and fractions both occur.
    if (i) s += ",";
    std::string n = std::to_string(i);
    s += "\"Section" + n + "\": {\"title\": \"Page number " + n +
         " of the site\", \"weight\": " + n + ", \"ratio\": " + n +
         ".25, \"draft\": false, \"tags\": [\"a\", \"b\", " + n + "]}";
  }
  return s + "}";
}
std::string makeTOML() {
  std::string s;
  for (int i = 0; s.size() < kTarget; ++i) {
    std::string n = std::to_string(i);
    // The number among the tags is quoted here, making the array one of strings only, while the
    // JSON and YAML texts leave theirs unquoted.
    s += "[Section" + n + "]\ntitle = \"Page number " + n + " of the site\"\nweight = " + n +
         "\nratio = " + n + ".25\ndraft = false\ntags = [\"a\", \"b\", \"" + n + "\"]\n";
  }
  return s;
}
std::string makeYAML() {
  std::string s;
  for (int i = 0; s.size() < kTarget; ++i) {
    std::string n = std::to_string(i);
    s += "Section" + n + ":\n  title: Page number " + n + " of the site\n  weight: " + n +
         "\n  ratio: " + n + ".25\n  draft: false\n  tags: [a, b, " + n + "]\n";
  }
  return s;
}

const std::string& doc(decode::Format f) {
  // The first call builds all three texts, whichever format it asks for. Callers fetch their text
  // before the timed loop, so this cost is not measured.
  static const std::string json = makeJSON(), toml = makeTOML(), yaml = makeYAML();
  return f == decode::Format::JSON ? json : f == decode::Format::TOML ? toml : yaml;
}

const char* formatName(decode::Format f) {
  return f == decode::Format::JSON ? "json" : f == decode::Format::TOML ? "toml" : "yaml";
}

void bytes(benchmark::State& state, const std::string& text) {
  // Needs the final iteration count, so it is called after the loop. The product is computed
  // unsigned, because size() is, and then cast back to the signed type the library takes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The parsed document is a temporary that dies at the end of its statement, so releasing it is
// timed along with building it.
void BM_LibraryAlone(benchmark::State& state, decode::Format f) {
  const std::string& text = doc(f);
  for (auto _ : state) {
    if (f == decode::Format::JSON) {
      benchmark::DoNotOptimize(nlohmann::json::parse(text));
    } else if (f == decode::Format::TOML) {
      benchmark::DoNotOptimize(toml::parse(text));
    } else {
      benchmark::DoNotOptimize(YAML::Load(text));
    }
  }
  bytes(state, text);
}

void BM_Decode(benchmark::State& state, decode::Format f, decode::Options o) {
  const std::string& text = doc(f);
  for (auto _ : state) benchmark::DoNotOptimize(decode::Parse(text, f, o, "bench"));
  bytes(state, text);
}

void BM_IntoRegistry(benchmark::State& state, decode::Format f) {
  const std::string& text = doc(f);
  for (auto _ : state) {
    // A new map per iteration, so that reading starts from empty; filling and freeing it are both
    // measured.
    config::ValueMap map;
    config::detail::marshallConfigReader(text, map, formatName(f), "bench");
    benchmark::DoNotOptimize(map);
  }
  bytes(state, text);
}

// No comma stands between the format and __VA_ARGS__, so that the macro also works without further
// arguments. Extra arguments must therefore bring their own leading comma. The last line omits its
// semicolon, which the use supplies.
#define FORMATS(BM, ...)                                                                        \
  BENCHMARK_CAPTURE(BM, json, decode::Format::JSON __VA_ARGS__)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM, toml, decode::Format::TOML __VA_ARGS__)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM, yaml, decode::Format::YAML __VA_ARGS__)->Unit(benchmark::kMillisecond)

FORMATS(BM_LibraryAlone);
FORMATS(BM_IntoRegistry);
// The empty second argument is deliberate: __VA_ARGS__ becomes ", decode::Options::Data()", and
// the capture ends up with the format followed by the options.
FORMATS(BM_Decode, , decode::Options::Data());

}  // namespace
