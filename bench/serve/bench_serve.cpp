// Time from saving a file of a 10,000-page site to the reload event reaching an open page's
// event stream, through folio serve's whole path: inotify, the quiet window, the rebuild, the
// comparison of outputs and the event: one page edited in place, the layout or a partial of every
// page, a partial of ten pages, and a new page.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "serve/preview.h"
#include "site/new_site.h"
#include "tests/serve/http_client.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPages = 10000;

void Save(const fs::path& p, const std::string& text) {
  fs::path tmp = p.string() + ".tmp~";
  std::ofstream(tmp, std::ios::binary) << text;
  fs::rename(tmp, p);
}

std::string Post(int i, int edit) {
  std::string s = "---\ntitle: Post " + std::to_string(i) + "\ndate: 2024-01-01\ntags: [t" +
                  std::to_string(i % 50) + "]\nbadge: " + (i % 1000 == 0 ? "true" : "false") +
                  "\n---\n## A heading\n\nSome *text* with a [link](/x/)"
                  " and `code`, edit " +
                  std::to_string(edit) + ".\n\n- one\n- two\n\n";
  while (s.size() < 1500) s += "More words to make a post of a usual length for a blog. ";
  return s + "\n";
}

struct Site {
  fs::path dir;
  std::unique_ptr<folio::serve::Preview> preview;
  int events = -1;
  Site() {
    std::string tmpl = (fs::temp_directory_path() / "folio-bench-serve-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    (void)folio::site::NewSite((dir / "s").string());
    for (int i = 0; i < kPages; ++i) {
      fs::path p =
          dir / "s/content" / ("s" + std::to_string(i % 8)) / ("p" + std::to_string(i) + ".md");
      fs::create_directories(p.parent_path());
      std::ofstream(p) << Post(i, 0);
    }
    // A partial that ten pages run, marked in their front matter.
    Save(dir / "s/templates/partials/badge.html", "<p class=\"badge\">{{ .Title }}</p>\n");
    fs::path page = dir / "s/templates/page.html";
    std::ifstream in(page);
    std::string layout((std::istreambuf_iterator<char>(in)), {});
    layout.replace(layout.find("<article>"), 9,
                   "<article>{{ if .Params.badge }}{{ partial \"badge.html\" . }}{{ end }}");
    Save(page, layout);
    folio::serve::PreviewOptions o;
    o.source = (dir / "s").string();
    o.port = 0;
    preview = std::make_unique<folio::serve::Preview>(o);
    (void)preview->Start();
    std::string a = preview->address();
    int port = std::stoi(a.substr(a.rfind(':') + 1));
    events = folio::serve::testing::Connect(port);
    (void)folio::serve::testing::SendAll(events, "GET /__folio/events HTTP/1.1\r\nHost: x\r\n\r\n");
    Drain(1000);
  }
  ~Site() {
    close(events);
    preview.reset();
    fs::remove_all(dir);
  }
  // Reads until a reload event arrives; false after `ms` without one.
  bool Drain(int ms) {
    std::string got = folio::serve::testing::ReadFor(events, 0);
    for (;;) {
      if (got.find("event: reload") != std::string::npos) return true;
      pollfd p{events, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) return false;
      char buf[65536];
      ssize_t n = recv(events, buf, sizeof buf, 0);
      if (n <= 0) return false;
      got.append(buf, static_cast<size_t>(n));
    }
  }
};

Site& TheSite() {
  static Site site;
  return site;
}

void BM_SaveOnePage(benchmark::State& state) {
  Site& s = TheSite();
  int edit = 0;
  fs::path page = s.dir / "s/content/s3/p3.md";
  for (auto _ : state) {
    Save(page, Post(3, ++edit));
    if (!s.Drain(10000)) state.SkipWithError("no reload event");
  }
}
BENCHMARK(BM_SaveOnePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SaveLayoutOfEveryPage(benchmark::State& state) {
  Site& s = TheSite();
  fs::path layout = s.dir / "s/templates/page.html";
  std::ifstream in(layout);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  int edit = 0;
  for (auto _ : state) {
    // Inside the page's block, so that every page's output changes.
    std::string next = text;
    next.replace(next.find("<article>"), 9,
                 "<article data-edit=\"" + std::to_string(++edit) + "\">");
    Save(layout, next);
    if (!s.Drain(20000)) state.SkipWithError("no reload event");
  }
}
BENCHMARK(BM_SaveLayoutOfEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SavePartialOfEveryPage(benchmark::State& state) {
  Site& s = TheSite();
  fs::path partial = s.dir / "s/templates/partials/header.html";
  std::ifstream in(partial);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  int edit = 0;
  for (auto _ : state) {
    // Visible on every page: the escaper drops comments.
    std::string next = text;
    next.replace(next.find("<header>"), 8, "<header data-edit=\"" + std::to_string(++edit) + "\">");
    Save(partial, next);
    if (!s.Drain(20000)) state.SkipWithError("no reload event");
  }
}
BENCHMARK(BM_SavePartialOfEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SavePartialOfTenPages(benchmark::State& state) {
  Site& s = TheSite();
  fs::path partial = s.dir / "s/templates/partials/badge.html";
  int edit = 0;
  for (auto _ : state) {
    Save(partial,
         "<p class=\"badge\" data-edit=\"" + std::to_string(++edit) + "\">{{ .Title }}</p>\n");
    if (!s.Drain(20000)) state.SkipWithError("no reload event");
  }
}
BENCHMARK(BM_SavePartialOfTenPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A new file changes the site's lists: the whole site is assembled again.
void BM_SaveNewPage(benchmark::State& state) {
  Site& s = TheSite();
  int edit = 0;
  for (auto _ : state) {
    ++edit;
    Save(s.dir / "s/content/s5" / ("new" + std::to_string(edit) + ".md"), Post(kPages + edit, 0));
    if (!s.Drain(20000)) state.SkipWithError("no reload event");
  }
}
BENCHMARK(BM_SaveNewPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
