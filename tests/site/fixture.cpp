/*
 * Gives each test a site folder of its own: the constructor creates it and writes the given files,
 * Build runs the library over it, and Out and Has look at what landed in its public folder. The
 * folder and its output last until the object is destroyed, so a test can edit files between
 * builds and see how a later build treats earlier output.
 */
#include "tests/site/fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace folio::sitetest {

namespace fs = std::filesystem;

TempSite::TempSite(const Files& files) {
  std::string tmpl = (fs::temp_directory_path() / "folio-site-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer.
  root_ = mkdtemp(tmpl.data());
  for (const auto& [p, t] : files) Write(p, t);
}

TempSite::~TempSite() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TempSite::Write(const std::string& path, const std::string& text) {
  // The path must be relative, because joining an absolute one would discard root_.
  fs::path p = root_ / path;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void TempSite::Remove(const std::string& path) { fs::remove(root_ / path); }

site::Report TempSite::Build(site::Options o) {
  std::unique_ptr<config::Registry> reg = config::New();
  o.source = root_.string();
  // A configuration error becomes an ordinary report, so tests read it from errors like a page's
  // error.
  if (value::Error e = site::ReadSettings(*reg, o.source)) {
    site::Report r;
    r.errors.push_back(e.message());
    return r;
  }
  o.settings = reg.get();
  return site::Build(o);
}

std::string TempSite::Out(const std::string& path) const {
  std::ifstream in(out() / path, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempSite::Has(const std::string& path) const { return fs::exists(out() / path); }

Files Basic() {
  return {
      {"site.toml", "title = \"T\"\nbaseURL = \"https://example.org/\"\n"},
      {"templates/base.html", "<title>{{ .Title }}</title>{{ block \"main\" . }}{{ end }}"},
      {"templates/page.html",
       "{{ define \"main\" }}[{{ .Kind }} {{ .Title }}]{{ .Content }}{{ end }}"},
      {"templates/section.html",
       "{{ define \"main\" }}[{{ .Kind }} {{ .Title }}]{{ range .Paginator.Pages }}({{ .Title "
       "}}){{ "
       "end }}{{ end }}"},
      {"templates/index.html",
       "{{ define \"main\" }}[home]{{ range .Paginator.Pages }}({{ .Title }}){{ end }}{{ end }}"},
      {"templates/term.html",
       "{{ define \"main\" }}[term {{ .Title }}]{{ range .Pages }}({{ .Title }}){{ end }}{{ end "
       "}}"},
      {"templates/terms.html",
       "{{ define \"main\" }}[terms]{{ range .Pages }}({{ .Title }} {{ len .Pages }}){{ end }}{{ "
       "end "
       "}}"},
  };
}

}  // namespace folio::sitetest
