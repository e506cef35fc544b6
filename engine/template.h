// Named template sets: parse template texts into a set, look templates up by name, execute one
// with a data value into a buffer. A set is a text set (values written in their default text
// form) or an HTML set (values escaped for the context they land in, found by reading the
// template as HTML once before its first execution). A set is used from one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/func.h"
#include "engine/node.h"
#include "value/value.h"

namespace folio::engine {

enum class Mode { Text, HTML };

class Set {
 public:
  // `funcs` must outlive the set; null means the built-ins only.
  explicit Set(Mode mode = Mode::Text, const FuncMap* funcs = nullptr);
  ~Set();
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;

  // Parses `text` as the template `name`, with the templates it defines, into the set. A parse
  // error leaves the set unchanged. After the first execution of an HTML set, its templates are
  // fixed: further parses are refused.
  value::Error Parse(std::string_view name, std::string_view text);

  bool Has(std::string_view name) const;
  std::vector<std::string> Names() const;
  Mode mode() const { return mode_; }
  const FuncMap* funcs() const { return funcs_; }

  // Executes the template `name` with `data` as dot, appending to `out`. What was written before
  // an error stays in `out`.
  value::Error Execute(std::string& out, std::string_view name, const Value& data) const;

  // The tree of a template, or null.
  const Tree* Lookup(std::string_view name) const;

 private:
  friend struct Executor;
  struct Escaped;
  value::Error prepare(std::string_view name) const;

  Mode mode_;
  const FuncMap* funcs_;
  std::map<std::string, std::shared_ptr<Tree>, std::less<>> trees_;
  mutable std::unique_ptr<Escaped> escaped_;  // HTML sets: the analysed trees
};

}  // namespace folio::engine
