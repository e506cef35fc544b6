/*
 * Turns template text into trees by recursive descent over the lexer's tokens, without
 * backtracking beyond tokens handed back. Run reads the top-level list; ParseItems and ParseAction
 * recurse into each other for nested bodies, and below them pipelines split into commands,
 * operands and terms. Variables are resolved to slot numbers during parsing, using a scope that is
 * swapped for a fresh one in the body of a define or block. Errors are state, not exceptions: the
 * first is recorded, the token stream then runs dry, and callers unwind, so a returned node may be
 * incomplete until failed() has been checked.
 */
#include "engine/parse.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/builtins.h"
#include "engine/detail/stack.h"
#include "engine/detail/suggest.h"
#include "engine/lex.h"

namespace folio::engine {

namespace {

bool IsOperandStart(TokenKind k) {
  switch (k) {
    case TokenKind::Bool:
    case TokenKind::Char:
    case TokenKind::Dot:
    case TokenKind::Field:
    case TokenKind::Identifier:
    case TokenKind::Number:
    case TokenKind::Nil:
    case TokenKind::RawString:
    case TokenKind::String:
    case TokenKind::Variable:
    case TokenKind::LeftParen: return true;
    default: return false;
  }
}

// Relies on the order of TokenKind: the keywords must be its last enumerators, starting at If. A
// kind of another sort added after If would be taken for a keyword.
bool IsKeyword(TokenKind k) { return k >= TokenKind::If; }

// How a token shows in "unexpected X in Y": keywords in angle brackets, the rest quoted.
std::string Describe(const Token& t) {
  if (t.kind == TokenKind::Eof) return "EOF";
  if (IsKeyword(t.kind)) return "<" + std::string(t.text) + ">";
  // The limit counts bytes: a token of 11 bytes shows its first 10, with the dots after the
  // closing quote. Keywords have returned already, so they are shown whole.
  if (t.text.size() > 10) return QuoteString(t.text.substr(0, 10)) + "...";
  return QuoteString(t.text);
}

// Why a list of items ended.
enum class Stop { Eof, End, Else };

class Parser {
 public:
  Parser(std::string_view name, std::shared_ptr<const std::string> source, const FuncNames& funcs)
      : name_(name), source_(std::move(source)), lex_(*source_), funcs_(funcs) {}

  ParseResult Run();

 private:
  // Variables in scope in the tree being parsed, innermost last.
  struct Scope {
    struct Var {
      std::string_view name;
      uint32_t slot;
    };
    // `$` is declared from the start in slot 0, which is why next_slot and max_slots begin at 1.
    std::vector<Var> vars{{"$", 0}};
    uint32_t next_slot = 1;
    // The highest value next_slot has reached, hence a count of slots and not the last slot's
    // number. It does not drop when a branch ends, since the tree needs room for its widest
    // moment.
    uint32_t max_slots = 1;
    // Belongs to the scope, so a block inside a range starts again at 0 and a {{break}} directly
    // in the block's body is an error.
    int range_depth = 0;
  };
  struct Defined {
    std::unique_ptr<Tree> tree;
    Pos pos;
    uint32_t order;  // where its {{define}} or {{block}} began among the others
  };

  Token Next();
  Token NextNonSpace();
  Token Peek();
  Token PeekNonSpace();
  // Works as a stack: to give back several tokens, push them in the reverse of the order they were
  // read.
  void Backup(const Token& t) { pushed_.push_back(t); }

  // The message doubles as the failure flag, so a message passed to Fail must not be empty.
  bool failed() const { return !error_.empty(); }
  bool Fail(Pos pos, std::string message);
  bool Unexpected(const Token& t, std::string_view context);
  bool FailUnclosed(Pos opened, std::string_view action);
  bool Expect(TokenKind kind, std::string_view context);

