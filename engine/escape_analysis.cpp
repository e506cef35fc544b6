/*
 * Walks a template and those it calls, carrying the output context from node to node, and builds a
 * program whose literal text is rewritten and whose output actions each have an escaping plan. The
 * source trees stay untouched: each pair of template and start context gets its own clone, and
 * calls are renamed to point at it. Branches and loops join the contexts of their possible paths.
 * The first error is kept and stops the walk, and the program is then discarded.
 */
#include "engine/detail/escape_analysis.h"

#include <map>
#include <optional>
#include <unordered_map>

#include "engine/builtins.h"
#include "engine/detail/html_writer.h"
#include "engine/detail/stack.h"
#include "engine/escape/context.h"
#include "engine/escape/plan.h"
#include "engine/escape/transition.h"
#include "engine/template.h"
#include "value/format.h"

namespace folio::engine::detail {

namespace esc = folio::engine::escape;
using value::Kind;
using value::Value;

namespace {

// ---- the analysed program ----

class HtmlProgram final : public Program {
 public:
  // Expects the name the analysis gave a copy, which differs from the source name when the
  // template was entered in a context other than the plain one. Null when there is no such copy.
  const Tree* tree(std::string_view name) const override {
    auto it = trees.find(name);
    return it == trees.end() ? nullptr : it->second.get();
  }
  const OutputPlan* plan(const ActionNode& action) const override { return action.plan; }
  bool html() const override { return true; }

  std::map<std::string, std::unique_ptr<Tree>, std::less<>> trees;
  // The raw pointers held by actions stay valid as the map grows, because an unordered_map does
  // not move its elements when it rehashes.
  std::unordered_map<const ActionNode*, HtmlPlan> plans;  // owns what the actions point to
};

// ---- the analysis ----

// The built-in escaper that the last command of a pipeline calls, if any: `x | html` and
// `html x` alike. A function of the map under the same name is not one.
std::optional<esc::Predefined> predefinedAtEnd(const PipeNode& pipe) {
  // Only the head of the last command counts: in `.X | html | printf "%s"` that is printf, so the
  // result is nullopt.
  if (pipe.cmds.empty() || pipe.cmds.back()->args.empty()) return std::nullopt;
  const Node& head = *pipe.cmds.back()->args[0];
  if (head.kind != NodeKind::Identifier) return std::nullopt;
  const auto& id = As<IdentifierNode>(head);
  if (id.func) return std::nullopt;
  switch (id.builtin) {
    case Builtin::Html: return esc::Predefined::Html;
    case Builtin::Urlquery: return esc::Predefined::UrlQuery;
    case Builtin::Js: return esc::Predefined::Js;
    default: return std::nullopt;
  }
}

// Where the text of a template ends, which is where a context left open is reported.
Pos endOf(const Tree& t) {
  // Meant for source trees, not clones: the analysis rewrites a clone's text, whose length then no
  // longer matches the source being counted here.
  uint32_t offset = 0;
  if (t.root && !t.root->nodes.empty()) {
    const Node& last = *t.root->nodes.back();
    offset = last.pos.offset;
    if (last.kind == NodeKind::Text)
      offset += static_cast<uint32_t>(As<TextNode>(last).text.size());
  }
  Pos p;
  std::string_view src = t.source ? std::string_view(*t.source) : std::string_view();
  if (offset > src.size()) offset = static_cast<uint32_t>(src.size());
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (src[i] == '\n') {
      ++p.line;
      lineStart = i + 1;
    }
  }
  p.offset = offset;
  // The column is counted from zero in bytes: with a newline at offset 4, lineStart is 5 and
  // offset 7 gives column 2.
  p.col = static_cast<uint32_t>(offset - lineStart);
  return p;
}

class Analyzer {
 public:
  Analyzer(const Trees& set, HtmlProgram& prog) : set_(set), prog_(prog) {}

  value::Error run(std::string_view name) {
    const Tree* t = set_.Lookup(name);
    if (!t) return value::Error("template: no template \"" + std::string(name) + "\" to analyse");
    esc::Context end = escapeTemplate(std::string(name), esc::Context{}, nullptr, /*entry=*/true);
    // Checked before the end context, which means nothing once the walk has stopped early.
    if (failed_) return err_;
    std::string why = esc::endError(end);
    if (!why.empty()) {
      return value::Error(value::Sprintf("template: %s: %s", Where(t->parse_name, endOf(*t)), why));
    }
    return {};
  }

