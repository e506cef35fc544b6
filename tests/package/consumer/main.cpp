// A small program using the installed folio: a C++ record registered as a record type, a list of
// them sorted and filtered in an HTML template, and the version it was built with.
#include <folio/folio.h>

#include <cstdio>
#include <string>
#include <vector>

struct Page {
  std::string Title;
  long long Weight = 0;
  std::string Section;
};

int main() {
  using folio::value::ValueOf;
  folio::value::Record<Page>("main.Page")
      .field("Title", &Page::Title)
      .field("Weight", &Page::Weight)
      .field("Section", &Page::Section)
      .build();
  folio::tpl::Init();

  folio::engine::Set set(folio::engine::Mode::HTML, &folio::tpl::FuncMap);
  folio::value::Error err =
      set.Parse("list",
                "{{range where (sort . \"Weight\" \"desc\") \"Section\" \"blog\"}}"
                "<li>{{.Title}}</li>{{end}}");
  if (err) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 1;
  }
  std::vector<Page> pages = {
      {"First & best", 1, "blog"}, {"<Second>", 2, "blog"}, {"About", 3, "about"}};
  std::string out;
  err = set.Execute(out, "list", ValueOf(pages));
  if (err) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 1;
  }
  std::printf("%s\nfolio %s\n", out.c_str(), FOLIO_VERSION);
  return 0;
}
