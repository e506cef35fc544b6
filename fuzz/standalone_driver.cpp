// Runs a fuzz target without libFuzzer, for compilers that lack it: every seed file named on the
// command line (or found in a named directory), then random inputs, mutated from the seeds, for
// the given number of seconds ("--seconds N", default 2). The random stream is seeded by a fixed
// number so that a failure repeats; "--seed N" picks another.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void readSeeds(const std::filesystem::path& p, std::vector<Bytes>& seeds) {
  if (std::filesystem::is_directory(p)) {
    for (const auto& e : std::filesystem::directory_iterator(p)) readSeeds(e.path(), seeds);
    return;
  }
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read seed %s\n", p.c_str());
    std::exit(1);
  }
  seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run(const Bytes& b) { LLVMFuzzerTestOneInput(b.data(), b.size()); }

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2;
  uint64_t seed = 0x5eed;
  std::vector<Bytes> seeds;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      readSeeds(a, seeds);
    }
  }
  for (const Bytes& s : seeds) run(s);
  if (seeds.empty()) seeds.emplace_back();

  std::mt19937_64 rng(seed);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  size_t runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    Bytes b = seeds[pick(seeds.size())];
    // A few mutations: overwrite, insert, erase, or splice in part of another seed.
    for (size_t m = 1 + pick(8); m > 0; --m) {
      switch (pick(4)) {
        case 0:
          if (!b.empty()) b[pick(b.size())] = static_cast<uint8_t>(rng());
          break;
        case 1:
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)),
                   static_cast<uint8_t>(pick(3) == 0 ? 0 : rng()));
          break;
        case 2:
          if (!b.empty()) b.erase(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size())));
          break;
        default: {
          const Bytes& o = seeds[pick(seeds.size())];
          if (o.empty()) break;
          size_t from = pick(o.size()), len = 1 + pick(o.size() - from);
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)),
                   o.begin() + static_cast<std::ptrdiff_t>(from),
                   o.begin() + static_cast<std::ptrdiff_t>(from + len));
        }
      }
    }
    if (b.size() > 4096) b.resize(4096);
    run(b);
    ++runs;
  }
  std::printf("%zu seed inputs, %zu random inputs\n", seeds.size(), runs);
  return 0;
}
