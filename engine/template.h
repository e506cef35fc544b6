// Named template sets: parse template texts into a set, look templates up by name, execute one
// with a data value into a buffer. A set is a text set (values written in their default text
// form) or an HTML set (values escaped for the context they land in, found by reading the
// template as HTML once, before its first execution).
//
// Threads: parse every template first, from one thread. After that a set is read-only: any number
// of threads may execute its templates at once, each with its own output buffer, over data that
// is their own or frozen (value::Freeze). Each execution has its own state and budgets.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/func.h"
#include "engine/node.h"
#include "engine/parse.h"
#include "logging/logging.h"
#include "value/value.h"

namespace folio::engine {

enum class Mode { Text, HTML };

class Set;

// The WARN and ERROR lines (and above) that an execution wrote to the log channels, on the thread
// that ran it, while it ran: what a library function reports without failing the execution (a
// missing partial, a failing ref or markdownify). The lines also went to the channels as wired.
struct Diagnostics {
  std::vector<logging::Capture::Line> lines;
  // Whether any line is at ERROR or above: a caller would fail the page.
  bool hasErrors() const;
};

// Budgets of one execution. Past a limit the action at hand fails with an error naming the limit.
// The defaults are far beyond what any real site needs.
struct Limits {
  // Bytes written, counting what partials write into their own buffers before it is copied in.
  uint64_t maxOutput = uint64_t{1} << 30;
  // Range iterations, template calls and function and method calls.
  uint64_t maxSteps = 1'000'000'000;
  // Template and partial calls open at once. Independently of it, an execution stops with an
  // error before it would exhaust the stack of the thread it runs on.
  int maxDepth = 256;
};

// What a function called from a template may ask of the execution calling it (see MakeFunction's
// `Execution*` parameter). Belongs to one execution on one thread.
class Execution {
 public:
  virtual const Set& set() const = 0;
  // Executes the template `name` of the set with `data` as dot into `out`, as part of this
  // execution: it shares the depth and the budgets.
  [[nodiscard]] virtual value::Error ExecuteTemplate(std::string& out, std::string_view name,
                                                     const Value& data) = 0;
  // Where the function now running was called: "NAME:LINE:COLUMN" of the command in the
  // template that calls it (NAME as the template's text was parsed under).
  virtual std::string CallSite() const = 0;

 protected:
  ~Execution() = default;
};

namespace detail {
// Looks templates up by name: all that the escaping analysis needs of a set.
class Trees {
 public:
  virtual const Tree* Lookup(std::string_view name) const = 0;

 protected:
  ~Trees() = default;
};
struct Program;
// The program that runs the entry template `name` of `set`; an HTML set analyses it first, once.
value::Result<const Program*> ProgramFor(const Set& set, std::string_view name);
}  // namespace detail

class Set final : public detail::Trees {
 public:
  // `funcs` must outlive the set; null means the built-ins only.
  explicit Set(Mode mode = Mode::Text, const FuncMap* funcs = nullptr);
  ~Set();
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;

  // Parses `text` as the template `name`, with the templates it defines, into the set. A parse
  // error (with its place as data) leaves the set unchanged. After the first execution of an HTML
  // set, its templates are fixed: further parses are refused.
  ParseError Parse(std::string_view name, std::string_view text);

  bool Has(std::string_view name) const;
  std::vector<std::string> Names() const;
  // For an error about a template name that the set lacks: "; did you mean "NAME"?" naming the
  // set's nearest template, or nothing.
  std::string HintFor(std::string_view unknown) const;
  Mode mode() const { return mode_; }
  const FuncMap* funcs() const { return funcs_; }

  // A strict set refuses what a lenient one quietly renders as nothing: a missing map entry, or a
  // field of an absent value, is an execution error naming it, and library functions may check
  // their arguments harder (a sort key that matches no element). Set before the first execution.
  void SetStrict(bool strict) { strict_ = strict; }
  bool strict() const { return strict_; }

  // Executes the template `name` with `data` as dot, appending to `out`. What was written before
  // an error stays in `out`.
  [[nodiscard]] value::Error Execute(std::string& out, std::string_view name, const Value& data,
                                     const Limits& limits = {}) const;
  // The same, also appending to `diagnostics` (when not null) the lines the execution logged at
  // WARN and above. Lines that threads started by a function log are not among them.
  //
  //   engine::Diagnostics diag;
  //   value::Error err = set.Execute(out, "page.html", page, {}, &diag);
  //   if (!err.ok() || diag.hasErrors()) failPage(page, err, diag.lines);
  [[nodiscard]] value::Error Execute(std::string& out, std::string_view name, const Value& data,
                                     const Limits& limits, Diagnostics* diagnostics) const;

  // The tree of a template, or null.
  const Tree* Lookup(std::string_view name) const override;

 private:
  struct Entry;
  friend value::Result<const detail::Program*> detail::ProgramFor(const Set&, std::string_view);

  Mode mode_;
  const FuncMap* funcs_;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries_;
  std::unique_ptr<detail::Program> text_;      // a text set runs its own trees
  mutable std::atomic<bool> analysed_{false};  // an HTML set's templates are fixed from then on
  bool strict_ = false;
};

}  // namespace folio::engine
