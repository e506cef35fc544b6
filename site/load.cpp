/*
 * Turns the source folder of a site into the inputs of a build: settings, lists of files by role,
 * the data tree and the pages. Scan walks the folders and sorts what it finds into roles;
 * LoadPages and LoadData then read the files it listed, so they need its result and the same
 * source folder. Problems with a file are added to the caller's error list and the work goes on,
 * so one bad file does not hide the next. Pages are read and rendered in parallel, but they come
 * out in the sorted order of the scan.
 */
#include "site/detail/load.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/convert.h"
#include "decode/decode.h"
#include "logging/logging.h"
#include "site/detail/content.h"
#include "site/detail/frontmatter.h"
#include "site/detail/parallel.h"
#include "site/detail/paths.h"
#include "value/lit.h"

namespace folio::site::detail {

namespace fs = std::filesystem;

namespace {

// The last dot counts only if it follows the last slash, so "v1.2/readme" has no extension. The
// result leaves out the dot and keeps the case: "A.MD" gives "MD", which IsContentFile does not
// accept. Like Stem and DirOf, this returns a view into the argument, so the argument's storage
// must outlive the result.
std::string_view Ext(std::string_view name) {
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  return name.substr(dot + 1);
}

// Only the last extension is cut: "blog/a.tar.gz" gives "a.tar". A name whose only dot comes
// first, such as ".env", stays whole instead of becoming empty.
std::string_view Stem(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? base : base.substr(0, dot);
}

// The result has no slash at its end and is empty for a file at the top, which callers use to tell
// "index.md" from "blog/index.md".
std::string_view DirOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Walk asks this for folders as well as files, so nothing below a folder such as ".git" is
// visited.
bool Skipped(const std::string& name) {
  return name.empty() || name[0] == '.' || name.back() == '~' || name.ends_with(".swp");
}

// Every regular file below root/dir, relative to root, in sorted order. The folder entries' own
// types spare a lookup of each file (a tenth of the scan of 100,000 pages).
void Walk(const fs::path& siteRoot, const fs::path& root, const std::string& label,
          std::vector<std::string>& out, std::vector<std::string>& errors) {
  std::error_code ec;
  // A site without this folder is not an error; the list just stays as it is.
  if (!fs::is_directory(root, ec)) return;
  // Folders still to visit, each as the path to open and the same path relative to root. The order
  // of visits does not matter because the result is sorted at the end.
  std::vector<std::pair<std::string, std::string>> stack{{root.string(), ""}};
  while (!stack.empty()) {
    // The pair is copied out, since pop_back destroys the element it came from.
    auto [dir, rel] = stack.back();
    stack.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
      errors.push_back(label + "/" + rel +
                       ": cannot read the folder: " + std::generic_category().message(errno));
      continue;
    }
    std::vector<std::pair<std::string, unsigned char>> entries;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared first and saved before closedir can change it.
    errno = 0;
    while (const dirent* e = ::readdir(d)) entries.emplace_back(e->d_name, e->d_type);
    int readErr = errno;
    ::closedir(d);
    if (readErr != 0) {
      errors.push_back(label + "/" + rel +
                       ": cannot read the folder: " + std::generic_category().message(readErr));
      continue;
    }
    for (auto& [name, type] : entries) {
      if (name == "." || name == ".." || Skipped(name)) continue;
      std::string r = rel.empty() ? name : rel + "/" + name;
      std::string full = dir + "/" + name;
      // Some file systems do not report the type in the entry. lstat looks at the link itself, so
      // a symbolic link still reaches the check below instead of passing for its target.
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0) continue;
        type = S_ISLNK(st.st_mode)   ? DT_LNK
               : S_ISDIR(st.st_mode) ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
                                     : DT_UNKNOWN;
      }
      if (type == DT_LNK) {
        // The resolved target must lie strictly below the site's root. The test for '/' right
        // after the prefix matters: with the root "/srv/site", the target "/srv/site2/x" starts
        // with the same text but has a '2' there and is refused. The comparison is of plain text,
        // so siteRoot has to be canonical too.
        fs::path target = fs::weakly_canonical(full, ec);
        std::string t = target.string(), s = siteRoot.string();
        if (ec || !(t.size() > s.size() && t.starts_with(s) && t[s.size()] == '/')) {
          errors.push_back(label + "/" + r + ": refused: the symbolic link leads out of the site");
          ec.clear();
          continue;
        }
        // Since linked folders are never entered, a link back to a parent folder cannot make the
        // walk go round in circles.
        if (fs::is_directory(target, ec)) {
          errors.push_back(label + "/" + r +
                           ": refused: a symbolic link to a folder (link the files instead)");
          continue;
        }
        // The link's own path is listed, not its target's, so the file keeps its place in the
        // site. A link to nothing is passed over without an error.
        if (fs::is_regular_file(target, ec)) out.push_back(r);
        continue;
      }
      if (type == DT_DIR) {
        stack.push_back({std::move(full), std::move(r)});
      } else if (type == DT_REG) {
        out.push_back(std::move(r));
      }
    }
  }
  // readdir gives entries in an order of the file system's choosing; sorting makes later steps,
  // and the order of messages, the same on every machine.
  std::sort(out.begin(), out.end());
}

