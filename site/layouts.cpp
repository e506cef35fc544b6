/*
 * Reads the template files of a site and its theme and turns them into parsed layouts. Load fills
 * two maps with the same relative names as keys, and Find looks in the site's first, so a site
 * file hides the theme's file of that name. For and Xml choose the files for a page or an XML
 * output, and Make parses them and keeps the result. Compare and Shows then tell which templates
 * differ between two parsed layouts and whether a given template reaches one of them.
 */
#include "site/detail/layouts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/node.h"
#include "site/detail/records.h"

namespace folio::site::detail {

namespace fs = std::filesystem;

namespace {

// Adds the regular files under root to out, keyed by path relative to root. A missing folder is no
// error and adds nothing; one unreadable file is reported and the others are still read.
void ReadTree(const fs::path& root, const std::string& label,
              std::map<std::string, std::string>& out, std::vector<std::string>& errors) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = fs::relative(it->path(), root, ec).generic_string();
    // Skips hidden files and whatever lies in hidden folders: ".x.html" by its first character,
    // "a/.b/c.html" by the slash and dot.
    if (rel.empty() || rel[0] == '.' || rel.find("/.") != std::string::npos) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The test is on in and not on ss, because inserting an empty file sets the fail bit of ss,
    // and an empty template is valid.
    if (!in) {
      errors.push_back(label + "/" + rel + ": cannot read the file");
      continue;
    }
    out[rel] = ss.str();
  }
}

}  // namespace

void Layouts::Load(const std::string& source, const std::string& theme,
                   std::vector<std::string>& errors) {
  std::map<std::string, std::string> texts;
  ReadTree(fs::path(source) / "templates", "templates", texts, errors);
  for (auto& [k, t] : texts) site_[k] = {"templates/" + k, std::move(t)};
  if (!theme.empty()) {
    // The name is joined to the themes/ path, so a slash or two dots could lead out of that
    // folder.
    if (theme.find('/') != std::string::npos || theme.find("..") != std::string::npos) {
      errors.push_back("theme \"" + theme + "\": a theme is named by its folder in themes/");
      return;
    }
    fs::path dir = fs::path(source) / "themes" / theme;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      errors.push_back("theme \"" + theme + "\": no folder themes/" + theme);
      return;
    }
    // The texts of the site's files were moved out above, but their keys remain and would
    // otherwise show up as empty theme files.
    texts.clear();
    std::string label = "themes/" + theme + "/templates";
    ReadTree(dir / "templates", label, texts, errors);
    for (auto& [k, t] : texts) theme_[k] = {label + "/" + k, std::move(t)};
  }
}

namespace {

// The built-in feed and sitemap join the site's files when first used: not files of the site.
bool Builtin(const std::string& name) { return name.starts_with('\x01'); }

template <class Eq>
bool SameMaps(const std::map<std::string, Layouts::File>& a,
              const std::map<std::string, Layouts::File>& b, Eq eq) {
  auto x = a.begin(), y = b.begin();
  for (;;) {
    while (x != a.end() && Builtin(x->first)) ++x;
    while (y != b.end() && Builtin(y->first)) ++y;
    // Both sides have skipped the built-in entries by now, so the maps match only if they end
    // together.
    if (x == a.end() || y == b.end()) return x == a.end() && y == b.end();
    if (x->first != y->first || !eq(x->second, y->second)) return false;
    ++x, ++y;
  }
}

}  // namespace

bool Layouts::SameFiles(const Layouts& o) const {
  auto eq = [](const File& x, const File& y) { return x == y; };
  return SameMaps(site_, o.site_, eq) && SameMaps(theme_, o.theme_, eq);
}

// True when the same files exist, whatever their texts: SameMaps still compares the keys, and eq
// accepts any pair.
bool Layouts::SameNames(const Layouts& o) const {
  auto eq = [](const File&, const File&) { return true; };
  return SameMaps(site_, o.site_, eq) && SameMaps(theme_, o.theme_, eq);
}

uint64_t Layouts::Hash() const {
  uint64_t h = 0;
  std::hash<std::string> hash;
  for (const auto* m : {&site_, &theme_}) {
    for (const auto& [name, f] : *m) {
      if (!Builtin(name)) h = (h * 1099511628211u) ^ hash(f.path) ^ (hash(f.text) * 31);
    }
    // Marks the end of each map, so that the place where the site's files stop and the theme's
    // begin also counts.
    h = h * 1099511628211u + 1;
  }
  return h;
}

const Layouts::File* Layouts::Find(const std::string& name) const {
  auto it = site_.find(name);
  if (it != site_.end()) return &it->second;
  it = theme_.find(name);
  return it != theme_.end() ? &it->second : nullptr;
}

