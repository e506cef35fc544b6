// Content helpers: Markdown throughput against cmark-gfm's own HTML renderer on the same input,
// parse time of inputs shaped to be slow for the parser, time and peak memory of the densest
// texts the bounds let through, urlize and sanitizeurl per call, and one highlight call with its
// process start.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "config/registry.h"
#include "helpers/content/content.h"
#include "helpers/pygments/pygments.h"
#include "helpers/url/url.h"
#include "logging/logging.h"
#include "value/lit.h"

namespace {

using namespace folio::helpers;

std::string mixedDocument(std::size_t size) {
  std::string d;
  for (int i = 0; d.size() < size; ++i) {
    std::string n = std::to_string(i);
    d += "## Section " + n + " with `code` and *emphasis*\n\n";
    d += "Some \"quoted\" text -- with a [link](https://example.com/" + n +
         " \"title\"), **strong words**, ~~struck~~ text, it's 1/2 done... and a note[^" + n +
         "].\nA second line with https://bare.example.org/x and <span>raw html</span>.\n\n";
    d += "- item one\n- item *two*\n  - nested item\n\n1. first\n2. second\n\n";
    d += "> A quote with a\n> second line.\n\n";
    d += "```go\nfunc main() {\n\tfmt.Println(\"hi <b>\")\n}\n```\n\n";
    d += "| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| x | y | z |\n\n";
    d += "[^" + n + "]: The note for section " + n + ".\n\n";
  }
  return d;
}

const std::string& mixed1MB() {
  static const std::string doc = mixedDocument(1 << 20);
  return doc;
}

void BM_MarkdownRender(benchmark::State& state) {
  RenderingContext ctx;
  ctx.Content = mixed1MB();
  ctx.PageFmt = "markdown";
  for (auto _ : state) benchmark::DoNotOptimize(MarkdownRender(ctx));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ctx.Content.size()));
}
BENCHMARK(BM_MarkdownRender)->Unit(benchmark::kMillisecond);
// Renders on several threads at once share one lock around the parser's inline phase.
BENCHMARK(BM_MarkdownRender)->Unit(benchmark::kMillisecond)->Threads(4)->UseRealTime();

// cmark-gfm parsing with the same extensions and its own renderer (smart punctuation in the
// parser, raw HTML kept): the reference for the ratio.
void BM_CmarkOwnRenderer(benchmark::State& state) {
  cmark_gfm_core_extensions_ensure_registered();
  const std::string& doc = mixed1MB();
  const int options = CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES |
                      CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_SMART | CMARK_OPT_UNSAFE;
  for (auto _ : state) {
    cmark_parser* p = cmark_parser_new(options);
    for (const char* name : {"table", "strikethrough", "autolink"}) {
      cmark_parser_attach_syntax_extension(p, cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(p, doc.data(), doc.size());
    cmark_node* root = cmark_parser_finish(p);
    char* html = cmark_render_html(root, options, cmark_parser_get_syntax_extensions(p));
    benchmark::DoNotOptimize(html);
    free(html);
    cmark_node_free(root);
    cmark_parser_free(p);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_CmarkOwnRenderer)->Unit(benchmark::kMillisecond);

// Inputs of a shape that is slow for some Markdown parsers, repeated up to the size asked.
std::string repeat(std::string_view head, std::string_view unit, std::string_view tail,
                   std::size_t size) {
  std::string s(head);
  while (s.size() + tail.size() < size) s += unit;
  s += tail;
  return s;
}
std::string tableOfWidth(std::size_t columns, std::size_t size) {
  std::string header = "|", rule = "|", row = "|";
  for (std::size_t i = 0; i < columns; ++i) header += "a|", rule += "-|", row += "1|";
  return repeat(header + "\n" + rule + "\n", row + "\n", "", size);
}

const std::function<std::string(std::size_t)> kShapes[] = {
    [](std::size_t n) { return repeat("", "[", "", n / 2) + repeat("", "]", "", n / 2); },
    [](std::size_t n) { return repeat("", "*a ", "", n); },
    [](std::size_t n) { return repeat("", "_a ", "", n); },
    [](std::size_t n) { return repeat("", "a`` ", "", n); },
    [](std::size_t n) { return repeat("", "> ", "a", n); },
    [](std::size_t n) { return repeat("", "<", "", n); },
    [](std::size_t n) { return repeat("", "~~a ", "", n); },
    [](std::size_t n) { return repeat("", "[a]: /u\n", "", n); },
    [](std::size_t n) { return repeat("www.", "a", "", n); },
    [](std::size_t n) { return repeat("", "[^1]", "\n\n[^1]: x\n", n); },
    [](std::size_t n) { return tableOfWidth(n / 100, n); },  // width grows with the size
    [](std::size_t n) { return tableOfWidth(10, n); },       // rows grow with the size
    [](std::size_t n) {  // rows of 2,000 cells under a header of two
      std::string row(4000, '|');
      for (std::size_t i = 1; i < row.size(); i += 2) row[i] = '1';
      return repeat("|a|b|\n|-|-|\n", row + "\n", "", n);
    },
};
const char* kShapeNames[] = {"nested brackets", "runs of *a",    "runs of _a",  "backtick runs",
                             "nested quotes",   "runs of <",     "runs of ~~a", "link definitions",
                             "long www link",   "footnote refs", "wide table",  "long table",
                             "wide rows"};

void BM_Pathological(benchmark::State& state) {
  folio::logging::SetStdoutThreshold(folio::logging::LevelFatal);  // refusals are logged
  const auto shape = static_cast<std::size_t>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  RenderingContext ctx;
  ctx.Content = kShapes[shape](size);
  ctx.PageFmt = "markdown";
  for (auto _ : state) benchmark::DoNotOptimize(MarkdownRender(ctx));
  state.SetLabel(kShapeNames[shape]);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ctx.Content.size()));
}
BENCHMARK(BM_Pathological)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 12, 1), {10 << 10, 100 << 10, 1 << 20}})
    ->Unit(benchmark::kMillisecond);