// The size is taken by seeking to the end and checked before the buffer is allocated, so a huge
// file costs no memory. A file of exactly limit bytes is accepted.
value::Result<std::string> ReadFile(const fs::path& p, size_t limit) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return value::Error("cannot read the file");
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return value::Error("cannot read the file");
  if (static_cast<size_t>(size) > limit) {
    return value::Error("the file has " + std::to_string(size) + " bytes, more than the limit of " +
                        std::to_string(limit));
  }
  in.seekg(0);
  std::string s(static_cast<size_t>(size), '\0');
  in.read(s.data(), size);
  // A read that comes up short sets the fail state, so a file that shrank after it was measured is
  // reported instead of being padded with zero bytes.
  if (!in) return value::Error("cannot read the file");
  return s;
}

}  // namespace

bool IsContentFile(std::string_view name) {
  std::string_view e = Ext(name);
  return e == "md" || e == "markdown" || e == "rst" || e == "html" || e == "htm";
}

// Values guarded by IsSet keep the default of Settings when the configuration does not name them;
// the others take whatever the registry returns.
Settings ReadSiteSettings(const config::Registry& reg) {
  Settings s;
  s.title = reg.GetString("title");
  s.baseURL = reg.GetString("baseURL");
  s.theme = reg.GetString("theme");
  if (reg.IsSet("publishDir")) s.publishDir = reg.GetString("publishDir");
  s.params = reg.GetStringMap("params");
  if (reg.IsSet("taxonomies")) {
    Value t = reg.GetStringSlice("taxonomies");
    // A configured list replaces the default one entirely, so an empty list turns taxonomies off.
    // Empty names and repeats are dropped: ["tags", "", "tags"] leaves just "tags".
    s.taxonomies.clear();
    for (size_t i = 0; t.valid() && i < t.len(); ++i) {
      std::string name(t.index(i).dynamic().asString());
      if (!name.empty() &&
          std::find(s.taxonomies.begin(), s.taxonomies.end(), name) == s.taxonomies.end()) {
        s.taxonomies.push_back(name);
      }
    }
  }
  Value p = reg.GetStringMapString("permalinks");
  for (size_t i = 0; p.valid() && i < p.len(); ++i) {
    s.permalinks[std::string(p.mapKeyAt(i).asString())] = std::string(p.mapElemAt(i).asString());
  }
  // The clamp happens in 64 bits, before the cast, so a very large number cannot wrap round in an
  // int. A negative one becomes 0.
  if (reg.IsSet("paginate"))
    s.paginate = static_cast<int>(std::clamp<int64_t>(reg.GetInt("paginate"), 0, 1'000'000));
  s.highlight = reg.GetBool("highlightCode");
  if (reg.IsSet("PygmentsStyle")) s.highlightStyle = reg.GetString("PygmentsStyle");
  s.highlightClasses = reg.GetBool("PygmentsUseClasses");
  return s;
}