// Builds one template set from all partials, the base and the entry, and returns the kept one when
// the same combination is asked for again. A layout that failed to parse is kept as well, with its
// error.
const Layout* Layouts::Make(const File* entry, const File* base, bool xml) {
  std::string key = entry->path + "|" + (base ? base->path : "") + (xml ? "|xml" : "");
  auto it = made_.find(key);
  if (it != made_.end()) return it->second.get();
  auto l = std::make_unique<Layout>();
  l->set =
      std::make_unique<engine::Set>(xml ? engine::Mode::Text : engine::Mode::HTML, &SiteFuncs());
  auto parse = [&](const std::string& name, const File& f) {
    // Recorded before the check for an earlier error, so the list names every file of the layout
    // even when parsing stopped at the first.
    l->files.push_back(f.path);
    const std::string& text = f.text;
    if (!l->error.empty()) return;
    if (engine::ParseError e = l->set->Parse(name, text)) l->error = e.message();
  };
  // Theme partials first: a partial the site defines again wins.
  for (const auto& [name, f] : theme_) {
    // The prefix keeps the theme's file apart from a site partial of the same name, so both are
    // parsed into the set.
    if (name.starts_with("partials/")) parse("theme/" + name, f);
  }
  for (const auto& [name, f] : site_) {
    if (name.starts_with("partials/")) parse(name, f);
  }
  if (base) parse(base->path, *base);
  // Parsed last, so that its definitions replace the blocks of the base.
  parse(entry->path, *entry);
  l->entry = entry->path;
  if (l->error.empty() && base) {
    const engine::Tree* t = l->set->Lookup(entry->path);
    // An entry file that only defines blocks has nothing to output itself, so execution starts at
    // the base, which uses those blocks.
    if (t && engine::IsEmpty(*t->root)) l->entry = base->path;
  }
  const Layout* out = l.get();
  made_[key] = std::move(l);
  return out;
}

// Tries names from the most to the least specific. A page in section "blog" with layout "wide"
// tries blog/wide.html, wide.html, blog/page.html and page.html. When none exists it returns null
// and, if tried is given, lists the names there.
const Layout* Layouts::For(const Page& page, std::string* tried) {
  std::string kind;
  switch (page.kind) {
    case Kind::Page: kind = "page"; break;
    case Kind::Section: kind = "section"; break;
    case Kind::Home: kind = "index"; break;
    case Kind::Term: kind = "term"; break;
    case Kind::Terms: kind = "terms"; break;
    case Kind::NotFound: kind = "404"; break;
  }
  std::vector<std::string> names;
  std::string dir = page.section.empty() ? "" : page.section + "/";
  if (!page.layout.empty()) {
    std::string l = page.layout;
    if (!l.ends_with(".html")) l += ".html";
    if (!dir.empty()) names.push_back(dir + l);
    names.push_back(l);
  }
  if (!dir.empty() && page.kind != Kind::Home && page.kind != Kind::NotFound) {
    names.push_back(dir + kind + ".html");
  }
  names.push_back(kind + ".html");
  const File* entry = nullptr;
  for (const std::string& n : names) {
    if ((entry = Find(n))) break;
  }
  if (!entry) {
    if (tried) {
      tried->clear();
      for (const std::string& n : names) *tried += (tried->empty() ? "" : ", ") + n;
    }
    return nullptr;
  }
  const File* base = nullptr;
  // A base in the section's folder comes before the general one. With neither, the entry is parsed
  // without a base.
  if (!dir.empty()) base = Find(dir + "base.html");
  if (!base) base = Find("base.html");
  return Make(entry, base, false);
}

const Layout* Layouts::Xml(const std::string& name) {
  const File* f = Find(name);
  if (!f) {
    // The key differs from name, so Find does not see the entry on a later call; emplace then
    // returns the one already there, and its text is set only once.
    auto [it, fresh] = site_.emplace(
        "\x01"
        "builtin/" +
            name,
        File{});
    if (fresh) {
      it->second.path = "built-in " + name;
      it->second.text = name == "rss.xml" ? kBuiltinRSS : kBuiltinSitemap;
    }
    f = &it->second;
  }
  return Make(f, nullptr, true);
}

// When the entry or the list of template names differs, all is set, as the templates can no longer
// be paired one to one. Otherwise changed gets each name whose source text or parse name differs.
LayoutChange Compare(const Layout& before, const Layout& now) {
  LayoutChange c;
  std::vector<std::string> names = now.set->Names();
  if (before.entry != now.entry || before.set->Names() != names) {
    c.all = true;
    return c;
  }
  for (const std::string& n : names) {
    const engine::Tree* a = before.set->Lookup(n);
    const engine::Tree* b = now.set->Lookup(n);
    // A text unchanged parses to the same trees, positions and all.
    bool same = a && b && a->parse_name == b->parse_name && a->source && b->source &&
                (a->source == b->source || *a->source == *b->source);
    if (!same) c.changed.insert(n);
  }
  return c;
}

// Follows the template calls from name through the layout and answers true on reaching a changed
// one. If "a" calls "b" and only "b" changed, "a" shows the change.
bool Shows(const Layout& layout, const std::string& name, const LayoutChange& change) {
  if (change.all) return true;
  if (change.changed.empty()) return false;
  std::set<std::string_view> seen{name};
  std::vector<std::string_view> todo{name};
  while (!todo.empty()) {
    std::string_view n = todo.back();
    todo.pop_back();
    if (change.changed.count(std::string(n))) return true;
    const engine::Tree* t = layout.set->Lookup(n);
    if (!t || !t->root) continue;
    engine::Walk(*t->root, [&](engine::Node& node) {
      if (node.kind == engine::NodeKind::Template) {
        const std::string& callee = static_cast<engine::TemplateNode&>(node).name;
        // Each name is queued once, so templates that call each other do not keep the search going
        // forever.
        if (seen.insert(callee).second) todo.push_back(callee);
      }
      return true;
    });
  }
  return false;
}

}  // namespace folio::site::detail
