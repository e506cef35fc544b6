// Runs a libFuzzer target without libFuzzer, for compilers that have none: every seed input
// first, then mutated seeds and random bytes until the time is up. The run is deterministic for a
// given -seed, so a failure reproduces by running again with the seed it printed.
//
//   fuzz_target [-seconds=N] [-seed=N] [SEED_FILE_OR_DIR ...]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

void run(const std::string& input) {
  // A copy of exactly the input's length, so that reads past its end are caught by the sanitizer.
  std::vector<uint8_t> buf(input.begin(), input.end());
  LLVMFuzzerTestOneInput(buf.data(), buf.size());
}

void addSeed(const fs::path& p, std::vector<std::string>& seeds) {
  std::ifstream in(p, std::ios::binary);
  seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string mutate(std::string s, const std::vector<std::string>& seeds, std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  int edits = 1 + static_cast<int>(pick(8));
  for (int e = 0; e < edits; ++e) {
    switch (pick(7)) {
      case 0:  // flip a bit
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 1:  // set a byte to an arbitrary value
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
        break;
      case 2:  // insert a byte
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size() + 1)), static_cast<char>(rng()));
        break;
      case 3:  // erase a run
        if (!s.empty()) {
          size_t at = pick(s.size());
          s.erase(at, 1 + pick(std::min<size_t>(16, s.size() - at)));
        }
        break;
      case 4:  // repeat a run, to grow nesting and lengths
        if (!s.empty()) {
          size_t at = pick(s.size()), len = 1 + pick(std::min<size_t>(32, s.size() - at));
          std::string run = s.substr(at, len);
          size_t times = 1 + pick(64);
          std::string rep;
          for (size_t i = 0; i < times; ++i) rep += run;
          s.insert(at, rep);
        }
        break;
      case 5: {  // splice in part of another seed
        const std::string& o = seeds[pick(seeds.size())];
        if (!o.empty()) {
          size_t at = pick(o.size());
          s.insert(pick(s.size() + 1), o.substr(at, 1 + pick(o.size() - at)));
        }
        break;
      }
      default:  // truncate
        if (!s.empty()) s.resize(pick(s.size()));
        break;
    }
  }
  if (s.size() > 64 * 1024) s.resize(64 * 1024);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  uint64_t seed = 1;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-seconds=", 0) == 0) {
      seconds = std::stod(a.substr(9));
    } else if (a.rfind("-seed=", 0) == 0) {
      seed = std::stoull(a.substr(6));
    } else if (fs::is_directory(a)) {
      for (const auto& e : fs::directory_iterator(a)) {
        if (e.is_regular_file()) addSeed(e.path(), seeds);
      }
    } else {
      addSeed(a, seeds);
    }
  }
  if (seeds.empty()) seeds.emplace_back();
  for (const std::string& s : seeds) run(s);

  std::mt19937_64 rng(seed);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::string input;
    if (rng() % 16 == 0) {
      input.resize(rng() % 256);
      for (char& c : input) c = static_cast<char>(rng());
    } else {
      input = mutate(seeds[rng() % seeds.size()], seeds, rng);
    }
    run(input);
    ++runs;
  }
  std::printf("%zu seeds, %llu mutated inputs, seed %llu: no failure\n", seeds.size(),
              static_cast<unsigned long long>(runs), static_cast<unsigned long long>(seed));
  return 0;
}