// Texts as large as the bounds of limits.h let through, in the shapes that cost the parser the
// most memory per byte. peak_MB is the memory one rendering adds at its peak, measured in a
// child process so that earlier renderings do not hide it.
const std::function<std::string(const MarkdownLimits&)> kAtBound[] = {
    [](const MarkdownLimits& l) { return repeat("", "*a* ", "", l.maxBytes); },
    [](const MarkdownLimits& l) { return repeat("", "[", "", l.maxBytes); },
    [](const MarkdownLimits& l) { return repeat("", "`a` ", "", l.maxBytes); },
    [](const MarkdownLimits& l) { return repeat("", "a\n", "", 2 * l.maxLines); },
    [](const MarkdownLimits& l) { return repeat("", "- a\n", "", 4 * l.maxLines); },
    [](const MarkdownLimits& l) {  // rows of the widest cells allowed, up to the line bound
      std::string row = "|", rule = "|";
      for (std::size_t i = 0; i < l.maxTableCells; ++i) row += "1|", rule += "-|";
      const std::size_t size = std::min(l.maxBytes, l.maxLines * (row.size() + 1));
      return repeat(row + "\n" + rule + "\n", row + "\n", "", size - row.size() - 1);
    },
    [](const MarkdownLimits& l) {  // paragraphs re-read up to the bound
      std::string s;
      std::size_t reread = 0, paragraph = 0;
      while (reread + paragraph <= l.maxTableHeaderBytes) {
        reread += paragraph;
        s += "a\n|-|-|\n";
        paragraph += 8;
      }
      return s;
    },
};
const char* kAtBoundNames[] = {"runs of *a*", "brackets",    "code spans",        "short lines",
                               "list items",  "widest rows", "re-read paragraphs"};

long residentKB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double peakMB(const RenderingContext& ctx) {
  const long before = residentKB();
  pid_t pid = fork();
  if (pid == 0) {
    std::string html = MarkdownRender(ctx);
    _exit(html.empty() ? 1 : 0);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  return static_cast<double>(usage.ru_maxrss - before) / 1024.0;
}

void BM_AtTheBounds(benchmark::State& state) {
  folio::logging::SetStdoutThreshold(folio::logging::LevelFatal);
  const auto shape = static_cast<std::size_t>(state.range(0));
  RenderingContext ctx;
  ctx.Content = kAtBound[shape](GetMarkdownLimits());
  ctx.PageFmt = "markdown";
  if (MarkdownRender(ctx).find("Markdown not rendered") != std::string::npos) {
    state.SkipWithError("refused: the input is beyond the bounds");
    return;
  }
  state.counters["peak_MB"] = peakMB(ctx);
  for (auto _ : state) benchmark::DoNotOptimize(MarkdownRender(ctx));
  state.SetLabel(kAtBoundNames[shape]);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ctx.Content.size()));
}
BENCHMARK(BM_AtTheBounds)->DenseRange(0, 6, 1)->Unit(benchmark::kMillisecond);

void BM_Urlize(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Urlize("  C'est l'été: a Title, with Ünïcode!  "));
}
BENCHMARK(BM_Urlize);

void BM_SanitizeUrl(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        SanitizeUrl("HTTP://www.Example.COM:80/a/./b/../c//d/%7euser/?q=1#frag"));
  }
}
BENCHMARK(BM_SanitizeUrl);

void BM_Highlight(benchmark::State& state) {
  if (!HasPygments()) {
    state.SkipWithError("pygmentize is not on the search path");
    return;
  }
  folio::config::Set("PygmentsStyle", folio::value::lit::Str("default"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Highlight("func main() {\n\tfmt.Println(\"hi\")\n}\n", "go"));
  }
}
BENCHMARK(BM_Highlight)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
