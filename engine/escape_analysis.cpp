#include "engine/escape_analysis.h"

#include <cmath>
#include <map>
#include <unordered_map>

#include "engine/escape/context.h"
#include "engine/escape/escapers.h"
#include "engine/escape/plan.h"
#include "engine/escape/transition.h"
#include "engine/stack.h"
#include "engine/template.h"
#include "value/format.h"

namespace folio::engine::detail {

namespace esc = folio::engine::escape;
using value::Kind;
using value::Value;

namespace {

// ---- writing values ----

// The value as escaping sees it: references followed until a value with its own text form.
Value textual(const Value& raw) {
  Value v = raw.dynamic();
  while (v.kind() == Kind::Ptr && !v.isNil() && !v.type()->isStringer() && !v.type()->isError()) {
    v = v.elem();
  }
  // A record reached through a reference prints with its reference's methods.
  if (v.addressable() && !v.type()->isStringer() && !v.type()->isError()) {
    const value::Type* pt = value::PtrTo(v.type());
    if (pt->isStringer() || pt->isError()) return v.addr();
  }
  return v.dynamic().valid() ? v : Value();
}

esc::Trust trustOf(const Value& v) {
  if (!v.valid()) return esc::Trust::None;
  const value::Type* t = v.type();
  if (t == value::types::SafeHTML()) return esc::Trust::HTML;
  if (t == value::types::SafeHTMLAttr()) return esc::Trust::HTMLAttr;
  if (t == value::types::SafeCSS()) return esc::Trust::CSS;
  if (t == value::types::SafeURL()) return esc::Trust::URL;
  return esc::Trust::None;
}

// A JavaScript (and JSON) literal for a value written where a JavaScript expression stands.
void appendJS(std::string& out, const Value& raw, int depth) {
  Value v = raw.dynamic();
  if (depth > 64) {
    out += "null";
    return;
  }
  switch (v.kind()) {
    case Kind::Invalid:
    case Kind::Func:
      out += "null";
      return;
    case Kind::Bool:
      out += v.asBool() ? "true" : "false";
      return;
    case Kind::Float32:
    case Kind::Float64:
      if (std::isnan(v.asFloat()) || std::isinf(v.asFloat())) {
        out += "null";
        return;
      }
      value::AppendFloat(out, v.asFloat(), v.kind() == Kind::Float32 ? 32 : 64);
      return;
    case Kind::String:
      esc::jsQuote(v.asString(), out);
      return;
    case Kind::Ptr:
      if (v.isNil()) {
        out += "null";
      } else if (v.type()->isError()) {
        esc::jsQuote(value::Error::FromValue(v).message(), out);
      } else {
        appendJS(out, v.elem(), depth + 1);
      }
      return;
    case Kind::Slice:
    case Kind::Array:
      if (v.kind() == Kind::Slice && v.isNil()) {
        out += "null";
        return;
      }
      out.push_back('[');
      for (size_t i = 0; i < v.len(); ++i) {
        if (i) out.push_back(',');
        appendJS(out, v.index(i), depth + 1);
      }
      out.push_back(']');
      return;
    case Kind::Map: {
      if (v.isNil()) {
        out += "null";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (size_t i : value::SortedKeyOrder(v)) {
        if (!first) out.push_back(',');
        first = false;
        esc::jsQuote(value::ToText(v.mapKeyAt(i)), out);
        out.push_back(':');
        appendJS(out, v.mapElemAt(i), depth + 1);
      }
      out.push_back('}');
      return;
    }
    case Kind::Struct: {
      out.push_back('{');
      bool first = true;
      const auto& fields = v.type()->fields();
      for (size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].exported) continue;
        if (!first) out.push_back(',');
        first = false;
        esc::jsQuote(fields[i].name, out);
        out.push_back(':');
        appendJS(out, v.field(i), depth + 1);
      }
      out.push_back('}');
      return;
    }
    default:
      if (value::IsSigned(v.kind()) || value::IsUnsigned(v.kind())) {
        value::AppendDefault(out, v);
        return;
      }
      out += "null";
  }
}

class HtmlPlan final : public OutputPlan {
 public:
  explicit HtmlPlan(esc::Plan plan) : plan_(std::move(plan)) {
    jsValue_ = plan_.size > 0 && plan_.steps[0] == esc::Escaper::JsVal;
  }

  value::Error write(std::string& out, const Value& raw) const override {
    if (!plan_.ok()) return value::Error(plan_.error);
    Value v = textual(raw);
    if (jsValue_) {
      std::string js;
      if (v.valid() && v.kind() == Kind::String) {
        plan_.apply(v.asString(), esc::Trust::None, out);
        return {};
      }
      // Blanks keep the literal from joining the tokens around it ("x-{{.}}" with -1).
      js.push_back(' ');
      appendJS(js, v, 0);
      js.push_back(' ');
      plan_.apply(js, esc::Trust::JS, out);
      return {};
    }
    if (!v.valid()) {
      plan_.apply("", esc::Trust::None, out);
      return {};
    }
    esc::Trust trust = trustOf(v);
    if (v.kind() == Kind::String && (trust != esc::Trust::None || !v.type()->isStringer())) {
      plan_.apply(v.asString(), trust, out);
      return {};
    }
    plan_.apply(value::ToText(v), esc::Trust::None, out);
    return {};
  }

 private:
  esc::Plan plan_;
  bool jsValue_ = false;
};

// ---- the analysed program ----

class HtmlProgram final : public Program {
 public:
  const Tree* tree(std::string_view name) const override {
    auto it = trees.find(name);
    return it == trees.end() ? nullptr : it->second.get();
  }
  const OutputPlan* plan(const ActionNode& action) const override {
    auto it = plans.find(&action);
    return it == plans.end() ? nullptr : &it->second;
  }
  bool html() const override { return true; }

