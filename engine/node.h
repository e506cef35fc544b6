// The parse tree of a template: plain structs, each with a `kind` and the position of its first
// token. A tree is built once by the parser and then walked read-only by the executor, so a visit
// is a switch on `kind` and a static_cast (see As<T>).
//
// Names held as std::string_view (field names, identifiers, the written text of numbers and
// strings) point into Tree::source, or to static storage for nodes added after parsing; they stay
// valid as long as some tree sharing that source lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace folio::engine {

namespace detail {
struct OutputPlan;
}

// Where a node or token starts. `line` counts from 1; `col` is the byte offset from the start of
// that line, counted from 0.
struct Pos {
  uint32_t offset = 0;
  uint32_t line = 1;
  uint32_t col = 0;
};

// "NAME:LINE:COLUMN", as error messages cite a place: the column counts bytes from 1, as editors
// and compilers count it.
std::string Where(std::string_view name, Pos p);

enum class NodeKind : uint8_t {
  List,
  Text,
  Action,
  If,
  Range,
  With,
  Template,
  Break,
  Continue,
  Pipe,
  Command,
  Field,
  Variable,
  Chain,
  Dot,
  Nil,
  Bool,
  Number,
  String,
  Identifier,
};

struct Node {
  NodeKind kind;
  Pos pos;

  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

 protected:
  Node(NodeKind k, Pos p) : kind(k), pos(p) {}
};

using NodePtr = std::unique_ptr<Node>;

template <class T> const T& As(const Node& n) { return static_cast<const T&>(n); }
template <class T> T& As(Node& n) { return static_cast<T&>(n); }

struct ListNode final : Node {
  explicit ListNode(Pos p) : Node(NodeKind::List, p) {}
  std::vector<NodePtr> nodes;
};

// Text copied to the output as it is (trim markers already applied; comments removed).
struct TextNode final : Node {
  TextNode(Pos p, std::string t) : Node(NodeKind::Text, p), text(std::move(t)) {}
  std::string text;
};

struct CommandNode;
struct VariableNode;

// `$x := cmd | cmd ...`. `decl` holds the declared (or, with is_assign, assigned) variables: at
// most one, or two for range.
// How the executor runs a pipeline, decided once when a set takes the tree in (General until then,
// which runs any pipeline).
enum class PipeShape : uint8_t {
  General,
  Dot,    // `.` alone
  Field,  // `.Name` alone: one command, one argument, a field of one name
  One,    // any other single command, declaring nothing
  // One: an ordering function (gt .weight 50) of one-name fields and signed integer constants,
  // which the executor decides itself when the fields hold signed integers.
  Ordering,
};

struct PipeNode final : Node {
  explicit PipeNode(Pos p) : Node(NodeKind::Pipe, p) {}
  bool is_assign = false;
  PipeShape shape = PipeShape::General;
  std::vector<std::unique_ptr<VariableNode>> decl;
  std::vector<std::unique_ptr<CommandNode>> cmds;
};

// An output action: {{pipeline}}.
struct ActionNode final : Node {
  ActionNode(Pos p, std::unique_ptr<PipeNode> pl)
      : Node(NodeKind::Action, p), pipe(std::move(pl)) {}
  std::unique_ptr<PipeNode> pipe;
  // In the analysed copy of an HTML template: how this action escapes its value (owned by the
  // analysed program). Null in parsed trees.
  const detail::OutputPlan* plan = nullptr;
};

// if / range / with. `else_list` is null without {{else}}; `else if` and `else with` arrive as an
// else_list holding the one nested IfNode or WithNode. A range's variables are pipe->decl.
struct BranchNode : Node {
  std::unique_ptr<PipeNode> pipe;
  std::unique_ptr<ListNode> list;
  std::unique_ptr<ListNode> else_list;

