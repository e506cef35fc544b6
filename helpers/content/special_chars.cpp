#include "helpers/content/detail/special_chars.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::atomic<bool> interposed{false};

}  // namespace

// The library calls this function of its own through its symbol table, so this definition takes
// its place: the characters are marked once (below) and each parse's marking and unmarking does
// nothing.
extern "C" void cmark_manage_extensions_special_characters(cmark_parser*, int) {
  interposed.store(true, std::memory_order_relaxed);
}

namespace folio::helpers::detail {

bool markSpecialCharactersOnce() {
  static std::once_flag once;
  static bool overlapping = false;
  std::call_once(once, [] {
    cmark_gfm_core_extensions_ensure_registered();
    using Manage = void (*)(cmark_parser*, int);
    auto real =
        reinterpret_cast<Manage>(dlsym(RTLD_NEXT, "cmark_manage_extensions_special_characters"));
    if (!real) return;
    cmark_parser* p = cmark_parser_new(CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE);
    // Every core extension, so that any parser of the process finds its characters marked.
    for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"}) {
      if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) {
        cmark_parser_attach_syntax_extension(p, e);
      }
    }
    real(p, 1);
    // A probe parse shows whether the library's calls reach this file's definition.
    cmark_parser_feed(p, "~~a~~", 5);
    cmark_node* doc = cmark_parser_finish(p);
    char* html = cmark_render_html(doc, 0, cmark_parser_get_syntax_extensions(p));
    overlapping = interposed.load() && std::strstr(html, "<del>a</del>") != nullptr;
    free(html);
    cmark_node_free(doc);
    cmark_parser_free(p);
  });
  return overlapping;
}

}  // namespace folio::helpers::detail
