#include "engine/template.h"

#include "engine/escape_analysis.h"
#include "engine/parse.h"
#include "engine/program.h"

namespace folio::engine {

namespace {

class SetFuncNames final : public FuncNames {
 public:
  explicit SetFuncNames(const FuncMap* funcs) : funcs_(funcs) {}
  bool Has(std::string_view name) const override {
    return funcs_ && funcs_->find(name) != funcs_->end();
  }

 private:
  const FuncMap* funcs_;
};

// A text set runs its own trees and writes plain text forms.
class TextProgram final : public detail::Program {
 public:
  explicit TextProgram(const Set& set) : set_(set) {}
  const Tree* tree(std::string_view name) const override { return set_.Lookup(name); }
  const detail::OutputPlan* plan(const ActionNode&) const override { return nullptr; }
  bool html() const override { return false; }

 private:
  const Set& set_;
};

// Binds every function name of a tree to its entry, so execution never looks names up.
void bindFunctions(Node& n, const FuncMap* funcs) {
  switch (n.kind) {
    case NodeKind::List:
      for (NodePtr& c : As<ListNode>(n).nodes) bindFunctions(*c, funcs);
      return;
    case NodeKind::Action:
      bindFunctions(*As<ActionNode>(n).pipe, funcs);
      return;
    case NodeKind::If:
    case NodeKind::Range:
    case NodeKind::With: {
      auto& b = As<BranchNode>(n);
      bindFunctions(*b.pipe, funcs);
      bindFunctions(*b.list, funcs);
      if (b.else_list) bindFunctions(*b.else_list, funcs);
      return;
    }
    case NodeKind::Template:
      if (As<TemplateNode>(n).pipe) bindFunctions(*As<TemplateNode>(n).pipe, funcs);
      return;
    case NodeKind::Pipe:
      for (auto& c : As<PipeNode>(n).cmds) bindFunctions(*c, funcs);
      return;
    case NodeKind::Command:
      for (NodePtr& a : As<CommandNode>(n).args) bindFunctions(*a, funcs);
      return;
    case NodeKind::Chain:
      bindFunctions(*As<ChainNode>(n).node, funcs);
      return;
    case NodeKind::Identifier: {
      auto& id = As<IdentifierNode>(n);
      if (funcs) {
        auto it = funcs->find(id.name);
        if (it != funcs->end()) id.func = &it->second;
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

struct Set::Escaped {
  std::map<std::string, std::unique_ptr<detail::Program>, std::less<>> programs;  // by entry name
};

Set::Set(Mode mode, const FuncMap* funcs) : mode_(mode), funcs_(funcs) {}
Set::~Set() = default;

value::Error Set::Parse(std::string_view name, std::string_view text) {
  if (escaped_ && !escaped_->programs.empty()) {
    return value::Error(
        "template: cannot parse into an HTML set after it has executed");
  }
  SetFuncNames names(funcs_);
  ParseResult r = engine::Parse(name, text, names);
  if (!r.ok()) return value::Error(r.error);
  for (auto& t : r.trees) {
    bindFunctions(*t->root, funcs_);
    auto it = trees_.find(t->name);
    // A definition with an empty body does not replace an existing one.
    if (it != trees_.end() && IsEmpty(*t->root) && t->name != name) continue;
    std::string key = t->name;
    trees_[key] = std::shared_ptr<Tree>(std::move(t));
  }
  return {};
}

bool Set::Has(std::string_view name) const { return trees_.find(name) != trees_.end(); }

std::vector<std::string> Set::Names() const {
  std::vector<std::string> out;
  for (const auto& [k, _] : trees_) out.push_back(k);
  return out;
}

const Tree* Set::Lookup(std::string_view name) const {
  auto it = trees_.find(name);
  return it == trees_.end() ? nullptr : it->second.get();
}

value::Error Set::prepare(std::string_view name) const {
  if (!escaped_) escaped_ = std::make_unique<Escaped>();
  if (escaped_->programs.count(name)) return {};
  value::Result<std::unique_ptr<detail::Program>> r = detail::AnalyzeHTML(*this, name);
  if (!r.ok()) return r.err;
  escaped_->programs.emplace(std::string(name), std::move(r.value));
  return {};
}

value::Error Set::Execute(std::string& out, std::string_view name, const Value& data) const {
  if (!Lookup(name)) {
    return value::Error("template: no template \"" + std::string(name) +
                        "\" associated with template set");
  }
  if (mode_ == Mode::Text) {
    TextProgram prog(*this);
    return detail::Run(prog, *this, out, name, data);
  }
  if (value::Error e = prepare(name)) return e;
  return detail::Run(*escaped_->programs.find(name)->second, *this, out, name, data);
}

}  // namespace folio::engine
