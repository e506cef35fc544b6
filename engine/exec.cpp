// The executor: walks a parsed tree with a data value, evaluating pipelines and writing output.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>

#include "engine/builtins.h"
#include "engine/detail/args.h"
#include "engine/detail/out_block.h"
#include "engine/detail/program.h"
#include "engine/detail/stack.h"
#include "engine/detail/suggest.h"
#include "engine/escape/escapers.h"
#include "engine/func.h"
#include "engine/member.h"
#include "engine/parse.h"
#include "engine/template.h"
#include "value/format.h"

namespace folio::engine::detail {

using value::Kind;
using value::Type;

using engine::Found;
using engine::Member;
using engine::MemberLookup;
using engine::Slots;

namespace {

// if/with/range open at once across all template calls: each parse is limited on its own, so
// templates calling templates could still pile up more than the stack holds.
constexpr int kMaxNesting = 3000;

enum class Flow { Normal, Break, Continue, Fail };

// The arguments of a field read as an argument: none (constant-initialized, so no guard).
const std::vector<NodePtr> kNoArgs;

bool canBeNil(const Type* t) {
  switch (t->kind()) {
    case Kind::Interface:
    case Kind::Ptr:
    case Kind::Slice:
    case Kind::Map:
    case Kind::Func: return true;
    default: return false;
  }
}

// The state one execution shares across its template and partial calls. Once a limit is hit the
// whole execution stops with that error, also when a partial caught it first.
struct Budget {
  Limits limits;
  uint64_t steps = 0;
  // Bytes written outside the buffer of the executor running now: by finished partials, and by
  // the callers of the running one before it started.
  uint64_t written = 0;
  int depth = 0;
  int nesting = 0;
  uintptr_t stackFloor = 0;
  value::Error stop;
  // The running executor's own writes, on their way to its string.
  OutBlock block;
};

struct Executor final : Execution {
  const Program& prog;
  const Set& set_;
  std::string& out;
  Budget& budget;
  const Tree* tree = nullptr;
  std::vector<Value> vars;
  value::Error err;
  bool failed = false;
  const Node* calling = nullptr;  // the command whose function is running
  const Type* any_ = value::types::Any();
  const Type* string_ = value::types::String();
  const Type* int_ = value::types::Int();
  const bool textSet = !prog.html();  // values are written in their default form, unescaped

  // Writes to `o` through the budget's block, which holds nothing for another string.
  Executor(const Program& p, const Set& s, std::string& o, Budget& b)
      : prog(p), set_(s), out(o), budget(b), outStart(o.size()) {
    takeBlock();
  }

  size_t outStart;  // out's size when this executor began

  OutBlock& block() { return budget.block; }
  // The block writes to `out`, up to the size the output limit leaves it.
  void takeBlock() {
    const uint64_t max = budget.limits.maxOutput;
    block().into(&out, budget.written >= max ? 0 : max - budget.written + outStart);
  }
  // What this executor has written so far, in `out` and on its way there.
  size_t written() const { return out.size() - outStart + budget.block.pending(); }
  // Everything written reaches `out`.
  void finish() { block().flush(); }

  // ---- the execution as functions see it ----

  const Set& set() const override { return set_; }

  std::string CallSite() const override {
    return calling ? Where(tree->parse_name, calling->pos) : tree->parse_name;
  }

  value::Error ExecuteTemplate(std::string& o, std::string_view name, const Value& data) override {
    if (budget.stop) return budget.stop;
    value::Result<const Program*> p = ProgramFor(set_, name);
    if (!p.ok()) return p.err;
    const Tree* t = p.value->tree(name);
    if (budget.depth >= budget.limits.maxDepth) {
      return stopAtCall(
          name, value::Sprintf("exceeded maximum template depth (%d)", budget.limits.maxDepth));
    }
    if (StackExhausted(budget.stackFloor)) {
      return stopAtCall(name, "nested too deeply for the stack of this thread");
    }
    block().flush();
    uint64_t saved = budget.written;
    budget.written += out.size() - outStart;
    Executor child(*p.value, set_, o, budget);
    child.tree = t;
    if (child.runTree(*t, data)) (void)child.withinOutput(*t->root);
    child.finish();
    budget.written = saved + (o.size() - child.outStart);
    takeBlock();
    return child.failed ? child.err : value::Error();
  }

  // ---- errors ----

  // A limit hit by a call from a function (a partial): cited at the command that called it.
  value::Error stopAtCall(std::string_view name, const std::string& text) {
    budget.stop = value::Error(calling ? message(*calling, text)
                                       : value::Sprintf("template: %s: %s", name, text));
    return budget.stop;
  }

  std::string message(const Node& at, std::string_view text) const {
    std::string ctx = String(at);
    if (ctx.size() > 20) ctx = ctx.substr(0, 20) + "...";
    return value::Sprintf("template: %s: executing %q at <%s>: %s", Where(tree->parse_name, at.pos),
                          tree->name, ctx, text);
  }
  void fail(const Node& at, std::string_view text) {
    if (failed) return;
    failed = true;
    err = value::Error(message(at, text));
  }
  void failRaw(value::Error e) {
    if (failed) return;
    failed = true;
    err = std::move(e);
  }
  // A limit of the execution was hit here: this and every enclosing call fail with it.
  void stop(const Node& at, std::string_view text) {
    if (!budget.stop) budget.stop = value::Error(message(at, text));
    failRaw(budget.stop);
  }
  // After a function returns: a limit hit inside it (by a partial) stops this call too.
  bool stopped() {
    if (!budget.stop) return false;
    failRaw(budget.stop);
    return true;
  }