 private:
  // The result for one template and start context. `end` is meaningful only once inProgress is
  // false; until then a recursive call gets the start context instead.
  struct Derived {
    std::string name;
    esc::Context end;
    bool inProgress = false;
    bool assumed = false;  // a recursive call took the start context as the end context
  };

  void fail(const Tree& t, const Node& at, const std::string& message) {
    // Only the first error is kept, since later ones may merely follow from it.
    if (failed_) return;
    failed_ = true;
    err_ = value::Error(value::Sprintf("template: %s: %s", Where(t.parse_name, at.pos), message));
  }

  // Analyses template `name` started in `c`; returns its end context and sets `derivedName`.
  esc::Context escapeTemplate(const std::string& name, const esc::Context& c,
                              std::string* derivedName, bool entry) {
    esc::Context start = esc::canonical(c);
    // The start context is part of the key because the same template needs different escaping in,
    // say, text and a script. Equal pairs share one copy.
    std::string key = name + '\x1f' + esc::debugString(start);
    auto it = derived_.find(key);
    if (it != derived_.end()) {
      if (derivedName) *derivedName = it->second.name;
      if (it->second.inProgress) {
        it->second.assumed = true;
        return start;
      }
      return it->second.end;
    }
    const Tree* src = set_.Lookup(name);
    if (!src) return start;  // the executor reports the missing template where it is called
    // The walk recurses on the native stack for each nested call, so it must stop with an error
    // before the stack runs out.
    if (StackExhausted(stackFloor_)) {
      failed_ = true;
      err_ = value::Error(value::Sprintf(
          "template: %s: templates call each other too deeply to analyse on this thread", name));
      return start;
    }
    bool plainStart = start == esc::canonical(esc::Context{});
    // The plain context keeps the source name, so the entry template can be found under the name
    // the caller asked for.
    std::string dname = entry || plainStart ? name : name + "$" + esc::debugString(start);
    if (derivedName) *derivedName = dname;
    Derived& d = derived_[key];
    d.name = dname;
    // Must be set before the body is walked: a call back to the same pair finds this entry and
    // returns, where it would otherwise recurse without end.
    d.inProgress = true;
    std::unique_ptr<Tree> copy = Clone(*src);
    copy->name = dname;
    // Errors are located through tree_, so the caller's tree is put back once the callee is done.
    const Tree* saved = tree_;
    tree_ = copy.get();
    esc::Context end = escapeList(start, *copy->root);
    tree_ = saved;
    Derived& done = derived_[key];
    done.inProgress = false;
    done.end = end;
    // Recursive calls were analysed as if the template ended where it started. If it ends
    // elsewhere, everything after those calls was judged in the wrong context, so the result can't
    // be used.
    if (done.assumed && !failed_ && !(esc::canonical(end) == start)) {
      failed_ = true;
      err_ = value::Error(value::Sprintf(
          "template: %s: cannot compute the output context of the recursive template %q",
          Where(src->parse_name, endOf(*src)), name));
    }
    prog_.trees[dname] = std::move(copy);
    return end;
  }

  esc::Context escapeList(esc::Context c, ListNode& list) {
    for (NodePtr& n : list.nodes) {
      if (failed_) return c;
      c = escapeNode(c, *n);
    }
    return c;
  }

