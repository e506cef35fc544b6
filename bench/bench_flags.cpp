// Parsing of a realistic command line: 100 arguments over a set of 50 flags of mixed kinds.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "flags/flagset.h"

namespace {

using namespace folio::flags;

// The kind follows from i % 5 and the shorthand from the letter at position i, so 'a' is flag0, a
// bool, and 'b' is flag1, an int. Flags 26 to 49 have no shorthand. arguments100 relies on this
// numbering to give a flag a value of its kind.
void define50(FlagSet& fs) {
  for (int i = 0; i < 50; ++i) {
    std::string name = "flag" + std::to_string(i);
    std::string shorthand = i < 26 ? std::string(1, static_cast<char>('a' + i)) : "";
    switch (i % 5) {
      case 0: fs.BoolP(name, shorthand, false, "a bool"); break;
      case 1: fs.IntP(name, shorthand, 0, "an int"); break;
      case 2: fs.StringP(name, shorthand, "", "a string"); break;
      case 3: fs.DurationP(name, shorthand, Duration(0), "a duration"); break;
      default: fs.Float64P(name, shorthand, 0, "a float"); break;
    }
  }
}

// 100 arguments: long flags with values, grouped and separate shorthands, plain arguments.
std::vector<std::string> arguments100() {
  // Indexed by flag number % 5, in the order of the switch in define50. The empty first entry
  // stands for bools, which are passed without a value.
  const char* values[] = {"", "42", "text", "1h2m", "2.5"};
  std::vector<std::string> args;
  for (int i = 0; args.size() < 100; ++i) {
    int f = i % 50;
    switch (i % 4) {
      case 0:
        args.push_back("--flag" + std::to_string(f) +
                       (f % 5 ? std::string("=") + values[f % 5] : ""));
        break;
      case 1:
        // Step 1 adds "-b" and "42" as two arguments, step 5 adds "-f" alone because flag5 is a
        // bool, and step 29 adds "file29", as flag29 has no shorthand.
        if (f < 26) {
          args.push_back(std::string("-") + static_cast<char>('a' + f));
          if (f % 5) args.push_back(values[f % 5]);
        } else {
          args.push_back("file" + std::to_string(i));
        }
        break;
      case 2:
        args.push_back("-afk");  // three bools grouped
        break;
      default: args.push_back("page" + std::to_string(i) + ".md");
    }
  }
  // A shorthand with its value adds two arguments, so the loop could stop at 101 if the pattern
  // changed. As written it reaches exactly 100 at i = 89.
  args.resize(100);
  return args;
}

void BM_Parse100Args50Flags(benchmark::State& state) {
  const std::vector<std::string> args = arguments100();
  FlagSet fs("bench", ErrorReturn);
  std::ostringstream out;
  fs.SetOutput(&out);
  define50(fs);
  for (auto _ : state) {
    // The same set is parsed again each time, so later iterations overwrite values that are
    // already set.
    folio::value::Error err = fs.Parse(args);
    benchmark::DoNotOptimize(err);
    if (err) state.SkipWithError(err.message().c_str());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(args.size()));
}
BENCHMARK(BM_Parse100Args50Flags);

void BM_Define50Flags(benchmark::State& state) {
  for (auto _ : state) {
    FlagSet fs("bench", ErrorReturn);
    define50(fs);
    benchmark::DoNotOptimize(fs.HasFlags());
  }
}
BENCHMARK(BM_Define50Flags);

}  // namespace