  // Runs a call; an allocation failure or length error inside it fails this action instead of
  // the program.
  template <class F> bool guarded(const Node& at, std::string_view name, F&& call) {
    const char* e = nullptr;
    Contained(std::forward<F>(call), e);
    if (e) callFailed(at, name, e);
    return !e;
  }
  void callFailed(const Node& at, std::string_view name, std::string_view why) {
    fail(at, value::Sprintf("error calling %s: %s", name, why));
  }

  // ---- budgets ----

  // One step: a range iteration or a call. The output is measured here too: between two steps
  // only a template's own text and a few values can be written, so it cannot run away unseen.
  bool step(const Node& at) {
    if (++budget.steps > budget.limits.maxSteps) return overSteps(at);
    return withinOutput(at);
  }
  bool withinOutput(const Node& at) {
    if (budget.written + written() <= budget.limits.maxOutput) return true;
    return overOutput(at);
  }
  // The errors of the budgets, out of the way of the checks. Both return false.
  [[gnu::cold, gnu::noinline]] bool overSteps(const Node& at) {
    stop(at, value::Sprintf("exceeded the step limit (%d)", budget.limits.maxSteps));
    return false;
  }
  [[gnu::cold, gnu::noinline]] bool overOutput(const Node& at) {
    stop(at, value::Sprintf("exceeded the output limit (%d bytes)", budget.limits.maxOutput));
    return false;
  }
  bool deeper(const Node& at) {
    if (budget.nesting >= kMaxNesting) {
      stop(at, value::Sprintf("exceeded maximum nesting depth (%d)", kMaxNesting));
      return false;
    }
    if (StackExhausted(budget.stackFloor)) {
      stop(at, "nested too deeply for the stack of this thread");
      return false;
    }
    return true;
  }

  // ---- walking ----