 protected:
  BranchNode(NodeKind k, Pos p) : Node(k, p) {}
};
struct IfNode final : BranchNode {
  explicit IfNode(Pos p) : BranchNode(NodeKind::If, p) {}
};
struct RangeNode final : BranchNode {
  explicit RangeNode(Pos p) : BranchNode(NodeKind::Range, p) {}
};
struct WithNode final : BranchNode {
  explicit WithNode(Pos p) : BranchNode(NodeKind::With, p) {}
};

// {{template "name"}} or {{template "name" pipeline}}; a {{block}} leaves one of these in place.
struct TemplateNode final : Node {
  TemplateNode(Pos p, std::string n) : Node(NodeKind::Template, p), name(std::move(n)) {}
  std::string name;
  std::unique_ptr<PipeNode> pipe;  // null: executed with absent data
};

struct BreakNode final : Node {
  explicit BreakNode(Pos p) : Node(NodeKind::Break, p) {}
};
struct ContinueNode final : Node {
  explicit ContinueNode(Pos p) : Node(NodeKind::Continue, p) {}
};

// One command of a pipeline: an argument or a function name, followed by arguments. An argument
// is any of the nodes below, or a PipeNode for a parenthesized pipeline.
struct CommandNode final : Node {
  explicit CommandNode(Pos p) : Node(NodeKind::Command, p) {}
  std::vector<NodePtr> args;
};

// Field names keep their hash as a map key, computed when the tree is built: the same name is
// looked up on every element a range visits.
using FieldNames = std::vector<value::StringKey>;

// .A.B.C: names {"A", "B", "C"}.
struct FieldNode final : Node {
  explicit FieldNode(Pos p) : Node(NodeKind::Field, p) {}
  FieldNames names;
};

// $x.A.B: name "$x", fields {"A", "B"}. `slot` numbers the variable within its tree's frame: slot
// 0 is `$`, and each declaration has its own slot (slots of scopes that have ended are reused), so
// Tree::num_slots values suffice for one execution of the tree.
struct VariableNode final : Node {
  VariableNode(Pos p, std::string_view n, uint32_t s)
      : Node(NodeKind::Variable, p), name(n), slot(s) {}
  std::string_view name;
  FieldNames fields;
  uint32_t slot;
};

// (pipeline).A.B or fn.A: fields read from the value of `node` (a PipeNode or IdentifierNode).
struct ChainNode final : Node {
  ChainNode(Pos p, NodePtr n) : Node(NodeKind::Chain, p), node(std::move(n)) {}
  NodePtr node;
  FieldNames fields;
};

struct DotNode final : Node {
  explicit DotNode(Pos p) : Node(NodeKind::Dot, p) {}
};
struct NilNode final : Node {
  explicit NilNode(Pos p) : Node(NodeKind::Nil, p) {}
};
struct BoolNode final : Node {
  BoolNode(Pos p, bool v) : Node(NodeKind::Bool, p), value(v) {}
  bool value;
};

// A number or character constant. `is_int` says how it was written: without a fraction point or
// exponent (hexadecimal, octal, binary and 'c' included), which makes it an Int when it fits; any
// other number is a Float64. The has_* flags say which exact values it has: 1e3 has int 1000,
// -1 has no uint, 1<<70 written out has only a float. Integers always have their nearest double.
struct NumberNode final : Node {
  NumberNode(Pos p, std::string_view t) : Node(NodeKind::Number, p), text(t) {}
  std::string_view text;  // as written
  bool is_int = false;
  bool is_char = false;
  bool has_int = false;
  bool has_uint = false;
  bool has_float = false;
  int64_t int_value = 0;
  uint64_t uint_value = 0;
  double float_value = 0;
  // The constant as an untyped argument or command yields it (an Int, or else a Float64), made
  // once when parsed: it holds no storage, so executions on any thread copy it freely.
  value::Value ideal;
};

// The value of an untyped number constant: an Int when it was written as an integer (or a
// character) that fits, any other number a Float64.
value::Value IdealConstant(const NumberNode& n);