  esc::Context escapeNode(const esc::Context& c, Node& n) {
    switch (n.kind) {
      case NodeKind::Text: {
        auto& t = As<TextNode>(n);
        // A range body may be walked twice, from different contexts. try_emplace keeps the text of
        // the first visit, so the second scan reads the source text and not the first scan's
        // output.
        auto [it, fresh] = originalText_.try_emplace(&t, t.text);
        esc::TextStep step = esc::scanText(c, it->second);
        if (step.end.isError()) {
          fail(*tree_, n, step.end.error);
          return step.end;
        }
        t.text = std::move(step.out);
        return step.end;
      }
      case NodeKind::Action: {
        auto& a = As<ActionNode>(n);
        // A pipeline that declares a variable writes nothing, so it needs no plan and leaves the
        // context alone.
        if (!a.pipe->decl.empty()) return c;
        esc::Plan plan = esc::escapersFor(c);
        if (auto f = predefinedAtEnd(*a.pipe)) plan = esc::afterPredefined(std::move(plan), *f);
        if (!plan.ok()) {
          fail(*tree_, n, plan.error);
          return c;
        }
        // A second walk of a range body replaces the earlier plan, so the action ends up with the
        // plan for the later context.
        a.plan = &prog_.plans.insert_or_assign(&a, HtmlPlan(std::move(plan))).first->second;
        return esc::afterAction(c);
      }
      case NodeKind::If:
      case NodeKind::With: {
        auto& b = As<BranchNode>(n);
        const char* what = n.kind == NodeKind::If ? "if" : "with";
        esc::Context c1 = escapeList(c, *b.list);
        // Without an else the other path writes nothing and ends where it began, in `c`.
        esc::Context c2 = b.else_list ? escapeList(c, *b.else_list) : c;
        return joined(n, c1, c2, what);
      }
      case NodeKind::Range: return escapeRange(c, As<RangeNode>(n));
      case NodeKind::Template: {
        auto& t = As<TemplateNode>(n);
        // As with text, a second walk needs the name from the source: derived names exist only in
        // the program and would not be found in set_.
        auto [it, fresh] = originalName_.try_emplace(&t, t.name);
        std::string dname;
        esc::Context end = escapeTemplate(it->second, c, &dname, false);
        if (!dname.empty()) t.name = dname;
        return end;
      }
      case NodeKind::Break:
      case NodeKind::Continue:
        // The context is recorded for the innermost loop and also returned, so the nodes that
        // follow are still analysed as if control fell through.
        if (!loopExits_.empty()) loopExits_.back().push_back(c);
        return c;
      default: return c;
    }
  }

  esc::Context joined(const Node& at, const esc::Context& a, const esc::Context& b,
                      const char* what) {
    if (failed_) return a;
    esc::Context j = esc::join(a, b, what);
    if (j.isError()) fail(*tree_, at, j.error);
    return j;
  }

  esc::Context bodyEnd(const Node& at, esc::Context c, ListNode& body) {
    // A fresh list per loop keeps the exits of a nested range apart from those of the outer one.
    // Each recorded exit is then joined with the body's normal end.
    loopExits_.emplace_back();
    esc::Context end = escapeList(c, body);
    for (const esc::Context& e : loopExits_.back()) end = joined(at, end, e, "range");
    loopExits_.pop_back();
    return end;
  }

  // The body may run any number of times, so it must end where it starts.
  esc::Context escapeRange(const esc::Context& c, RangeNode& r) {
    esc::Context end = bodyEnd(r, c, *r.list);
    // An iteration can start in `c` or where the previous one ended, and this join stands for
    // both.
    esc::Context j = joined(r, c, end, "range");
    if (failed_) return j;
    if (!(esc::canonical(j) == esc::canonical(c))) {
      // The join changed the context, so the body is walked again from it, replacing its text and
      // plans. If that moves the context once more the range is rejected, which limits the work to
      // two passes per visit.
      esc::Context again = bodyEnd(r, j, *r.list);
      esc::Context j2 = joined(r, j, again, "range");
      if (failed_) return j2;
      if (!(esc::canonical(j2) == esc::canonical(j))) {
        fail(*tree_, r, "{{range}} branches end in different contexts");
        return j2;
      }
      j = j2;
    }
    // The else list starts from `c`, not `j`, because it runs only when the body has not.
    esc::Context e = r.else_list ? escapeList(c, *r.else_list) : c;
    return joined(r, j, e, "range");
  }

  const Trees& set_;
  HtmlProgram& prog_;
  uintptr_t stackFloor_ = StackFloor();
  // The clone being walked, null before the first template.
  const Tree* tree_ = nullptr;
  std::map<std::string, Derived> derived_;
  std::unordered_map<TextNode*, std::string> originalText_;
  std::unordered_map<TemplateNode*, std::string> originalName_;
  // One list for each range being walked, the innermost last.
  std::vector<std::vector<esc::Context>> loopExits_;
  bool failed_ = false;
  value::Error err_;
};

}  // namespace

// On failure the result holds the error and a null program, so no partly analysed tree can be run.
value::Result<std::unique_ptr<Program>> AnalyzeHTML(const Trees& set, std::string_view name) {
  auto prog = std::make_unique<HtmlProgram>();
  Analyzer a(set, *prog);
  if (value::Error e = a.run(name)) return {nullptr, std::move(e)};
  return {std::move(prog), {}};
}

}  // namespace folio::engine::detail
