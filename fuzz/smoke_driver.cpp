// A small stand-in for libFuzzer, so that fuzz targets also run as smoke tests with any compiler:
// every seed input, then mutated seeds for a few seconds, through LLVMFuzzerTestOneInput.
//
//   smoke_target [--seconds N] [SEED_FILE_OR_DIR...]
//
// The random stream is fixed (FUZZ_SMOKE_SEED overrides it), so a failure can be replayed; the
// input that failed is written to ./smoke-crash before the target aborts.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string current;

void saveCurrent(int) {
  std::ofstream("smoke-crash", std::ios::binary) << current;
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void runOne(const std::string& input) {
  current = input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* const kTokens[] = {"*",  "**", "_",  "`",   "```", "~~", "[", "]",  "(",   ")",
                               "|",  "-",  "#",  "> ",  "\n",  "\n\n", "<", "&", "[^1]", ":",
                               "//", "%",  "%2F", "..", "@",   "?",  "#", "\"", "'",   "{#x}",
                               "\xc3\xa9", "\xff", "1/2", "www.", "http://"};

std::string mutate(std::string s, const std::vector<std::string>& seeds, std::mt19937_64& rng) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int k = 0; k < steps; ++k) {
    switch (rng() % 6) {
      case 0:  // flip a byte
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
        break;
      case 1:  // insert a token
        s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
        break;
      case 2:  // erase a range
        if (!s.empty()) {
          std::size_t at = pick(s.size());
          s.erase(at, pick(s.size() - at) + 1);
        }
        break;
      case 3:  // repeat a range
        if (!s.empty() && s.size() < (64 << 10)) {
          std::size_t at = pick(s.size()), len = pick(std::min<std::size_t>(s.size() - at, 64)) + 1;
          std::string piece = s.substr(at, len);
          for (int r = static_cast<int>(pick(32)); r >= 0; --r) s.insert(at, piece);
        }
        break;
      case 4:  // splice another seed
        if (!seeds.empty()) {
          const std::string& o = seeds[pick(seeds.size())];
          s.insert(pick(s.size() + 1), o.substr(pick(o.size() + 1)));
        }
        break;
      default:  // random bytes
        for (int r = static_cast<int>(pick(8)); r >= 0; --r) {
          s.insert(pick(s.size() + 1), 1, static_cast<char>(rng()));
        }
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (std::filesystem::is_directory(argv[i])) {
      for (const auto& e : std::filesystem::directory_iterator(argv[i])) {
        seeds.push_back(readFile(e.path()));
      }
    } else {
      seeds.push_back(readFile(argv[i]));
    }
  }
  std::signal(SIGABRT, saveCurrent);
  const char* seedEnv = std::getenv("FUZZ_SMOKE_SEED");
  std::mt19937_64 rng(seedEnv ? std::strtoull(seedEnv, nullptr, 10) : 20261222);

  runOne("");
  for (const std::string& s : seeds) runOne(s);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::string base = seeds.empty() ? std::string() : seeds[rng() % seeds.size()];
    runOne(mutate(std::move(base), seeds, rng));
    ++runs;
  }
  std::printf("%zu seeds, %ld mutated inputs\n", seeds.size(), runs);
  return 0;
}