struct StringNode final : Node {
  StringNode(Pos p, std::string_view q, std::string t)
      : Node(NodeKind::String, p), quoted(q), text(std::move(t)) {}
  std::string_view quoted;  // as written, with quotes or backticks
  std::string text;         // the value
};

struct Function;
enum class Builtin : uint8_t;

// A function name heading a command; the parser has checked that it is known. A template set
// binds `func` to its function-map entry when it takes the tree in; null means a built-in.
struct IdentifierNode final : Node {
  IdentifierNode(Pos p, std::string_view n) : Node(NodeKind::Identifier, p), name(n) {}
  std::string_view name;
  const Function* func = nullptr;  // the function map's entry, bound by the set; it wins
  Builtin builtin{};               // the built-in of this name, resolved by the parser
};

// One named template.
struct Tree {
  std::string name;
  std::string parse_name;  // the name given to Parse for the text holding it; errors cite it
  std::unique_ptr<ListNode> root;
  std::shared_ptr<const std::string> source;  // the whole text parsed; positions index into it
  uint32_t num_slots = 1;  // variable slots one execution needs (see VariableNode)
};

// Canonical template text of a node or tree: what the parser would turn back into the same tree.
// Comments are gone, trim markers applied, `else if` shows as {{else}}{{if ...}}...{{end}}.
std::string String(const Node& n);
std::string String(const Tree& t);
void Print(const Node& n, std::string& out);

// Whether a template body is empty: nothing but white-space text. Defining a template whose
// existing body is empty replaces it; an empty redefinition leaves the existing one.
bool IsEmpty(const ListNode& list);
// The shape of a pipeline as it is written.
PipeShape ShapeOf(const PipeNode& pipe);

// A deep copy. The copy shares the source text, so the views it holds stay valid.
NodePtr Clone(const Node& n);
std::unique_ptr<Tree> Clone(const Tree& t);

// The one place that knows how nodes nest: calls `f` on each child of `n` in source order (a
// list's nodes; an action's pipeline; a branch's pipeline, body and else body; a template call's
// pipeline; a pipeline's declared variables and commands; a command's arguments; a chain's head).
template <class F> void ForEachChild(Node& n, F&& f) {
  switch (n.kind) {
    case NodeKind::List:
      for (NodePtr& c : static_cast<ListNode&>(n).nodes) f(*c);
      return;
    case NodeKind::Action: f(*static_cast<ActionNode&>(n).pipe); return;
    case NodeKind::If:
    case NodeKind::Range:
    case NodeKind::With: {
      auto& b = static_cast<BranchNode&>(n);
      f(*b.pipe);
      f(*b.list);
      if (b.else_list) f(*b.else_list);
      return;
    }
    case NodeKind::Template:
      if (auto& p = static_cast<TemplateNode&>(n).pipe) f(*p);
      return;
    case NodeKind::Pipe:
      for (auto& v : static_cast<PipeNode&>(n).decl) f(*v);
      for (auto& c : static_cast<PipeNode&>(n).cmds) f(*c);
      return;
    case NodeKind::Command:
      for (NodePtr& a : static_cast<CommandNode&>(n).args) f(*a);
      return;
    case NodeKind::Chain: f(*static_cast<ChainNode&>(n).node); return;
    default: return;
  }
}

// A walk over a tree for passes that look at every node: `enter(node)` runs before a node's
// children and returns false to skip them; `exit(node)` runs after them. Recursion follows the
// nesting, which the parser bounds.
template <class Enter, class Exit> void Walk(Node& n, Enter&& enter, Exit&& exit) {
  if (!enter(n)) return;
  ForEachChild(n, [&](Node& c) { Walk(c, enter, exit); });
  exit(n);
}
template <class Enter> void Walk(Node& n, Enter&& enter) {
  Walk(n, enter, [](Node&) {});
}

}  // namespace folio::engine
