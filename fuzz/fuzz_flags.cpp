// Parses arbitrary argument lists (the input split at NUL bytes) over a set with a flag of every
// kind, in both interspersed modes. Nothing may crash, hang or read out of bounds, and every value
// a flag ends with must read back from its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "flags/flagset.h"

using namespace folio::flags;

namespace {

struct NullBuf : std::streambuf {
  int overflow(int c) override { return c; }
};

void defineAll(FlagSet& fs) {
  // Shorthands are the lower-case letters in table order.
  char shorthand[2] = {'a', 0};
#define FOLIO_FUZZ_DEFINE(K)      \
  fs.K##P(#K, shorthand, {}, #K); \
  ++shorthand[0];
  FOLIO_FLAG_KINDS(FOLIO_FUZZ_DEFINE)
#undef FOLIO_FUZZ_DEFINE
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  static NullBuf nullBuf;
  static std::ostream sink(&nullBuf);
  for (bool interspersed : {true, false}) {
    FlagSet fs("fuzz", ErrorReturn);
    fs.SetOutput(&sink);
    fs.SetInterspersed(interspersed);
    defineAll(fs);
    (void)fs.Parse(args);
    if (fs.NArg() > static_cast<int64_t>(args.size())) std::abort();
    (void)fs.FlagUsages();
    fs.VisitAll([](Flag& f) {
      // A mask prints as hex and an absent address as "<nil>", neither of which reads back.
      std::string type = f.Value->Type();
      std::string text = f.Value->String();
      if (type == "ipMask" || text == "<nil>") return;
      if (f.Value->Set(text) || f.Value->String() != text) std::abort();
    });
  }
  return 0;
}
