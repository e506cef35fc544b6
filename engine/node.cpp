/*
 * Turns syntax trees back into template text, copies them deeply, and answers small questions
 * about pipes, lists, numbers and positions. Print and Clone both switch on the node's kind and
 * recurse through helpers that handle the shared parts, such as pipes and branches. A new kind
 * needs a case in each: without one Print adds nothing and Clone returns null.
 */
#include "engine/node.h"

#include "engine/lex.h"

namespace folio::engine {
namespace {

// The dot goes before each name, so the names A and B print as .A.B and can directly follow a
// variable or a closing paren.
void PrintFields(const FieldNames& fields, std::string& out) {
  for (const value::StringKey& f : fields) {
    out += '.';
    out += f.text();
  }
}

void PrintList(const ListNode* list, std::string& out) {
  if (list == nullptr) return;
  for (const NodePtr& n : list->nodes) Print(*n, out);
}

// Writes a form like $i, $v := .Items | f, without delimiters or parens. Those depend on where the
// pipe stands, so callers add them.
void PrintPipe(const PipeNode& p, std::string& out) {
  for (size_t i = 0; i < p.decl.size(); ++i) {
    if (i > 0) out += ", ";
    Print(*p.decl[i], out);
  }
  if (!p.decl.empty()) out += p.is_assign ? " = " : " := ";
  for (size_t i = 0; i < p.cmds.size(); ++i) {
    if (i > 0) out += " | ";
    Print(*p.cmds[i], out);
  }
}

// Needs a pipe, while either list may be null. There is no "else if" form: an If inside the else
// list prints as {{else}}{{if ...}}...{{end}}{{end}}.
void PrintBranch(const BranchNode& b, std::string_view keyword, std::string& out) {
  out += "{{";
  out += keyword;
  out += ' ';
  PrintPipe(*b.pipe, out);
  out += "}}";
  PrintList(b.list.get(), out);
  if (b.else_list) {
    out += "{{else}}";
    PrintList(b.else_list.get(), out);
  }
  out += "{{end}}";
}

}  // namespace

// Appends to `out` without clearing it, which lets the recursion build one string.
void Print(const Node& n, std::string& out) {
  switch (n.kind) {
    case NodeKind::List: PrintList(&As<ListNode>(n), out); break;
    case NodeKind::Text: out += As<TextNode>(n).text; break;
    case NodeKind::Action:
      out += "{{";
      PrintPipe(*As<ActionNode>(n).pipe, out);
      out += "}}";
      break;
    case NodeKind::If: PrintBranch(As<BranchNode>(n), "if", out); break;
    case NodeKind::Range: PrintBranch(As<BranchNode>(n), "range", out); break;
    case NodeKind::With: PrintBranch(As<BranchNode>(n), "with", out); break;
    case NodeKind::Template: {
      const auto& t = As<TemplateNode>(n);
      out += "{{template ";
      // The name is quoted afresh, so quotes and control characters in it come out escaped.
      out += QuoteString(t.name);
      if (t.pipe) {
        out += ' ';
        PrintPipe(*t.pipe, out);
      }
      out += "}}";
      break;
    }
    case NodeKind::Break: out += "{{break}}"; break;
    case NodeKind::Continue: out += "{{continue}}"; break;
    case NodeKind::Pipe: PrintPipe(As<PipeNode>(n), out); break;
    case NodeKind::Command: {
      const auto& c = As<CommandNode>(n);
      for (size_t i = 0; i < c.args.size(); ++i) {
        if (i > 0) out += ' ';
        const Node& arg = *c.args[i];
        // Without parens the inner "|" would join the outer pipe: f (g | h) would print as f g |
        // h.
        if (arg.kind == NodeKind::Pipe) {
          out += '(';
          PrintPipe(As<PipeNode>(arg), out);
          out += ')';
        } else {
          Print(arg, out);
        }
      }
      break;
    }
    case NodeKind::Field: PrintFields(As<FieldNode>(n).names, out); break;
    case NodeKind::Variable: {
      const auto& v = As<VariableNode>(n);
      out += v.name;
      PrintFields(v.fields, out);
      break;
    }
    case NodeKind::Chain: {
      const auto& c = As<ChainNode>(n);
      // The parens keep the fields on the pipe's result: (f .X).Name would otherwise read as f
      // .X.Name, a field of the argument.
      if (c.node->kind == NodeKind::Pipe) {
        out += '(';
        PrintPipe(As<PipeNode>(*c.node), out);
        out += ')';
      } else {
        Print(*c.node, out);
      }
      PrintFields(c.fields, out);
      break;
    }
    case NodeKind::Dot: out += '.'; break;
    case NodeKind::Nil: out += "nil"; break;
    case NodeKind::Bool: out += As<BoolNode>(n).value ? "true" : "false"; break;
    // Prints the text and not the value, so 0x1F does not turn into 31.
    case NodeKind::Number: out += As<NumberNode>(n).text; break;
    case NodeKind::String: out += As<StringNode>(n).quoted; break;
    case NodeKind::Identifier: out += As<IdentifierNode>(n).name; break;
  }
}

std::string String(const Node& n) {
  std::string out;
  Print(n, out);
  return out;
}

std::string String(const Tree& t) { return t.root ? String(*t.root) : std::string(); }

// Sorts pipes by how simple they are. A lone . is Dot, .A is Field, and another single command
// such as .A.B or f .A is One; a declaration or several commands, as in .A | f, make it General.
PipeShape ShapeOf(const PipeNode& pipe) {
  if (!pipe.decl.empty() || pipe.cmds.size() != 1) return PipeShape::General;
  const std::vector<NodePtr>& args = pipe.cmds[0]->args;
  if (args.size() == 1 && args[0]->kind == NodeKind::Dot) return PipeShape::Dot;
  if (args.size() == 1 && args[0]->kind == NodeKind::Field &&
      As<FieldNode>(*args[0]).names.size() == 1) {
    return PipeShape::Field;
  }
  return PipeShape::One;
}

// True for a list with no nodes or with nothing but white space text. A node of another kind makes
// it false, even if it would print nothing.
bool IsEmpty(const ListNode& list) {
  for (const NodePtr& n : list.nodes) {
    if (n->kind != NodeKind::Text) return false;
    for (char c : As<TextNode>(*n).text) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
  }
  return true;
}

namespace {

// Clones a node and keeps its static type; null gives null, which covers optional parts such as
// else lists. The downcast relies on Clone building the same class as its argument, and release
// hands ownership over to the new pointer.
template <class T> std::unique_ptr<T> CloneAs(const T* n) {
  if (n == nullptr) return nullptr;
  return std::unique_ptr<T>(static_cast<T*>(Clone(*n).release()));
}

// T is the concrete class to build, as the source is seen just as a BranchNode. The caller picks T
// from the node's kind.
template <class T> std::unique_ptr<T> CloneBranch(const BranchNode& b) {
  auto c = std::make_unique<T>(b.pos);
  c->pipe = CloneAs(b.pipe.get());
  c->list = CloneAs(b.list.get());
  c->else_list = CloneAs(b.else_list.get());
  return c;
}

}  // namespace

// Copies the node and its children recursively, so the child nodes of the copy are its own.
NodePtr Clone(const Node& n) {
  switch (n.kind) {
    case NodeKind::List: {
      auto c = std::make_unique<ListNode>(n.pos);
      for (const NodePtr& child : As<ListNode>(n).nodes) c->nodes.push_back(Clone(*child));
      return c;
    }
    case NodeKind::Text: return std::make_unique<TextNode>(n.pos, As<TextNode>(n).text);
    case NodeKind::Action:
      return std::make_unique<ActionNode>(n.pos, CloneAs(As<ActionNode>(n).pipe.get()));
    case NodeKind::If: return CloneBranch<IfNode>(As<BranchNode>(n));
    case NodeKind::Range: return CloneBranch<RangeNode>(As<BranchNode>(n));
    case NodeKind::With: return CloneBranch<WithNode>(As<BranchNode>(n));
    case NodeKind::Template: {
      const auto& t = As<TemplateNode>(n);
      auto c = std::make_unique<TemplateNode>(n.pos, t.name);
      c->pipe = CloneAs(t.pipe.get());
      return c;
    }
    case NodeKind::Break: return std::make_unique<BreakNode>(n.pos);
    case NodeKind::Continue: return std::make_unique<ContinueNode>(n.pos);
    case NodeKind::Pipe: {
      const auto& p = As<PipeNode>(n);
      auto c = std::make_unique<PipeNode>(n.pos);
      c->is_assign = p.is_assign;
      // Copied, not worked out again with ShapeOf.
      c->shape = p.shape;
      for (const auto& v : p.decl) c->decl.push_back(CloneAs(v.get()));
      for (const auto& cmd : p.cmds) c->cmds.push_back(CloneAs(cmd.get()));
      return c;
    }
    case NodeKind::Command: {
      auto c = std::make_unique<CommandNode>(n.pos);
      for (const NodePtr& a : As<CommandNode>(n).args) c->args.push_back(Clone(*a));
      return c;
    }
    case NodeKind::Field: {
      auto c = std::make_unique<FieldNode>(n.pos);
      c->names = As<FieldNode>(n).names;
      return c;
    }
    case NodeKind::Variable: {
      const auto& v = As<VariableNode>(n);
      // The slot is carried over as it is, which is why cloning a Tree also copies num_slots.
      auto c = std::make_unique<VariableNode>(n.pos, v.name, v.slot);
      c->fields = v.fields;
      return c;
    }
    case NodeKind::Chain: {
      const auto& ch = As<ChainNode>(n);
      auto c = std::make_unique<ChainNode>(n.pos, Clone(*ch.node));
      c->fields = ch.fields;
      return c;
    }
    case NodeKind::Dot: return std::make_unique<DotNode>(n.pos);
    case NodeKind::Nil: return std::make_unique<NilNode>(n.pos);
    case NodeKind::Bool: return std::make_unique<BoolNode>(n.pos, As<BoolNode>(n).value);
    case NodeKind::Number: {
      const auto& num = As<NumberNode>(n);
      auto c = std::make_unique<NumberNode>(n.pos, num.text);
      // The parsed values are copied one by one instead of running ParseNumber again. A field
      // added to NumberNode has to be added here too, or clones lose it.
      c->is_int = num.is_int;
      c->is_char = num.is_char;
      c->has_int = num.has_int;
      c->has_uint = num.has_uint;
      c->has_float = num.has_float;
      c->int_value = num.int_value;
      c->uint_value = num.uint_value;
      c->float_value = num.float_value;
      c->ideal = num.ideal;
      return c;
    }
    case NodeKind::String: {
      const auto& s = As<StringNode>(n);
      return std::make_unique<StringNode>(n.pos, s.quoted, s.text);
    }
    case NodeKind::Identifier: {
      auto id = std::make_unique<IdentifierNode>(n.pos, As<IdentifierNode>(n).name);
      // The constructor call above passes just the position and the name, so these two are set
      // separately.
      id->func = As<IdentifierNode>(n).func;
      id->builtin = As<IdentifierNode>(n).builtin;
      return id;
    }
  }
  // Reached only for a kind that has no case above.
  return nullptr;
}

std::unique_ptr<Tree> Clone(const Tree& t) {
  auto c = std::make_unique<Tree>();
  c->name = t.name;
  c->parse_name = t.parse_name;
  // A tree without a root gives a copy without one.
  c->root = CloneAs(t.root.get());
  c->source = t.source;
  c->num_slots = t.num_slots;
  return c;
}

// Picks the value a constant has when nothing else fixes its type. 'a' becomes the Int 97; 1e3
// becomes a Float64 although it also has an integer form, because SetFromFloat does not set
// is_int.
value::Value IdealConstant(const NumberNode& n) {
  // An integer constant that does not fit an Int is a Float64, as any other number.
  if ((n.is_int || n.is_char) && n.has_int) {
    return value::Value::MakeInt(value::types::Int(), n.int_value);
  }
  return value::Value::MakeFloat(value::types::Float64(), n.float_value);
}

std::string Where(std::string_view name, Pos p) {
  std::string out(name);
  out += ':';
  out += std::to_string(p.line);
  out += ':';
  // Columns are stored from 0 and shown from 1, while lines already count from 1: the first byte
  // of the source gives name:1:1.
  out += std::to_string(p.col + 1);
  return out;
}

}  // namespace folio::engine