Sources Scan(const std::string& source, std::vector<std::string>& errors) {
  Sources s;
  std::error_code ec;
  // Walk compares link targets with this path as text, so it must be resolved here first.
  fs::path root = fs::weakly_canonical(fs::path(source), ec);
  std::vector<std::string> content, statics;
  Walk(root, root / "content", "content", content, errors);
  Walk(root, root / "data", "data", s.data, errors);
  Walk(root, root / "static", "static", statics, errors);
  // Each pair holds the file to read and its path relative to the output: static/css/a.css is
  // copied as css/a.css.
  for (const std::string& f : statics) s.copies.push_back({(root / "static" / f).string(), f});

  // Page folders: a folder with an index page owns every other file below it.
  std::vector<std::string> bundleDirs;
  for (const std::string& f : content) {
    std::string_view stem = Stem(f);
    if (IsContentFile(f) && stem == "index") bundleDirs.push_back(std::string(DirOf(f)));
  }
  // Finds the deepest page folder that holds f, or null. The pointer leads into bundleDirs, which
  // must not change from here on. Asking for a slash after the prefix keeps "blog/trip" from
  // owning "blog/trip2/map.png".
  auto bundleOf = [&](std::string_view f) -> const std::string* {
    const std::string* best = nullptr;
    for (const std::string& d : bundleDirs) {
      if (d.empty()) continue;  // content/index.md is the home page, not a folder of one
      if (f.size() > d.size() && f.starts_with(d) && f[d.size()] == '/' &&
          (!best || d.size() > best->size())) {
        best = &d;
      }
    }
    return best;
  };
  for (const std::string& f : content) {
    const std::string* b = bundleOf(f);
    bool isIndex = IsContentFile(f) && Stem(f) == "index" && b == nullptr;
    // With blog/trip/index.md present, that file is a page, while blog/trip/map.png and even
    // blog/trip/notes.md are listed as belonging to "blog/trip". Outside page folders, content
    // files become pages and the rest is copied as it is.
    if (b && !(IsContentFile(f) && Stem(f) == "index" && DirOf(f) == *b)) {
      s.bundles[*b].push_back(f);
    } else if (IsContentFile(f) || isIndex) {
      s.content.push_back(f);
    } else {
      s.copies.push_back({(root / "content" / f).string(), f});
    }
  }
  return s;
}

// Builds nested maps that follow the folders: data/authors/jane.toml is found under "authors",
// then "jane". Files of a format decode does not know are skipped without an error, and no files
// at all give an empty map.
Value LoadData(const std::string& source, const std::vector<std::string>& files,
               std::vector<std::string>& errors) {
  struct Node {
    std::map<std::string, Node> children;
    Value leaf;
  };
  Node top;
  for (const std::string& f : files) {
    std::optional<decode::Format> fmt = decode::FormatOfPath(f);
    if (!fmt) continue;
    value::Result<std::string> text = ReadFile(fs::path(source) / "data" / f, kMaxDataBytes);
    if (!text.ok()) {
      errors.push_back("data/" + f + ": " + text.err.message());
      continue;
    }
    value::Result<Value> v = decode::Parse(text.value, *fmt, decode::Options::Data(), "data/" + f);
    if (!v.ok()) {
      errors.push_back(WithCaret(v.err.message(), text.value));
      continue;
    }
    Node* n = &top;
    std::string_view rest = f;
    size_t slash;
    // Walks down one folder at a time, creating nodes as needed; what remains in rest is the file
    // name. Files that differ only in extension share a node, and the later one in the list sets
    // its value.
    while ((slash = rest.find('/')) != std::string_view::npos) {
      n = &n->children[std::string(rest.substr(0, slash))];
      rest.remove_prefix(slash + 1);
    }
    n->children[std::string(Stem(rest))].leaf = v.value;
  }
  const value::Type* mt = value::MapOf(value::types::String(), value::types::Any());
  // A parsed value is used only for a node without children; a node with children becomes a map of
  // them. It is a std::function because it calls itself.
  std::function<Value(const Node&)> build = [&](const Node& n) -> Value {
    if (n.children.empty() && n.leaf.valid()) return n.leaf;
    value::MapBuilder b(mt);
    b.reserve(n.children.size());
    for (const auto& [k, c] : n.children) b.set(value::Value::MakeString(k), build(c));
    return b.finish();
  };
  return build(top);
}

