// gen-pages N [FILE]: writes the benchmark page data for N pages as JSON (default FILE:
// pages-N.json), for timing folio-render on the same data the workload benchmarks use.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/pages.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: gen-pages N [FILE]\n");
    return 2;
  }
  int n = std::atoi(argv[1]);
  std::string path = argc == 3 ? argv[2] : "pages-" + std::to_string(n) + ".json";
  std::string json = folio::bench::PagesJSON(folio::bench::MakePages(n));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(json.data(), 1, json.size(), f) != json.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "gen-pages: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
