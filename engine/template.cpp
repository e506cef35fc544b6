/*
 * Keeps named templates, parses texts into them and executes them. Set::Parse turns a text into
 * trees, binds function names and pipeline shapes in each, and stores them in entries_. Execute
 * asks ProgramFor what to run: the shared TextProgram in a text set, or the entry's own analysed
 * program, built on first use, in an HTML set. Parsing must be finished before other threads
 * execute, since entries_ has no lock.
 */
#include "engine/template.h"

#include <mutex>

#include "engine/builtins.h"
#include "engine/detail/escape_analysis.h"
#include "engine/detail/program.h"
#include "engine/detail/suggest.h"
#include "engine/parse.h"

namespace folio::engine {

namespace {

class SetFuncNames final : public FuncNames {
 public:
  explicit SetFuncNames(const FuncMap* funcs) : funcs_(funcs) {}
  bool Has(std::string_view name) const override {
    return funcs_ && funcs_->find(name) != funcs_->end();
  }
  std::string HintFor(std::string_view unknown) const override {
    // An empty map that carries a note gives that note as the whole hint; near names, built-ins
    // included, are then not tried.
    if (funcs_ && funcs_->size() == 0 && !funcs_->emptyNote().empty()) {
      return " (" + funcs_->emptyNote() + ")";
    }
    NearestName nearest(unknown);
    ConsiderBuiltinNames(nearest);
    if (funcs_) {
      for (const auto& [name, _] : *funcs_) nearest.Consider(name);
    }
    return nearest.Hint();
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

// A call of an ordering function whose arguments may both be signed integers: each a one-name
// field or a signed integer constant.
bool signedOrdering(const PipeNode& pipe, const FuncMap& funcs) {
  const auto& args = pipe.cmds[0]->args;
  if (args.size() != 3 || args[0]->kind != NodeKind::Identifier) return false;
  const Function* f = funcs.Find(As<IdentifierNode>(*args[0]).name);
  if (!f || !f->signedOrder) return false;
  // The test is by syntax alone, as a field's value is unknown until execution. With an ordering
  // function f, "f .Weight 10" passes, while "f .A.B 10" fails for its two names and "f .Weight
  // 1.5" for a constant that is not a signed integer.
  for (size_t i = 1; i < 3; ++i) {
    const Node& a = *args[i];
    bool field = a.kind == NodeKind::Field && As<FieldNode>(a).names.size() == 1;
    bool constant = a.kind == NodeKind::Number && value::IsSigned(As<NumberNode>(a).ideal.kind());
    if (!field && !constant) return false;
  }
  return true;
}

// Binds every function name of a tree to its entry, so execution never looks names up, and
// decides the shape of every pipeline, so execution never tests it.
void bindTree(Node& root, const FuncMap* funcs) {
  Walk(root, [funcs](Node& n) {
    if (n.kind == NodeKind::Identifier && funcs) {
      auto& id = As<IdentifierNode>(n);
      id.func = funcs->Find(id.name);
    } else if (n.kind == NodeKind::Pipe) {
      auto& pipe = As<PipeNode>(n);
      pipe.shape = ShapeOf(pipe);
      if (pipe.shape == PipeShape::One && funcs && signedOrdering(pipe, *funcs)) {
        pipe.shape = PipeShape::Ordering;
      }
    }
    return true;
  });
}

}  // namespace

// One template of a set. It is held by unique_ptr because a once_flag can be neither copied nor
// moved; a redefinition brings a fresh Entry whose analysis has not run.
struct Set::Entry {
  std::shared_ptr<Tree> tree;
  // HTML sets: the analysed program of this entry, made once by whichever execution comes first.
  std::once_flag analysed;
  std::unique_ptr<detail::Program> program;
  value::Error error;
};

// TextProgram only stores the reference, so it can be made while the set is still under
// construction; the set cannot be copied, so the reference stays right.
Set::Set(Mode mode, const FuncMap* funcs)
    : mode_(mode), funcs_(funcs), text_(std::make_unique<TextProgram>(*this)) {}
Set::~Set() = default;

ParseError Set::Parse(std::string_view name, std::string_view text) {
  // ProgramFor raises the flag after its return for text sets, so those accept new templates even
  // after executing. In an HTML set the first analysis fixes every template, even if it fails.
  if (mode_ == Mode::HTML && analysed_.load(std::memory_order_acquire)) {
    return ParseError::OfSet("cannot parse into an HTML set after it has executed");
  }
  SetFuncNames names(funcs_);
  ParseResult r = engine::Parse(name, text, names);
  // Entries are touched only after the whole text has parsed, which is how a failed parse leaves
  // the set unchanged.
  if (!r.ok()) return std::move(r.error);
  for (auto& t : r.trees) {
    bindTree(*t->root, funcs_);
    auto it = entries_.find(t->name);
    // A definition with an empty body does not replace an existing one.
    if (it != entries_.end() && IsEmpty(*t->root) && t->name != name) continue;
    auto e = std::make_unique<Entry>();
    e->tree = std::shared_ptr<Tree>(std::move(t));
    std::string key = e->tree->name;
    entries_[key] = std::move(e);
  }
  return {};
}

std::string Set::HintFor(std::string_view unknown) const {
  NearestName nearest(unknown);
  for (const auto& [name, _] : entries_) nearest.Consider(name);
  return nearest.Hint();
}

bool Set::Has(std::string_view name) const { return entries_.find(name) != entries_.end(); }

std::vector<std::string> Set::Names() const {
  std::vector<std::string> out;
  for (const auto& [k, _] : entries_) out.push_back(k);
  return out;
}

const Tree* Set::Lookup(std::string_view name) const {
  auto it = entries_.find(name);
  // The entry owns the tree, so the pointer is valid only until a later Parse replaces that
  // template.
  return it == entries_.end() ? nullptr : it->second->tree.get();
}

value::Error Set::Execute(std::string& out, std::string_view name, const Value& data,
                          const Limits& limits) const {
  value::Result<const detail::Program*> p = detail::ProgramFor(*this, name);
  if (!p.ok()) return p.err;
  return detail::Run(*p.value, *this, out, name, data, limits);
}

value::Error Set::Execute(std::string& out, std::string_view name, const Value& data,
                          const Limits& limits, Diagnostics* diagnostics) const {
  if (!diagnostics) return Execute(out, name, data, limits);
  logging::Capture capture(logging::LevelWarn);
  value::Error err = Execute(out, name, data, limits);
  // Taken whether or not the execution failed, so the lines logged before an error reach the
  // caller beside it.
  std::vector<logging::Capture::Line> lines = capture.take();
  if (diagnostics->lines.empty()) {
    diagnostics->lines = std::move(lines);
  } else {
    for (auto& l : lines) diagnostics->lines.push_back(std::move(l));
  }
  return err;
}

bool Diagnostics::hasErrors() const {
  for (const auto& l : lines) {
    if (l.level >= logging::LevelError) return true;
  }
  return false;
}

namespace detail {

value::Result<const Program*> ProgramFor(const Set& set, std::string_view name) {
  auto it = set.entries_.find(name);
  if (it == set.entries_.end()) {
    return {nullptr, value::Error("template: no template \"" + std::string(name) +
                                  "\" associated with template set" + set.HintFor(name))};
  }
  if (set.mode_ == Mode::Text) return {set.text_.get(), {}};
  Set::Entry& e = *it->second;
  // Threads that reach the same entry together wait here until the first has stored program and
  // error. Later calls get the same outcome, a failure included, without a second analysis.
  std::call_once(e.analysed, [&] {
    set.analysed_.store(true, std::memory_order_release);
    value::Result<std::unique_ptr<Program>> r = AnalyzeHTML(set, name);
    e.program = std::move(r.value);
    e.error = std::move(r.err);
  });
  if (!e.error.ok()) return {nullptr, e.error};
  return {e.program.get(), {}};
}

}  // namespace detail

}  // namespace folio::engine