std::vector<std::unique_ptr<Page>> LoadPages(const std::string& source, const Sources& sources,
                                             const Settings& settings, const LoadOptions& options,
                                             std::vector<std::string>& errors,
                                             std::vector<std::string>& warnings,
                                             const std::function<void(size_t)>& tick) {
  size_t n = sources.content.size();
  // Each task writes only to its own index in these three vectors, which are never resized while
  // the tasks run, so no lock is needed.
  std::vector<std::unique_ptr<Page>> pages(n);
  std::vector<std::string> errs(n);
  std::vector<std::vector<std::string>> warns(n);
  ParallelFor(
      n, options.jobs,
      [&](size_t i, int) {
        const std::string& rel = sources.content[i];
        std::string name = "content/" + rel;
        value::Result<std::string> text =
            ReadFile(fs::path(source) / "content" / rel, kMaxContentBytes);
        if (!text.ok()) {
          errs[i] = name + ": " + text.err.message();
          return;
        }
        value::Result<FrontMatter> fm = SplitFrontMatter(text.value, name);
        if (!fm.ok()) {
          errs[i] = fm.err.message();
          return;
        }
        auto page = std::make_unique<Page>();
        if (value::Error e = ApplyFrontMatter(fm.value, settings.taxonomies, name, *page)) {
          errs[i] = WithCaret(e.message(), text.value);
          return;
        }
        std::string_view stem = Stem(rel);
        std::string_view dir = DirOf(rel);
        page->file = name;
        page->dir = std::string(dir);
        // The file name and folder decide the kind: "_index.md" at the top is the home page and
        // "blog/_index.md" a section, while names not matched here keep the kind Page starts with.
        if (stem == "_index") {
          page->kind = dir.empty() ? Kind::Home : Kind::Section;
        } else if (stem == "index" && dir.empty()) {
          page->kind = Kind::Home;
        } else if (stem == "index") {
          page->kind = Kind::Page;  // a page folder: named by its folder
          page->slugFromFile = std::string(Stem(dir));
          // For blog/trip/index.md the slug becomes "trip" and the folder "blog", as if the page
          // were the file blog/trip.md.
          page->dir = std::string(DirOf(dir));
          auto it = sources.bundles.find(std::string(dir));
          if (it != sources.bundles.end()) page->resources = it->second;
        } else if (stem == "404" && dir.empty()) {
          page->kind = Kind::NotFound;
        }
        if (page->slugFromFile.empty()) page->slugFromFile = std::string(stem);
        if (page->title.empty() && page->kind == Kind::Page) page->title = page->slugFromFile;
        size_t slash = page->dir.find('/');
        // The section is the first folder: "blog/2024" gives "blog". Without a slash, find returns
        // npos and substr keeps the whole name.
        page->section = page->kind == Kind::Home ? "" : page->dir.substr(0, slash);
        if (page->kind == Kind::Section && page->dir.find('/') == std::string::npos) {
          page->section = page->dir;
        }
        // Leaving without an error keeps the slot null, and the gathering loop below drops the
        // page silently. This comes before rendering, so pages held back cost no rendering time.
        if (page->draft && !options.drafts) return;
        if (page->kind == Kind::Page && !options.future && !page->date.IsZero() &&
            (page->date.sec > options.now.sec)) {
          // Lowers the shared nextDue to the earliest date among the pages held back. When another
          // thread changes it first, compare_exchange_weak reloads due and the loop tests again,
          // so a later date never overwrites an earlier one.
          for (int64_t due = options.nextDue ? options.nextDue->load() : 0;
               options.nextDue && page->date.sec < due &&
               !options.nextDue->compare_exchange_weak(due, page->date.sec);) {
          }
          return;
        }
        std::string_view ext = Ext(rel);
        page->format = ext == "rst" ? "rst" : (ext == "html" || ext == "htm") ? "html" : "markdown";
        page->body = std::string(fm.value.body);
        page->bodyLine = fm.value.bodyLine;
        // Must exist before RenderContent runs, because its lines are how a failed rendering is
        // noticed: one line at the ERROR level drops the page, while lines below that level become
        // warnings.
        logging::Capture capture(logging::LevelWarn);
        RenderContent(*page);
        // The content helpers report a refused or failed rendering on the ERROR channel.
        std::string lines;
        for (const logging::Capture::Line& l : capture.lines()) {
          lines += "\n    " + l.text;
          if (l.level < logging::LevelError) warns[i].push_back(name + ": " + l.text);
        }
        if (capture.has(logging::LevelError)) {
          errs[i] = name + ": the content could not be rendered:" + lines;
          return;
        }
        pages[i] = std::move(page);
      },
      tick);
  std::vector<std::unique_ptr<Page>> out;
  // Gathered in index order on the calling thread, so the pages and messages do not depend on
  // which task finished first.
  for (size_t i = 0; i < n; ++i) {
    if (!errs[i].empty()) errors.push_back(std::move(errs[i]));
    for (std::string& w : warns[i]) warnings.push_back(std::move(w));
    if (pages[i]) out.push_back(std::move(pages[i]));
  }
  return out;
}

}  // namespace folio::site::detail