  std::map<std::string, std::unique_ptr<Tree>, std::less<>> trees;
  std::unordered_map<const ActionNode*, HtmlPlan> plans;
};

// ---- the analysis ----

// Where the text of a template ends, which is where a context left open is reported.
Pos endOf(const Tree& t) {
  uint32_t offset = 0;
  if (t.root && !t.root->nodes.empty()) {
    const Node& last = *t.root->nodes.back();
    offset = last.pos.offset;
    if (last.kind == NodeKind::Text) offset += static_cast<uint32_t>(As<TextNode>(last).text.size());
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
    if (failed_) return err_;
    std::string why = esc::endError(end);
    if (!why.empty()) {
      return value::Error(value::Sprintf("template: %s: %s", Where(t->parse_name, endOf(*t)), why));
    }
    return {};
  }

 private:
  struct Derived {
    std::string name;
    esc::Context end;
    bool inProgress = false;
    bool assumed = false;  // a recursive call took the start context as the end context
  };

  void fail(const Tree& t, const Node& at, const std::string& message) {
    if (failed_) return;
    failed_ = true;
    err_ = value::Error(value::Sprintf("template: %s: %s", Where(t.parse_name, at.pos), message));
  }

  // Analyses template `name` started in `c`; returns its end context and sets `derivedName`.
  esc::Context escapeTemplate(const std::string& name, const esc::Context& c, std::string* derivedName,
                              bool entry) {
    esc::Context start = esc::canonical(c);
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
    if (StackExhausted(stackFloor_)) {
      failed_ = true;
      err_ = value::Error(value::Sprintf(
          "template: %s: templates call each other too deeply to analyse on this thread", name));
      return start;
    }
    bool plainStart = start == esc::canonical(esc::Context{});
    std::string dname = entry || plainStart ? name : name + "$" + esc::debugString(start);
    if (derivedName) *derivedName = dname;
    Derived& d = derived_[key];
    d.name = dname;
    d.inProgress = true;
    std::unique_ptr<Tree> copy = Clone(*src);
    copy->name = dname;
    const Tree* saved = tree_;
    tree_ = copy.get();
    esc::Context end = escapeList(start, *copy->root);
    tree_ = saved;
    Derived& done = derived_[key];
    done.inProgress = false;
    done.end = end;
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
        if (!a.pipe->decl.empty()) return c;
        esc::Plan plan = esc::escapersFor(c);
        if (!plan.ok()) {
          fail(*tree_, n, plan.error);
          return c;
        }
        prog_.plans.insert_or_assign(&a, HtmlPlan(std::move(plan)));
        return esc::afterAction(c);
      }
      case NodeKind::If:
      case NodeKind::With: {
        auto& b = As<BranchNode>(n);
        const char* what = n.kind == NodeKind::If ? "if" : "with";
        esc::Context c1 = escapeList(c, *b.list);
        esc::Context c2 = b.else_list ? escapeList(c, *b.else_list) : c;
        return joined(n, c1, c2, what);
      }
      case NodeKind::Range:
        return escapeRange(c, As<RangeNode>(n));
      case NodeKind::Template: {
        auto& t = As<TemplateNode>(n);
        auto [it, fresh] = originalName_.try_emplace(&t, t.name);
        std::string dname;
        esc::Context end = escapeTemplate(it->second, c, &dname, false);
        if (!dname.empty()) t.name = dname;
        return end;
      }
      case NodeKind::Break:
      case NodeKind::Continue:
        if (!loopExits_.empty()) loopExits_.back().push_back(c);
        return c;
      default:
        return c;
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
    loopExits_.emplace_back();
    esc::Context end = escapeList(c, body);
    for (const esc::Context& e : loopExits_.back()) end = joined(at, end, e, "range");
    loopExits_.pop_back();
    return end;
  }

  // The body may run any number of times, so it must end where it starts.
  esc::Context escapeRange(const esc::Context& c, RangeNode& r) {
    esc::Context end = bodyEnd(r, c, *r.list);
    esc::Context j = joined(r, c, end, "range");
    if (failed_) return j;
    if (!(esc::canonical(j) == esc::canonical(c))) {
      esc::Context again = bodyEnd(r, j, *r.list);
      esc::Context j2 = joined(r, j, again, "range");
      if (failed_) return j2;
      if (!(esc::canonical(j2) == esc::canonical(j))) {
        fail(*tree_, r, "{{range}} branches end in different contexts");
        return j2;
      }
      j = j2;
    }
    esc::Context e = r.else_list ? escapeList(c, *r.else_list) : c;
    return joined(r, j, e, "range");
  }

  const Trees& set_;
  HtmlProgram& prog_;
  uintptr_t stackFloor_ = StackFloor();
  const Tree* tree_ = nullptr;
  std::map<std::string, Derived> derived_;
  std::unordered_map<TextNode*, std::string> originalText_;
  std::unordered_map<TemplateNode*, std::string> originalName_;
  std::vector<std::vector<esc::Context>> loopExits_;
  bool failed_ = false;
  value::Error err_;
};

}  // namespace

value::Result<std::unique_ptr<Program>> AnalyzeHTML(const Trees& set, std::string_view name) {
  auto prog = std::make_unique<HtmlProgram>();
  Analyzer a(set, *prog);
  if (value::Error e = a.run(name)) return {nullptr, std::move(e)};
  return {std::move(prog), {}};
}

}  // namespace folio::engine::detail
