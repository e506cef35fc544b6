// gen-blog DIR N: writes the synthetic blog of N posts into DIR, for timing the folio command.
#include <cstdio>
#include <cstdlib>

#include "bench/site/gen_blog.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: gen-blog DIR N\n");
    return 2;
  }
  folio::bench::WriteBlog(argv[1], std::atoi(argv[2]));
  return 0;
}