  Stop ParseItems(ListNode& list, bool top_level);
  NodePtr ParseAction(const Token& first);
  // `opened` is where the action whose {{end}} closes this branch began: an {{else if}} shares the
  // {{end}} of the {{if}} it continues.
  NodePtr ParseBranch(const Token& keyword, std::optional<Pos> opened = std::nullopt);
  NodePtr ParseLoopControl(const Token& keyword);
  NodePtr ParseTemplate(const Token& keyword);
  NodePtr ParseBlock(const Token& keyword);
  void ParseDefine(const Token& keyword);
  std::unique_ptr<Tree> ParseBody(std::string name, const Token& keyword);
  std::optional<std::string> ParseTemplateName(std::string_view context);
  std::unique_ptr<PipeNode> ParsePipeline(std::string_view context, TokenKind end);
  bool ParseDecls(PipeNode& pipe, std::string_view context);
  void AddDecl(PipeNode& pipe, const Token& var, const Token& op);
  std::unique_ptr<CommandNode> ParseCommand(bool& piped);
  NodePtr ParseOperand();
  NodePtr ParseTerm();

  // The pointer leads into scope_.vars; Declare may reallocate that vector, so read the slot
  // before declaring anything.
  const Scope::Var* Lookup(std::string_view name) const;
  uint32_t Declare(std::string_view name);
  std::unique_ptr<Tree> MakeTree(std::string name, std::unique_ptr<ListNode> root) const;
  void AddTree(std::unique_ptr<Tree> tree, Pos pos, uint32_t order);

  std::string_view name_;
  std::shared_ptr<const std::string> source_;
  // Built from *source_, so it must stay declared after source_: members are initialized in
  // declaration order.
  Lexer lex_;
  const FuncNames& funcs_;
  std::vector<Token> pushed_;  // tokens given back, next one last
  Scope scope_;
  Pos stop_pos_;  // where the last ParseItems stopped
  std::vector<Defined> defined_;
  uint32_t next_order_ = 0;
  std::string error_;
  Pos error_pos_;
  int nesting_ = 0;  // open if/range/with/block and parentheses
  uintptr_t stack_floor_ = detail::StackFloor();

