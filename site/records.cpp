/*
 * Gives templates their view of the site: records for pages, pagers and the site, whose methods
 * read the C++ objects, and the frozen values those methods return. RegisterRecords must run
 * first, since it creates the record types MakeValues needs. A record holds just the address of
 * its object and a pager number, so the site and its pages must stay in place while values refer
 * to them. While RecordReads has set a Reads for a thread, page and pager methods and the wrapped
 * functions of SiteFuncs note there what an output used.
 */
#include "site/detail/records.h"

#include <algorithm>
#include <mutex>

#include "convert/time.h"
#include "engine/template.h"
#include "site/detail/content.h"
#include "site/detail/parallel.h"
#include "tpl/template/funcmap.h"
#include "value/bind.h"
#include "value/lit.h"

namespace folio::site::detail {

namespace {

using value::CallResult;
using value::Type;
namespace types = value::types;

// Set once by RegisterRecords and only read afterwards; PageOf recognizes a page by comparing with
// gPage.
const Type* gPage = nullptr;
const Type* gPager = nullptr;
const Type* gSite = nullptr;

// Where this thread notes its reads, or null when nothing is recorded. Each thread has its own, so
// noting needs no lock.
thread_local Reads* tReads = nullptr;

// Sorts the pages and removes repeats. If more than kMaxPages different ones remain, the list is
// given up: many is set and the swap frees the storage, which clear would keep.
void Compact(Reads& r) {
  std::sort(r.pages.begin(), r.pages.end());
  r.pages.erase(std::unique(r.pages.begin(), r.pages.end()), r.pages.end());
  if (r.pages.size() > Reads::kMaxPages) {
    r.many = true;
    std::vector<const Page*>().swap(r.pages);
  }
}

// One branch on a thread-local when no build records.
inline void Read(const void* p) {
  Reads* r = tReads;
  if (!r || r->many) [[likely]]
    return;
  const Page* page = static_cast<const Page*>(p);
  // Templates tend to call several methods of one page in a row; this drops those repeats cheaply.
  // Others stay until Compact.
  if (!r->pages.empty() && r->pages.back() == page) return;
  r->pages.push_back(page);
  // The list may grow to four times the limit before it is sorted, so the cost of sorting is
  // spread over many reads and memory stays bounded.
  if (r->pages.size() >= 4 * Reads::kMaxPages) Compact(*r);
}

inline void ReadTime() {
  // Noted even after many is set, which concerns pages alone.
  if (tReads) tReads->time = true;
}

// Stands in for "now": target is the copy of the original function that SiteFuncs stored, and the
// call goes on to it with its own target.
value::CallResult RecordedNow(const void* target, engine::Execution* e,
                              std::span<const Value> args) {
  ReadTime();
  const auto* now = static_cast<const engine::Function*>(target);
  return now->invoke(now->target.get(), e, args);
}

// The execution a function that runs templates sees while an output records them: it notes each
// template run by name and passes everything on.
class NamingExecution final : public engine::Execution {
 public:
  NamingExecution(engine::Execution& inner, Reads& reads) : inner_(inner), reads_(reads) {}
  const engine::Set& set() const override { return inner_.set(); }
  value::Error ExecuteTemplate(std::string& out, std::string_view name,
                               const Value& data) override {
    std::vector<std::string>& ts = reads_.templates;
    // A name is noted once, in the order of first use, and before the template runs, so it is
    // there even if the template fails.
    if (std::find(ts.begin(), ts.end(), name) == ts.end()) ts.emplace_back(name);
    return inner_.ExecuteTemplate(out, name, data);
  }
  std::string CallSite() const override { return inner_.CallSite(); }

