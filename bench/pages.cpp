/*
 * Makes pages from a small random generator and writes them out as JSON text by hand. MakePages
 * seeds one Rng from the page count and fills the fields of each page in turn from the word
 * tables, so adding, removing or moving a draw changes the values that come after it. PagesJSON
 * then walks the finished pages without drawing anything, and sends each string field through
 * appendJSONString.
 */
#include "bench/pages.h"

#include <array>
#include <cstdio>

namespace folio::bench {

namespace {

// splitmix64: the same pages on every machine and every run.
struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The result lies in 0 to n - 1; n must not be 0, since it is the divisor.
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

// Several words hold markup characters or quotes, so that both the HTML escaping of titles and the
// quoting in the JSON have work to do.
constexpr std::array<const char*, 16> kWords = {
    "Tom",     "Jerry", "<script>", "notes",  "on",   "C++",  "\"quoted\"", "it's",
    "release", "&",     "more",     "<b>big", "fast", "tips", "the",        "café"};
constexpr std::array<const char*, 4> kSections = {"blog", "docs", "news", "notes"};
constexpr std::array<const char*, 10> kTags = {"go",   "c++",  "web",  "html",   "perf",
                                               "life", "food", "misc", "travel", "a&b"};
constexpr std::array<const char*, 5> kAuthors = {"ann", "bob", "carla", "dmitri", "eve"};
constexpr std::array<const char*, 3> kLangs = {"en", "de", "fr"};

// Escapes only the quote and the backslash. Other bytes pass unchanged, UTF-8 included, so a
// string with control characters such as a newline would give invalid JSON; the tables above hold
// none.
void appendJSONString(std::string& out, const std::string& s) {
  out.push_back('"');
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

std::vector<Page> MakePages(int n) {
  // The count is part of the seed (n = 10 gives 79191), so a smaller set is not simply the start
  // of a larger one.
  Rng rng{static_cast<uint64_t>(n) * 7919u + 1};
  std::vector<Page> pages(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Page& p = pages[static_cast<size_t>(i)];
    size_t words = 3 + rng.below(5);
    for (size_t w = 0; w < words; ++w) {
      if (w) p.title.push_back(' ');
      p.title += kWords[rng.below(kWords.size())];
    }
    p.section = kSections[rng.below(kSections.size())];
    p.url = "/" + p.section + "/page-" + std::to_string(i) + "/";
    char date[16];
    // Zero padding makes text order equal date order, and days stop at 28 so that the date exists
    // in every month.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2010 + static_cast<int>(rng.below(15)),
                  1 + static_cast<int>(rng.below(12)), 1 + static_cast<int>(rng.below(28)));
    p.date = date;
    p.weight = static_cast<int64_t>(rng.below(101));
    size_t tags = 1 + rng.below(5);
    // Each tag is drawn on its own, so a page can carry the same tag twice.
    for (size_t t = 0; t < tags; ++t) p.tags.emplace_back(kTags[rng.below(kTags.size())]);
    p.params.author = kAuthors[rng.below(kAuthors.size())];
    p.params.draft = rng.below(10) == 0;
    p.params.views = static_cast<int64_t>(rng.below(1000000));
    p.params.lang = kLangs[rng.below(kLangs.size())];
  }
  return pages;
}

std::string PagesJSON(const std::vector<Page>& pages) {
  std::string out = "{\"pages\": [\n";
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    // The comma goes before every page but the first, which leaves none trailing; no pages at all
    // still gives a valid empty array.
    out += i ? ",\n  {" : "  {";
    out += "\"title\": ";
    appendJSONString(out, p.title);
    out += ", \"url\": ";
    appendJSONString(out, p.url);
    out += ", \"section\": ";
    appendJSONString(out, p.section);
    out += ", \"date\": ";
    appendJSONString(out, p.date);
    out += ", \"weight\": " + std::to_string(p.weight);
    out += ", \"tags\": [";
    for (size_t t = 0; t < p.tags.size(); ++t) {
      if (t) out += ", ";
      appendJSONString(out, p.tags[t]);
    }
    out += "], \"params\": {\"author\": ";
    appendJSONString(out, p.params.author);
    out += ", \"draft\": ";
    out += p.params.draft ? "true" : "false";
    out += ", \"views\": " + std::to_string(p.params.views);
    out += ", \"lang\": ";
    appendJSONString(out, p.params.lang);
    out += "}}";
  }
  out += "\n]}\n";
  return out;
}

}  // namespace folio::bench