  // Counts one level of nesting for as long as it lives; past the limit the parse fails, so that
  // no later walk of the tree can run out of stack.
  struct Nest {
    Parser& p;
    bool ok;
    // The count goes up even when the limit is exceeded, because the destructor lowers it in
    // either case. Level 1000 is accepted and level 1001 fails. The stack check is separate, as a
    // thread with a small stack may run out before the count does.
    Nest(Parser& parser, Pos pos) : p(parser), ok(++parser.nesting_ <= kMaxNesting) {
      if (!ok) {
        p.Fail(pos, "exceeded maximum nesting depth (" + std::to_string(kMaxNesting) + ")");
      } else if (detail::StackExhausted(p.stack_floor_)) {
        ok = false;
        p.Fail(pos, "nested too deeply for the stack of this thread");
      }
    }
    ~Nest() { --p.nesting_; }
  };
  static constexpr int kMaxNesting = 1000;
};

// ---- Tokens ----

// Lexer errors become the parse error here; from then on every caller sees only Eof and unwinds.
Token Parser::Next() {
  // Tokens handed back come out first, even after a failure; Eof follows once they are used up.
  if (!pushed_.empty()) {
    Token t = pushed_.back();
    pushed_.pop_back();
    return t;
  }
  // The lexer is not asked again after a failure. Loops that read tokens therefore meet Eof and
  // end.
  if (failed()) return Token{TokenKind::Eof, error_pos_, {}};
  Token t = lex_.Next();
  if (t.kind == TokenKind::Error) {
    Fail(t.pos, std::string(t.text));
    return Token{TokenKind::Eof, t.pos, {}};
  }
  return t;
}

Token Parser::NextNonSpace() {
  Token t = Next();
  while (t.kind == TokenKind::Space) t = Next();
  return t;
}

Token Parser::Peek() {
  Token t = Next();
  Backup(t);
  return t;
}

// The spaces skipped here are not given back. Where a space separates arguments, use Peek instead.
Token Parser::PeekNonSpace() {
  Token t = NextNonSpace();
  Backup(t);
  return t;
}

// The first error wins. Callers that are unwinding can report their own follow-on errors without
// hiding the cause. The result is false in every case, so a bool function can write `return
// Fail(...)`.
bool Parser::Fail(Pos pos, std::string message) {
  if (!failed()) {
    error_ = std::move(message);
    error_pos_ = pos;
  }
  return false;
}

bool Parser::Unexpected(const Token& t, std::string_view context) {
  return Fail(t.pos, "unexpected " + Describe(t) + " in " + std::string(context));
}

// The text ended inside an action's body. The place that helps is where the action opened (the end
// of the text is where every such error would point); the end is named as well.
bool Parser::FailUnclosed(Pos opened, std::string_view action) {
  // Reads stop_pos_, so call it right after the ParseItems that ran out of text, before another
  // list is parsed. The column is stored from 0 and printed from 1, as in Where.
  return Fail(opened, "unclosed action: " + std::string(action) +
                          " opened here is never closed by {{end}} (the text ends at " +
                          std::to_string(stop_pos_.line) + ":" + std::to_string(stop_pos_.col + 1) +
                          ")");
}

bool Parser::Expect(TokenKind kind, std::string_view context) {
  // The token is consumed whether or not it matches; a mismatch is recorded as an error, so
  // nothing needs it again.
  Token t = NextNonSpace();
  return t.kind == kind || Unexpected(t, context);
}

// ---- Variables and trees ----

const Parser::Scope::Var* Parser::Lookup(std::string_view name) const {
  // Searched from the innermost end, so a redeclared name hides the earlier one until its scope is
  // cut back.
  for (auto it = scope_.vars.rbegin(); it != scope_.vars.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

uint32_t Parser::Declare(std::string_view name) {
  // With next_slot at 1, the first declaration gets slot 1 and raises both next_slot and max_slots
  // to 2: slots 0 and 1 are in use.
  uint32_t slot = scope_.next_slot++;
  scope_.max_slots = std::max(scope_.max_slots, scope_.next_slot);
  scope_.vars.push_back({name, slot});
  return slot;
}

std::unique_ptr<Tree> Parser::MakeTree(std::string name, std::unique_ptr<ListNode> root) const {
  auto t = std::make_unique<Tree>();
  t->name = std::move(name);
  t->parse_name = std::string(name_);
  t->root = std::move(root);
  t->source = source_;
  // Taken from the current scope, so a body's tree has to be made before the outer scope is put
  // back.
  t->num_slots = scope_.max_slots;
  return t;
}

// A redefinition replaces an empty template and is dropped when empty itself; two non-empty
// bodies for one name are an error.
void Parser::AddTree(std::unique_ptr<Tree> tree, Pos pos, uint32_t order) {
  for (Defined& d : defined_) {
    if (d.tree->name != tree->name) continue;
    if (IsEmpty(*d.tree->root)) {
      // The entry keeps its `order`, so the replacement appears in the result at the place of the
      // first definition.
      d.tree = std::move(tree);
      d.pos = pos;
    } else if (!IsEmpty(*tree->root)) {
      Fail(pos, "multiple definition of template " + QuoteString(tree->name));
    }
    return;
  }
  defined_.push_back({std::move(tree), pos, order});
}

ParseResult Parser::Run() {
  auto root = std::make_unique<ListNode>(Pos{});
  Stop stop = ParseItems(*root, true);
  // At the top level Eof is the one proper ending; an {{end}} or {{else}} that gets this far has
  // no action to belong to.
  if (stop == Stop::End) Fail(stop_pos_, "unexpected {{end}}");
  if (stop == Stop::Else) Fail(stop_pos_, "unexpected {{else}}");

  std::unique_ptr<Tree> main;
  if (!failed()) {
    main = MakeTree(std::string(name_), std::move(root));
    // A define may carry the name of the text itself. For a text named "page" holding just
    // {{define "page"}}hi{{end}} and white space, the main tree is empty and the define takes its
    // place. If both have content it is an error, and an empty define is dropped.
    auto same = std::find_if(defined_.begin(), defined_.end(),
                             [&](const Defined& d) { return d.tree->name == name_; });
    if (same != defined_.end()) {
      if (IsEmpty(*main->root)) {
        main = std::move(same->tree);
      } else if (!IsEmpty(*same->tree->root)) {
        Fail(same->pos, "multiple definition of template " + QuoteString(name_));
      }
      // Must come after the uses of `same`. It also removes the entry whose tree may have been
      // moved out, which would otherwise put a null tree in the result.
      defined_.erase(same);
    }
  }

  ParseResult r;
  if (failed()) {
    r.error = ParseError(std::string(name_), error_pos_, error_);
    return r;
  }
  // The main tree goes first; the sort below covers just the defined ones. With block "b" inside
  // block "a", "b" is added first, but "a" has order 0 and "b" order 1, so "a" comes out ahead.
  r.trees.push_back(std::move(main));
  // A block's body may define templates before the block's own {{end}} adds it.
  std::stable_sort(defined_.begin(), defined_.end(),
                   [](const Defined& a, const Defined& b) { return a.order < b.order; });
  for (Defined& d : defined_) r.trees.push_back(std::move(d.tree));
  return r;
}

// ---- Lists and actions ----

Stop Parser::ParseItems(ListNode& list, bool top_level) {
  for (;;) {
    Token t = Next();
    if (t.kind == TokenKind::Text) {
      // Text on both sides of a comment is one piece: the HTML analysis must read it whole.
      if (!list.nodes.empty() && list.nodes.back()->kind == NodeKind::Text) {
        // A define leaves no node either, so text around it joins too: a{{define "x"}}b{{end}}c
        // gives one text "ac". The node keeps the position of its first piece.
        As<TextNode>(*list.nodes.back()).text += t.text;
      } else {
        list.nodes.push_back(std::make_unique<TextNode>(t.pos, std::string(t.text)));
      }
      continue;
    }
    if (t.kind != TokenKind::LeftDelim) {  // Eof, also after any error
      stop_pos_ = t.pos;
      return Stop::Eof;
    }
    Token k = NextNonSpace();
    switch (k.kind) {
      case TokenKind::End:
        stop_pos_ = k.pos;
        // End is returned even if the closing delimiter is missing; callers test failed() before
        // they use the list.
        Expect(TokenKind::RightDelim, "end");
        return Stop::End;
      case TokenKind::Else:
        stop_pos_ = k.pos;  // the branch being parsed reads what follows
        return Stop::Else;
      case TokenKind::Define:
        if (!top_level) Fail(k.pos, "{{define}} is only allowed at top level");
        if (!failed()) ParseDefine(k);
        break;
      default:
        if (NodePtr n = ParseAction(k)) list.nodes.push_back(std::move(n));
        break;
    }
    // Checked after every action, so one failure closes all open lists: each reports Eof to its
    // caller, which stops in turn.
    if (failed()) {
      stop_pos_ = error_pos_;
      return Stop::Eof;
    }
  }
}

NodePtr Parser::ParseAction(const Token& first) {
  switch (first.kind) {
    case TokenKind::If:
    case TokenKind::Range:
    case TokenKind::With: return ParseBranch(first);
    case TokenKind::Break:
    case TokenKind::Continue: return ParseLoopControl(first);
    case TokenKind::Template: return ParseTemplate(first);
    case TokenKind::Block: return ParseBlock(first);
    default: {
      // The token belongs to the pipeline, so it goes back before parsing. An empty {{}} also
      // takes this path and ends as "missing value for command".
      Backup(first);
      auto pipe = ParsePipeline("command", TokenKind::RightDelim);
      return std::make_unique<ActionNode>(first.pos, std::move(pipe));
    }
  }
}

NodePtr Parser::ParseBranch(const Token& keyword, std::optional<Pos> opened) {
  // Held until the whole branch is read. An {{else if}} is parsed by a nested call, so it adds a
  // level: an {{if}} with 999 of them is at the limit of 1000.
  Nest nest(*this, keyword.pos);
  if (!nest.ok) return nullptr;
  std::unique_ptr<BranchNode> node;
  std::string_view context;
  switch (keyword.kind) {
    case TokenKind::If: node = std::make_unique<IfNode>(keyword.pos), context = "if"; break;
    case TokenKind::Range:
      node = std::make_unique<RangeNode>(keyword.pos), context = "range";
      break;
    default: node = std::make_unique<WithNode>(keyword.pos), context = "with"; break;
  }
  // Variables declared from here to the {{end}} go out of scope there.
  const size_t var_mark = scope_.vars.size();
  // Taken before the pipeline, so a variable declared in the condition is covered as well. In {{if
  // $a := .X}}{{end}}{{if $b := .Y}}{{end}} both variables get slot 1, and the tree needs two
  // slots.
  const uint32_t slot_mark = scope_.next_slot;
  const bool is_range = keyword.kind == TokenKind::Range;

  node->pipe = ParsePipeline(context, TokenKind::RightDelim);
  if (failed()) return nullptr;
  if (is_range) ++scope_.range_depth;
  node->list = std::make_unique<ListNode>(Peek().pos);
  Stop stop = ParseItems(*node->list, false);
  // Lowered before the else list is read: that list is not part of the loop, so a {{break}} there
  // needs an outer range.
  if (is_range) --scope_.range_depth;

  if (stop == Stop::Else) {
    Token t = PeekNonSpace();
    // Chaining works for `if` after `if` and `with` after `with`. Any other keyword falls to the
    // Expect below; {{else with}} in an if gives "unexpected <with> in else".
    if (t.kind == keyword.kind && t.kind != TokenKind::Range) {
      // {{else if ...}} is {{else}}{{if ...}} sharing the outer {{end}}.
      NextNonSpace();
      node->else_list = std::make_unique<ListNode>(t.pos);
      if (NodePtr nested = ParseBranch(t, opened.value_or(keyword.pos)))
        node->else_list->nodes.push_back(std::move(nested));
      // The nested branch has consumed the shared {{end}}, so this one must not look for another.
      stop = Stop::End;
    } else {
      Expect(TokenKind::RightDelim, "else");
      node->else_list = std::make_unique<ListNode>(Peek().pos);
      stop = ParseItems(*node->else_list, false);
      if (stop == Stop::Else) Fail(stop_pos_, "expected {{end}}; found {{else}}");
    }
  }
  // Eof also stands for a failure inside the body. Fail then keeps the earlier error and this
  // message is dropped.
  if (stop == Stop::Eof) {
    FailUnclosed(opened.value_or(keyword.pos), "{{" + std::string(context) + "}}");
  }

  scope_.vars.resize(var_mark);
  scope_.next_slot = slot_mark;
  if (failed()) return nullptr;
  return node;
}

NodePtr Parser::ParseLoopControl(const Token& keyword) {
  const bool is_break = keyword.kind == TokenKind::Break;
  std::string_view word = is_break ? "{{break}}" : "{{continue}}";
  if (scope_.range_depth == 0) {
    Fail(keyword.pos, std::string(word) + " outside {{range}}");
    return nullptr;
  }
  if (!Expect(TokenKind::RightDelim, word)) return nullptr;
  if (is_break) return std::make_unique<BreakNode>(keyword.pos);
  return std::make_unique<ContinueNode>(keyword.pos);
}

std::optional<std::string> Parser::ParseTemplateName(std::string_view context) {
  Token t = NextNonSpace();
  if (t.kind != TokenKind::String && t.kind != TokenKind::RawString) {
    Unexpected(t, context);
    return std::nullopt;
  }
  std::optional<std::string> name = UnquoteString(t.text);
  if (!name) Fail(t.pos, "malformed string: " + std::string(t.text));
  return name;
}

NodePtr Parser::ParseTemplate(const Token& keyword) {
  std::optional<std::string> name = ParseTemplateName("template clause");
  if (!name) return nullptr;
  auto node = std::make_unique<TemplateNode>(keyword.pos, std::move(*name));
  // With a name alone the pipeline stays null. Any other token is handed back as the start of the
  // pipeline.
  Token t = NextNonSpace();
  if (t.kind != TokenKind::RightDelim) {
    Backup(t);
    node->pipe = ParsePipeline("template clause", TokenKind::RightDelim);
  }
  return node;
}

NodePtr Parser::ParseBlock(const Token& keyword) {
  Nest nest(*this, keyword.pos);
  if (!nest.ok) return nullptr;
  std::optional<std::string> name = ParseTemplateName("block clause");
  if (!name) return nullptr;
  auto node = std::make_unique<TemplateNode>(keyword.pos, *name);
  // Parsed in the surrounding scope, so it can use the variables there, which the block's body
  // cannot. Unlike in a template call it is required: {{block "x"}} fails with "missing value for
  // block clause".
  node->pipe = ParsePipeline("block clause", TokenKind::RightDelim);
  if (failed()) return nullptr;
  // Numbered before the body is read, so that blocks nested in it get higher numbers.
  const uint32_t order = next_order_++;
  if (auto tree = ParseBody(std::move(*name), keyword))
    AddTree(std::move(tree), keyword.pos, order);
  return node;
}

void Parser::ParseDefine(const Token& keyword) {
  std::optional<std::string> name = ParseTemplateName("define clause");
  if (!name || !Expect(TokenKind::RightDelim, "define clause")) return;
  const uint32_t order = next_order_++;
  if (auto tree = ParseBody(std::move(*name), keyword))
    AddTree(std::move(tree), keyword.pos, order);
}

// The body of a define or block, up to its {{end}}: a template of its own, with its own variables.
std::unique_ptr<Tree> Parser::ParseBody(std::string name, const Token& keyword) {
  // A fresh scope hides the outer variables and numbers slots from the start, since the body
  // becomes a tree with its own frame.
  Scope outer = std::exchange(scope_, Scope{});
  auto body = std::make_unique<ListNode>(Peek().pos);
  Stop stop = ParseItems(*body, false);
  if (stop == Stop::Else) Fail(stop_pos_, "unexpected {{else}}");
  if (stop == Stop::Eof) {
    FailUnclosed(keyword.pos, "{{" + std::string(keyword.text) + " " + QuoteString(name) + "}}");
  }
  std::unique_ptr<Tree> tree;
  if (!failed()) tree = MakeTree(std::move(name), std::move(body));
  // Restored on failure too, and only after MakeTree has read the body's slot count.
  scope_ = std::move(outer);
  return tree;
}

// ---- Pipelines ----

std::unique_ptr<PipeNode> Parser::ParsePipeline(std::string_view context, TokenKind end) {
  // The pipeline is returned non-null even on failure, so callers judge by failed(). On success
  // the `end` token has been consumed.
  auto pipe = std::make_unique<PipeNode>(PeekNonSpace().pos);
  if (!ParseDecls(*pipe, context)) return pipe;
  bool need_command = false;  // after a |
  Token t;
  for (;;) {
    t = NextNonSpace();
    if (t.kind == end && !need_command) break;
    // ParseCommand gives back either kind of closer. One that differs from `end` arrives here and
    // is reported as unexpected.
    if (!IsOperandStart(t.kind)) {
      if (t.kind == end) {
        Fail(t.pos, "missing command after |");
      } else {
        Unexpected(t, context);
      }
      return pipe;
    }
    Backup(t);
    bool piped = false;
    auto cmd = ParseCommand(piped);
    if (failed()) return pipe;
    pipe->cmds.push_back(std::move(cmd));
    need_command = piped;
  }
  if (pipe->cmds.empty()) {
    Fail(t.pos, "missing value for " + std::string(context));
    return pipe;
  }
  // A constant cannot take the piped-in value as an argument.
  for (size_t i = 1; i < pipe->cmds.size(); ++i) {
    // args[0] exists because ParseCommand fails on an empty command. Stages are named from 1: in
    // {{.X | 5}} the constant is at i = 1 and is reported as stage 2.
    switch (pipe->cmds[i]->args[0]->kind) {
      case NodeKind::Bool:
      case NodeKind::Dot:
      case NodeKind::Nil:
      case NodeKind::Number:
      case NodeKind::String:
        Fail(pipe->cmds[i]->pos,
             "non executable command in pipeline stage " + std::to_string(i + 1));
        return pipe;
      default: break;
    }
  }
  // Declared only now, so the pipeline itself still sees an outer variable of the same name.
  if (!pipe->is_assign) {
    // In {{$x := 1}}{{$x := $x}} the operand of the second action resolves to slot 1, and the new
    // $x then gets slot 2. Assignments have their slot already, from AddDecl.
    for (auto& v : pipe->decl) v->slot = Declare(v->name);
  }
  return pipe;
}

// Reads "$x :=", "$x =" or, in range, "$i, $e :=" at the start of a pipeline, if present.
bool Parser::ParseDecls(PipeNode& pipe, std::string_view context) {
  if (PeekNonSpace().kind != TokenKind::Variable) return true;
  Token var = NextNonSpace();
  // Read with Next to learn whether a space follows the variable, as that space must be handed
  // back if this is no declaration.
  Token after = Next();
  Token op = after.kind == TokenKind::Space ? NextNonSpace() : after;
  if (op.kind == TokenKind::Declare || op.kind == TokenKind::Assign) {
    AddDecl(pipe, var, op);
    return !failed();
  }
  if (op.kind != TokenKind::Comma) {  // not a declaration: $x is the first operand
    // Pushed last to first, so they are read again as variable, space, operator. Without the
    // space, ParseCommand would reject `$x 1` as two operands run together.
    Backup(op);
    if (after.kind == TokenKind::Space) Backup(after);
    Backup(var);
    return true;
  }
  // Compares with the word ParseBranch passes as context, so that word is more than message text.
  // A parenthesized pipeline inside a range has another context and cannot declare a pair.
  if (context != "range") return Fail(op.pos, "too many declarations in " + std::string(context));
  Token var2 = NextNonSpace();
  if (var2.kind != TokenKind::Variable)
    return Fail(var2.pos, "range can only initialize variables");
  Token op2 = NextNonSpace();
  if (op2.kind != TokenKind::Declare && op2.kind != TokenKind::Assign) {
    return Unexpected(op2, context);
  }
  AddDecl(pipe, var, op2);
  AddDecl(pipe, var2, op2);
  return !failed();
}

void Parser::AddDecl(PipeNode& pipe, const Token& var, const Token& op) {
  pipe.is_assign = op.kind == TokenKind::Assign;
  uint32_t slot = 0;  // a declaration gets its slot once the pipeline is parsed
  if (pipe.is_assign) {
    // An assignment must find an existing variable and reuses its slot. On failure the node is
    // still added with slot 0, but the parse has failed and its tree is discarded.
    const Scope::Var* v = Lookup(var.text);
    if (v == nullptr) Fail(var.pos, "undefined variable " + QuoteString(var.text));
    if (v != nullptr) slot = v->slot;
  }
  pipe.decl.push_back(std::make_unique<VariableNode>(var.pos, var.text, slot));
}

std::unique_ptr<CommandNode> Parser::ParseCommand(bool& piped) {
  auto cmd = std::make_unique<CommandNode>(PeekNonSpace().pos);
  for (;;) {
    PeekNonSpace();
    // Null without an error means that no operand starts here. In {{.A }} the space after .A leads
    // to another round, which finds the closing delimiter and adds nothing.
    NodePtr arg = ParseOperand();
    if (failed()) return cmd;
    if (arg) cmd->args.push_back(std::move(arg));
    Token t = Next();
    switch (t.kind) {
      case TokenKind::Space: continue;
      case TokenKind::RightDelim:
      // Closers are left for ParsePipeline to match, while a | is consumed and reported through
      // `piped`.
      case TokenKind::RightParen: Backup(t); break;
      case TokenKind::Pipe: piped = true; break;
      default: Unexpected(t, "operand"); return cmd;
    }
    break;
  }
  // ParsePipeline reads args[0] of later stages, so a successful command must hold at least one
  // argument.
  if (cmd->args.empty()) Fail(cmd->pos, "empty command");
  return cmd;
}

// A term and the fields read from it: .A.B, $x.A, (pipeline).A, fn.A.
NodePtr Parser::ParseOperand() {
  NodePtr node = ParseTerm();
  // Peek keeps spaces significant: `.A.B` is one operand with two names, `.A .B` is two arguments.
  if (!node || Peek().kind != TokenKind::Field) return node;
  Pos field_pos = Peek().pos;
  std::vector<std::string_view> fields;
  while (Peek().kind == TokenKind::Field) fields.push_back(Next().text.substr(1));
  switch (node->kind) {
    case NodeKind::Field: {
      auto& names = As<FieldNode>(*node).names;
      for (std::string_view f : fields) names.emplace_back(f);
      return node;
    }
    case NodeKind::Variable: {
      auto& vf = As<VariableNode>(*node).fields;
      for (std::string_view f : fields) vf.emplace_back(f);
      return node;
    }
    // Constants and the bare dot have no fields to read, so a field written directly after one is
    // an error.
    case NodeKind::Bool:
    case NodeKind::String:
    case NodeKind::Number:
    case NodeKind::Nil:
    case NodeKind::Dot:
      Fail(field_pos, "unexpected . after term " + QuoteString(String(*node)));
      return nullptr;
    // What remains is a function name or a parenthesized pipeline. Its value is known only at
    // execution, so the fields are kept in a chain around it.
    default: {
      Pos pos = node->pos;
      auto chain = std::make_unique<ChainNode>(pos, std::move(node));
      for (std::string_view f : fields) chain->fields.emplace_back(f);
      return chain;
    }
  }
}

NodePtr Parser::ParseTerm() {
  Token t = NextNonSpace();
  switch (t.kind) {
    case TokenKind::Identifier: {
      Builtin b = BuiltinByName(t.text);
      // A name is accepted if it is a built-in or in the function map. For one found just in the
      // map, `builtin` stays None and the set's binding of `func` supplies the function.
      if (b == Builtin::None && !funcs_.Has(t.text)) {
        Fail(t.pos, "function " + QuoteString(t.text) + " not defined" + funcs_.HintFor(t.text));
        return nullptr;
      }
      auto id = std::make_unique<IdentifierNode>(t.pos, t.text);
      id->builtin = b;
      return id;
    }
    case TokenKind::Dot: return std::make_unique<DotNode>(t.pos);
    case TokenKind::Nil: return std::make_unique<NilNode>(t.pos);
    case TokenKind::Bool: return std::make_unique<BoolNode>(t.pos, t.text == "true");
    case TokenKind::Variable: {
      const Scope::Var* v = Lookup(t.text);
      if (v == nullptr) {
        Fail(t.pos, "undefined variable " + QuoteString(t.text));
        return nullptr;
      }
      return std::make_unique<VariableNode>(t.pos, t.text, v->slot);
    }
    case TokenKind::Field: {
      auto f = std::make_unique<FieldNode>(t.pos);
      f->names.emplace_back(t.text.substr(1));
      return f;
    }
    case TokenKind::Number:
    case TokenKind::Char: {
      auto n = std::make_unique<NumberNode>(t.pos, t.text);
      // ParseNumber fills in the value fields and flags, so it must succeed before IdealConstant
      // derives the constant from them.
      if (ParseNumber(*n)) {
        n->ideal = IdealConstant(*n);
        return n;
      }
      if (t.kind == TokenKind::Char) {
        Fail(t.pos, "malformed character constant: " + std::string(t.text));
      } else {
        Fail(t.pos, "bad number syntax: " + QuoteString(t.text));
      }
      return nullptr;
    }
    case TokenKind::String:
    case TokenKind::RawString: {
      std::optional<std::string> s = UnquoteString(t.text);
      if (!s) {
        Fail(t.pos, "malformed string: " + std::string(t.text));
        return nullptr;
      }
      return std::make_unique<StringNode>(t.pos, t.text, std::move(*s));
    }
    case TokenKind::LeftParen: {
      Nest nest(*this, t.pos);
      if (!nest.ok) return nullptr;
      return ParsePipeline("parenthesized pipeline", TokenKind::RightParen);
    }
    // Not an error at this point: the token goes back and the caller decides whether an operand
    // was needed.
    default: Backup(t); return nullptr;
  }
}

}  // namespace

std::string FuncNames::HintFor(std::string_view unknown) const {
  NearestName nearest(unknown);
  ConsiderBuiltinNames(nearest);
  return nearest.Hint();
}

ParseError::ParseError(std::string name, Pos pos, std::string description)
    : name_(std::move(name)), description_(std::move(description)), pos_(pos), placed_(true) {
  // Built from the members because the parameters have been moved from. A text "page" consisting
  // of {{end}} gives "template: page:1:3: unexpected {{end}}": the keyword is at byte 2, shown as
  // column 3.
  text_ = "template: " + Where(name_, pos_) + ": " + description_;
}

ParseError ParseError::Unplaced(std::string name, std::string description) {
  ParseError e;
  e.name_ = std::move(name);
  e.description_ = std::move(description);
  e.text_ = "template: " + e.name_ + ": " + e.description_;
  return e;
}

ParseError ParseError::OfSet(std::string text) {
  ParseError e;
  // Copied, not moved, because the next statement still needs `text`.
  e.description_ = text;
  e.text_ = "template: " + std::move(text);
  return e;
}

ParseResult Parse(std::string_view name, std::string_view text, const FuncNames& funcs) {
  // Positions hold 32-bit offsets, so a longer text could not be addressed. The check comes before
  // the text is copied.
  if (text.size() > UINT32_MAX) {
    ParseResult r;
    r.error = ParseError::Unplaced(std::string(name), "text too large");
    return r;
  }
  // The text is copied into shared storage that every resulting tree holds, so the names in the
  // trees do not depend on the caller's buffer. The parser itself keeps just a view of `name`,
  // which is copied into trees and errors before Run returns.
  Parser p(name, std::make_shared<const std::string>(text), funcs);
  return p.Run();
}

}  // namespace folio::engine