  // Text and output actions, most of a body, are run here rather than by a call each.
  Flow walk(const Value& dot, const ListNode& list) {
    for (const NodePtr& c : list.nodes) {
      // Texts and actions, most nodes, tested first: cheaper than the jump of the switch.
      if (c->kind == NodeKind::Text) {
        const std::string& text = As<TextNode>(*c).text;
        block().put(text.data(), text.size());
        continue;
      }
      Flow f;
      if (c->kind == NodeKind::Action) {
        // {{.}} and {{.field}} of a data map, most actions, are written here; the rest, and the
        // errors, go through walkAction.
        const auto& a = As<ActionNode>(*c);
        if (const Value* v = operandInPlace(dot, *a.pipe)) {
          writeValue(a, *v);
          if (failed) return Flow::Fail;
          continue;
        }
        f = walkAction(dot, a);
      } else {
        switch (c->kind) {
          case NodeKind::If:
          case NodeKind::With:
          case NodeKind::Range:
            if (!deeper(*c)) return Flow::Fail;
            ++budget.nesting;
            f = walkBranch(dot, As<BranchNode>(*c));
            --budget.nesting;
            break;
          case NodeKind::Template: f = walkTemplate(dot, As<TemplateNode>(*c)); break;
          case NodeKind::Break: return Flow::Break;
          case NodeKind::Continue: return Flow::Continue;
          default: fail(*c, "unknown node"); return Flow::Fail;
        }
      }
      if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
  }

  // What {{.}} or {{.field}} of a data map stands for, where it is stored: the value goes to the
  // writer as it is read, without a copy. Writers look through an empty-interface slot themselves,
  // so the pipeline's step into it is left to them. Null for other pipelines and absent entries.
  [[gnu::always_inline]] static const Value* operandInPlace(const Value& dot,
                                                            const PipeNode& pipe) {
    if (pipe.shape == PipeShape::Dot) return &dot;
    if (pipe.shape != PipeShape::Field) return nullptr;
    const CommandNode& cmd = *pipe.cmds[0];
    if (cmd.args.size() != 1) return nullptr;
    const Value* map = value::TextKeyedMap(dot);
    return map ? map->mapFind(As<FieldNode>(*cmd.args[0]).names[0]) : nullptr;
  }

  // Out of line: walk recurses once per nested block, and its frame is kept small.
  [[gnu::noinline]] Flow walkAction(const Value& dot, const ActionNode& a) {
    const PipeNode& pipe = *a.pipe;
    switch (pipe.shape) {
      case PipeShape::Dot: writeValue(a, dot); break;
      case PipeShape::Field: {
        Value v = evalOneField(dot, pipe);
        if (failed) return Flow::Fail;
        writeValue(a, v);
        break;
      }
      default: {
        Value v = evalPipeline(dot, pipe);
        if (failed) return Flow::Fail;
        if (pipe.decl.empty()) writeValue(a, v);
      }
    }
    return failed ? Flow::Fail : Flow::Normal;
  }

  Flow walkBranch(const Value& dot, const BranchNode& b) {
    if (b.kind == NodeKind::Range) return walkRange(dot, As<RangeNode>(b));
    if (b.pipe->shape == PipeShape::Ordering && b.kind == NodeKind::If) {
      if (int truth = orderSigned(dot, *b.pipe->cmds[0]); truth >= 0) {
        if (failed) return Flow::Fail;
        if (truth) return walk(dot, *b.list);
        return b.else_list ? walk(dot, *b.else_list) : Flow::Normal;
      }
    }
    Value v = evalPipeline(dot, *b.pipe);
    if (failed) return Flow::Fail;
    if (v.truth()) return walk(b.kind == NodeKind::With ? v : dot, *b.list);
    if (b.else_list) return walk(dot, *b.else_list);
    return Flow::Normal;
  }

  // Bytes the output may still grow by.
  size_t room() const {
    const uint64_t used = budget.written + written();
    const uint64_t max = budget.limits.maxOutput;
    return used >= max ? 0 : static_cast<size_t>(std::min<uint64_t>(max - used, SIZE_MAX));
  }

  [[gnu::always_inline]] void writeValue(const ActionNode& a, const Value& raw) {
    // A plain text or integer in HTML text or an attribute value (escaped), or in a text template
    // (as it is), the usual output, is written here into the block. One slot of the empty
    // interface is looked through, as the plan or the default form would.
    if (a.plan ? a.plan->escapesText : textSet) {
      const Value* in = inEmptySlot(raw) ? &raw.held() : &raw;
      // The room asked for holds the text whatever it holds, within the output limit.
      if (in->type() == string_) {
        const std::string_view s = in->asString();
        if (!a.plan) {
          if (char* d = block().reserve(s.size())) {
            std::memcpy(d, s.data(), s.size());
            block().advance(d + s.size());
            return;
          }
        } else if (char* d = block().reserve(escape::HtmlEscapeRoom(s.size()))) {
          block().advance(escape::htmlEscapeTo(s, d));
          return;
        }
      } else if (in->type() == int_) {
        if (char* d = block().reserve(20)) {
          block().advance(std::to_chars(d, d + 20, in->asInt()).ptr);
          return;
        }
      }
    }
    writeGeneral(a, raw);
  }

  [[gnu::noinline]] void writeGeneral(const ActionNode& a, const Value& raw) {
    block().drain();
    const size_t start = out.size();
    const char* e = nullptr;
    bool within = Contained([&] { return writeWithin(a, raw); }, e);
    if (e) {
      out.resize(start);
      fail(a, e);
    } else if (!within) {
      out.resize(start);
      stop(a, value::Sprintf("exceeded the output limit (%d bytes)", budget.limits.maxOutput));
    }
    block().sync();
  }

  // False when the value's text would pass the output limit.
  bool writeWithin(const ActionNode& a, const Value& raw) {
    if (const OutputPlan* plan = prog.plan(a)) {
      Written w = plan->write(out, raw, room());
      if (w.err) fail(a, w.err.message());
      return !w.overLimit;
    }
    if (prog.html()) {
      fail(a, "output action has no escaping plan");
      return true;
    }
    Value v = raw.dynamic();
    if (v.kind() == Kind::Ptr) v = value::IndirectAll(v).first;
    if (!v.valid()) {
      out += "<no value>";
      return true;
    }
    if (v.kind() == Kind::Func && !v.type()->isStringer() && !v.type()->isError()) {
      fail(a, "can't print " + String(*a.pipe) + " of type " + v.type()->name());
      return true;
    }
    // A record reached through a reference prints with its reference's methods.
    if (v.addressable() && !v.type()->isStringer() && !v.type()->isError() &&
        (v.type()->refIsStringer() || v.type()->refIsError())) {
      v = v.addr();
    }
    const size_t r = room();
    return value::AppendDefaultWithin(out, v,
                                      r > SIZE_MAX - out.size() ? SIZE_MAX : out.size() + r);
  }

  // The list a range over a field of a data map stands for, read where it is stored; null when the
  // range goes the general way.
  static const Value* storedList(const Value& dot, const PipeNode& pipe) {
    if (pipe.shape != PipeShape::Field || pipe.cmds[0]->args.size() != 1) return nullptr;
    const Value* map = value::TextKeyedMap(dot);
    if (!map) return nullptr;
    const Value* e = map->mapFind(As<FieldNode>(*pipe.cmds[0]->args[0]).names[0]);
    if (!e) return nullptr;
    const Value* in = value::IndirectInPlace(*e);
    return in && in->kind() == Kind::Slice ? in : nullptr;
  }

  Flow walkRange(const Value& dot, const RangeNode& r) {
    Value general;
    const Value* stored = storedList(dot, *r.pipe);
    if (!stored) {
      general = value::IndirectAll(evalPipeline(dot, *r.pipe)).first;
      if (failed) return Flow::Fail;
    }
    const Value& val = stored ? *stored : general;
    const auto& decl = r.pipe->decl;
    auto one = [&](const Value& index, const Value& elem) -> Flow {
      if (!step(r)) return Flow::Fail;
      if (decl.size() == 1) {
        vars[decl[0]->slot] = elem;
      } else if (decl.size() == 2) {
        vars[decl[0]->slot] = index;
        vars[decl[1]->slot] = elem;
      }
      Flow f = walk(elem, *r.list);
      if (f == Flow::Continue) return Flow::Normal;
      return f;
    };
    bool ran = false;
    switch (val.kind()) {
      case Kind::Array:
      case Kind::Slice: {
        // The index is made only for a range that declares it.
        static const Value noIndex;
        const bool wantIndex = decl.size() == 2;
        const size_t n = val.len();
        // Elements of a long list are fetched a few ahead: they are spread over memory. Those of
        // a short one (tags) are near each other.
        constexpr size_t kAhead = 3;
        const bool fetch = n > 8;
        // A list of the empty interface (data files) is read in place: each element is what its
        // slot holds, as dot would take it anyway. Empty slots go the general way.
        const std::span<const Value> held = val.heldElems();
        if (!held.empty() && decl.empty()) {
          // The usual range: nothing declared, each element walked as its slot holds it.
          for (size_t i = 0; i < n; ++i) {
            ran = true;
            if (fetch && i + kAhead < n) val.prefetchElem(i + kAhead);
            Flow f;
            if (held[i].valid()) {
              if (!step(r)) return Flow::Fail;
              f = walk(held[i], *r.list);
            } else {
              f = one(noIndex, val.index(i));
            }
            if (f == Flow::Break) break;
            if (f == Flow::Fail) return f;
          }
          break;
        }
        for (size_t i = 0; i < n; ++i) {
          ran = true;
          if (fetch && i + kAhead < n) val.prefetchElem(i + kAhead);
          Flow f;
          if (!held.empty() && held[i].valid()) {
            f = wantIndex
                    ? one(Value::MakeInt(value::types::Int(), static_cast<int64_t>(i)), held[i])
                    : one(noIndex, held[i]);
          } else {
            f = wantIndex ? one(Value::MakeInt(value::types::Int(), static_cast<int64_t>(i)),
                                val.index(i))
                          : one(noIndex, val.index(i));
          }
          if (f == Flow::Break) break;
          if (f == Flow::Fail) return f;
        }
        break;
      }
      case Kind::Map: {
        std::vector<size_t> order = value::SortedKeyOrder(val);
        for (size_t i : order) {
          ran = true;
          Flow f = one(val.mapKeyAt(i), val.mapElemAt(i));
          if (f == Flow::Break) break;
          if (f == Flow::Fail) return f;
        }
        break;
      }
      case Kind::Int:
      case Kind::Int8:
      case Kind::Int16:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Uint:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64: {
        if (decl.size() > 1) {
          fail(r, value::Sprintf("can't use %s to iterate over more than one variable",
                                 value::MessageForm(val)));
          return Flow::Fail;
        }
        bool isSigned = value::IsSigned(val.kind());
        if (isSigned && val.asInt() < 0) break;
        uint64_t n = isSigned ? static_cast<uint64_t>(val.asInt()) : val.asUint();
        for (uint64_t i = 0; i < n; ++i) {
          ran = true;
          Value e = isSigned ? Value::MakeInt(val.type(), static_cast<int64_t>(i))
                             : Value::MakeUint(val.type(), i);
          Flow f = one(e, e);
          if (f == Flow::Break) break;
          if (f == Flow::Fail) return f;
        }
        break;
      }
      case Kind::Invalid: break;
      default:
        fail(r, value::Sprintf("range can't iterate over %s", value::MessageForm(val)));
        return Flow::Fail;
    }
    if (!ran && r.else_list) return walk(dot, *r.else_list);
    return Flow::Normal;
  }

  Flow walkTemplate(const Value& dot, const TemplateNode& t) {
    const Tree* target = prog.tree(t.name);
    if (!target) {
      fail(t, value::Sprintf("template: no template %q associated with template %q", t.name,
                             tree->name) +
                  set_.HintFor(t.name));
      return Flow::Fail;
    }
    if (budget.depth >= budget.limits.maxDepth) {
      stop(t, value::Sprintf("exceeded maximum template depth (%d)", budget.limits.maxDepth));
      return Flow::Fail;
    }
    if (!deeper(t) || !step(t)) return Flow::Fail;
    Value data;
    if (t.pipe) {
      data = evalPipeline(dot, *t.pipe);
      if (failed) return Flow::Fail;
    }
    return runTree(*target, data) ? Flow::Normal : Flow::Fail;
  }

  bool runTree(const Tree& t, const Value& data) {
    const Tree* savedTree = tree;
    std::vector<Value> savedVars = std::move(vars);
    tree = &t;
    vars.assign(std::max<uint32_t>(t.num_slots, 1), Value());
    vars[0] = data;
    ++budget.depth;
    Flow f = walk(data, *t.root);
    --budget.depth;
    tree = savedTree;
    vars = std::move(savedVars);
    return f != Flow::Fail;
  }

  // ---- pipelines and commands ----

  // The field of a pipeline of shape Field.
  [[gnu::always_inline]] Value evalOneField(const Value& dot, const PipeNode& pipe) {
    const CommandNode& cmd = *pipe.cmds[0];
    const Node& field = *cmd.args[0];
    return evalField(dot, As<FieldNode>(field).names[0], field, cmd.args, nullptr, dot);
  }

  // A value in an empty-interface slot stands for the thing inside.
  static bool inEmptySlot(const Value& v) {
    return v.kind() == Kind::Interface && !v.type()->hasMethods();
  }

  Value evalPipeline(const Value& dot, const PipeNode& pipe) {
    switch (pipe.shape) {
      case PipeShape::Dot: return inEmptySlot(dot) ? dot.dynamic() : dot;
      case PipeShape::Field: {
        Value v = evalOneField(dot, pipe);
        if (failed) return {};
        if (inEmptySlot(v)) return std::move(v).dynamic();
        return v;
      }
      case PipeShape::One:
      case PipeShape::Ordering: {
        Value v = evalCommand(dot, *pipe.cmds[0], nullptr);
        if (failed) return {};
        if (inEmptySlot(v)) return std::move(v).dynamic();
        return v;
      }
      case PipeShape::General: break;
    }
    Value v;
    bool haveFinal = false;
    for (const auto& cmd : pipe.cmds) {
      v = evalCommand(dot, *cmd, haveFinal ? &v : nullptr);
      if (failed) return {};
      if (inEmptySlot(v)) v = v.dynamic();
      haveFinal = true;
    }
    for (const auto& var : pipe.decl) {
      vars[var->slot] = v;
    }
    return v;
  }

  Value evalCommand(const Value& dot, const CommandNode& cmd, const Value* final) {
    const Node& first = *cmd.args[0];
    switch (first.kind) {
      case NodeKind::Field:
        return evalFieldChain(dot, dot, first, As<FieldNode>(first).names, cmd.args, final);
      case NodeKind::Chain: return evalChain(dot, As<ChainNode>(first), cmd.args, final);
      case NodeKind::Identifier:
        return evalFunction(dot, As<IdentifierNode>(first), cmd, cmd.args, final);
      case NodeKind::Pipe:
        if (!notAFunction(first, cmd.args, final)) return {};
        return evalPipeline(dot, As<PipeNode>(first));
      case NodeKind::Variable: return evalVariable(dot, As<VariableNode>(first), cmd.args, final);
      default: break;
    }
    if (!notAFunction(first, cmd.args, final)) return {};
    switch (first.kind) {
      case NodeKind::Bool: return Value::MakeBool(As<BoolNode>(first).value);
      case NodeKind::Dot: return dot;
      case NodeKind::Nil: fail(first, "nil is not a command"); return {};
      case NodeKind::Number: return idealConstant(As<NumberNode>(first));
      case NodeKind::String: return Value::MakeString(As<StringNode>(first).text);
      default: fail(first, "can't evaluate command " + String(first)); return {};
    }
  }

  bool notAFunction(const Node& n, const std::vector<NodePtr>& args, const Value* final) {
    if (args.size() > 1 || final) {
      fail(n, "can't give argument to non-function " + String(*args[0]));
      return false;
    }
    return true;
  }

  // Made when parsed; a node built otherwise (without its value) is made here.
  static Value idealConstant(const NumberNode& n) {
    return n.ideal.valid() ? n.ideal : IdealConstant(n);
  }

  Value evalChain(const Value& dot, const ChainNode& chain, const std::vector<NodePtr>& args,
                  const Value* final) {
    if (args.size() > 1) {
      fail(chain, "can't give argument to non-function " + String(*chain.node));
      return {};
    }
    Value pipe = evalArg(dot, nullptr, *chain.node);
    if (failed) return {};
    return evalFieldChain(dot, pipe, chain, chain.fields, args, final);
  }

  Value evalVariable(const Value& dot, const VariableNode& var, const std::vector<NodePtr>& args,
                     const Value* final) {
    const Value& v = vars[var.slot];
    if (var.fields.empty()) {
      if (!notAFunction(var, args, final)) return {};
      return v;
    }
    return evalFieldChain(dot, v, var, var.fields, args, final);
  }

  Value evalFieldChain(const Value& dot, const Value& start, const Node& node,
                       const FieldNames& names, const std::vector<NodePtr>& args,
                       const Value* final) {
    const std::vector<NodePtr>& noArgs = kNoArgs;
    size_t n = names.size();
    if (n == 1) return evalField(dot, names[0], node, args, final, start);  // no copy of start
    Value receiver = evalField(dot, names[0], node, noArgs, nullptr, start);
    for (size_t i = 1; i + 1 < n; ++i) {
      if (failed) return {};
      receiver = evalField(dot, names[i], node, noArgs, nullptr, receiver);
    }
    if (failed) return {};
    return evalField(dot, names[n - 1], node, args, final, receiver);
  }

  // A field of an absent value is absent, except in a strict set.
  Value fieldOfAbsent(const Node& node, std::string_view name) {
    if (set_.strict())
      fail(node, value::Sprintf("can't evaluate field %s of an absent value", name));
    return {};
  }

  // The common case, a text-keyed map whose type has no methods (data loaded from files), is read
  // in place: no copy of the receiver, no method lookup, and none of the general path's frame.
  [[gnu::always_inline]] Value evalField(const Value& dot, const value::StringKey& key,
                                         const Node& node, const std::vector<NodePtr>& args,
                                         const Value* final, const Value& recv) {
    if (const Value* map = value::TextKeyedMap(recv)) return mapField(*map, key, node, args, final);
    return evalFieldGeneral(dot, key, node, args, final, recv);
  }

  [[gnu::noinline]] Value evalFieldGeneral(const Value& dot, const value::StringKey& key,
                                           const Node& node, const std::vector<NodePtr>& args,
                                           const Value* final, const Value& recv) {
    std::string_view name = key.text();
    const Type* typ = recv.type();
    MemberLookup lookup(key, {.slots = Slots::All, .anyTextKeys = true});
    Member m = lookup(recv);
    const bool hasArgs = args.size() > 1 || final;
    switch (m.found) {
      case Found::Invalid:
      case Found::EmptySlot: return fieldOfAbsent(node, name);
      case Found::Method:
        // An empty slot with methods has nothing to call them on.
        if (m.reached->kind() == Kind::Interface) break;
        return evalMethod(dot, m.method, node, name, args, final);
      case Found::Entry:
        if (hasArgs) [[unlikely]] {
          fail(node, value::Sprintf("%s is not a method but has arguments", name));
          return {};
        }
        if (!m.value.valid() && set_.strict()) [[unlikely]]
          noEntry(node, *m.reached, name);
        return std::move(m.value);
      case Found::Unexported:
        fail(node,
             value::Sprintf("%s is an unexported field of struct type %s", name, typ->name()));
        return {};
      case Found::Field:
      case Found::NilEmbedded:
        if (hasArgs) {
          fail(node, value::Sprintf("%s has arguments but cannot be invoked as function", name));
          return {};
        }
        if (m.found == Found::Field) return std::move(m.value);
        break;
      case Found::Nil: {
        // A nil reference to a record without the field is refused as the record would be.
        const Type* et = m.reached->kind() == Kind::Ptr ? m.reached->type()->elem() : nullptr;
        if (et && et->kind() == Kind::Struct && !et->fieldByName(name)) {
          return cantEvaluate(node, *m.reached, name, typ);
        }
        break;
      }
      case Found::NoField:
      case Found::KeyType:
      case Found::Other: return cantEvaluate(node, *m.reached, name, typ);
    }
    fail(node, value::Sprintf("nil pointer evaluating %s.%s", typ->name(), name));
    return {};
  }

  [[gnu::cold]] Value cantEvaluate(const Node& node, const Value& receiver, std::string_view name,
                                   const Type* typ) {
    fail(node, value::Sprintf("can't evaluate field %s in type %s", name, typ->name()) +
                   memberHint(receiver, name));
    return {};
  }

  // The nearest exported field or method name of the receiver, as a "did you mean" hint.
  [[gnu::noinline, gnu::cold]] static std::string memberHint(const Value& receiver,
                                                             std::string_view name) {
    NearestName nearest(name);
    const Type* t = receiver.type();
    const Type* rec = t->kind() == Kind::Ptr ? t->elem() : t;
    if (rec->kind() == Kind::Struct) {
      for (const value::FieldInfo& f : rec->fields()) {
        if (f.exported) nearest.Consider(f.name);
      }
    }
    // Methods of the reference include the record's own.
    const Type* withMethods = t->kind() == Kind::Struct ? value::PtrTo(t) : t;
    for (size_t i = 0; i < withMethods->numMethods(); ++i) {
      const value::MethodInfo& m = withMethods->method(i);
      if (m.exported) nearest.Consider(m.name);
    }
    return nearest.Hint();
  }

  // An entry of a map with text keys, read as a field.
  [[gnu::always_inline]] Value mapField(const Value& map, const value::StringKey& key,
                                        const Node& node, const std::vector<NodePtr>& args,
                                        const Value* final) {
    if (args.size() > 1 || final) [[unlikely]] {
      fail(node, value::Sprintf("%s is not a method but has arguments", key.text()));
      return {};
    }
    Value v = map.mapIndex(key);
    if (!v.valid() && set_.strict()) [[unlikely]]
      noEntry(node, map, key.text());
    return v;
  }
  [[gnu::noinline, gnu::cold]] void noEntry(const Node& node, const Value& map,
                                            std::string_view name) {
    // A hint costs one pass over the keys; past this many, the error goes without one.
    constexpr size_t kMaxKeysForHint = 10000;
    std::string hint;
    if (map.len() <= kMaxKeysForHint) {
      NearestName nearest(name);
      for (const Value& k : map.mapKeys()) {
        if (k.kind() == Kind::String) nearest.Consider(k.asString());
      }
      hint = nearest.Hint();
    }
    fail(node, value::Sprintf("map has no entry for key %q", name) + hint);
  }

  // Evaluates the arguments of a call (args[0] names the callee) for the given parameter types
  // into `argv`, with `final` as the last one.
  bool evalCallArgs(const Value& dot, const Node& node, std::span<const Type* const> params,
                    bool variadic, const std::vector<NodePtr>& args, const Value* final,
                    ArgBuf& argv) {
    size_t given = args.empty() ? 0 : args.size() - 1;
    size_t i = 0;
    for (; i < given; ++i) {
      argv[i] = evalArg(dot, ParamTypeAt(params, variadic, i), *args[i + 1]);
      if (failed) return false;
    }
    if (final) {
      value::Result<Value> c = ConvertArg(*final, ParamTypeAt(params, variadic, i));
      if (!c.ok()) {
        fail(node, c.err.message());
        return false;
      }
      argv[i] = std::move(c.value);
    }
    return true;
  }

  bool checkArity(const Node& node, std::string_view name, size_t nparams, bool variadic,
                  size_t numIn) {
    value::Error e = CheckArity(name, nparams, variadic, numIn);
    if (e) fail(node, e.message());
    return !e;
  }

  Value evalMethod(const Value& dot, const value::BoundMethod& m, const Node& node,
                   std::string_view name, const std::vector<NodePtr>& args, const Value* final) {
    const Type* sig = m.info->signature;
    auto results = sig->results();
    bool errorResult = results.size() == 2 && results[1] == value::types::Error();
    if (results.empty() || results.size() > 2 || (results.size() == 2 && !errorResult)) {
      fail(node,
           value::Sprintf("can't call method/function %q with %d results", name, results.size()));
      return {};
    }
    // A method reached as an argument (print .Method) comes without even its own name in args.
    size_t numIn = (args.empty() ? 0 : args.size() - 1) + (final ? 1 : 0);
    if (!checkArity(node, name, sig->params().size(), sig->variadic(), numIn)) return {};
    ArgBuf argv(numIn);
    if (!evalCallArgs(dot, node, sig->params(), sig->variadic(), args, final, argv)) return {};
    if (!step(node)) return {};
    value::Result<Value> r = CallMethod(m, argv.span());
    if (!r.ok()) {
      callFailed(node, name, r.err.message());
      return {};
    }
    return std::move(r.value);
  }

  Value evalFunction(const Value& dot, const IdentifierNode& id, const Node& cmd,
                     const std::vector<NodePtr>& args, const Value* final) {
    if (id.func) return evalCall(dot, *id.func, cmd, args, final);
    return evalBuiltin(dot, id, cmd, args, final);
  }

  // A signed integer written out as an argument: an entry of a data map or a constant.
  [[gnu::always_inline]] bool signedArg(const Value& dot, const Node& n, int64_t& out) const {
    const Value* v = nullptr;
    if (n.kind == NodeKind::Number) {
      v = &As<NumberNode>(n).ideal;
    } else if (n.kind == NodeKind::Field && As<FieldNode>(n).names.size() == 1) {
      const Value* map = value::TextKeyedMap(dot);
      v = map ? map->mapFind(As<FieldNode>(n).names[0]) : nullptr;
      if (v && v->kind() == Kind::Interface) v = &v->held();
    }
    if (!v || !v->valid() || !value::IsSigned(v->kind())) return false;
    out = v->asInt();
    return true;
  }

  // A condition of shape Ordering (if gt .weight 50) decided as its function would decide it: 1 or
  // 0; -1 when an argument is not a signed integer, for the general way.
  [[gnu::noinline]] int orderSigned(const Value& dot, const CommandNode& cmd) {
    int64_t a, b;
    if (!signedArg(dot, *cmd.args[1], a) || !signedArg(dot, *cmd.args[2], b)) return -1;
    // The call's step, counted as step() counts it.
    if (++budget.steps > budget.limits.maxSteps) return overSteps(cmd);
    if (budget.written + written() > budget.limits.maxOutput) return overOutput(cmd);
    return As<IdentifierNode>(*cmd.args[0]).func->signedOrder(a, b) ? 1 : 0;
  }

  Value evalCall(const Value& dot, const Function& f, const Node& node,
                 const std::vector<NodePtr>& args, const Value* final) {
    // Two arguments written out for two parameters, the usual call (gt .weight 50): the count
    // is right by construction, and the arguments need no buffer.
    if (args.size() == 3 && !final && f.params.size() == 2 && !f.variadic) {
      Value argv[2] = {evalArg(dot, f.params[0], *args[1]), Value()};
      if (failed) return {};
      argv[1] = evalArg(dot, f.params[1], *args[2]);
      if (failed) return {};
      return callConverted(f, node, argv);
    }
    size_t numIn = args.size() - 1 + (final ? 1 : 0);
    if (!checkArity(node, f.name, f.params.size(), f.variadic, numIn)) return {};
    ArgBuf argv(numIn);
    if (!evalCallArgs(dot, node, f.params, f.variadic, args, final, argv)) return {};
    return callConverted(f, node, argv.span());
  }

  Value callConverted(const Function& f, const Node& node, std::span<const Value> argv) {
    if (!step(node)) return {};
    const Node* outer = calling;
    calling = &node;
    value::Result<Value> r = CallConverted(f, argv, this);
    calling = outer;
    if (f.usesExecution && stopped()) return {};
    if (!r.ok()) {
      callFailed(node, f.name, r.err.message());
      return {};
    }
    return std::move(r.value);
  }

  // ---- built-ins ----

  Value evalBuiltin(const Value& dot, const IdentifierNode& id, const Node& node,
                    const std::vector<NodePtr>& args, const Value* final) {
    size_t numIn = args.size() - 1 + (final ? 1 : 0);
    if (id.builtin == Builtin::And || id.builtin == Builtin::Or) {
      if (numIn < 1) {
        fail(node, ArityError(id.name, 1, true, 0).message());
        return {};
      }
      bool isAnd = id.builtin == Builtin::And;
      Value v;
      for (size_t i = 1; i <= numIn; ++i) {
        v = i < args.size() ? evalArg(dot, nullptr, *args[i]) : final->dynamic();
        if (failed) return {};
        v = v.dynamic();
        if (v.truth() != isAnd) return v;
      }
      return v;
    }
    ArgBuf argv(numIn);
    for (size_t i = 1; i < args.size(); ++i) {
      argv[i - 1] = evalArg(dot, nullptr, *args[i]).dynamic();
      if (failed) return {};
    }
    if (final) argv[numIn - 1] = final->dynamic();
    if (!step(node)) return {};
    value::Result<Value> r;
    if (id.builtin == Builtin::Print || id.builtin == Builtin::Println) {
      // Shared data can stand for more text than memory holds; none longer than the whole output
      // budget could be written anyway.
      std::string text;
      bool fits = true;
      if (!guarded(node, id.name, [&] {
            fits = value::AppendSprintWithin(
                text, argv.span(), id.builtin == Builtin::Println,
                static_cast<size_t>(std::min<uint64_t>(budget.limits.maxOutput, SIZE_MAX)));
          })) {
        return {};
      }
      if (!fits) {
        stop(node, value::Sprintf("error calling %s: exceeded the output limit (%d bytes)", id.name,
                                  budget.limits.maxOutput));
        return {};
      }
      return Value::MakeString(std::move(text));
    }
    if (!guarded(node, id.name, [&] { r = CallBuiltin(id.builtin, argv.span()); })) return {};
    if (!r.ok()) {
      fail(node, r.err.message());
      return {};
    }
    return r.value;
  }

  // ---- arguments ----

  // A field of dot and an untyped constant, the usual arguments, without the general frame.
  [[gnu::always_inline]] Value evalArg(const Value& dot, const Type* typ, const Node& n) {
    if (n.kind == NodeKind::Field && As<FieldNode>(n).names.size() == 1) {
      return validate(n, evalField(dot, As<FieldNode>(n).names[0], n, kNoArgs, nullptr, dot), typ);
    }
    if (n.kind == NodeKind::Number && !failed && (!typ || typ->kind() == Kind::Interface)) {
      return idealConstant(As<NumberNode>(n));
    }
    return evalArgGeneral(dot, typ, n);
  }

  [[gnu::noinline]] Value evalArgGeneral(const Value& dot, const Type* typ, const Node& n) {
    switch (n.kind) {
      case NodeKind::Dot: return validate(n, dot, typ);
      case NodeKind::Nil:
        if (!typ || typ->kind() == Kind::Interface) return {};
        if (canBeNil(typ)) return Value::NilOf(typ);
        fail(n, "cannot assign nil to " + typ->name());
        return {};
      case NodeKind::Field:
        return validate(n, evalFieldChain(dot, dot, n, As<FieldNode>(n).names, kNoArgs, nullptr),
                        typ);
      case NodeKind::Variable:
        return validate(n, evalVariable(dot, As<VariableNode>(n), {}, nullptr), typ);
      case NodeKind::Pipe: return validate(n, evalPipeline(dot, As<PipeNode>(n)), typ);
      case NodeKind::Identifier:
        // A bare function name as an argument is a call without arguments.
        return validate(n, evalFunctionNoArgs(dot, As<IdentifierNode>(n)), typ);
      case NodeKind::Chain: return validate(n, evalChain(dot, As<ChainNode>(n), {}, nullptr), typ);
      default: break;
    }
    if (failed) return {};
    if (!typ || typ->kind() == Kind::Interface) return constant(n);
    switch (typ->kind()) {
      case Kind::Bool:
        if (n.kind == NodeKind::Bool) return Value::MakeBool(As<BoolNode>(n).value);
        fail(n, "expected bool; found " + String(n));
        return {};
      case Kind::String:
        if (n.kind == NodeKind::String) return Value::MakeString(typ, As<StringNode>(n).text);
        fail(n, "expected string; found " + String(n));
        return {};
      case Kind::Int:
      case Kind::Int8:
      case Kind::Int16:
      case Kind::Int32:
      case Kind::Int64:
        if (n.kind == NodeKind::Number && As<NumberNode>(n).has_int) {
          Value v = Value::MakeInt(typ, As<NumberNode>(n).int_value);
          if (v.asInt() == As<NumberNode>(n).int_value) return v;
        }
        fail(n, "expected integer; found " + String(n));
        return {};
      case Kind::Uint:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
        if (n.kind == NodeKind::Number && As<NumberNode>(n).has_uint) {
          Value v = Value::MakeUint(typ, As<NumberNode>(n).uint_value);
          if (v.asUint() == As<NumberNode>(n).uint_value) return v;
        }
        fail(n, "expected unsigned integer; found " + String(n));
        return {};
      case Kind::Float32:
      case Kind::Float64:
        if (n.kind == NodeKind::Number && As<NumberNode>(n).has_float) {
          return Value::MakeFloat(typ, As<NumberNode>(n).float_value);
        }
        fail(n, "expected float; found " + String(n));
        return {};
      default: fail(n, "can't handle " + String(n) + " for arg of type " + typ->name()); return {};
    }
  }

  Value evalFunctionNoArgs(const Value& dot, const IdentifierNode& id) {
    // Calls count args[0] as the callee's name; it is not read.
    static const std::vector<NodePtr> onlyName(1);
    return evalFunction(dot, id, id, onlyName, nullptr);
  }

  Value constant(const Node& n) {
    switch (n.kind) {
      case NodeKind::Bool: return Value::MakeBool(As<BoolNode>(n).value);
      case NodeKind::Number: return idealConstant(As<NumberNode>(n));
      case NodeKind::String: return Value::MakeString(As<StringNode>(n).text);
      default: fail(n, "can't handle " + String(n) + " as an argument"); return {};
    }
  }

  // Takes the value by value: arguments arrive as temporaries and pass through unconverted.
  // Inlined where arguments are evaluated; conversions to other types are out of line.
  [[gnu::always_inline]] Value validate(const Node& n, Value v, const Type* typ) {
    if (failed) return {};
    if (!typ) return v;
    // The empty interface takes any value as what it stands for: what ConvertArg would give.
    if (typ == any_) return std::move(v).dynamic();
    return convertArg(n, v, typ);
  }
  Value convertArg(const Node& n, const Value& v, const Type* typ) {
    value::Result<Value> c = ConvertArg(v, typ);
    if (!c.ok()) {
      fail(n, c.err.message());
      return {};
    }
    return std::move(c.value);
  }
};

}  // namespace

value::Error Run(const Program& program, const Set& set, std::string& out, std::string_view name,
                 const Value& data, const Limits& limits) {
  const Tree* t = program.tree(name);
  if (!t) {
    return value::Error(
        value::Sprintf("template: no template %q associated with template %q", name, name));
  }
  Budget budget;
  budget.limits = limits;
  budget.stackFloor = StackFloor();
  Executor ex(program, set, out, budget);
  ex.tree = t;
  if (ex.runTree(*t, data)) (void)ex.withinOutput(*t->root);
  ex.finish();
  return ex.failed ? ex.err : value::Error();
}

}  // namespace folio::engine::detail