 private:
  engine::Execution& inner_;
  Reads& reads_;
};

value::CallResult RecordedRunner(const void* target, engine::Execution* e,
                                 std::span<const Value> args) {
  const auto* f = static_cast<const engine::Function*>(target);
  Reads* r = tReads;
  // Without a recording that wants names, or without an execution to wrap, the original function
  // is called directly.
  if (!r || !r->named || !e) return f->invoke(f->target.get(), e, args);
  // Lives on the stack for the length of this call, so the function must not keep the execution it
  // is given.
  NamingExecution naming(*e, *r);
  return f->invoke(f->target.get(), &naming, args);
}

Value Str(std::string_view s) { return Value::MakeString(s); }
// Texts of the frozen tree, which outlives every execution that reads them.
Value Borrow(const std::string& s) { return Value::BorrowString(s); }
Value BorrowHtml(const std::string& s) { return Value::BorrowString(types::SafeHTML(), s); }
Value Int(int64_t i) { return Value::MakeInt(types::Int(), i); }
Value Bool(bool b) { return Value::MakeBool(b); }

// The object's address travels as an integer field, and Target turns it back into a pointer. Both
// fields are needed for every record type, in this order.
Value Record(const Type* t, const void* p, int64_t n) {
  Value fields[] = {Value::MakeUint(types::Uint64(), reinterpret_cast<uintptr_t>(p)), Int(n)};
  return value::MakeRecord(t, fields);
}

// Methods may be called on a record or on a pointer to one; both come down to the record here.
Value Receiver(const Value& recv) { return recv.kind() == value::Kind::Ptr ? recv.elem() : recv; }

// Nothing checks T against the record's type, so the caller must know which kind of record it
// holds. When the receiver is not valid, n keeps the value the caller gave it.
template <class T> const T* Target(const Value& recv, int64_t* n = nullptr) {
  Value r = Receiver(recv);
  if (!r.valid()) return nullptr;
  if (n) *n = r.field(1).asInt();
  return reinterpret_cast<const T*>(static_cast<uintptr_t>(r.field(0).asUint()));
}

const Type* Sig(std::vector<const Type*> results, std::vector<const Type*> params = {}) {
  return value::FuncOf(std::move(params), std::move(results), false);
}

using PageFn = Value (*)(const Page&, int64_t pager);

// Adds a method without arguments and notes the page as read at each call, so a method added this
// way needs no recording of its own. The pager number tells which part of a paginated list is
// being shown.
void PageMethod(value::RecordBuilder& b, std::string name, const Type* result, PageFn fn) {
  b.method(std::move(name), Sig({result}), [fn](const Value& recv, std::span<const Value>) {
    int64_t pager = 1;
    const Page* p = Target<Page>(recv, &pager);
    Read(p);
    return p ? CallResult::One(fn(*p, pager)) : CallResult::None();
  });
}

Value PagerRecord(const Page& p, int64_t n) { return Record(gPager, &p, n); }

// The first pager has the page's own URL; the second of "/blog/" is "/blog/page/2/". No slash is
// added between, so relURL must end in one for a page with several pagers.
std::string PagerURL(const Page& p, int64_t n) {
  return n <= 1 ? p.relURL : p.relURL + "page/" + std::to_string(n) + "/";
}

CallResult RefMethod(const Value& recv, std::span<const Value> args, bool absolute) {
  const Page* p = Target<Page>(recv);
  Read(p);
  if (!p || args.size() != 1 || !p->site) return CallResult::None();
  std::string_view ref = args[0].dynamic().asString();
  std::string_view anchor;
  // The anchor is split off with its '#' and put back after the URL is found: "about.md#team"
  // looks up "about.md". A ref of just "#team" leaves nothing to look up and means the page
  // itself.
  size_t hash = ref.find('#');
  if (hash != std::string_view::npos) {
    anchor = ref.substr(hash);
    ref = ref.substr(0, hash);
  }
  const Page* target = ref.empty() ? p : Resolve(*p->site, *p, ref);
  if (!target) {
    std::string from = p->file.empty() ? p->relURL : p->file;
    // The method has two results, so a failed lookup returns an empty text along with the error;
    // on success the second value is absent.
    return CallResult::Two(
        Str(""), value::Error("ref \"" + std::string(args[0].dynamic().asString()) + "\" from " +
                              from + ": no such page")
                     .toValue());
  }
  std::string url = absolute ? p->site->origin + target->relURL : target->relURL;
  url += anchor;
  return CallResult::Two(Str(url), Value());
}

}  // namespace

// Call this when an output is done: up to then the list may hold repeats and be unsorted, and may
// have passed the limit without many being set. Once many is set there is no list left to compact.
void Reads::Finish() {
  if (!many) Compact(*this);
}

void RecordReads(Reads* reads) { tReads = reads; }

// The map is built at the first call, guarded by the static's initialization, and is never freed,
// so the reference stays good to the end of the process.
const engine::FuncMap& SiteFuncs() {
  static const engine::FuncMap* funcs = [] {
    auto* m = new engine::FuncMap(tpl::FuncMap.emptyNote());
    for (const auto& [name, f] : tpl::FuncMap) {
      // Every function that may run templates is watched, not only "partial".
      if (name != "now" && !f.usesExecution) {
        m->Add(f);
        continue;
      }
      engine::Function recorded = f;
      // The wrapper keeps a full copy of the original function, with its invoke and target,
      // because both are replaced in the recorded one.
      recorded.target = std::make_shared<engine::Function>(f);
      recorded.invoke = name == "now" ? &RecordedNow : &RecordedRunner;
      m->Add(std::move(recorded));
    }
    return m;
  }();
  return *funcs;
}

// Returns null for any value that is not a page record. Pager records do not pass either, though
// they hold the address of a page too: the type is compared, not the layout.
const Page* PageOf(const Value& v) {
  Value d = v.dynamic();
  if (d.kind() == value::Kind::Ptr) d = d.elem();
  if (!d.valid() || d.type() != gPage) return nullptr;
  return Target<Page>(d);
}

// A value that is not itself a page record gives 1, the number of the first pager.
int PagerOf(const Value& v) {
  int64_t n = 1;
  Value d = v.dynamic();
  if (d.valid() && d.type() == gPage) Target<Page>(d, &n);
  return static_cast<int>(n);
}

// Looks for ref beside the page it comes from, then from the top of the content folder. From
// content/blog/a.md, "b" tries "blog/b", "blog/b.md" and so on before "b" and "b.md". A leading
// slash skips the first round, and a leading "content/" is dropped. Returns null when nothing
// matches.
const Page* Resolve(const Site& site, const Page& from, std::string_view ref) {
  std::string r(ref);
  if (r.starts_with("content/")) r.erase(0, 8);
  std::vector<std::string> bases;
  if (!r.starts_with('/')) {
    // The 8 is the length of "content/", which page files start with, while the keys of byFile do
    // not have it.
    std::string dir = from.file.size() > 8 ? from.file.substr(8) : "";
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "" : dir.substr(0, slash);
    if (!dir.empty()) bases.push_back(dir + "/");
  }
  bases.push_back("");
  while (r.starts_with('/')) r.erase(0, 1);
  while (r.ends_with('/')) r.pop_back();
  for (const std::string& base : bases) {
    std::string path = base + r;
    // The order decides between candidates: the exact name wins, then a Markdown file, then the
    // index files of a folder.
    for (const char* suffix : {"", ".md", "/_index.md", "/index.md", ".html", ".rst"}) {
      auto it = site.byFile.find(path + suffix);
      // A page without an output path has no URL to link to, so the search goes on past it.
      if (it != site.byFile.end() && !it->second->outPath.empty()) return it->second;
    }
    // A ref of "/" leaves an empty path, which means the home page.
    if (path.empty()) return site.home;
    // A section without a file of its own is reached by its folder.
    for (const Page* sec : site.sections) {
      if (sec->dir == path && sec->file.empty()) return sec;
    }
  }
  return nullptr;
}

void RegisterRecords() {
  static std::once_flag once;
  // Types are made once per process however many threads or builds ask, so the global pointers
  // never change while values of those types exist.
  std::call_once(once, [] {
    // Declared first so that methods may name them in their results.
    value::RecordBuilder page("site.Page");
    page.field("id", types::Uint64()).field("pager", types::Int());
    value::RecordBuilder pager("site.Pager");
    pager.field("id", types::Uint64()).field("number", types::Int());
    value::RecordBuilder site("site.Site");
    // The second field carries nothing for a site, but Record fills two fields for every type, so
    // it must be declared.
    site.field("id", types::Uint64()).field("unused", types::Int());

    const Type* any = types::Any();
    const Type* str = types::String();
    const Type* html = types::SafeHTML();
    const Type* boolean = types::Bool();
    const Type* integer = types::Int();
    const Type* time = convert::TimeType();

    PageMethod(page, "Title", str, [](const Page& p, int64_t) { return Borrow(p.title); });
    // Made at each call: cheaper than two more values a page to freeze.
    PageMethod(page, "Date", time, [](const Page& p, int64_t) { return value::ValueOf(p.date); });
    PageMethod(page, "Lastmod", time,
               [](const Page& p, int64_t) { return value::ValueOf(p.lastmod); });
    PageMethod(page, "Draft", boolean, [](const Page& p, int64_t) { return Bool(p.draft); });
    PageMethod(page, "Weight", integer, [](const Page& p, int64_t) { return Int(p.weight); });
    PageMethod(page, "Params", any, [](const Page& p, int64_t) { return p.v.params; });
    PageMethod(page, "Content", html, [](const Page& p, int64_t) { return BorrowHtml(p.content); });
    PageMethod(page, "Summary", html, [](const Page& p, int64_t) { return BorrowHtml(p.summary); });
    PageMethod(page, "Truncated", boolean,
               [](const Page& p, int64_t) { return Bool(p.truncated); });
    PageMethod(page, "Plain", str,
               [](const Page& p, int64_t) { return Str(PlainText(p.content)); });
    PageMethod(page, "WordCount", integer, [](const Page& p, int64_t) { return Int(p.wordCount); });
    PageMethod(page, "ReadingTime", integer, [](const Page& p, int64_t) {
      // Rounds up: one word more than kWordsPerMinute already makes 2 minutes, and no words make
      // 0.
      return Int((p.wordCount + kWordsPerMinute - 1) / kWordsPerMinute);
    });
    PageMethod(page, "TableOfContents", html,
               [](const Page& p, int64_t) { return BorrowHtml(p.toc); });
    PageMethod(page, "Permalink", str, [](const Page& p, int64_t n) {
      // The page's own URL can be borrowed because the page keeps that text; the URL of a later
      // pager is put together here and has to be copied into the value.
      return n <= 1 ? Borrow(p.permalink) : Str(p.site->origin + PagerURL(p, n));
    });
    PageMethod(page, "RelPermalink", str, [](const Page& p, int64_t n) {
      return n <= 1 ? Borrow(p.relURL) : Str(PagerURL(p, n));
    });
    PageMethod(page, "Section", str, [](const Page& p, int64_t) { return Borrow(p.section); });
    PageMethod(page, "Kind", str,
               [](const Page& p, int64_t) { return Value::BorrowString(KindName(p.kind)); });
    PageMethod(page, "File", str, [](const Page& p, int64_t) { return Borrow(p.file); });
    PageMethod(page, "Slug", str, [](const Page& p, int64_t) { return Borrow(p.slug); });
    PageMethod(page, "Aliases", any, [](const Page& p, int64_t) { return p.v.aliases; });
    // The neighbour's self value must exist when this runs, which MakeValues ensures by making the
    // records of all pages first.
    PageMethod(page, "PrevInSection", any,
               [](const Page& p, int64_t) { return p.prev ? p.prev->v.self : Value(); });
    PageMethod(page, "NextInSection", any,
               [](const Page& p, int64_t) { return p.next ? p.next->v.self : Value(); });
    PageMethod(page, "Parent", any,
               [](const Page& p, int64_t) { return p.parent ? p.parent->v.self : Value(); });
    PageMethod(page, "Pages", any, [](const Page& p, int64_t) { return p.v.pages; });
    PageMethod(page, "Sections", any, [](const Page& p, int64_t) { return p.v.sections; });
    // Absent for a page that is not a list. Otherwise it starts at the number in the receiver, so
    // the same template shows pager 3 when it is given the page's third record.
    PageMethod(page, "Paginator", any, [](const Page& p, int64_t n) {
      return p.pagerValues.empty() ? Value() : PagerRecord(p, n);
    });
    PageMethod(page, "Terms", any, [](const Page& p, int64_t) { return p.v.terms; });
    PageMethod(page, "IsHome", boolean,
               [](const Page& p, int64_t) { return Bool(p.kind == Kind::Home); });
    PageMethod(page, "IsPage", boolean,
               [](const Page& p, int64_t) { return Bool(p.kind == Kind::Page); });
    PageMethod(page, "IsSection", boolean,
               [](const Page& p, int64_t) { return Bool(p.kind == Kind::Section); });
    PageMethod(page, "Site", any, [](const Page& p, int64_t) { return p.site->self; });
    const Type* refSig = Sig({str, types::Error()}, {str});
    page.method("Ref", refSig, [](const Value& recv, std::span<const Value> args) {
      return RefMethod(recv, args, true);
    });
    page.method("RelRef", refSig, [](const Value& recv, std::span<const Value> args) {
      return RefMethod(recv, args, false);
    });
    gPage = page.build();

    using PagerFn = Value (*)(const Page&, int64_t);
    auto pagerMethod = [&](std::string name, const Type* result, PagerFn fn) {
      // Like PageMethod, but the receiver is a pager record; the read is noted against the page
      // the pager belongs to.
      pager.method(std::move(name), Sig({result}), [fn](const Value& recv, std::span<const Value>) {
        int64_t n = 1;
        const Page* p = Target<Page>(recv, &n);
        Read(p);
        return p ? CallResult::One(fn(*p, n)) : CallResult::None();
      });
    };
    pagerMethod("PageNumber", integer, [](const Page&, int64_t n) { return Int(n); });
    pagerMethod("TotalPages", integer, [](const Page& p, int64_t) { return Int(p.pagers()); });
    pagerMethod("PagerSize", integer, [](const Page& p, int64_t) { return Int(p.pagerSize); });
    pagerMethod("TotalNumberOfElements", integer,
                [](const Page& p, int64_t) { return Int(static_cast<int64_t>(p.pages.size())); });
    pagerMethod("Pages", any, [](const Page& p, int64_t n) {
      // Pagers count from 1 to the number made by MakeValues; outside that the result is absent.
      if (n < 1 || static_cast<size_t>(n) > p.pagerValues.size()) return Value();
      // A view of the page's list: one list a pager would be as many values more to freeze.
      size_t size = p.pagerSize > 0 ? static_cast<size_t>(p.pagerSize) : p.pages.size();
      // With 25 pages and a size of 10, pager 3 covers the positions from 20 up to, but not
      // including, 25. Both ends are limited to the list, so a short last pager cannot reach past
      // it.
      size_t from = std::min(static_cast<size_t>(n - 1) * size, p.pages.size());
      return p.v.pages.slice(from, std::min(from + size, p.pages.size()));
    });
    pagerMethod("HasPrev", boolean, [](const Page&, int64_t n) { return Bool(n > 1); });
    pagerMethod("HasNext", boolean, [](const Page& p, int64_t n) { return Bool(n < p.pagers()); });
    pagerMethod("Prev", any,
                [](const Page& p, int64_t n) { return n > 1 ? PagerRecord(p, n - 1) : Value(); });
    pagerMethod("Next", any, [](const Page& p, int64_t n) {
      return n < p.pagers() ? PagerRecord(p, n + 1) : Value();
    });
    pagerMethod("First", any, [](const Page& p, int64_t) { return PagerRecord(p, 1); });
    pagerMethod("Last", any, [](const Page& p, int64_t) { return PagerRecord(p, p.pagers()); });
    pagerMethod("URL", str, [](const Page& p, int64_t n) { return Str(PagerURL(p, n)); });
    gPager = pager.build();

    using SiteFn = Value (*)(const Site&);
    auto siteMethod = [&](std::string name, const Type* result, SiteFn fn) {
      // No page is noted here: pages taken from the site are noted when a template calls a method
      // on them.
      site.method(std::move(name), Sig({result}), [fn](const Value& recv, std::span<const Value>) {
        const Site* s = Target<Site>(recv);
        return s ? CallResult::One(fn(*s)) : CallResult::None();
      });
    };
    siteMethod("Title", str, [](const Site& s) { return Borrow(s.title); });
    siteMethod("BaseURL", str, [](const Site& s) { return Borrow(s.baseURL); });
    siteMethod("Params", any, [](const Site& s) { return s.params; });
    siteMethod("Data", any, [](const Site& s) { return s.data; });
    siteMethod("Pages", any, [](const Site& s) { return s.pagesValue; });
    siteMethod("Sections", any, [](const Site& s) { return s.sectionsValue; });
    siteMethod("Taxonomies", any, [](const Site& s) { return s.taxonomiesValue; });
    // An output that shows the build time depends on it just as one calling "now" does, so it is
    // marked the same way.
    siteMethod("BuildTime", time, [](const Site& s) {
      ReadTime();
      return s.buildTimeValue;
    });
    siteMethod("Home", any, [](const Site& s) { return s.home->v.self; });
    gSite = site.build();
  });
}

// Puts the values that belong to one page alone into a single list and freezes that, which takes
// one call instead of one for each value. p.v.self and pagerValues must be set before this. The
// frozen handle is kept in the page.
void FreezeOwn(Page& p) {
  value::ListBuilder own(value::SliceOf(types::Any()), p.pagerValues.size() + 2);
  own.push(p.v.self);
  for (const Value& x : p.pagerValues) own.push(x);
  if (p.v.params.valid()) own.push(p.v.params);
  p.frozen.own = value::Freeze(own.finish());
}

// Fills in the values of all pages and of the site. The links between pages, relURL, the site's
// origin, params and data must be final before this, because they are copied into values or frozen
// here.
void MakeValues(Site& site, int jobs) {
  const Type* pageList = value::SliceOf(gPage);
  const Type* strMap = value::MapOf(types::String(), types::Any());
  const Type* anyList = value::SliceOf(types::Any());
  auto listOf = [&](const std::vector<const Page*>& ps) {
    value::ListBuilder b(pageList, ps.size());
    for (const Page* p : ps) b.push(p->v.self);
    return b.finish();
  };
  // Absent values are left out, so callers can pass every field of a page without checking it.
  auto freeze = [&](std::initializer_list<const Value*> vs) {
    value::ListBuilder all(anyList, vs.size());
    for (const Value* v : vs) {
      if (v->valid()) all.push(*v);
    }
    return value::Freeze(all.finish());
  };
  auto isList = [](const Page& p) {
    return p.kind == Kind::Home || p.kind == Kind::Section || p.kind == Kind::Term ||
           p.kind == Kind::Terms;
  };
  // The freeze is parallel: each page's values are trees of their own, frozen apart on whichever
  // thread made them, so no two threads ever count or freeze the same storage. That holds only
  // while a value a thread copies is frozen already (a copy of frozen storage is not counted):
  // hence the records first, then the lists that copy them.
  ParallelFor(site.all.size(), jobs, [&](size_t i, int) {
    Page& p = *site.all[i];
    p.site = &site;
    p.permalink = site.origin + p.relURL;
    p.v.self = Record(gPage, &p, 1);
    if (isList(p)) {
      int n = p.pagers();
      p.pagerValues.reserve(static_cast<size_t>(n));
      // One record for each pager, numbered from 1. Other kinds of page get none, and Paginator
      // relies on the empty vector to tell them apart.
      for (int k = 1; k <= n; ++k) p.pagerValues.push_back(Record(gPage, &p, k));
    }
    // An empty map counts as absent too, and takes the shared empty one at the end.
    if (p.params.valid() && p.params.len() > 0) p.v.params = p.params;
    FreezeOwn(p);
  });
  // Most pages list nothing and have no aliases: those fields are left absent here and share
  // one empty value of each kind below, which keeps the storage to freeze in proportion to what
  // pages really hold.
  auto makeLists = [&](Page& p) {
    PageValues& v = p.v;
    if (!p.aliases.empty()) v.aliases = value::ValueOf(p.aliases);
    // A term page gets a list of its own even when it is empty, because the taxonomy map below
    // copies v.pages of each term before the shared empty values are filled in.
    if (!p.pages.empty() || p.kind == Kind::Term) v.pages = listOf(p.pages);
    if (!p.children.empty()) v.sections = listOf(p.children);
    if (!p.terms.empty()) {
      value::MapBuilder terms(strMap);
      for (const auto& [tax, ts] : p.terms) terms.set(Str(tax), listOf(ts));
      v.terms = terms.finish();
    }
    p.frozen.lists = freeze({&v.pages, &v.terms, &v.aliases, &v.sections});
  };
  // The site's taxonomies hold the lists of the term pages themselves: those are made and
  // frozen first, so that the map of them is made beside the other pages' lists.
  std::vector<Page*> terms, others;
  // Splits the pages so that the terms can be finished in a pass of their own.
  for (const auto& up : site.all) (up->kind == Kind::Term ? terms : others).push_back(up.get());
  ParallelFor(terms.size(), jobs, [&](size_t i, int) { makeLists(*terms[i]); });
  // Sized before the tasks start: two of them write to different elements, and growing the vector
  // there would move it under the other.
  site.frozen.resize(3);
  // The two extra indices are work for the site itself. With 5 other pages, tasks 0 to 4 make
  // their lists, task 5 the site's page and section lists, and task 6 the taxonomies.
  ParallelFor(others.size() + 2, jobs, [&](size_t i, int) {
    if (i < others.size()) return makeLists(*others[i]);
    if (i == others.size()) {
      site.pagesValue = listOf(site.regular);
      site.sectionsValue = listOf(site.sections);
      site.frozen[1] = freeze({&site.pagesValue, &site.sectionsValue});
      return;
    }
    value::MapBuilder taxes(strMap);
    // The result is a map from the taxonomy's name to a map from the term's title to its pages. A
    // taxonomy without terms still appears, with an empty map.
    for (const std::string& tax : site.taxonomies) {
      value::MapBuilder ts(strMap);
      for (const Page* t : terms) {
        if (t->section == tax) ts.set(Str(t->title), t->v.pages);
      }
      taxes.set(Str(tax), ts.finish());
    }
    site.taxonomiesValue = taxes.finish();
    site.frozen[2] = freeze({&site.taxonomiesValue});
  });

  // From here on only the calling thread works, so these values may be copied into many pages
  // before they are frozen.
  const Value noPages = listOf({});
  const Value noAliases = value::ValueOf(std::vector<std::string>{});
  const Value noTerms = value::MapBuilder(strMap).finish();
  const Value noParams = value::lit::StrMap(types::Any(), {});
  for (const auto& up : site.all) {
    PageValues& v = up->v;
    // After this loop none of the five fields is absent, so templates can range over them or take
    // their length without a check. Pages and sections share one empty list, since both hold
    // pages.
    for (auto [x, none] : {std::pair{&v.params, &noParams},
                           {&v.aliases, &noAliases},
                           {&v.pages, &noPages},
                           {&v.sections, &noPages},
                           {&v.terms, &noTerms}}) {
      if (!x->valid()) *x = *none;
    }
  }
  site.self = Record(gSite, &site, 0);
  site.buildTimeValue = value::ValueOf(site.buildTime);
  // Comes last because it needs self and the build time, and freezes the shared empty values once
  // for all the pages that hold them.
  site.frozen[0] = freeze({&site.self, &site.buildTimeValue, &site.params, &site.data, &noPages,
                           &noAliases, &noTerms, &noParams});
}

}  // namespace folio::site::detail
